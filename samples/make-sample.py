#!/usr/bin/env python3
"""Writes sample.dvi: two pages of text about the viewer, set in the
Computer Modern PK fonts of the sample's own font tree (texmf/), each
character placed with the width that its font records for it.

Usage: make-sample.py [OUTPUT]   (default: sample.dvi next to this script)
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "kit"))

import dvigen as dv  # noqa: E402
import fontgen  # noqa: E402

PK_DIR = os.path.join(HERE, "texmf", "fonts", "pk", "ljfour", "public", "cm", "dpi600")

# style: (DVI font number, font name)
STYLES = {"rm": (0, "cmr10"), "it": (1, "cmti10"), "bf": (2, "cmbx10"), "title": (3, "cmr17")}

HSIZE = dv.mm(150)
BASELINE = dv.pt(13)
PARSKIP = dv.pt(5)
INDENT = dv.pt(18)

# TeX's ligatures and dashes in the fonts' own (OT1) layout.
LIGATURES = [("---", 124), ("--", 123), ("ffi", 14), ("ffl", 15), ("ff", 11), ("fi", 12), ("fl", 13),
             ("``", 92), ("''", 34)]


class Font:
    def __init__(self, number, name):
        with open(os.path.join(PK_DIR, name + ".pk"), "rb") as f:
            pk = fontgen.read_pk(f.read())
        self.number, self.name = number, name
        # the design size: a fix_word of points, as scaled points
        self.design = int(round(pk.design_size * fontgen.FIX)) >> 4
        self.tfm = {c: pk.glyphs[c].tfm_width for c in pk.glyphs}
        self.space = self.design // 3

    def width(self, code):
        return dv.fix_scale(self.tfm.get(code, 0), self.design)

    def width_of(self, codes):
        return sum(self.width(c) for c in codes if c in self.tfm)

    def codes(self, word):
        out, i = [], 0
        while i < len(word):
            for seq, code in LIGATURES:
                if word.startswith(seq, i):
                    out.append(code)
                    i += len(seq)
                    break
            else:
                out.append(ord(word[i]))
                i += 1
        return out


class Setter:
    """Greedy line breaking of styled words; lines are justified except the
    last of a paragraph."""

    def __init__(self, writer):
        self.writer = writer
        self.fonts = {}
        for style, (number, name) in STYLES.items():
            f = Font(number, name)
            self.fonts[style] = f
            writer.define_font(number, name, scale=f.design, design=f.design, widths=f.tfm)
        self.page = None
        self.v = 0

    def new_page(self, number):
        self.page = self.writer.page(number)
        self.v = 0
        self.current = None

    def select(self, font):
        if self.current is not font:
            self.page.font(font.number)
            self.current = font

    def words(self, text, style="rm"):
        """Words as lists of (font, codes) runs; *text* is italic, and a
        word may change style inside (an italic key name and its comma)."""
        out, italic = [], False
        for token in text.split():
            runs = []
            for i, part in enumerate(token.split("*")):
                if i:
                    italic = not italic
                if part:
                    f = self.fonts["it" if italic else style]
                    runs.append((f, f.codes(part)))
            out.append(runs)
        return out

    @staticmethod
    def width(word):
        return sum(f.width_of(codes) for f, codes in word)

    def set_word(self, word):
        for font, codes in word:
            self.select(font)
            for c in codes:
                self.page.set_char(c)

    def line(self, words, gap, indent=0):
        """One line; the first gap goes to w, the others repeat it (w0)."""
        p = self.page
        p.push()
        if indent:
            p.right(indent)
        for i, word in enumerate(words):
            if i == 1:
                p.w(gap)
            elif i > 1:
                p.w()
            self.set_word(word)
        p.pop()

    def paragraph(self, text, style="rm", indent=INDENT, space_before=PARSKIP):
        words = self.words(text, style)
        space = self.fonts["rm"].space
        self.down(space_before + BASELINE)
        at, first_line = 0, True
        while at < len(words):
            width = indent if first_line else 0
            n = 0
            while at + n < len(words):
                wd = self.width(words[at + n])
                if n and width + space + wd > HSIZE:
                    break
                width += (space if n else 0) + wd
                n += 1
            chunk = words[at:at + n]
            at += n
            last = at >= len(words)
            gap = space if last or n < 2 else space + (HSIZE - width) // (n - 1)
            self.line(chunk, gap, indent if first_line else 0)
            if not last:
                self.down(BASELINE)
            first_line = False

    def heading(self, text):
        self.paragraph(text, "bf", indent=0, space_before=dv.pt(12))

    def centred(self, text, style, space_before):
        words = self.words(text, style)
        space = self.fonts[style].space
        width = sum(self.width(w) for w in words) + space * (len(words) - 1)
        self.down(space_before)
        self.page.push()
        self.page.right((HSIZE - width) // 2)
        for i, word in enumerate(words):
            if i:
                self.page.x(space) if i == 1 else self.page.x()
            self.set_word(word)
        self.page.pop()

    def down(self, dv_units):
        self.page.down(dv_units)
        self.v += dv_units

    def folio(self, number):
        self.page.push()
        self.page.down(dv.mm(240) - self.v)
        self.page.right(HSIZE // 2 - dv.pt(2.5))
        self.select(self.fonts["rm"])
        self.page.text(str(number))
        self.page.pop()


PAGE_1 = [
    ("title", "The pemu DVI viewer"),
    ("subtitle", "A sample document that needs no TeX installation"),
    ("rule", None),
    ("heading", "What you see"),
    ("para0", "This page was written by a small Python program of the test kit, not by TeX. "
              "Its characters come from the Computer Modern fonts in PK form, which the viewer "
              "finds through kpathsea in the font tree next to this file, and every character "
              "stands where the width that its font records for it puts it."),
    ("para", "pemu shows DVI files, the device-independent page descriptions that TeX writes, "
             "in a window of the X Window System with a Motif interface. Pages are drawn shrunk, "
             "by default by a factor of eight, and the glyphs are smoothed with shades of grey so "
             "that small text stays readable."),
    ("heading", "Moving around"),
    ("para0", "Press *n*, *f*, *Return* or the space bar for the next page, and *p*, *b* or "
              "*BackSpace* for the previous one. A number typed before *g* goes to that page; *g* "
              "alone goes to the last page and *1g* to the first. The keys *u*, *d*, *l* and *r* "
              "scroll a page that is larger than the window, and *q* quits."),
    ("para", "The shrink factor is chosen when the viewer starts: *pemu -s 1* shows the page at "
             "the full resolution of its fonts. This document has a second page: go there to see "
             "what else the viewer does, and how it draws rules."),
]

PAGE_2 = [
    ("heading", "What it does besides"),
    ("para0", "The key *R* reads the DVI file again, and so does the signal SIGUSR1, so that a "
              "document can be checked while TeX rewrites it. A page that takes long to draw "
              "gives way at once to a key press or a reload, and is drawn again whole."),
    ("para", "Fonts are found through kpathsea in PK, GF, Type 1 and virtual form. The menus "
             "and the tool bar lead to the rest: searching the text, following links, printing "
             "and saving pages, the magnifier under the first mouse button, the ruler and the "
             "preferences. The file *README.md* tells more."),
    ("heading", "Rules"),
    ("para0", "Rules are the black boxes of TeX. Below stand rules of 0.4, 1, 2 and 4 points, "
              "then a frame made of four of them."),
    ("rules", None),
]


def build(path):
    w = dv.DviWriter(comment=" pemu sample document")
    s = Setter(w)
    for number, content in ((1, PAGE_1), (2, PAGE_2)):
        s.new_page(number)
        for kind, text in content:
            if kind == "title":
                s.centred(text, "title", dv.pt(24))
            elif kind == "subtitle":
                s.centred(text, "it", dv.pt(20))
            elif kind == "rule":
                s.down(dv.pt(10))
                s.page.push().set_rule(dv.pt(0.4), HSIZE).pop()
            elif kind == "heading":
                s.heading(text)
            elif kind == "para0":
                s.paragraph(text, indent=0)
            elif kind == "para":
                s.paragraph(text)
            elif kind == "rules":
                for thick in (0.4, 1, 2, 4):
                    s.down(dv.pt(10))
                    s.page.push().right(INDENT).set_rule(dv.pt(thick), HSIZE - 2 * INDENT).pop()
                side = dv.pt(60)
                s.down(dv.pt(20) + side)
                p = s.page
                p.push().right(INDENT)
                p.put_rule(side, dv.pt(2))                      # left
                p.push().down(-side + dv.pt(2)).put_rule(dv.pt(2), 2 * side).pop()   # top
                p.put_rule(dv.pt(2), 2 * side)                  # bottom
                p.right(2 * side - dv.pt(2)).put_rule(side, dv.pt(2))   # right
                p.pop()
        s.folio(number)
    w.write(path)
    return path


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "sample.dvi")
    build(out)
