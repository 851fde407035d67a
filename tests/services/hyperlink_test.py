"""Hyperlinks as users meet them: pemu under Xvfb on small fixture documents
with "html:" links. The pointer over a link shows its target (the htex debug
lines say what the status line was given), links are underlined and
coloured as linkStyle says (pixels), followed links turn to the visited
colour, links run over lines and pages, links to other DVI files open them
here or in a new instance, and the link history walks back and forth. Status
texts come on standard output with -expertmode 0, the page drawn from the
"files" debug lines."""

import json
import os
import re
import signal
import sys
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh
from launch_standins import Standins

HTEX = 0x1000
FILES = 0x80000
PAPER = "2x4in"
BLUE2 = (0, 0, 238)
PURPLE4 = (85, 26, 139)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)


def px(n):
    return dv.pixels_to_dvi(n)


class FontsOf:
    def __init__(self, font):
        self.font = font

    def lookup(self, name, dpi):
        return self.font


def link(page, y, target, text):
    page.push().down(px(y)).special('html:<a href="%s">' % target).text(text).special("html:</a>").pop()


def fixture():
    """Page 1: a link to #here; a link to #here over two lines; the anchor
    "here". Page 2: a link to other.dvi#sec and one to #here. Page 3 opens a
    link to #here that page 4 closes."""
    doc = dv.DviWriter()
    doc.define_font(0, "ktest")
    p = doc.page(1).font(0)
    link(p, 100, "#here", "AB")
    p.special('html:<a href="#here">')
    p.push().down(px(250)).text("AB").pop().push().down(px(350)).text("A").pop()
    p.special("html:</a>")
    p.push().down(px(450)).special('html:<a name="here">').text("B").special("html:</a>").pop()
    p = doc.page(2).font(0)
    link(p, 100, "other.dvi#sec", "A")
    link(p, 300, "#here", "B")
    link(p, 500, "http://example.org/", "A")
    doc.page(3).font(0).down(px(100)).special('html:<a href="#here">').text("A")
    doc.page(4).font(0).down(px(100)).text("B").special("html:</a>")
    return doc


def other():
    doc = dv.DviWriter()
    doc.define_font(0, "ktest")
    doc.page(1).font(0).down(px(100)).special('html:<a name="sec">').text("A").special("html:</a>")
    doc.page(2).font(0).down(px(100)).text("B")
    return doc


class Box:
    """A link's area in drawing-area pixels: ulx, uly, lrx, lry (exclusive)."""

    def __init__(self, glyphs):
        self.ulx = min(g.x - g.glyph.hoff for g in glyphs)
        self.uly = min(g.y - g.glyph.voff for g in glyphs)
        self.lrx = max(g.x - g.glyph.hoff + len(g.glyph.rows()[0]) for g in glyphs)
        self.lry = max(g.y - g.glyph.voff + len(g.glyph.rows()) for g in glyphs)

    def centre(self):
        return (self.ulx + self.lrx) // 2, (self.uly + self.lry) // 2

    def bar(self, thickness=2):
        """The underline at shrink 1: 6 pixels below, one pixel wider on each side."""
        return [(x, y) for x in range(self.ulx - 1, self.lrx + 1)
                for y in range(self.lry + 6, self.lry + 6 + thickness)]


class Links(xh.OutputReader, xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        self.font = fg.pattern_font("AB")
        self.tree = self.font_tree()
        self.tree.add_pk("ktest", self.font)
        self.doc = fixture()
        self.dvi = self.write_dvi(self.doc)
        self.other = self.write_dvi(other(), "other.dvi")
        self.offsets = {"stdout": 0, "stderr": 0}
        glyphs = dv.interpret(self.doc, 0, fonts=FontsOf(self.font), xoffset=60, yoffset=60).glyphs
        self.first = Box(glyphs[0:2])
        self.wrapped = [Box(glyphs[2:4]), Box(glyphs[4:5])]
        self.ink = ri.render_page(self.doc, 0, fonts=self.tree, xoffset=60, yoffset=60).black

    def start(self, *options, debug=HTEX | FILES, binary=None, env=None):
        args = ["-q", "-geometry", "900x900", "-paper", PAPER, "-s", "1", "-offsets", "0.1in"]
        if debug:
            args += ["-debug", str(debug)]
        self.offsets = {"stdout": 0, "stderr": 0}
        self.pemu = self.start_pemu(*args, *options, self.dvi, texmf=self.tree, binary=binary,
                                    env=env)
        self.window = self.pemu.wait_window()
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), 1)
        self.area = self.x.wait_child(self.window, width=w, height=h)
        if debug & FILES:
            self.expect_page(0)
        return self.pemu

    def glyph_pixels(self, box):
        return [(x, y) for (x, y) in self.ink if box.ulx <= x < box.lrx and box.uly <= y < box.lry]

    def colours(self, img, points):
        ox, oy = img.origin
        return {img.get(x - ox, y - oy) for (x, y) in points}

    def looks(self, img, box):
        """(colours of the underline, colours of the link's ink). The text
        colour goes through a colour special with two decimals: a colour
        within 2 of a known one counts as that one."""
        def known(c):
            near = [k for k in (BLUE2, PURPLE4, BLACK, WHITE) if max(abs(a - b) for a, b in zip(c, k)) <= 2]
            return near[0] if near else c
        return self.colours(img, box.bar()), {known(c) for c in self.colours(img, self.glyph_pixels(box))}

    def wait_look(self, box, bar, text, *more):
        """Waits until each box (with its bar and text colours) looks so."""
        wanted = [(box, bar, text)] + list(more)
        try:
            return self.x.wait_image(self.area, lambda im: all(self.looks(im, b) == ({c}, {t}) for b, c, t in wanted),
                                     visible=True)
        except xh.Timeout:
            img = self.x.capture_visible(self.area)
            self.fail("links look %s, not %s" % ([self.looks(img, b) for b, _, _ in wanted],
                                                 [(c, t) for _, c, t in wanted]))

    def hover(self, box):
        self.x.move_pointer(self.area, *box.centre())

    def start_with_recording_browser(self):
        """The viewer with a browser that appends its arguments to a log, one
        a line; returns the log's path."""
        log = self.path("browser.log")
        browser = self.write_file("browser", "#!/bin/sh\nprintf '%%s\\n' \"$@\" >> %s\n" % log)
        os.chmod(browser, 0o755)
        self.start("-expertmode", "0", env={"BROWSER": browser})
        return log

    def test_link_styles_underline_and_colour(self):
        # Bit 0 underlines in linkColor, bit 1 colours the text.
        for style, bar, text in ((0, WHITE, BLACK), (1, BLUE2, BLACK), (2, WHITE, BLUE2), (3, BLUE2, BLUE2)):
            with self.subTest(linkstyle=style):
                self.start("-linkstyle", str(style))
                self.wait_look(self.first, bar, text)
                # Nothing else on the row of the bar.
                img = self.x.wait_stable(self.area, visible=True)
                left, right = self.first.ulx - 1, self.first.lrx
                beside = [(x, self.first.lry + 6) for x in (left - 1, right + 1)]
                self.assertEqual(self.colours(img, beside), {WHITE})
                self.pemu.close()
                self.x.wait_gone(self.window)

    def test_pointer_shows_the_target_and_a_click_marks_the_link_visited(self):
        self.start()
        self.wait_look(self.first, BLUE2, BLUE2)
        self.hover(self.first)
        self.expect("stderr", r"HTEX: showing link target \|#here\|$")
        self.x.move_pointer(self.area, 20, 20)
        self.expect("stderr", r"HTEX: erasing link target$")
        self.x.click(self.area, *self.first.centre())
        self.expect("stderr", r"Entering anchor_search\(here\)$")
        a, b = self.wrapped
        self.wait_look(self.first, PURPLE4, PURPLE4, (a, BLUE2, BLUE2), (b, BLUE2, BLUE2))
        # Clicking the second line of a link marks and repaints both lines.
        self.x.click(self.area, *b.centre())
        self.wait_look(a, PURPLE4, PURPLE4, (b, PURPLE4, PURPLE4))
        # Kept over page changes, forgotten when the file is reloaded.
        self.x.key(self.window, "n")
        self.expect_page(1)
        self.x.key(self.window, "p")
        self.expect_page(0)
        self.wait_look(self.first, PURPLE4, PURPLE4, (a, PURPLE4, PURPLE4))
        self.pemu.signal(signal.SIGUSR1)
        self.wait_look(self.first, BLUE2, BLUE2, (a, BLUE2, BLUE2), (b, BLUE2, BLUE2))

    def test_a_link_left_open_at_the_end_of_a_page_follows_from_the_next(self):
        self.start()
        self.x.key(self.window, "4", "g")
        self.expect_page(3)
        box = Box(dv.interpret(self.doc, 3, fonts=FontsOf(self.font), xoffset=60, yoffset=60).glyphs)
        self.hover(box)
        self.expect("stderr", r"HTEX: showing link target \|#here\|$")
        self.x.click(self.area, *box.centre())
        self.expect_page(0)

    def test_links_to_other_files_and_the_link_history(self):
        self.start("-expertmode", "0")
        self.x.key(self.window, "B")
        self.expect_status("Hyperref history is empty")
        self.x.key(self.window, "n")
        self.expect_page(1)
        glyphs = dv.interpret(self.doc, 1, fonts=FontsOf(self.font), xoffset=60, yoffset=60).glyphs
        to_other, to_here = Box(glyphs[0:1]), Box(glyphs[1:2])
        self.x.click(self.area, *to_other.centre())
        self.pemu.wait_window(title=re.compile("other"))
        self.expect_page(0)
        self.expect("stderr", r"Entering anchor_search\(sec\)$")
        self.x.key(self.window, "B")
        self.pemu.wait_window(title=re.compile("test"))
        self.expect_page(1)
        self.x.key(self.window, "B")
        self.expect_status("At begin of history")
        self.x.key(self.window, "F")
        self.pemu.wait_window(title=re.compile("other"))
        self.expect("stderr", r"Entering anchor_search\(sec\)$")
        self.x.key(self.window, "B")
        self.pemu.wait_window(title=re.compile("test"))
        self.expect_page(1)
        # A new link after going back drops the way forward.
        self.x.click(self.area, *to_here.centre())
        self.expect_page(0)
        self.x.key(self.window, "F")
        self.expect_status("At end of history")

    def test_web_addresses_go_to_the_browser(self):
        log = self.start_with_recording_browser()
        self.follow_web_link()
        xh.wait_for(lambda: os.path.exists(log) and open(log).read() == "http://example.org/\n",
                    what="the browser with the address")
        self.expect_status("Trying to launch browser ... done.")

    def test_without_a_browser_set_the_desktops_opener_gets_the_address(self):
        standins = Standins(self.path("bin"), self.path("records"))
        standins.add("xdg-open")
        self.start("-expertmode", "0", env=standins.env())
        self.follow_web_link()
        self.expect_status("Trying to launch browser ... done.")
        self.assertEqual(standins.argvs(), [("xdg-open", ["http://example.org/"])])

    def follow_web_link(self):
        self.x.key(self.window, "n")
        self.expect_page(1)
        glyphs = dv.interpret(self.doc, 1, fonts=FontsOf(self.font), xoffset=60, yoffset=60).glyphs
        self.x.move_pointer(self.area, 20, 20)
        self.x.click(self.area, *Box(glyphs[2:3]).centre())

    def test_every_remote_scheme_goes_to_the_browser(self):
        # One address for each scheme that makes a target remote, in any case.
        addresses = ["http://h/a", "FTP://h/f", "https://h/s", "mailto:u@h", "news:comp.text.tex",
                     "nntp://h/g", "telnet://h", "nfs://h/p", "gopher://h/1", "wais://h/d", "prospero://h/p",
                     "z39.50s://h/db", "Z39.50R://h/db", "cid:part@h", "mid:msg@h", "vemmi://h", "service:lpr://h",
                     "imap://h/box", "acap://h/x", "rtsp://h/v", "tip://h/t", "pop://u@h", "data:text/plain;x",
                     "dav:/h/p", "opaquelocktoken:f81d4fae", "sip:u@h", "tel:+1-555", "fax:+1-555", "modem:+1-555",
                     "ldap://h/o", "soap.beep://h/s", "soap.beeps://h/s", "afs://h/p", "tn3270://h",
                     "mailserver:u@h"]
        doc = dv.DviWriter()
        doc.define_font(0, "ktest")
        p = doc.page(1).font(0)
        for i, address in enumerate(addresses):
            p.push().right(px(40 + 100 * (i % 7))).down(px(60 + 80 * (i // 7)))
            p.special('html:<a href="%s">' % address).text("A").special("html:</a>").pop()
        self.doc = doc
        self.dvi = self.write_dvi(doc, "schemes.dvi")
        log = self.start_with_recording_browser()
        glyphs = dv.interpret(doc, 0, fonts=FontsOf(self.font), xoffset=60, yoffset=60).glyphs
        self.assertEqual(len(glyphs), len(addresses))
        logged = lambda: open(log).read().splitlines() if os.path.exists(log) else []
        for address, glyph in zip(addresses, glyphs):
            with self.subTest(address):
                before = len(logged())
                self.x.click(self.area, *Box([glyph]).centre())
                # handled as a file, it would get a viewer or a warning popup instead
                xh.wait_for(lambda: len(logged()) > before or self.x.find_windows(title="Pemu Warning"),
                            what="the browser given " + address)
                self.assertEqual(logged()[before:], [address])

    def test_button_2_starts_a_new_instance_on_the_file_at_the_anchor(self):
        log = self.path("invocations")
        os.makedirs(self.path("bin"))
        wrapper = self.path("bin/pemu")
        with open(wrapper, "w") as f:
            f.write("#!%s\nimport json, os, sys\n"
                    "with open(%r, 'a') as f:\n"
                    "    f.write(json.dumps([os.getpid()] + sys.argv) + '\\n')\n"
                    "os.execv(%r, sys.argv)\n" % (sys.executable, log, xh.pemu_binary()))
        os.chmod(wrapper, 0o755)
        self.start(debug=0, binary=wrapper)
        self.addCleanup(self.stop_logged, log)
        self.x.key(self.window, "n")
        glyphs = dv.interpret(self.doc, 1, fonts=FontsOf(self.font), xoffset=60, yoffset=60).glyphs
        box = Box(glyphs[0:1])
        self.x.move_pointer(self.area, 20, 20)
        line = self.statusline()
        before = self.x.wait_stable(line)
        self.hover(box)
        self.x.wait_image(line, lambda im: im.rgb != before.rgb)
        self.x.click(self.area, *box.centre(), button=2)
        runs = xh.wait_for(lambda: self.logged(log)[1:], what="a second instance")
        self.assertEqual(runs[0][1:], [wrapper, "-name", "pemu", "-anchorposition", "sec", "-s", "1",
                                       os.path.realpath(self.other)])
        self.x.wait_window(title=re.compile("other"))

    def test_a_jump_to_an_anchor_is_marked_for_five_seconds(self):
        self.start("-anchorposition", "here")
        self.expect("stderr", r"Entering anchor_search\(here\)$")
        def marker(im):
            ox, oy = im.origin
            return [(x, y) for y in range(im.height) for x in range(0, 25 - ox) if im.get(x, y) == PURPLE4]
        shown = marker(self.x.wait_image(self.area, marker, visible=True))
        ys = sorted({y for _, y in shown})
        self.assertLessEqual(ys[-1] - ys[0], 10)
        self.x.wait_image(self.area, lambda im: not marker(im), visible=True)

    def statusline(self):
        kids = self.x.find_child(self.window, width=self.window.width,
                                 predicate=lambda w: 10 < w.height < 60 and
                                 w.abs_y + w.height >= self.window.abs_y + self.window.height - 2)
        self.assertTrue(kids, "no status line in the window")
        return kids[0]

    @staticmethod
    def logged(log):
        if not os.path.exists(log):
            return []
        with open(log) as f:
            return [json.loads(l) for l in f if l.strip()]

    def stop_logged(self, log):
        """Ends the instances the first one started, before the next test
        looks for its window."""
        def alive(pid):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    return f.read().rsplit(")", 1)[1].split()[0] != "Z"
            except OSError:
                return False
        for run in self.logged(log)[1:]:
            try:
                os.kill(run[0], signal.SIGTERM)
            except ProcessLookupError:
                pass
            xh.wait_for(lambda: not alive(run[0]), what="the second instance to end")


class HyperrefManual(xh.OutputReader, xh.PemuTestCase):
    def test_every_page_draws_and_the_contents_links_are_local(self):
        path = xh.shared_dvi("manual-en.dvi")
        self.pemu = self.start_pemu("-q", "-not1lib", "-debug", str(HTEX | FILES), path)
        window = self.pemu.wait_window()
        self.offsets = {"stdout": 0, "stderr": 0}
        targets = {}
        for page in range(14):
            if page:
                self.x.key(window, "n")
            self.expect_page(page)
            start = self.offsets["stderr"]
            xh.wait_for(lambda: "UNDERLINE" in self.pemu.stderr[start:] or page > 2, what="link marks")
            targets[page] = re.findall(r"UNDERLINE: \d+, (\S*) is", self.pemu.stderr[start:])
        self.assertTrue(self.pemu.running())
        self.assertNotIn("Shouldn't happen", self.pemu.stderr)
        contents = [t for p, t in targets.items() if len(t) >= 5]
        self.assertTrue(contents, "a page with links")
        self.assertTrue(all(t.startswith("#") for t in contents[0]), contents[0])


if __name__ == "__main__":
    unittest.main()
