"""pemu as its users start it: bad settings, warnings, preferences and debug options."""

import os
import re
import signal
import unittest

import dvigen as dv
import xharness as xh

USAGE_START = "Usage: pemu [+[<page>]] "

PAPER_LIST = (
    "Possible paper types are:\n"
    "    us letter ledger tabloid usr legal legalr foolscap foolscapr \n"
    "    a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 \n"
    "    a0r a1r a2r a3r a4r a5r a6r a7r a8r a9r a10r \n"
    "    b0 b1 b2 b3 b4 b5 b6 b7 b8 b9 b10 \n"
    "    b0r b1r b2r b3r b4r b5r b6r b7r b8r b9r b10r \n"
    "    c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 c10 \n"
    "    c0r c1r c2r c3r c4r c5r c6r c7r c8r c9r c10r \n"
    "(the names ending with `r' are `rotated' or `landscape' variants).\n")

VALID_DEBUG_NAMES = (
    "`bitmap', `dvi', `pk', `batch', `event', `ps',\n"
    "`stat', `hash', `open', `paths', `expand', `search', `kpathsea',\n"
    "`htex', `src', `client', `t1', `t1_verbose',\n"
    "`gui', `find', `files', `all'\n")


class StartupTest(xh.PemuTestCase):
    screen = (1024, 768, 24)

    def setUp(self):
        super().setUp()
        doc = dv.DviWriter()
        doc.page()
        self.dvi = self.write_dvi(doc, "empty.dvi")

    def instance_windows(self):
        """The window ids in PEMU_WINDOWS on the root window, as they are now."""
        prop = self.x.get_property("root", "PEMU_WINDOWS")
        if prop is None:
            return []
        self.assertEqual((prop.type, prop.format), ("PEMU_WINDOWS", 32))
        return list(prop.value)

    def start(self, *args, env=None):
        """pemu started in the background: (Pemu, the window it added to
        PEMU_WINDOWS, or None when it ended without one)."""
        before = set(self.instance_windows())
        pemu = self.start_pemu(*args, env=env)
        new = xh.wait_for(lambda: (set(self.instance_windows()) - before) or not pemu.running(),
                          what="pemu's window in PEMU_WINDOWS")
        if new is True:
            return pemu, None
        self.assertEqual(len(new), 1, new)
        return pemu, new.pop()

    @staticmethod
    def end(pemu):
        """Ends a started pemu with SIGTERM: (status, stdout, stderr)."""
        pemu.signal(signal.SIGTERM)
        status = pemu.wait_exit()
        return status, pemu.stdout, pemu.stderr

    def run_until_window(self, *args, env=None):
        """pemu started, its window awaited, then ended by SIGTERM:
        (status, stdout, stderr, window id or None, windows listed after the end)."""
        pemu, window = self.start(*args, env=env)
        status, out, err = self.end(pemu)
        return status, out, err, window, self.instance_windows()

    def configured(self, stderr):
        """The settings line that any debug category prints at start-up."""
        m = re.search(r"^configured with: ppi=(-?\d+) shrink=(-?\d+) mfmode=(\S+) alt_font=\S+ paper=(\S+)$",
                      stderr, re.M)
        self.assertIsNotNone(m, stderr)
        return {"ppi": int(m.group(1)), "shrink": int(m.group(2)), "mfmode": m.group(3), "paper": m.group(4)}

    def test_bad_values_end_with_status_one(self):
        cases = [
            (["-s", "-1"], "pemu: Error: Invalid shrink factor: -1.\n", True),
            (["-density", "0"], "pemu: Error: Invalid shrink density: 0.\n", True),
            (["-S", "-5"], "pemu: Error: Invalid shrink density: -5.\n", True),
            (["-p", "0"], "pemu: Error: Invalid dpi value: 0.\n", True),
            (["-mfmode", "ljfour:0"], "pemu: Error: Invalid dpi value: 0.\n", True),
            (["-gspalette", "x"], "pemu: Fatal error: Invalid value x for gs palette option\n", False),
            (["-gspalette", "%s%s%n"], "pemu: Fatal error: Invalid value %s%s%n for gs palette option\n", False),
        ]
        for args, message, usage in cases:
            with self.subTest(args=args):
                status, out, err = self.run_pemu(*args, self.dvi)
                self.assertEqual(status, 1)
                self.assertEqual(err, message)
                if usage:
                    self.assertTrue(out.startswith(USAGE_START), out)
                    self.assertTrue(out.endswith("\n\t[dvi_file]\n"), out)
                else:
                    self.assertEqual(out, "")
                self.assertEqual(self.instance_windows(), [])

    def test_warnings_and_the_program_goes_on(self):
        paper_warning = "Unrecognized value `foo' for paper type option; using a4 instead.\n"
        cases = [
            (["-linkstyle", "7"], "pemu: Error: Unrecognized value 7 for resource \"linkstyle\" "
                                  "(valid range is 0 - 3); assuming 3.\n"),
            (["-linkstyle", "-1"], "pemu: Error: Unrecognized value -1 for resource \"linkstyle\" "
                                   "(valid range is 0 - 3); assuming 3.\n"),
            (["-paper", "foo"], paper_warning + PAPER_LIST + "\n"),
            (["-xrm", "*install: 2"], "Warning: Cannot convert string \"2\" to type Boolean\n"),
            (["-xrm", "*prescan: 2"], "Warning: Cannot convert string \"2\" to type Boolean\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err, window, after = self.run_until_window(*args, self.dvi)
                self.assertIsNotNone(window, err)
                self.assertEqual(status, 0, err)
                self.assertIn(message, err)
                self.assertNotIn(window, after)

    def test_unknown_paper_shows_a_warning_popup(self):
        pemu, window = self.start("-paper", "foo", self.dvi)
        try:
            popup = self.x.wait_popup("Pemu Warning")
        finally:
            status, out, err = self.end(pemu)
        self.assertTrue(popup, "no warning popup")
        self.assertEqual(status, 0, err)

    def test_exit_leaves_the_other_instances_listed(self):
        first, first_window = self.start(self.dvi)
        second, second_window = self.start(self.dvi)
        self.assertIsNotNone(first_window)
        self.assertIsNotNone(second_window)
        self.assertEqual(self.instance_windows(), [second_window, first_window])
        cases = [(first, [second_window]), (second, [])]
        for pemu, left in cases:
            status, out, err = self.end(pemu)
            self.assertEqual(status, 0, err)
            # Read at once: an instance that has exited is out of the list.
            self.assertEqual(self.instance_windows(), left, (first_window, second_window, err))

    def test_instances_ending_together_all_leave_the_list(self):
        # Each one rewrites the shared list on its way out; none may put
        # back a window that another has just taken out.
        pemus = [self.start_pemu(self.dvi) for _ in range(6)]
        listed = xh.wait_for(lambda: len(self.instance_windows()) == len(pemus) and self.instance_windows(),
                             what="every window in PEMU_WINDOWS")
        for pemu in pemus:
            pemu.signal(signal.SIGTERM)
        for pemu in pemus:
            self.assertEqual(pemu.wait_exit(), 0, pemu.stderr)
        self.assertEqual(self.instance_windows(), [], listed)

    def test_paper_sizes_reach_the_page(self):
        cases = [("a4", 4961, 7016), ("letter", 5100, 6600), ("A4R", 7016, 4961), ("10x20cm", 2362, 4724),
                 ("foo", 4961, 7016)]
        for paper, w, h in cases:
            with self.subTest(paper=paper):
                status, out, err, window, after = self.run_until_window(
                    "-debug", "files", "-paper", paper, self.dvi)
                self.assertEqual(status, 0, err)
                self.assertRegex(err, r"FILES: globals\.page\.unshrunk_w: \d+, h: \d+; window: %d, %d\n" % (w, h))

    def write_pemurc(self, text):
        path = os.path.join(self.home, ".pemurc")
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_command_line_overrides_preferences(self):
        pemurc = self.write_pemurc("pemu.shrinkFactor: 3\npemu.mfMode: cx:300\n")
        cases = [
            ([], {"shrink": 3, "ppi": 300, "mfmode": "cx"}),
            (["-s", "5"], {"shrink": 5, "ppi": 300, "mfmode": "cx"}),
            (["-mfmode", "ljfour:1200"], {"shrink": 3, "ppi": 1200, "mfmode": "ljfour"}),
            (["-mfmode", "ljfour", "-p", "720"], {"shrink": 3, "ppi": 720, "mfmode": "ljfour"}),
            # -q reads nothing: the defaults hold.
            (["-q"], {"shrink": 8, "ppi": 600, "mfmode": "<NONE>"}),
            (["-q", "-s", "2"], {"shrink": 2, "ppi": 600, "mfmode": "<NONE>"}),
        ]
        with open(pemurc) as f:
            original = f.read()
        for args, expected in cases:
            with self.subTest(args=args):
                status, out, err, window, after = self.run_until_window(
                    "-debug", "batch", *args, self.dvi)
                self.assertEqual(status, 0, err)
                got = self.configured(err)
                for key, value in expected.items():
                    self.assertEqual(got[key], value, key)
                # -q writes nothing either.
                if "-q" in args:
                    with open(pemurc) as f:
                        self.assertEqual(f.read(), original)
                    self.assertEqual(sorted(os.listdir(self.home)), [".pemurc"])

    def test_debug_options(self):
        unknown = ("pemu: Warning: Ignoring unknown debugging option \"events\". Valid options are:\n\n" +
                   VALID_DEBUG_NAMES + "\n")
        cases = [
            (["-debug", "Event,files"], {},
             "Debugging option: \"Event,files\" = \"event\", debug: 16\n"
             "Debugging option: \"files\" = \"files\", debug: 524304\n"
             "KPATHSEA_DEBUG = 8192\n"),
            (["-debug", "4032"], {}, "KPATHSEA_DEBUG = 63\n"),
            (["-debug", "kpathsea,stat"], {}, "KPATHSEA_DEBUG = 63\n"),
            (["-debug", "-"], {}, "KPATHSEA_DEBUG = 67108863\n"),
            (["-debug", "search"], {"PEMUDEBUG": "paths"}, "KPATHSEA_DEBUG = 40\n"),
            (["-debug", "events"], {}, unknown),
        ]
        for args, env, expected in cases:
            with self.subTest(args=args, env=env):
                # A file that is not there ends the run once the options are read.
                status, out, err = self.run_pemu(*args, "/nonexistent/x.dvi", env=env)
                self.assertEqual(status, 1)
                self.assertIn(expected, err)
                self.assertTrue(err.endswith(
                    "pemu: Fatal error: /nonexistent/x.dvi: No such file.\n"),
                    err)

    def test_usage_text(self):
        status, out, err = self.run_pemu("-help")
        self.assertEqual(status, 0)
        usage = out[out.index(USAGE_START):]
        self.assertTrue(usage.endswith("\n\t[dvi_file]\n"))
        body = usage[len("Usage: pemu [+[<page>]]"):-len("\n\t[dvi_file]\n")]
        for line in usage.split("\n")[:-2]:
            self.assertLessEqual(len(line.replace("\t", " " * 7)), 79, line)
        entries = re.findall(r"\[[^]\[]*(?:\[[^]]*\][^]\[]*)?\]", body)
        # Nothing but the entries, each behind a blank or a line break.
        self.assertEqual(body.replace("\n\t", " "), "".join(" " + e for e in entries))
        folded = [e.lower() for e in entries]
        self.assertEqual(folded, sorted(folded))
        for entry in ["[-s <shrink>]", "[-S <density>]", "[-q]", "[-rv]", "[-mgs[n] <size>]",
                      "[-display <host:display>]", "[-geometry <geometry>]", "[-iconic]", "[-font <font>]",
                      "[-debug <bitmask|string[,string ...]>]", "[-gspalette <monochrome|grayscale|color>]",
                      "[-sourceposition <linenumber[ ]*filename>]", "[-install]", "[-noinstall]",
                      "[-statusline]", "[-useTeXpages]"]:
            self.assertIn(entry, entries)
        for left_out in ["-density", "-foreground", "-background", "-fn", "-mgs1", "-mgs5", "+q"]:
            self.assertFalse(any(e[1:].split(" ")[0].rstrip("]") == left_out for e in entries), left_out)
        self.assertEqual(len(entries), len(set(entries)))


if __name__ == "__main__":
    unittest.main()
