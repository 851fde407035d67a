"""The page scans as the search, the selection and saving as text meet them,
through pemu-scan: glyph and rule boxes against the kit's reference points,
the text of a page in a kit font under a Computer Modern name, and the text
of a real document."""

import os
import shutil
import subprocess
import tempfile
import unittest

import dvigen as dv
import fontgen as fg
import xharness as xh

SCAN = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "dvi", "pemu-scan")
OFFSET = 60


def px(n):
    return dv.pixels_to_dvi(n)


class ScanCase(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(SCAN):
            self.skipTest("pemu-scan not built")
        self.tmp = tempfile.mkdtemp(prefix="pemu-scan-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def scan(self, path, page, *what, options=(), env=None):
        # pixel fonts, and standard output read exactly
        args = [SCAN, "-not1lib", "-offset", str(OFFSET)] + list(options) + [path, str(page)] + [str(w) for w in what]
        r = subprocess.run(args, env=env, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        return r.stdout.decode("utf-8"), r.stderr.decode("utf-8", errors="replace")

    def tree_with(self, name, font):
        tree = fg.FontTree(os.path.join(self.tmp, "texmf"))
        tree.add_pk(name, font)
        env = dict(os.environ)
        env.update(tree.env())
        return tree, env

    def write(self, doc):
        path = os.path.join(self.tmp, "page.dvi")
        doc.write(path)
        return path


class GeometricScan(ScanCase):
    def fixture(self):
        font = fg.PixelFont()
        font.glyph(ord("A"), fg.pattern_rows(65, 12, 16))
        font.glyph(ord("B"), fg.pattern_rows(66, 9, 7), hoff=-4, voff=-3)  # reference point outside
        font.glyph(ord("C"), fg.pattern_rows(67, 5, 20), hoff=3, voff=15)
        doc = dv.DviWriter()
        doc.define_font(0, "kscan")
        p = doc.page()
        p.down(px(80)).font(0).text("AB")
        p.special("first special")
        p.right(px(7)).text("C")
        p.set_char(ord("Z"))  # above the font's largest code: no box, no advance
        p.set_rule(px(5), px(9))
        p.put_rule(px(3), px(4))
        p.put_rule(0, px(4))  # zero height: its top one row below its bottom
        p.put_rule(-px(3), px(4))  # negative: no box
        p.set_rule(px(2), -px(2))  # negative width: no box, but it moves
        p.put_rule(px(2), px(2))
        p.push().down(px(30)).text("A").pop()
        p.special("second")
        return font, doc

    def test_boxes_are_the_glyphs_and_rules_where_drawing_puts_them(self):
        font, doc = self.fixture()
        tree, env = self.tree_with("kscan", font)
        path = self.write(doc)
        out, err = self.scan(path, 0, "boxes", env=env, options=["-hushchars"])
        trace = dv.interpret(doc, 0, fonts=tree, xoffset=OFFSET, yoffset=OFFSET)
        expected = []
        rules = iter(trace.rules)
        for item in trace.items:
            if isinstance(item, dv.GlyphRef):
                if item.glyph is None:
                    continue
                g = item.glyph
                left, top = item.x - g.hoff, item.y - g.voff
                expected.append("box %d %d %d %d" % (left, top, left + g.width - 1, top + g.height - 1))
            elif isinstance(item, dv.Rule):
                expected.append("box %d %d %d %d" % (item.x, item.y, item.x + item.w - 1, item.y + item.h - 1))
            else:
                expected.append("special " + item.text.decode())
        # Drawing leaves the zero-height rule out; the scan reports its
        # degenerate box, where the put rule before it stands, top one row
        # below bottom.
        self.assertEqual(len(trace.rules), 3)
        r = trace.rules[1]
        row = r.y + r.h - 1
        at = expected.index("box %d %d %d %d" % (r.x, r.y, r.x + r.w - 1, row))
        expected.insert(at + 1, "box %d %d %d %d" % (r.x, row + 1, r.x + r.w - 1, row))
        self.assertEqual(out.splitlines(), expected)
        self.assertEqual(len([l for l in expected if l.startswith("box")]), 8)


def text_font():
    """Letters a-p, the fi ligature (0x0C), the en dash (0x7B), a grave
    accent (0x12), a glyph no table maps (0x80) and a hyphen: 8 × 10 glyphs
    with their reference point at the bottom left, 9 pixels of advance."""
    font = fg.PixelFont()
    for c in list(range(ord("a"), ord("q"))) + [0x0C, 0x7B, 0x80, ord("-")]:
        font.glyph(c, fg.pattern_rows(c, 8, 10))
    font.glyph(0x12, fg.pattern_rows(0x12, 6, 3), voff=12)
    return font


class PageText(ScanCase):
    """A font named cmkit10 takes the Computer Modern text table; its size
    unit is 10 pixels: gaps above 15 pixels are spaces, tops more than 12
    pixels below the previous baseline start a new line."""

    def text_of(self, build, *what, options=()):
        doc = dv.DviWriter()
        doc.define_font(0, "cmkit10")
        p = doc.page()
        p.down(px(100)).font(0)
        build(p)
        tree, env = self.tree_with("cmkit10", text_font())
        out, err = self.scan(self.write(doc), 0, *(what or ["text"]), env=env, options=options)
        return out, doc, tree

    def test_spaces_lines_ligatures_accents_and_unknown_glyphs(self):
        cases = [
            ("gap of 16 pixels is a space", lambda p: p.text("ab").right(px(16)).text("cd"), "ab cd"),
            ("gap of 15 pixels is none", lambda p: p.text("ab").right(px(15)).text("cd"), "abcd"),
            ("a kern is none", lambda p: p.text("ab").right(-px(1)).text("cd"), "abcd"),
            ("a superscript continues the line",
             lambda p: p.text("ab").down(-px(8)).text("c").down(px(8)).text("d"), "abcd"),
            ("a lower line starts a new one",
             lambda p: p.push().text("ab").pop().down(px(40)).text("cd"), "ab\ncd"),
            ("a top 13 pixels below the baseline is a new line",
             lambda p: p.text("a").down(px(13 + 9)).text("b"), "a\nb"),
            ("a top 12 pixels below is not", lambda p: p.text("a").down(px(12 + 9)).text("b"), "ab"),
            ("fi ligature and en dash", lambda p: p.text("a").set_char(0x0C).text("b").set_char(0x7B), "afib--"),
            ("grave over an overlapping a", lambda p: p.set_char(0x12).right(-px(9)).text("a"), "\u00e0"),
            ("grave beside an a stays apart", lambda p: p.set_char(0x12).text("a"), "`a"),
            ("a glyph without a character", lambda p: p.text("a").set_char(0x80).text("b"), "a?b"),
        ]
        for what, build, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.text_of(build)[0], expected)

    def two_lines(self, p):
        p.push().text("abcd").right(px(20)).text("efgh").pop()
        p.down(px(40)).text("ijkl").right(px(20)).text("mnop")

    def glyph_refs(self, doc, tree):
        return [g for g in dv.interpret(doc, 0, fonts=tree, xoffset=OFFSET, yoffset=OFFSET).glyphs]

    def test_a_rectangle_over_the_middle_of_two_lines(self):
        out, doc, tree = self.text_of(self.two_lines)
        self.assertEqual(out, "abcd efgh\nijkl mnop")
        g = self.glyph_refs(doc, tree)
        # from c to f, over both lines
        left, right = g[2].x, g[5].x + 7
        top, bottom = g[0].y - 12, g[8].y + 2
        out, _, _ = self.text_of(self.two_lines, "select", left, top, right, bottom)
        self.assertEqual(out, "cd ef\nkl mn")

    def test_a_match_over_a_line_end_has_one_box_per_line(self):
        # "abcd efgh\nijkl mnop": bytes 7-12 are "gh\nij"
        out, doc, tree = self.text_of(self.two_lines, "match", 7, 12)
        g = self.glyph_refs(doc, tree)

        def span(a, b):
            return "box %d %d %d %d" % (g[a].x, g[a].y - 9, g[b].x + 7, g[a].y + 1)

        self.assertEqual(out.splitlines(), [span(6, 7), span(8, 9)])

    def test_the_search_buffer_joins_words_across_a_line_end_hyphen(self):
        def hyphenated(p):
            p.push().text("ab-").pop().down(px(40)).text("cd")

        self.assertEqual(self.text_of(hyphenated)[0], "ab-\ncd")
        self.assertEqual(self.text_of(hyphenated, "search")[0], "ab-\ncd")
        self.assertEqual(self.text_of(hyphenated, "search", options=["-ignorehyphens"])[0], "abcd")


class SharedDocumentText(ScanCase):
    def setUp(self):
        super().setUp()
        self.tutorial = xh.shared_dvi("tutorial.dvi")
        self.env = dict(os.environ)
        self.env.update(xh.shared_env())

    def page(self, n, *what, options=()):
        return self.scan(self.tutorial, n - 1, *(what or ["text"]), options=options, env=self.env)[0]

    def test_tutorial_lines_with_pixel_fonts(self):
        cases = [
            (2, "Permission is granted to make and distribute verbatim copies of this manual provided the copyright"),
            (2, "notice and this permission notice are preserved on all copies."),
            (1, "Institut de Math\u00e9matiques de Bordeaux, UMR 5251 du CNRS."),
        ]
        for page, line in cases:
            with self.subTest(page=page, line=line):
                self.assertIn(line, self.page(page).splitlines())
        self.assertIn("Permission is granted to copy and distribute modified versions", self.page(2))
        self.assertIn("a semicolon ``;'' before", self.page(4))

    def test_a_hyphenated_word_joins_only_in_the_search_buffer(self):
        lines = self.page(31).splitlines()
        at = [i for i, l in enumerate(lines) if l.endswith("opera-")]
        self.assertEqual(len(at), 1)
        self.assertTrue(lines[at[0] + 1].startswith("tions"))
        joined = self.page(31, "search", options=["-ignorehyphens"])
        self.assertIn("using the usual operations, and", joined)
        self.assertNotIn("opera-", joined)


if __name__ == "__main__":
    unittest.main()
