"""Source specials as a user meets them: pemu under Xvfb on small fixture
documents; Ctrl+click starts a stand-in editor that records its arguments,
Ctrl-x and Ctrl-v report specials, -sourceposition frames the text of a
source line, -anchorposition goes to a named anchor. Status texts come on
standard output (-expertmode 0), the current page from the "files" debug
lines."""

import json
import os
import re
import sys
import unittest

import dvigen as dv
import fontgen as fg
import xharness as xh

DEBUG_FILES = str(0x80000)
PAPER = "3x3in"
RED = (255, 0, 0)


def px(n):
    return dv.pixels_to_dvi(n)


def glyph_at(doc, font, page, index):
    """The box (left, top, right, bottom) of a page's index-th glyph, unshrunk."""
    g = dv.interpret(doc, page, fonts=FontsOf(font)).glyphs[index]
    left, top = g.x - g.glyph.hoff, g.y - g.glyph.voff
    return left, top, left + 11, top + 15


class FontsOf:
    def __init__(self, font):
        self.font = font

    def lookup(self, name, dpi):
        return self.font


def fixture():
    """Page 1: "src:12 r.tex" before A, "src:14" before B lower down.
    Page 2: no specials. Page 3: line 20. Pages 4 and 5: lines 8 and 11.
    Page 6: line 30 in two columns."""
    doc = dv.DviWriter()
    doc.define_font(0, "ktest")
    p = doc.page(1)
    p.font(0).down(px(100)).special("src:12 r.tex").text("A")
    p.down(px(400)).special("src:14").text("B")
    doc.page(2).font(0).down(px(100)).text("A")
    doc.page(3).font(0).down(px(100)).special("src:20 r.tex").text("A")
    doc.page(4).font(0).down(px(100)).special("src:8 r.tex").text("A")
    doc.page(5).font(0).down(px(100)).special("src:11 r.tex").text("A")
    p = doc.page(6).font(0)
    p.down(px(100)).special("src:30  r.tex").push().text("A").pop()
    p.push().down(px(700)).text("A").pop()
    p.push().right(px(600)).text("B").pop()
    p.down(px(800)).special("src:31").text("B")
    return doc


EDITOR = """#!%s
import json, os, sys
with open(os.environ["EDITOR_LOG"], "a") as f:
    f.write(json.dumps([os.path.basename(sys.argv[0])] + sys.argv[1:]) + "\\n")
"""


class SourceSpecials(xh.OutputReader, xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        self.font = fg.pattern_font("AB")
        self.tree = self.font_tree()
        self.tree.add_pk("ktest", self.font)
        self.doc = fixture()
        self.dvi = self.write_dvi(self.doc)
        self.source = self.write_file("r.tex", "source\n")
        # The DVI file is the newer one unless a test says otherwise.
        os.utime(self.source, (1_000_000_000, 1_000_000_000))
        self.bin = self.path("bin")
        os.makedirs(self.bin)
        for name in ("editor", "xterm"):
            script = os.path.join(self.bin, name)
            with open(script, "w") as f:
                f.write(EDITOR % sys.executable)
            os.chmod(script, 0o755)
        self.log = self.path("editor.log")
        self.offsets = {"stdout": 0, "stderr": 0}
        self.shrink = 4

    def start(self, *options, shrink=4, env=None, dvi=None):
        full_env = {"EDITOR_LOG": self.log, "PATH": self.bin + os.pathsep + os.environ["PATH"],
                    "XEDITOR": None, "VISUAL": None, "EDITOR": None}
        full_env.update(env or {})
        self.shrink = shrink
        self.offsets = {"stdout": 0, "stderr": 0}
        # -nofork: with -sourceposition and no other instance to take the
        # request, the viewer would go on in a child of its own.
        self.pemu = self.start_pemu("-q", "-nofork", "-expertmode", "0", "-debug", DEBUG_FILES, "-geometry",
                                    "800x800", "-paper", PAPER, "-s", str(shrink), "-hl", "red", *options,
                                    dvi or self.dvi, env=full_env, texmf=self.tree)
        self.window = self.pemu.wait_window()
        self.expect_page(None)
        return self.pemu

    def page_window(self):
        return self.x.find_child(self.window)[0]

    def frame_origin(self, im):
        """Where the page's own frame (drawn at the page window's 0, 0) is
        in an image of the captured window."""
        red = im.find(RED)
        longest = 1400 // self.shrink
        xs = [x for x in {x for (x, _) in red} if sum(1 for (x2, _) in red if x2 == x) >= longest]
        ys = [y for y in {y for (_, y) in red} if sum(1 for (_, y2) in red if y2 == y) >= longest]
        return (min(xs), min(ys)) if xs and ys else None

    def origin(self):
        return self.frame_origin(self.x.wait_image(self.page_window(), self.frame_origin))

    def point_of(self, box):
        """The middle of an unshrunk box in page-window pixels."""
        s = self.shrink
        return (box[0] + box[2]) // 2 // s, (box[1] + box[3]) // 2 // s

    def move_to(self, x, y):
        ox, oy = self.origin()
        self.x.move_pointer(self.page_window(), x + ox, y + oy)

    def ctrl_click(self, x, y):
        self.move_to(x, y)
        self.x.run("xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl")

    def editor_calls(self, count):
        def calls():
            if not os.path.exists(self.log):
                return None
            with open(self.log) as f:
                lines = [json.loads(line) for line in f]
            return lines if len(lines) >= count else None
        return xh.wait_for(calls, what="%d editor calls" % count)

    def keys(self, *names):
        self.x.key(None, *names, delay=30)

    def highlight_in(self, im):
        """Red pixels of an image of the drawing area, without the page's
        own frame (the lines as long as the page)."""
        red = im.find(RED)
        columns, rows = {}, {}
        for (x, y) in red:
            columns[x] = columns.get(x, 0) + 1
            rows[y] = rows.get(y, 0) + 1
        longest = 1400 // self.shrink
        return {(x, y) for (x, y) in red if columns[x] < longest and rows[y] < longest}

    def highlight(self):
        return self.highlight_in(self.x.wait_image(self.page_window(), self.highlight_in))


class ReverseSearch(SourceSpecials):
    def test_editor_template_and_plain_command(self):
        b = glyph_at(self.doc, self.font, 0, 1)
        a = glyph_at(self.doc, self.font, 0, 0)
        for shrink in (4, 3):
            for template, expected in (("editor %f:%l:%c", [self.source + ":14:"]),
                                       ("editor", ["+14", self.source])):
                with self.subTest(shrink=shrink, template=template):
                    if os.path.exists(self.log):
                        os.remove(self.log)
                    self.start("-editor", template, shrink=shrink)
                    self.ctrl_click(*self.point_of(b))
                    self.assertEqual(self.editor_calls(1), [["editor"] + expected])
                    # White space right of A, far from B: A's special.
                    x, y = self.point_of(a)
                    self.ctrl_click(x + 40 // shrink, y)
                    self.assertEqual(self.editor_calls(2)[1][1:], [self.source + ":12:"] if "%" in template
                                     else ["+12", self.source])
                    self.pemu.close()

    def test_file_names_inside_a_larger_word_of_the_template(self):
        # Files that a document's archive may ship: names that end another
        # program's string, or the shell's, and add a command.
        emacs_like = 'x"(shell-command "touch PWN")"y.tex'
        shell_like = 'a";touch PWN;"b.tex'
        for name in (emacs_like, shell_like, "plain.tex"):
            self.write_file(name, "source\n")
            os.utime(self.path(name), (1_000_000_000, 1_000_000_000))
        cases = (
            (emacs_like, "editor --eval '(progn (find-file \"%f\") (goto-line %l))'", None),
            (shell_like, "sh -c 'editor +%l \"%f\"'", None),
            # a word of its own is one argument, whatever the name holds
            (shell_like, "editor %f", [self.path(shell_like), "+12"]),
            # read as a shell reads it: the backslashes before inner quotes go
            ("plain.tex", 'editor --eval "(find-file \\"%f\\")"', ["--eval", '(find-file "%s")' % self.path("plain.tex"),
                                                                 "+12"]),
            ("plain.tex", "sh -c 'editor +%l \"%f\"'", ["+12", self.path("plain.tex")]),
        )
        for name, template, expected in cases:
            with self.subTest(name=name, template=template):
                if os.path.exists(self.log):
                    os.remove(self.log)
                doc = dv.DviWriter()
                doc.define_font(0, "ktest")
                doc.page(1).font(0).down(px(100)).special("src:12 " + name).text("A")
                self.start("-editor", template, dvi=self.write_dvi(doc, "names.dvi"))
                self.ctrl_click(*self.point_of(glyph_at(doc, self.font, 0, 0)))
                if expected is None:
                    self.x.wait_popup("Pemu Error")
                    self.assertFalse(os.path.exists(self.log), "the editor ran")
                else:
                    self.assertEqual(self.editor_calls(1), [["editor"] + expected])
                self.pemu.close()
                for d in (self.tmp, self.pemu.workdir):
                    self.assertFalse(os.path.exists(os.path.join(d, "PWN")), "a command of the document ran")

    def test_editor_from_the_environment(self):
        b = self.point_of(glyph_at(self.doc, self.font, 0, 1))
        cases = (({"XEDITOR": "editor %l %f"}, ["editor", "14", self.source]),
                 ({"VISUAL": "vim", "EDITOR": "emacs"}, ["xterm", "-e", "vim", "+14", self.source]),
                 ({}, ["xterm", "-e", "vi", "+14", self.source]))
        for env, expected in cases:
            with self.subTest(env=env):
                if os.path.exists(self.log):
                    os.remove(self.log)
                self.start(env=env)
                self.ctrl_click(*b)
                if not env:
                    self.x.wait_popup("Pemu Warning")
                self.assertEqual(self.editor_calls(1), [expected])
                self.pemu.close()

    def test_missing_and_newer_source(self):
        b = self.point_of(glyph_at(self.doc, self.font, 0, 1))
        os.utime(self.source, None)
        self.start("-editor", "editor")
        self.ctrl_click(*b)
        self.expect_status("Warning: TeX file is newer than dvi file - source special information might be wrong.")
        self.editor_calls(1)
        os.remove(self.source)
        self.ctrl_click(*b)
        self.x.wait_popup("Pemu Error")
        self.assertEqual(len(self.editor_calls(1)), 1)

    def test_nearest_page_and_none_at_all(self):
        self.start("-editor", "editor")
        self.keys("n")
        self.expect_page(1)
        self.ctrl_click(100, 100)
        self.expect_status("No source specials on this page - nearest on page 3")
        self.assertEqual(self.editor_calls(1), [["editor", "+20", self.source]])

        doc = dv.DviWriter()
        doc.define_font(0, "ktest")
        doc.page(1).font(0).down(px(100)).text("A")
        self.pemu.close()
        os.remove(self.log)
        self.start("-editor", "editor", dvi=self.write_dvi(doc, "plain.dvi"))
        self.ctrl_click(100, 100)
        self.x.wait_popup("Pemu Error")
        self.assertFalse(os.path.exists(self.log))

    def test_what_special_and_show_specials(self):
        a = glyph_at(self.doc, self.font, 0, 0)
        self.start()
        x, y = self.point_of(a)
        self.move_to(x, y)
        self.keys("ctrl+x")
        self.expect_status('nearest special at (%d,%d): "r.tex:12"' % (x, y))
        self.keys("ctrl+v")
        self.expect("stdout", r"^pemu: Info: special: src:12 r\.tex$")
        self.expect("stdout", r"^pemu: Info: special: src:14$")
        s = self.shrink
        im = self.x.wait_image(self.page_window(), self.highlight_in)
        ox, oy = self.frame_origin(im)
        red = self.highlight_in(im)
        self.assertIn((a[0] // s + ox, a[1] // s + oy), red)
        self.assertIn((a[2] // s + ox, a[3] // s + oy), red)


class ForwardSearch(SourceSpecials):
    def test_line_between_two_specials_goes_to_the_earlier(self):
        self.start("-sourceposition", "10 r.tex")
        self.expect_page(3)
        a = glyph_at(self.doc, self.font, 3, 0)
        s = self.shrink
        im = self.x.wait_image(self.page_window(), self.highlight_in)
        ox, oy = self.frame_origin(im)
        red = self.highlight_in(im)
        xs = [p[0] - ox for p in red]
        ys = [p[1] - oy for p in red]
        self.assertEqual((min(xs), min(ys), max(xs), max(ys)),
                         ((a[0] - 15) // s, (a[1] - 15) // s, (a[2] + 15) // s, (a[3] + 15) // s))
        # The frame goes with the page.
        self.keys("n")
        self.expect_page(4)
        area = self.page_window()
        self.x.wait_image(area, lambda im: len(im.find(RED)) > 0 and not self.highlight_in(im))

    def test_two_columns_make_one_frame(self):
        self.start("-sourceposition", "30 r.tex")
        self.expect_page(5)
        s = self.shrink
        first, second = glyph_at(self.doc, self.font, 5, 0), glyph_at(self.doc, self.font, 5, 2)
        lower = glyph_at(self.doc, self.font, 5, 1)
        im = self.x.wait_image(self.page_window(), self.highlight_in)
        ox, oy = self.frame_origin(im)
        red = {(x - ox, y - oy) for (x, y) in self.highlight_in(im)}
        left_bottom = (lower[3] + 15) // s
        right_top = (second[1] - 15) // s
        # The first column: open at the bottom; the second: open at the top.
        self.assertEqual(sorted(x for (x, y) in red if y == left_bottom and x < (second[0] - 15) // s),
                         [(first[0] - 15) // s, (lower[2] + 15) // s])
        self.assertTrue(any(y == right_top for (x, y) in red if x > (lower[2] + 15) // s))

    def test_malformed_and_unknown_requests(self):
        # The request as the start-up hands it on: line, column, file.
        for request, shown in (("0 r.tex", "0:0 r.tex"), ("abc", "0:0 abc")):
            with self.subTest(request=request):
                self.start("-sourceposition", request)
                self.expect("stderr", r'^pemu: Warning: Ignoring malformed source special "%s"$' % shown)
                self.pemu.close()
        self.start("-sourceposition", "10 other.tex")
        self.x.wait_popup("Pemu Warning")
        self.pemu.close()
        self.start("-sourceposition", "10")
        self.x.wait_popup("Pemu Error")


class AnchorSearch(SourceSpecials):
    def test_anchors_of_the_manual(self):
        xh.require_shared("dvi/manual-en.dvi")
        manual = xh.shared_dvi("manual-en.dvi")
        for anchor, page in (("0:SPEED", 7), ("page.5", 4)):
            with self.subTest(anchor=anchor):
                self.pemu = self.start_pemu("-q", "-expertmode", "0", "-debug", DEBUG_FILES,
                                            "-anchorposition", anchor, manual)
                self.offsets = {"stdout": 0, "stderr": 0}
                self.expect_page(page)
                self.pemu.close()
        self.pemu = self.start_pemu("-q", "-expertmode", "0", "-anchorposition", "nosuch", manual)
        self.offsets = {"stdout": 0, "stderr": 0}
        self.expect_status('Error: Anchor "nosuch" not found.')

    def test_html_anchors(self):
        doc = dv.DviWriter()
        doc.define_font(0, "ktest")
        doc.page(1).font(0).special("html:<a name=").text("A")
        doc.page(2).font(0).special('html:<a name="')
        doc.page(3).font(0).down(px(300)).special('HTML: <A NAME="Sec">').text("A").special("html:</a>")
        dvi = self.write_dvi(doc, "anchors.dvi")
        self.start("-anchorposition", "Sec", dvi=dvi)
        self.expect_page(2)


if __name__ == "__main__":
    unittest.main()
