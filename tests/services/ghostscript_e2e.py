"""PostScript as a user meets it: pemu under Xvfb with a real ghostscript
child drawing into the page window. Literal code and figure files land at
the current point; compressed figures, headers, safe mode, shell specials,
the child's output, its death, a hung child and a missing interpreter."""

import os
import re
import shutil
import signal
import subprocess
import unittest

import dvigen as dv
import refimage as ri
import xharness as xh

PAPER = "1.5x1in"  # 900 x 600 pixels at -s 1
BLUE = (0, 0, 255)
RED = (255, 0, 0)
DEBUG_PS = str(0x20)

FIGURE = b"""%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 72 36
0 0 1 setrgbcolor newpath 0 0 moveto 72 0 lineto 72 36 lineto 0 36 lineto closepath fill
"""


def px(n):
    return dv.pixels_to_dvi(n)


def blue_square(size=50):
    return ("gsave 0 0 1 setrgbcolor 0 0 rmoveto %d 0 rlineto 0 %d rlineto %d 0 rlineto closepath fill "
            "grestore" % (size, size, -size))


def colour_box(img, colour):
    """(x0, y0, x1, y1) of the pixels of that colour (inclusive), or None."""
    xs, ys = [], []
    for y in range(img.height):
        for x in range(img.width):
            if img.get(x, y)[:3] == colour:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def gs_children(pemu_pid):
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(pemu_pid)], capture_output=True, text=True).stdout
    return [int(line.split()[0]) for line in out.splitlines() if line.split()[1:] == ["gs"]]


class PostScriptCase(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        xh.require_tool("gs", "ghostscript")

    def document(self, *specials, at=(100, 200), pages=1):
        """A page with the specials at pixel (at) of the drawing area at -s 1 and -offsets 0."""
        doc = dv.DviWriter()
        for n in range(pages):
            p = doc.page(n + 1)
            p.push().right(px(at[0] - 1)).down(px(at[1] - 1))
            for s in specials:
                p.special(s)
            p.pop()
        return doc

    def open(self, doc, *options, name="doc.dvi", shrink="1", paper=PAPER):
        path = self.path(name)
        doc.write(path)
        paper_options = ["-paper", paper] if paper else []
        pemu = self.start_pemu("-q", "-expertmode", "0", "-s", shrink, "-offsets", "0in", *paper_options,
                               *options, path)
        window = pemu.wait_window(title=re.compile("^pemuk:"))
        return pemu, window

    def area(self, window, shrink=1):
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), shrink)
        return self.x.wait_child(window, width=w, height=h)

    def wait_colour(self, window, colour, shrink=1):
        area = self.area(window, shrink)
        img = self.x.wait_image(area, lambda im: colour_box(im, colour) is not None, visible=True)
        return colour_box(img, colour)


DIMCONV = dv.dvi_dimconv(25400000, 473628672, 1000, 600)
PSFILE = "psfile=%s llx=0 lly=0 urx=72 ury=36 rwi=720"
AT = (100, 400)  # the figure's lower-left corner


def figure_box_size(shrink=1):
    """The frame of the 72 x 36 bp figure, as the viewer computes it."""
    return int(72 * DIMCONV / shrink + 0.5), int(36 * DIMCONV / shrink + 0.5)


def ink(img, x, y):
    return img.get(x, y)[:3] != (255, 255, 255)


class LiteralAndFigure(PostScriptCase):
    def figure_doc(self, name="fig.eps", data=FIGURE):
        if data is not None:
            self.write_file(name, data)
        return self.document(PSFILE % name, at=AT)

    def assert_frame(self, img, w, h, x=AT[0], y=AT[1]):
        """The box's outline: columns x and x + w, rows y - h and y."""
        for cx, cy in ((x, y), (x + w, y), (x, y - h), (x + w, y - h), (x + w // 2, y), (x, y - h // 2)):
            self.assertTrue(ink(img, cx, cy), "no frame at %d,%d" % (cx, cy))
        self.assertFalse(ink(img, x + w // 2, y - h // 2), "the frame is filled")

    def test_literal_fill_lands_at_the_current_point(self):
        pemu, window = self.open(self.document("ps: " + blue_square()))
        self.assertEqual(self.wait_colour(window, BLUE), (100, 200, 149, 249))
        self.assertEqual(len(gs_children(pemu.pid)), 1)
        self.assertNotIn("gs:", pemu.stdout)

    def test_a_colour_operator_alone_colours_what_follows(self):
        doc = dv.DviWriter()
        p = doc.page(1)
        p.push().right(px(99)).down(px(299)).special("ps: 0 0 1 setrgbcolor").set_rule(px(20), px(30)).pop()
        pemu, window = self.open(doc)
        self.assertEqual(self.wait_colour(window, BLUE), (100, 281, 129, 300))

    def test_figure_is_an_inch_wide_with_its_corner_at_the_current_point(self):
        doc = self.figure_doc()
        for shrink in (1, 8):
            with self.subTest(shrink=shrink):
                pemu, window = self.open(doc, shrink=str(shrink))
                x0, y0, x1, y1 = self.wait_colour(window, BLUE, shrink)
                width, height = 600 / shrink, 300 / shrink
                self.assertLessEqual(abs(x0 - AT[0] / shrink), 1.5)
                self.assertLessEqual(abs(y1 + 1 - AT[1] / shrink), 1.5)
                self.assertLessEqual(abs(x1 + 1 - x0 - width), 1.5)
                self.assertLessEqual(abs(y1 + 1 - y0 - height), 1.5)
                pemu.close()

    def test_without_postscript_only_the_box_is_drawn(self):
        w, h = figure_box_size()
        for options, fill in ((["-postscript", "0"], False), (["-noghostscript"], False),
                              (["-postscript", "2"], True)):
            with self.subTest(options=options):
                pemu, window = self.open(self.figure_doc(), *options)
                area = self.area(window)
                if fill:
                    self.wait_colour(window, BLUE)
                img = self.x.wait_image(area, lambda im: ink(im, AT[0], AT[1]) and ink(im, AT[0] + w, AT[1] - h),
                                        visible=True)
                if fill:
                    self.assertEqual(img.get(AT[0] + 10, AT[1] - 10)[:3], BLUE)
                else:
                    self.assert_frame(img, w, h)
                    self.assertIsNone(colour_box(img, BLUE))
                    self.assertEqual(gs_children(pemu.pid), [])
                pemu.close()

    def test_compressed_figures_draw_like_the_plain_one(self):
        pemu, window = self.open(self.figure_doc())
        plain = self.wait_colour(window, BLUE)
        pemu.close()
        packers = {".gz": (["gzip", "-c"], "gzip"), ".bz2": (["bzip2", "-c"], "bzip2"),
                   ".Z": (["compress", "-c"], "ncompress")}
        for suffix, (packer, package) in packers.items():
            with self.subTest(suffix=suffix):
                xh.require_tool(packer[0], package)
                data = subprocess.run(packer, input=FIGURE, capture_output=True, check=True).stdout
                pemu, window = self.open(self.figure_doc("fig.eps" + suffix, data), name="z.dvi")
                self.assertEqual(self.wait_colour(window, BLUE), plain)
                pemu.close()
        with self.subTest("plain PostScript named .gz"):
            pemu, window = self.open(self.figure_doc("plain.eps.gz", FIGURE), name="p.dvi")
            self.assertEqual(self.wait_colour(window, BLUE), plain)

    def test_a_reload_drops_the_decompressed_figures(self):
        red = FIGURE.replace(b"0 0 1 setrgbcolor", b"1 0 0 setrgbcolor")
        pack = lambda data: subprocess.run(["gzip", "-c"], input=data, capture_output=True, check=True).stdout
        pemu, window = self.open(self.figure_doc("fig.eps.gz", pack(FIGURE)))
        box = self.wait_colour(window, BLUE)
        self.write_file("fig.eps.gz", pack(red))
        pemu.signal(signal.SIGUSR1)
        self.assertEqual(self.wait_colour(window, RED), box)

    def test_alpha_output_is_erased_at_a_page_change(self):
        doc = dv.DviWriter()
        doc.page(1).push().right(px(99)).down(px(199)).special("ps: " + blue_square()).pop()
        doc.page(2).push().right(px(99)).down(px(199)).special("ps: 0 0 rmoveto").pop()
        pemu, window = self.open(doc, "-gsalpha", "-debug", DEBUG_PS)
        self.wait_colour(window, BLUE)
        self.x.key(window, "n")
        pemu.wait_output("erasing page!", "stdout")
        self.x.wait_image(self.area(window), lambda im: colour_box(im, BLUE) is None, visible=True)

    def test_missing_figure_warns_and_shows_its_box(self):
        pemu, window = self.open(self.figure_doc("nosuch.eps", None))
        w, h = figure_box_size()
        pemu.wait_output('pemu: Warning: Could not find graphics file "nosuch.eps"', "stderr")
        pemu.wait_output('Warning: Could not find graphics file "nosuch.eps"', "stdout")
        img = self.x.wait_image(self.area(window), lambda im: ink(im, AT[0], AT[1]), visible=True)
        self.assert_frame(img, w, h)


class Headers(PostScriptCase):
    def test_headers_define_what_a_later_page_uses(self):
        self.write_file("defs.pro", b"/pemutestred { gsave 1 0 0 setrgbcolor 0 0 rmoveto 40 0 rlineto "
                                    b"0 40 rlineto -40 0 rlineto closepath fill grestore } def\n")
        doc = dv.DviWriter()
        doc.page(1).special("header=defs.pro").special("! /pemutestblue { " + blue_square(30) + " } def")
        p = doc.page(2)
        p.push().right(px(99)).down(px(199)).special("ps: pemutestred").pop()
        p.push().right(px(299)).down(px(199)).special("ps: pemutestblue").pop()
        pemu, window = self.open(doc, "-debug", DEBUG_PS)
        pemu.wait_output("Running endheader_gs()", "stdout")
        self.x.key(window, "n")
        self.assertEqual(self.wait_colour(window, RED), (100, 200, 139, 239))
        self.assertEqual(self.wait_colour(window, BLUE), (300, 200, 329, 229))
        self.assertEqual(len(gs_children(pemu.pid)), 1)
        self.assertNotIn("gs:", pemu.stdout)


    def test_first_page_figures_draw_at_once_after_a_header(self):
        # The start-up prescan meets the header before the window exists.
        doc = self.document("! /pemutestblue { " + blue_square() + " } def", "ps: pemutestblue")
        pemu, window = self.open(doc)
        self.assertEqual(self.wait_colour(window, BLUE), (100, 200, 149, 249))

    def test_a_binary_type1_header_is_read_through_its_filter(self):
        xh.require_shared("texmf/fonts/type1/public/amsfonts/cm/cmr10.pfb")
        doc = self.document("header=cmr10.pfb",
                            "ps: /CMR10 findfont 40 scalefont setfont 0 0 1 setrgbcolor (H) show")
        pemu, window = self.open(doc)
        x0, y0, x1, y1 = self.wait_colour(window, BLUE)
        # The H's stem starts a pixel right of the current point; device space
        # has y going down, so the letter hangs below it.
        self.assertEqual((x0, y0), (101, 200))
        self.assertNotIn("gs:", pemu.stdout)


class Child(PostScriptCase):
    def test_window_property_and_output(self):
        doc = self.document("ps: (hello) print flush", "ps: " + blue_square())
        pemu, window = self.open(doc)
        self.wait_colour(window, BLUE)
        prop = self.x.get_property(self.area(window), "GHOSTVIEW")
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), 1)
        self.assertEqual(prop.value, b"0 90 0 0 %d %d 72 72" % (h, w))
        pemu.wait_output("gs: hello\n", "stdout")

    def test_acknowledgements_printed_by_the_document_are_harmless(self):
        doc = dv.DviWriter()
        doc.page(1).special("ps: (%s) print flush" % ("\\347\\310\\376" * 3)).special("ps: " + blue_square())
        doc.page(2).push().right(px(299)).down(px(99)).special("ps: " + blue_square(20)).pop()
        pemu, window = self.open(doc, "-debug", DEBUG_PS)
        self.wait_colour(window, BLUE)
        self.x.key(window, "n")
        self.x.wait_image(self.area(window), lambda im: colour_box(im, BLUE) == (300, 100, 319, 119), visible=True)
        self.assertEqual(len(gs_children(pemu.pid)), 1)
        self.assertNotIn("Got GS ack; -", pemu.stdout)

    def test_long_output_lines_and_a_split_acknowledgement(self):
        # 79 bytes fill the output buffer up to the acknowledgement's first byte.
        doc = dv.DviWriter()
        doc.page(1).special("ps: (%s) print flush" % ("x" * 79)).special("ps: " + blue_square())
        doc.page(2).special("ps: (%s\\n) print flush" % ("y" * 100)).special("ps: " + blue_square(20))
        pemu, window = self.open(doc)
        self.wait_colour(window, BLUE)
        pemu.wait_output("gs: %s\n" % ("x" * 79), "stdout")
        self.x.key(window, "n")
        pemu.wait_output("gs: %s\ngs: %s\n" % ("y" * 80, "y" * 20), "stdout")
        self.assertEqual(len(gs_children(pemu.pid)), 1)

    def test_output_without_newline_is_printed_when_the_child_dies(self):
        doc = self.document("ps: " + blue_square(), "ps: (partial line) print flush")
        pemu, window = self.open(doc)
        self.wait_colour(window, BLUE)
        [pid] = gs_children(pemu.pid)
        os.kill(pid, signal.SIGKILL)
        pemu.wait_output("gs: partial line\n", "stdout")
        # The next figure starts a new child.
        self.x.key(window, "R")
        xh.wait_for(lambda: gs_children(pemu.pid) not in ([], [pid]), what="a new child")
        self.wait_colour(window, BLUE)

    def test_a_missing_interpreter_draws_boxes(self):
        self.write_file("fig.eps", FIGURE)
        pemu, window = self.open(self.document(PSFILE % "fig.eps", at=AT), "-interpreter", "/nonexistent")
        w, h = figure_box_size()
        img = self.x.wait_image(self.area(window), lambda im: ink(im, AT[0], AT[1]), visible=True)
        self.assertTrue(ink(img, AT[0] + w, AT[1] - h))
        self.assertIsNone(colour_box(img, BLUE))

    def test_a_stopped_child_is_killed_after_the_timeout(self):
        doc = self.document("ps: " + blue_square(), pages=3)
        pemu, window = self.open(doc, "-debug", "files")
        self.wait_colour(window, BLUE)
        [pid] = gs_children(pemu.pid)
        os.kill(pid, signal.SIGSTOP)
        self.addCleanup(lambda: os.kill(pid, signal.SIGKILL) if os.path.exists("/proc/%d" % pid) else None)
        self.x.key(window, "n")
        self.x.key(window, "n")
        pemu.wait_output(re.compile(r"redraw_page: current_page = 2$", re.M), "stderr")
        xh.wait_for(lambda: pid not in gs_children(pemu.pid), what="the stopped child to go")

    def test_a_larger_page_is_drawn_by_the_same_child(self):
        # The window stays smaller than the second page, so its far corner
        # cannot be captured: the debug lines show the drawing instead.
        doc = dv.DviWriter()
        doc.page(1).special("papersize=1.5in,1in").special("ps: " + blue_square(10))
        doc.page(2).special("papersize=3in,2in").push().right(px(999)).down(px(699)).special(
            "ps: " + blue_square()).pop()
        pemu, window = self.open(doc, "-debug", DEBUG_PS, paper=None, shrink="2")
        self.wait_colour(window, BLUE, 2)
        [pid] = gs_children(pemu.pid)
        self.x.key(window, "n")
        pemu.wait_output(re.compile(r"drawbegin at 500,350: .*\nend ps: \nRunning endpage_gs\(\)\nGot GS ack; 0 pending"),
                         "stdout")
        self.assertEqual(gs_children(pemu.pid), [pid])
        self.assertNotIn("gs:", pemu.stdout)


class SafeMode(PostScriptCase):
    def literal(self, outside):
        victim = os.path.join(outside, "victim")
        # Each attempt on its own: a refusal must not hide the others.
        return ("ps: { (%s/written) (w) file dup (x) writestring closefile } stopped pop "
                "{ (%s) deletefile } stopped pop "
                "{ (%%pipe%%touch %s/piped) (w) file closefile } stopped pop" % (outside, victim, outside))

    def test_safe_mode_refuses_writes_outside_while_figures_draw(self):
        outside = self.path("outside")
        os.makedirs(outside)
        self.write_file("outside/victim", b"keep")
        self.write_file("outside/fig.eps", FIGURE)
        doc = self.document(PSFILE % os.path.join(outside, "fig.eps"), self.literal(outside), at=AT)
        pemu, window = self.open(doc)
        self.wait_colour(window, BLUE)
        self.assertEqual(sorted(os.listdir(outside)), ["fig.eps", "victim"])
        pemu.close()
        pemu, window = self.open(doc, "-nogssafer")
        for made in ("written", "piped"):
            xh.wait_for(lambda: os.path.exists(os.path.join(outside, made)), what="the unsafe " + made)
        self.assertFalse(os.path.exists(os.path.join(outside, "victim")))


class RealDocument(PostScriptCase):
    def pages(self, *options):
        """Every page of manual-en.dvi at -s 8, as drawn."""
        xh.require_shared("dvi/manual-en.dvi")
        pemu = self.start_pemu("-q", "-expertmode", "0", "-s", "8", "-debug", "files,ps", *options,
                               xh.shared_dvi("manual-en.dvi"))
        window = pemu.wait_window(title=re.compile("^pemuk:"))
        images, seen = [], 0
        for page in range(14):
            if page:
                self.x.key(window, "n")
            regex = re.compile(r"FILES: redraw_page: current_page = %d$" % page, re.M)
            seen = xh.wait_for(lambda: regex.search(pemu.stderr, seen), what="page %d" % page).end()
            # The first page waits for ghostscript's start, on a cleared
            # window that looks settled until it is drawn.
            drawn = re.compile(r"FILES: draw_page: page %d drawn$" % page, re.M)
            seen = xh.wait_for(lambda: drawn.search(pemu.stderr, seen), what="page %d drawn" % page).end()
            area = self.x.wait_child(window, min_width=50, min_height=50)
            images.append(self.x.wait_stable(area, visible=True))
        return pemu, images

    def test_hyperref_postscript_draws_nothing(self):
        pemu, with_ps = self.pages()
        self.assertEqual(len(gs_children(pemu.pid)), 1)
        out = pemu.stdout
        self.assertNotIn("gs:", out)
        self.assertGreater(out.count("Got GS ack; 0 pending."), 14)
        pemu.close()
        _, without = self.pages("-postscript", "0")
        for page, (a, b) in enumerate(zip(with_ps, without)):
            with self.subTest(page=page + 1):
                self.assertEqual((a.width, a.height), (b.width, b.height))
                self.assertFalse(ri.compare(a.ink(), b.ink()), "page %d differs" % (page + 1))


class ShellSpecials(PostScriptCase):
    SHELL = 'psfile="`%s" llx=0 lly=0 urx=72 ury=36 rwi=720'

    def test_disabled_shell_specials_ask_once_and_show_boxes(self):
        self.write_file("fig.eps", FIGURE)
        doc = self.document(self.SHELL % "cat fig.eps; touch ran", at=AT, pages=2)
        pemu, window = self.open(doc)
        popup = self.x.wait_popup("Pemu Info")
        w, h = figure_box_size()
        img = self.x.wait_image(self.area(window), lambda im: ink(im, AT[0] + w, AT[1] - h), visible=True)
        self.assertIsNone(colour_box(img, BLUE))
        self.x.key(popup, "Escape")
        self.x.wait_gone(popup)
        self.x.key(window, "n")
        pemu.wait_output('Info: Shell special "`cat fig.eps; touch ran" disabled.', "stdout")
        self.assertFalse(os.path.exists(self.path("ran")))

    def test_enable_runs_the_command_for_this_document(self):
        self.write_file("fig.eps", FIGURE)
        pemu, window = self.open(self.document(self.SHELL % "cat fig.eps", at=AT))
        popup = self.x.wait_popup("Pemu Info")
        self.x.key(popup, "Right", "space")  # the second button
        self.x.wait_gone(popup)
        pemu.wait_output("Shell specials enabled for this session.", "stdout")
        self.wait_colour(window, BLUE)

    def test_allowed_shell_special_runs_in_the_document_directory(self):
        os.makedirs(self.path("docs"))
        self.write_file("docs/fig.eps", FIGURE)
        doc = self.document(self.SHELL % "cat fig.eps", at=AT)
        pemu, window = self.open(doc, "-allowshell", name="docs/shell.dvi")
        self.wait_colour(window, BLUE)

    def test_a_failing_command_shows_its_error_output(self):
        doc = self.document(self.SHELL % "echo broken figure >&2; exit 3", at=AT)
        pemu, window = self.open(doc, "-allowshell")
        self.x.wait_popup("Pemu Warning")
        self.assertIsNone(colour_box(self.x.capture_visible(self.area(window)), BLUE))


if __name__ == "__main__":
    unittest.main()
