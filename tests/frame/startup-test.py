"""Start-up as a user meets it: the options that exit at once, the command
line's errors, and the main window of a real document."""
import os
import re
import unittest

import dvigen as dv
import xharness as xh


class OptionsThatExit(xh.PemuTestCase):
    def test_version_and_help_need_no_display(self):
        for option in ("-version", "--version", "-v"):
            status, out, err = self.run_pemu(option, with_display=False)
            self.assertEqual(status, 0, err)
            self.assertRegex(out, r"^pemuk version 4\.12\.7 \(Motif Version [\d.]+, runtime version \d+\.\d+\)\n"
                                  r"Libraries: kpathsea version [\d.]+, T1lib version 5\.0\.1\n$")
        for option in ("-help", "-h", "+help", "--help"):
            status, out, err = self.run_pemu(option, with_display=False)
            self.assertEqual(status, 0, err)
            self.assertTrue(out.startswith("pemuk version 4.12.7 (Motif toolkit)\n"
                                           "A DVI file previewer for the X window system.\n\n"), out[:200])
            self.assertIn("Usage: pemu [+[<page>]] [-allowshell]", out)
            self.assertTrue(out.endswith("\n\t[dvi_file]\n"))

    def test_license(self):
        status, out, err = self.run_pemu("-license", with_display=False)
        self.assertEqual(status, 0, err)
        self.assertIn("WITHOUT WARRANTY", out)

    def test_usage_lines_stay_within_79_columns(self):
        status, out, _ = self.run_pemu("-help", with_display=False)
        usage = out[out.index("Usage: "):]
        for line in usage.expandtabs(8).splitlines():
            self.assertLessEqual(len(line), 80, line)
        self.assertIn("[-mgs[n] <size>]", usage)
        self.assertIn("[-display <host:display>]", usage)
        self.assertNotIn("-mgs1", usage)
        self.assertNotIn("[+q]", usage)


class CommandLineErrors(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        doc = dv.DviWriter()
        doc.page(1).set_rule(dv.pixels_to_dvi(10), dv.pixels_to_dvi(10))
        self.dvi = self.write_dvi(doc, "one.dvi")

    def test_errors_end_with_status_one(self):
        not_dvi = self.write_file("notes.dvi", b"just some text\n" * 10)
        cases = [
            ((self.dvi, "second.dvi"), "pemu: Error: Unrecognized option `second.dvi'.\nUsage: pemu"),
            (("+1", "+2", self.dvi), "pemu: Error: Unrecognized option `+2'.\nUsage: pemu"),
            ((not_dvi,), "pemu: Fatal error: %s: Not a DVI file.\n" % not_dvi),
            (("+3x", self.dvi), "pemu: Fatal error: Invalid page number: `3x'.\n"),
            (("+99999999999999999999", self.dvi), "pemu: Fatal error: Invalid page number: `99999999999999999999'.\n"),
            (("-nosuchoption",), "pemu: Fatal error: -nosuchoption: No such file, and -nosuchoption.dvi doesn't exist either.\n"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                status, out, err = self.run_pemu(*args)
                self.assertEqual(status, 1, err)
                self.assertIn(text, err + out)


class MainWindow(xh.PemuTestCase):
    def test_titles_and_instance_properties(self):
        path = xh.shared_dvi("tutorial.dvi")
        pemu = self.start_pemu(path)
        win = pemu.wait_window(title="pemuk:  tutorial   (60 pages)")
        self.assertEqual(self.x.get_property(win, "WM_ICON_NAME").value, b"tutorial")
        ids = self.x.get_property("root", "PEMU_WINDOWS")
        self.assertEqual(ids.format, 32)
        self.assertEqual(list(ids.value)[0], win.id)
        name = self.x.get_property(win, "DVI_NAME")
        self.assertEqual(name.format, 8)
        self.assertEqual(bytes(name.value), os.path.realpath(path).encode() + b"\0")

    def test_one_page_title_and_the_drawing_area_takes_the_page_size(self):
        doc = dv.DviWriter()
        doc.page(1).set_rule(dv.pixels_to_dvi(20), dv.pixels_to_dvi(20))
        pemu, win = self.open_dvi(doc, "-s", "4", "-paper", "3x2in", name="paper.dvi")
        self.assertEqual(self.x.get_property(win, "WM_NAME").value, b"pemuk:  paper   (1 page)")
        w, h = dv.page_pixel_size(*dv.paper_pixels("3x2in"), 4)
        self.x.wait_child(win, width=w, height=h)

    def test_unmap_and_map_redraws(self):
        doc = dv.DviWriter()
        doc.page(1).set_rule(dv.pixels_to_dvi(40), dv.pixels_to_dvi(40))
        pemu, win = self.open_dvi(doc, "-debug", "event", "-s", "2", "-paper", "3x2in", "-offsets", "0.2in")
        w, h = dv.page_pixel_size(*dv.paper_pixels("3x2in"), 2)
        area = self.x.wait_child(win, width=w, height=h)
        redraws = lambda: len(re.findall(r"EVENT: Redraw \d+ x \d+", pemu.stderr))
        has_rule = lambda im: im.get(70, 50) != im.background()
        self.x.wait_image(area, has_rule, visible=True)
        before = redraws()
        self.x.run("xdotool", "windowunmap", "--sync", str(win.id))
        self.x.run("xdotool", "windowmap", "--sync", str(win.id))
        xh.wait_for(lambda: redraws() > before, what="a redraw after mapping again")
        self.x.wait_image(area, has_rule, visible=True)


class BatchMode(xh.PemuTestCase):
    def test_every_page_once_then_exit(self):
        path = xh.shared_dvi("tutorial.dvi")
        status, out, err = self.run_pemu("-debug", "batch,files", path, timeout=120)
        self.assertEqual(status, 0, err[-2000:])
        pages = [int(n) for n in re.findall(r"FILES: redraw_page: current_page = (\d+)", err)]
        # a page is drawn again when a page change arrived meanwhile
        visited = [p for i, p in enumerate(pages) if i == 0 or pages[i - 1] != p]
        self.assertEqual(visited, list(range(60)))


if __name__ == "__main__":
    unittest.main()
