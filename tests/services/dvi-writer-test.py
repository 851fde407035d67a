"""The DVI writer for selected pages, through dvi-select-driver: the carried
state of each written page (headers, colours, anchors, paper size, fonts), a
byte-exact copy of every command form, the strict reader on its output, and
real documents rendered by dvisvgm the same as their originals."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import dvigen as dv
import xharness as xh

DRIVER = os.path.join(os.environ.get("PEMU_BUILD_DIR", ""), "tests", "services", "dvi-select-driver")

# Movement commands: the first opcode of each family and whether it has a
# parameterless form before its 1-4 byte forms.
_MOVES = {143: False, 147: True, 152: True, 157: False, 161: True, 166: True}


def command_length(data, at):
    """Length of the DVI command at `at`, decoded independently of the viewer."""
    op = data[at]
    if op < 128 or op in (138, 140, 141, 142) or 171 <= op <= 234:
        return 1
    if 128 <= op <= 131:
        return 1 + op - 127
    if 133 <= op <= 136:
        return 1 + op - 132
    if op in (132, 137):
        return 9
    for first, has_zero in _MOVES.items():
        lo = first
        if has_zero:
            if op == first:
                return 1
            lo = first + 1
        if lo <= op < lo + 4:
            return 1 + op - lo + 1
    if 235 <= op <= 238:
        return 1 + op - 234
    if 239 <= op <= 242:
        k = op - 238
        return 1 + k + dv.read_be(data, at + 1, k)
    if 243 <= op <= 246:
        k = op - 242
        a, l = data[at + 1 + k + 12], data[at + 1 + k + 13]
        return 1 + k + 14 + a + l
    raise AssertionError("unexpected opcode %d at %d" % (op, at))


def page_commands(data, bop):
    """The commands of the page at `bop`, as bytes each, up to its EOP."""
    at, out = bop + 45, []
    while True:
        n = command_length(data, at)
        out.append(data[at:at + n])
        if data[at] == 140:
            return out
        at += n


def summary(cmd):
    """What a test compares of a command: specials, font definitions and
    selections with their forms; None for the rest."""
    op = cmd[0]
    if 239 <= op <= 242:
        return ("xxx%d" % (op - 238), cmd[1 + op - 238:].decode("latin-1"))
    if 243 <= op <= 246:
        return ("fnt_def%d" % (op - 242), dv.read_be(cmd, 1, op - 242))
    if 235 <= op <= 238:
        return ("fnt%d" % (op - 234), dv.read_be(cmd, 1, op - 234))
    if 171 <= op <= 234:
        return ("fnt_num", op - 171)
    return None


def page_summary(data, bop):
    return [s for s in map(summary, page_commands(data, bop)) if s is not None]


def post_font_forms(data, parsed):
    """(form, number) of each postamble font definition, in order."""
    at, out = parsed.post + 29, []
    while data[at] != 249:
        op = data[at]
        out.append(("fnt_def%d" % (op - 242), dv.read_be(data, at + 1, op - 242)))
        at += command_length(data, at)
    return out


def doc_with_pages(n, fonts=True):
    doc = dv.DviWriter()
    if fonts:
        doc.define_font(0, "cmr10")
    pages = [doc.page() for _ in range(n)]
    if fonts:
        for p in pages:
            p.font(0).text("A")
    return doc, pages


_SHAPE_TOKEN = re.compile(r"[A-Za-z]|-?(?:\d+\.?\d*|\.\d+)")


def svg_picture(text):
    """What an SVG of dvisvgm -n draws, free of what depends on the order
    fonts were defined in: glyph ids (numbered by font) and the size a
    shared outline was first made at. Each glyph becomes its outline in page
    units; other lines stay as they are."""
    text = re.sub(r"<!--.*?-->", "", text)
    head, defs, body = re.match(r"(.*?)<defs>(.*?)</defs>(.*)", text, re.S).groups()
    shapes = {}
    for m in re.finditer(r"<path id='([^']+)' d='([^']*)'/>", defs):
        shapes[m.group(1)] = (m.group(2), 1.0)
    for m in re.finditer(r"<use id='([^']+)' xlink:href='#([^']+)' transform='scale\(([^)]*)\)'/>", defs):
        d, scale = shapes[m.group(2)]
        shapes[m.group(1)] = (d, scale * float(m.group(3)))
    picture = [head]
    for line in body.splitlines():
        m = re.match(r"<use x='([^']*)' y='([^']*)' xlink:href='#([^']+)'/>$", line)
        if not m:
            picture.append(line)
            continue
        d, scale = shapes[m.group(3)]
        outline = [t if t.isalpha() else float(t) * scale for t in _SHAPE_TOKEN.findall(d)]
        picture.append((m.group(1), m.group(2), outline))
    return picture


def same_picture(a, b):
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        if isinstance(x, str) or isinstance(y, str):
            if x != y:
                return False
            continue
        if x[:2] != y[:2] or len(x[2]) != len(y[2]):
            return False
        for s, t in zip(x[2], y[2]):
            if isinstance(s, str) or isinstance(t, str):
                if s != t:
                    return False
            elif abs(s - t) > 1e-3:
                return False
    return True


class WriterCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        xh.require_file(DRIVER, "dvi-select-driver (build the tests)")

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="dvi-writer-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def select(self, data, *args, expect_error=0, output=None):
        """Writes the selected pages; returns (bytes written, driver lines)."""
        src = os.path.join(self.dir, "in.dvi")
        with open(src, "wb") as f:
            f.write(data)
        out = output or os.path.join(self.dir, "out.dvi")
        r = subprocess.run([DRIVER, *args, src, out], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertTrue(lines and lines[-1].startswith("error %d" % expect_error), lines + [r.stderr])
        if output:
            return None, lines
        with open(out, "rb") as f:
            return f.read(), lines


class EdgeCases(WriterCase):
    """The carried state of written pages, one fixture per row."""

    @staticmethod
    def headers_on_first_page():
        doc, p = doc_with_pages(3)
        p[0].special("header=a.pro").special("!literal").special("papersize=1in,1in")
        p[1].special("color push rgb 1 0 0").special("papersize=2in,2in")
        p[2].special("own")
        return doc, ["-marked", "2"], [[
            ("xxx1", "header=a.pro"), ("xxx1", "!literal"),
            ("xxx1", "color push rgb 1 0 0"), ("xxx1", "papersize=2in,2in"),
            ("fnt_def1", 0), ("fnt_num", 0), ("xxx1", "own"), ("xxx1", "color pop")]]

    @staticmethod
    def headers_once_and_never_lost():
        doc, p = doc_with_pages(4)
        p[0].special("header=a.pro")
        p[2].special("header=b.pro")
        p[3].special("header=c.pro")
        return doc, ["-marked", "1,3"], [
            [("xxx1", "header=a.pro"), ("fnt_def1", 0), ("fnt_num", 0)],
            [("xxx1", "header=b.pro"), ("fnt_num", 0), ("xxx1", "header=c.pro")]]

    @staticmethod
    def colour_across_written_pages():
        doc, p = doc_with_pages(6, fonts=False)
        p[1].special("color push rgb 1 0 0")
        p[4].special("color pop")
        return doc, ["-range", "2", "3"], [
            [("xxx1", "color push rgb 1 0 0"), ("xxx1", "color pop")]] * 2

    @staticmethod
    def anchor_closed_on_written_page():
        doc, p = doc_with_pages(2, fonts=False)
        p[0].special("html:<a href=\"#x\">")
        p[1].special("html:</a>")
        return doc, ["-marked", "1"], [[("xxx1", "html:<a href=\"#x\">"), ("xxx1", "html:</a>")]]

    @staticmethod
    def unbalanced_pops_are_ignored():
        doc, p = doc_with_pages(2, fonts=False)
        p[0].special("color pop").special("html:</a>")
        p[1].special("color push Red")
        return doc, ["-marked", "1"], [[("xxx1", "color push Red"), ("xxx1", "color pop")]]

    @staticmethod
    def fnt4_number_3():
        doc = dv.DviWriter(auto_font_defs=False)
        doc.define_font(3, "cmr10", size=4)
        doc.page().define(3).font(3, size=4).text("A")
        return doc, [], [[("fnt_def1", 3), ("fnt4", 3)]]

    @staticmethod
    def carried_specials_255_and_256():
        doc, p = doc_with_pages(2, fonts=False)
        p[0].special("!" + "h" * 254).special("papersize=" + "9" * 246)
        p[1].special("own", size=4)
        return doc, ["-marked", "1"], [[("xxx1", "!" + "h" * 254), ("xxx4", "papersize=" + "9" * 246),
                                        ("xxx4", "own")]]

    @staticmethod
    def unused_font_left_out():
        doc = dv.DviWriter()
        doc.define_font(0, "cmr10").define_font(1, "cmbx10")
        doc.page().font(0).text("A")
        doc.page().font(1).text("B")
        return doc, ["-marked", "1"], [[("fnt_def1", 1), ("fnt_num", 1)]]

    @staticmethod
    def font_defined_only_in_a_page():
        doc = dv.DviWriter(auto_font_defs=False)
        doc.define_font(0, "cmr10")
        doc.page().font(0).text("A").fnt_def(7, 0, dv.pt(10), dv.pt(10), "cmbx10", size=2).font(7)
        return doc, [], [[("fnt_def1", 0), ("fnt_num", 0), ("fnt_def2", 7), ("fnt_num", 7)]]

    CASES = [headers_on_first_page, headers_once_and_never_lost, colour_across_written_pages,
             anchor_closed_on_written_page, unbalanced_pops_are_ignored, fnt4_number_3,
             carried_specials_255_and_256, unused_font_left_out, font_defined_only_in_a_page]

    def test_cases(self):
        for case in self.CASES:
            with self.subTest(case.__name__):
                doc, args, expected = case()
                data, _ = self.select(doc.data(), *args)
                parsed = dv.ParsedDvi(data)
                self.assertEqual(parsed.total_pages, len(expected))
                self.assertEqual([page_summary(data, b) for b in parsed.bop_offsets], expected)
                used = {n for page in expected for form, n in page if form.startswith("fnt_def")}
                self.assertEqual({n for _, n in post_font_forms(data, parsed)}, used & set(doc.fonts))
                self.assertTrue(all(form == "fnt_def1" for form, _ in post_font_forms(data, parsed)))

    def test_no_page_selected(self):
        doc, _ = doc_with_pages(3)
        built = doc.build()
        data, _ = self.select(built.data, "-marked", "")
        self.assertEqual(data[:built.bop_offsets[0]], built.data[:built.bop_offsets[0]])
        parsed = dv.ParsedDvi(data)
        self.assertEqual((parsed.last_bop, parsed.total_pages, parsed.fonts), (-1, 0, {}))
        self.assertEqual(parsed.post, built.bop_offsets[0])
        self.assertEqual(len(data) % 4, 0)
        self.assertEqual(data[parsed.post + 29:parsed.post + 34], bytes([249]) + dv.be(parsed.post, 4))
        self.assertEqual(set(data[parsed.post + 35:]), {223})
        self.assertGreaterEqual(len(data) - parsed.post - 35, 4)

    def test_psfile_names_gathered_once(self):
        doc, p = doc_with_pages(4, fonts=False)
        p[0].special("PSfile=\"fig.eps\" llx=0")
        p[1].special("  psfile=unquoted.eps").special("psfile=\"\"fig.eps\"")
        p[2].special("psfile=\"other.eps\" llx=0").special("psfile=\"cut")
        p[3].special("psfile=\"skipped.eps\"")
        _, lines = self.select(doc.data(), "-range", "0", "2")
        self.assertEqual(lines, ["referenced fig.eps", "referenced other.eps", "error 0 "])

    def test_pages_link_back_and_postamble_points_at_last(self):
        doc, _ = doc_with_pages(5)
        data, _ = self.select(doc.data(), "-marked", "0,2,4")
        parsed = dv.ParsedDvi(data)
        self.assertEqual([parsed.counts(i)[0] for i in range(3)], [1, 3, 5])
        self.assertEqual(parsed.last_bop, parsed.bop_offsets[-1])


class ByteExactCopy(WriterCase):
    def every_form(self):
        doc = dv.DviWriter(auto_font_defs=False)
        doc.define_font(0, "cmr10")
        p = doc.page().define(0)
        for size in (1, 2, 3, 4):
            p.set_char(65, size).put_char(66, size)
            p.right(-7, size).down(9, size).font(0, size).special("s%d" % size, size)
        for size in (None, 1, 2, 3, 4):
            n = None if size is None else 5
            p.w(n, size).x(n, size).y(n, size).z(n, size)
        p.font(0, 0).set_char(3).set_rule(10, 20).put_rule(30, 40).nop().push().pop()
        doc.page().font(0).text("AB")
        return doc

    def test_every_command_form_copied(self):
        data = self.every_form().data()
        out, _ = self.select(data)
        self.assertEqual(out, data)
        forms = {c[0] for c in page_commands(out, dv.ParsedDvi(out).bop_offsets[0])}
        for op in (130, 131, 135, 136, 129, 134, 146, 160, 238, 242, 147, 152, 161, 166):
            self.assertIn(op, forms)

    def test_set2_without_omega_is_fatal(self):
        doc = dv.DviWriter()
        doc.page().set_char(0x1234)
        src = os.path.join(self.dir, "in.dvi")
        doc.write(src)
        r = subprocess.run([DRIVER, "-noomega", src, os.path.join(self.dir, "out.dvi")],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 1)
        self.assertIn('WriteDVI: op-code 129 only works with the "-omega" option', r.stderr)

    def test_write_error_is_the_jobs_error(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        doc, _ = doc_with_pages(2)
        _, lines = self.select(doc.data(), expect_error=12, output="/dev/full")
        self.assertEqual(lines[-1], "error 12 " + os.strerror(28))

    def test_postamble_gone_meanwhile(self):
        doc, _ = doc_with_pages(2)
        built = doc.build()
        out, _ = self.select(built.data, "-break-trailer", expect_error=2)
        self.assertEqual(out[:built.post_offset], built.data[:built.post_offset])  # the pages, no postamble
        self.assertEqual(len(out), built.post_offset)

    def test_reading_state_of_drawing_kept(self):
        doc, _ = doc_with_pages(3)
        built = doc.build()
        _, lines = self.select(built.data, "-scan-while-drawing", "-marked", "1")
        self.assertEqual(lines[:2], ["reading state kept", "next byte %d" % built.data[built.bop_offsets[0] + 3]])


class SharedDocuments(WriterCase):
    """Pages written from real documents render as they did in the whole one."""

    def dvisvgm(self, path, page, out):
        env = dict(os.environ, TEXMFHOME=xh.shared_texmf(), **xh.shared_env())
        r = subprocess.run(["dvisvgm", "-n", "-p%d" % page, path, "-o", out], capture_output=True,
                           text=True, env=env, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out) as f:
            return svg_picture(f.read())

    def test_written_pages_render_the_same(self):
        xh.require_tool("dvisvgm", "dvisvgm")
        for name, pages in (("tutorial.dvi", [2, 5, 9]), ("manual-en.dvi", [1, 3])):
            with self.subTest(name):
                src = xh.shared_dvi(name)
                with open(src, "rb") as f:
                    data = f.read()
                out, _ = self.select(data, "-marked", ",".join(str(p - 1) for p in pages))
                parsed = dv.ParsedDvi(out)
                self.assertEqual(parsed.total_pages, len(pages))
                written = os.path.join(self.dir, "written.dvi")
                with open(written, "wb") as f:
                    f.write(out)
                for i, page in enumerate(pages):
                    self.assertTrue(same_picture(self.dvisvgm(written, i + 1, os.path.join(self.dir, "w.svg")),
                                                 self.dvisvgm(src, page, os.path.join(self.dir, "o.svg"))),
                                    "%s page %d" % (name, page))


if __name__ == "__main__":
    unittest.main()
