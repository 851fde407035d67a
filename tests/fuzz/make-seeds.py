"""make-seeds.py OUT [SHARED]: the seed corpora of the fuzz targets, one
directory per target under OUT, and OUT/texmf, the font tree the DVI target
finds its fonts in. Made from the test kit; with the shared tree, also a
real document and real PK fonts. A target added later adds its seeds here:
a function named seeds_<target> returning {file name: bytes}."""

import os
import shutil
import sys

import dvigen as dv
import fontgen as fg


def fixture_font():
    """Glyphs in the forms the PK and GF readers know."""
    f = fg.PixelFont(checksum=0x1234)
    rows = fg.pattern_rows
    f.glyph(ord("A"), rows(65, 12, 16))
    f.glyph(ord("B"), rows(66, 33, 10), dyn_f=14, gf_form="boc")
    f.glyph(ord("C"), rows(67, 9, 7), hoff=-4, voff=-3)
    f.glyph(ord("D"), ["#" * 20] * 6 + ["#...#" * 4] * 5, repeat_form="14", paint_size=2)
    f.glyph(ord("E"), rows(69, 40, 5), form="long", skip_size=3, new_row=False)
    f.glyph(ord("F"), rows(70, 14, 12), form="ext", dyn_f=0, char_loc="char_loc")
    f.glyph(ord("G"), rows(71, 8, 8), pk_before=[fg.pk_xxx("before"), fg.pk_yyy(7), fg.PK_NOOP],
            gf_before=[fg.gf_xxx("before")], gf_inside=[fg.gf_yyy(3), fg.GF_NOOP])
    f.glyph(ord("I"), rows(73, 5, 30), dyn_f=1, gf_form="boc1")
    f.glyph(ord("J"), ["."], repeats=False)
    return f


def shared_pk_fonts(shared):
    d = os.path.join(shared, "texmf", "fonts", "pk", "ljfour", "public", "cm", "dpi600")
    names = ["cmr6.pk", "cmr10.pk", "cmsy7.pk"]
    return {n: open(os.path.join(d, n), "rb").read() for n in names if os.path.exists(os.path.join(d, n))}


def seeds_pk(shared):
    out = {"fixture.pk": fixture_font().pk(), "pattern.pk": fg.pattern_font("AZaz").pk()}
    out.update(shared_pk_fonts(shared))
    return out


def seeds_gf(shared):
    return {"fixture.gf": fixture_font().gf(), "pattern.gf": fg.pattern_font("AZaz").gf(),
            "trailer.gf": fg.pattern_font("AB").gf(trailer=9)}


def seeds_vf(shared):
    """Virtual fonts over the seed tree's kpk (600 and 720 dpi) and cmr10."""
    FW = fg.fix_word
    vf = fg.VirtualFont(checksum=0x1234)
    vf.define_font(0, "kpk").define_font(1, "kpk", scale=FW(1.2)).define_font(300, "cmr10")
    vf.char(ord("A"), dv.DviCommands().push().set_char(ord("A")).pop().right(FW(0.3)).set_rule(FW(0.4), FW(0.2)),
            FW(0.9))
    vf.char(ord("B"), dv.DviCommands().font(1).set_char(ord("B")).font(300, 2).text("AZ"), FW(1.1))
    vf.char(ord("C"), dv.DviCommands().down(FW(0.1)).w(FW(0.1)).w().x(FW(-0.2)).set_char(ord("C")), FW(0.5),
            form="long")
    vf.char(ord("z"), b"", FW(1.0))
    vf.char(300, dv.DviCommands().set_char(ord("E")).set_char(ord("F")), FW(0.7))
    out = {"kit.vf": vf.vf(), "kit-no-post.vf": vf.vf()[:-4]}
    chain = fg.VirtualFont().define_font(0, "kpk").char(ord("A"), dv.DviCommands().text("AB"), FW(1))
    out["plain.vf"] = chain.vf()
    d = os.path.join(shared, "texmf", "fonts", "vf", "adobe", "times")
    for name in ("ptmr8t.vf", "ptmri8c.vf"):
        path = os.path.join(d, name)
        if shared and os.path.exists(path):
            with open(path, "rb") as f:
                out[name] = f.read()
    return out


def seeds_tfm(shared):
    FW = fg.fix_word
    widths = {65: FW(0.5), 66: FW(0.25), 200: FW(0.75)}
    out = {"kit.tfm": fg.tfm_bytes(widths), "padded.tfm": fg.tfm_bytes(widths) + bytes(64),
           "empty.tfm": fg.tfm_bytes({}, bc=1, ec=0), "wide.tfm": fg.tfm_bytes({65: FW(0.5), 300: FW(0.9)}),
           "one-param.tfm": fg.tfm_bytes(widths, params=[0]),
           "bad-index.tfm": fg.tfm_bytes(widths, width_index={66: 40}),
           "long-lf.tfm": fg.tfm_bytes(widths, lf_delta=1)}
    d = os.path.join(shared, "texmf", "fonts", "tfm")
    for rel in ("public/cm/cmr10.tfm", "adobe/times/ptmr8r.tfm"):
        path = os.path.join(d, rel)
        if shared and os.path.exists(path):
            with open(path, "rb") as f:
                out[os.path.basename(rel)] = f.read()
    return out


def text_page(doc, fonts):
    p = doc.page()
    p.down(dv.pt(12))
    for k in fonts:
        p.push().font(k).text("ABC").right(dv.pt(3)).text("AZ").pop().down(dv.pt(14))
    p.set_rule(dv.pt(1), dv.pt(40)).put_rule(dv.pt(5), dv.pt(2))
    return p


def seeds_dvi(shared):
    out = {}
    doc = dv.DviWriter()
    doc.define_font(0, "cmr10")
    doc.define_font(1, "kpk", scale=dv.pt(12))
    doc.define_font(2, "kgf")
    text_page(doc, [0, 1, 2])
    p = doc.page(2, 0, -1)
    p.font(1).w(dv.pt(2)).text("A").w().x(dv.pt(1)).text("Z").x().y(dv.pt(3)).y().z(dv.pt(4)).z()
    p.special("color push rgb 1 0 0").text("B").special("color pop").special("pemu:pause")
    out["fonts.dvi"] = doc.data()

    doc = dv.DviWriter(mag=2000)
    doc.define_font(0, "cmr10", scale=dv.pt(20))
    doc.define_font(5, "missing")
    text_page(doc, [0, 5])
    out["magnified.dvi"] = doc.data()

    doc = dv.DviWriter()
    doc.define_font(0, "kpk")
    p = doc.page()
    p.fnt_def(40, 0, dv.pt(10), dv.pt(10), "kgf")
    p.font(40, 2).set_char(ord("A"), 2).put_char(ord("B")).push().push().pop().pop()
    p.special("papersize=3in,2in")
    out["in-page-defs.dvi"] = doc.data()

    doc = dv.DviWriter()
    doc.define_font(0, "cmr10")
    text_page(doc, [0])
    good = doc.build()
    out["cut.dvi"] = dv.truncate(good.data, drop=9)
    out["back-pointer.dvi"] = dv.bad_back_pointer(doc, 0, 5)
    out["empty.dvi"] = dv.zero_pages()
    ref = os.path.join(shared, "dvi", "refcard.dvi")
    if os.path.exists(ref):
        out["refcard.dvi"] = open(ref, "rb").read()

    # The fonts of the seed tree's map (outlines of the shared tree when it
    # is there), every code, at a text and a display size.
    doc = dv.DviWriter()
    for k, name in enumerate(["ktimes", "utmr8r", "kcm", "kt1enc"]):
        doc.define_font(k, name)
        doc.define_font(k + 4, name, scale=dv.pt(30))
    p = doc.page()
    for k in range(8):
        p.push().down(dv.pt(12 + 24 * k)).font(k)
        for c in range(256) if k < 4 else b"Type 1":
            p.set_char(c)
        p.pop()
    out["type1.dvi"] = doc.data()
    return out


def seeds_dvi_writer(shared):
    """What the writer carries from page to page, and every command form."""
    out = {}
    doc = dv.DviWriter()
    doc.define_font(0, "cmr10").define_font(3, "kpk", size=4)
    p = doc.page()
    p.special("header=a.pro").special("!literal").special("papersize=3in,2in")
    p.special("color push rgb 1 0 0").special("html:<a href=\"#x\">").font(0).text("A")
    p = doc.page()
    p.special("psfile=\"fig.eps\" llx=0").font(3, 4).set_char(66, 3).put_char(67, 4)
    p.special("html:</a>").special("color pop").special("color pop").fnt_def(9, 0, dv.pt(10), dv.pt(10), "kgf")
    p = doc.page()
    p.font(9).special("x" * 300, 4).right(-5, 3).w(2, 4).x(3, 2).down(4, 1).y(5, 3).z(6, 4).set_rule(10, 20)
    out["carried.dvi"] = doc.data()
    out["cut-page.dvi"] = dv.truncate(doc.data(), drop=40)
    return out


def seeds_paper(shared):
    texts = ["a4", "us", "+letter", "a4r", "21x29.7cm", "8.5x11in", "100x200mm", "+3x2in", "0.5ptx1pc"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_file_history(shared):
    texts = ["3 /home/u/a.dvi\n0 /tmp/b.dvi", "12   /x/y.dvi", "/x/y.dvi", "-4 /a.dvi\n\n\n7", "99999999999 /a b.dvi",
             "0 /a.dvi\n1 /a.dvi\n2 /a.dvi"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_dimension(shared):
    texts = ["1in", "-3mm", "1.5cm", "72.27pt", "12pc", "1000sp", "2.54", "1e3in", "1dd", "1cc", "1bp"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_debug_options(shared):
    texts = ["5", "-x", "all,batch", "Event,files", "t1", "kpathsea, dvi ,pk", "4294967296", "events"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_menu_description(shared):
    texts = ["File|F > Open ...|O:\tPUSH:\tCtrl-o:\tselect-dvi-file()\nFile|F:SEP::\n",
             "A|A > B|B > C|C: RADIO: 1 s: set-shrink-factor(1) back-page(1\nQuit|Q:PUSH::quit()",
             "X > Price $_x|P: CHECK: : set-keep-flag(toggle)\n: PUSH: : quit()\na:b\n",
             "Help|H > Web|W: PUSH: : load-url(https\\://example.org/x)\nHelp|H > Web|W: PUSH::quit()"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_toolbar_description(shared):
    texts = ["SPACER(5)\n0:\tOpen a new file   (Key\\: Ctrl-o):\tOpen file:\tselect-dvi-file()\n",
             "a:b:c\n\n-1:x:y:quit()\n99999999999:x:y:quit()\n3: h: t: nosuch()",
             "SPACER(-3)\nSPACER(2147483647)\n4:Next:Next:forward-page(1) toggle-mark()"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_ps_special(shared):
    texts = [":[begin]655360 327680\nfoo", " plotfile \"a b.ps\"", ":[end] x", "::30 neg rotate",
             " 0 0 1 setrgbcolor", "fig.eps llx=0 lly=0 urx=72 ury=36 rwi=720",
             "'f g.eps' h=1 v = 2 ang=30 cl ll=1 ur=0 rw=5 rh=0", "\"x rwi=1e300 rhi=nan", "PSfile=x rhi=3"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_gs_output(shared):
    ack = b"\xe7\xc8\xfe"
    texts = [b"\x05hello\n" + ack, b"\x50" + b"x" * 79 + ack, b"\x02" + ack + b"\xe7\xc8\xfd" + b"y" * 100,
             b"\x01\xe7A\n\xe7\xc8"]
    return {"%d" % i: t for i, t in enumerate(texts)}


def seeds_file_names(shared):
    pairs = [("doc", "doc.tex"), ("file://host/a/b.dvi", "b"), ("../x/./y/../z", "/abs/z.tex"),
             ("/a//b/", "b.tex"), ("name.with.dots", "sub/name.with.dots.tex")]
    return {"%d" % i: a.encode() + b"\0" + b.encode() for i, (a, b) in enumerate(pairs)}


def seeds_source_special(shared):
    texts = ["12 r.tex", "12:7  sub/r.tex", "14", "html:<a name=\"Sec\">", "HTML: <A NAME=Sec>", "html:<a name=",
             "ps:SDict begin [/View [/XYZ H.V]/Dest (Sec) cvn /DEST pdfmark end", "ps:sdict begin /View (",
             "99999999999999:99999999999999 x"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_instance_requests(shared):
    texts = [b"+", b"3", b"-4", b"12x", b"99999999999999999999999", b" 7", b"/tmp/b.dvi", b"file:doc", b"doc",
             b"12 ./sub/file.tex", b"7:3 file.tex", b"12", b"3\x004"]
    return {"%d" % i: t for i, t in enumerate(texts)}
def seeds_anchors(shared):
    texts = ["<a href=\"#sec\">\n\n</a>", "<A NAME=\"x\">\n<a href=other.dvi#sec>\n</a>\n</a>",
             "<a href=\"open\">\n<a title=x>\n</a>", "H.S end\n\nH.L end\n/Link /Dest (sec) cvn",
             "H.S end\n\n\nH.A end\n/Action << /S /GoToR /F (o.pdf) >>\n/Action << /URI (http://x) >>",
             "/View [/XYZ H.V] /Dest (n) cvn\n/L /Dest (\n/A /URI (", "file://localhost/a.pdf",
             "MAILTO:x", "a.DVI#b"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_specials(shared):
    texts = ["color push rgb 1 0 0", "color push  Black", "color pop", "color cmyk 0 1 1 0.5", "color hsb 1 1 1",
             "color gray nan", "background Red", "background rgb 0.2 0.4 0.6", "papersize=*29.7cm,21cm",
             "papersize=8.5,11in", "papersize = 595.275pt , 841.889pt", "ps:1 0 0 setrgbcolor",
             "ps:0 1 1 0.5 setcmykcolor", "ps:SDict begin H.S end", "ps:SDict begin HyperStart end",
             " pemu:  PS:x", "header=a.pro", "!literal", "html:<a name=x>", "pa 1 2", "src:7 a.tex",
             "psfile = a.eps", "\"quoted"]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_tpic(shared):
    """Figures as documents hold them, and numbers at the ends of their range."""
    return {
        "polygon": b"pn 8\npa 0 0\npa 100 0\npa 100 50\npa 0 0\nfp",
        "dashes": b"pa 0 0\npa 150 20\nda 0.01\npa 0 40\npa 150 60\ndt 0.005",
        "arcs": b"ar 50 50 40 20 0 6.283\nar 50 50 30 30 1 4\nar 0 0 20 20 5 1\nia 1 2 3 4 0 1",
        "spline": b"pa 0 0\npa 50 80\npa 100 0\npa 150 80\nsp\nsh\nwh\nbk\nip",
        "hostile": b"pa 2147483647 -2147483648\npa -2000000000 5\nsp\nar 0 0 -5 -5 0 7\n"
                   b"ar 0 0 9 9 1e30 2e30\npa 0 0\npa 6000 0\nda 1e-30\npa 1 x\npn x",
    }


# ---------------------------------------------------------------------------
# Type 1 fonts: a small one written here (PFA and PFB), the tree's own when
# the shared tree is there.

def _t1_number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        return bytes([(v - 108) // 256 + 247, (v - 108) % 256])
    if -1131 <= v <= -108:
        return bytes([(-v - 108) // 256 + 251, (-v - 108) % 256])
    return bytes([255]) + (v & 0xFFFFFFFF).to_bytes(4, "big")


def _t1_charstring(*program):
    """Numbers and operators ("hsbw", "rlineto", ...) as a Type 1 charstring."""
    ops = {"hstem": [1], "vstem": [3], "vmoveto": [4], "rlineto": [5], "hlineto": [6], "vlineto": [7],
           "rrcurveto": [8], "closepath": [9], "callsubr": [10], "return": [11], "hsbw": [13], "endchar": [14],
           "rmoveto": [21], "hmoveto": [22], "vhcurveto": [30], "hvcurveto": [31], "seac": [12, 6],
           "div": [12, 12], "dotsection": [12, 0]}
    out = b""
    for item in program:
        out += bytes(ops[item]) if isinstance(item, str) else _t1_number(item)
    return out


def _t1_encrypt(data, key, prefix=b"\0\0\0\0"):
    out = bytearray()
    for p in prefix + data:
        c = p ^ (key >> 8)
        key = ((c + key) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def type1_font(name="FuzzFont"):
    """(pfa, pfb) of a font of rectangles, curves, a hinted glyph, an
    accented one made of two (seac) and one drawn by a subroutine, with its
    own encoding."""
    glyphs = {
        ".notdef": _t1_charstring(0, 500, "hsbw", "endchar"),
        "space": _t1_charstring(0, 250, "hsbw", "endchar"),
        "A": _t1_charstring(20, 600, "hsbw", 0, 0, "rmoveto", 280, 700, "rlineto", 280, -700, "rlineto",
                            "closepath", "endchar"),
        "B": _t1_charstring(50, 600, "hsbw", 0, 0, 700, "hstem", 0, 80, "vstem", 0, 0, "rmoveto", 500, "hlineto",
                            50, 100, 50, 250, 0, 100, "rrcurveto", 0, 250, -100, 100, "vhcurveto", -500, "hlineto",
                            "closepath", "endchar"),
        "o": _t1_charstring(40, 520, "hsbw", 220, 0, "rmoveto", 120, 0, 100, 100, 0, 120, "rrcurveto",
                            120, -100, 100, -120, "hvcurveto", -120, -100, -100, -120, "vhcurveto",
                            -120, 100, -100, 120, "hvcurveto", "closepath", "endchar"),
        "fi": _t1_charstring(0, 550, "hsbw", 0, "callsubr", "endchar"),
        "uni20AC": _t1_charstring(10, 560, "hsbw", 0, 0, "rmoveto", 900, 2, "div", 0, "rlineto", 0, 650, "rlineto",
                                  -450, 0, "rlineto", "closepath", "endchar"),
        "acute": _t1_charstring(100, 333, "hsbw", 0, 600, "rmoveto", 150, 150, "rlineto", 40, -40, "rlineto",
                                "closepath", "endchar"),
        "Aacute": _t1_charstring(20, 600, "hsbw", 0, 150, 100, 65, 194, "seac"),
        "a.sc": _t1_charstring(30, 500, "hsbw", "dotsection", 0, 0, "rmoveto", 400, 0, "rlineto", 0, 450,
                               "rlineto", "dotsection", "closepath", "endchar"),
        "f_f_i": _t1_charstring(0, 800, "hsbw", 0, 0, "rmoveto", 700, 0, "rlineto", 0, 700, "rlineto",
                                -700, 0, "rlineto", "closepath", "endchar"),
    }
    subrs = [_t1_charstring(0, 0, "rmoveto", 500, 0, "rlineto", 0, 700, "rlineto", -500, 0, "rlineto",
                            "closepath", "return")]
    codes = {32: "space", 65: "A", 66: "B", 111: "o", 12: "fi", 128: "uni20AC", 194: "acute", 193: "Aacute",
             97: "a.sc", 14: "f_f_i", 200: "missing"}
    enc = "".join("dup %d /%s put\n" % (c, g) for c, g in sorted(codes.items()))
    clear = ("%%!PS-AdobeFont-1.0: %s 001.000\n11 dict begin\n"
             "/FontInfo 2 dict dup begin /FamilyName (Fuzz) readonly def /ItalicAngle 0 def end readonly def\n"
             "/FontName /%s def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n%s"
             "readonly def\n/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
             "/FontBBox {0 -200 1000 900} readonly def\ncurrentdict end\ncurrentfile eexec\n"
             % (name, name, enc)).encode()
    private = (b"dup /Private 9 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
               b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
               b"/BlueValues [-10 0 700 710] def\n/MinFeature {16 16} def\n/password 5839 def\n/lenIV 4 def\n")
    private += b"/Subrs %d array\n" % len(subrs)
    for i, sub in enumerate(subrs):
        cs = _t1_encrypt(sub, 4330)
        private += b"dup %d %d RD " % (i, len(cs)) + cs + b" NP\n"
    private += b"ND\n2 index /CharStrings %d dict dup begin\n" % len(glyphs)
    for g, program in glyphs.items():
        cs = _t1_encrypt(program, 4330)
        private += b"/%s %d RD " % (g.encode(), len(cs)) + cs + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
    private += b"mark currentfile closefile\n"
    binary = _t1_encrypt(private, 55665)
    trailer = b"\n" + (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
    hexed = b"\n".join(binary[i:i + 32].hex().encode() for i in range(0, len(binary), 32))
    pfa = clear + hexed + trailer
    seg = lambda kind, data: bytes([0x80, kind]) + len(data).to_bytes(4, "little") + data
    pfb = seg(1, clear) + seg(2, binary) + seg(1, trailer) + bytes([0x80, 3])
    return pfa, pfb


def encoding_text(name, names):
    slots = ["/.notdef"] * 256
    for code, glyph in names.items():
        slots[code] = "/" + glyph
    return ("%% fuzz\n/%s [\n%s\n] def\n" % (name, " ".join(slots))).encode()


# Codes of the fuzz encoding: letters as themselves, then what page text
# makes of other glyph names (ligatures, accents, uniXXXX, suffixes).
FUZZ_ENCODING = {c: chr(c) for c in list(range(65, 91)) + list(range(97, 123))}
FUZZ_ENCODING.update({
    0: "ff", 1: "fi", 2: "fl", 3: "ffi", 4: "ffl", 5: "dotlessi", 6: "grave", 7: "acute", 8: "Aacute",
    9: "uni20AC", 10: "u1F600", 11: "a.sc", 12: "f_f_i", 13: "germandbls", 14: "quotedblleft", 15: "endash",
    16: "emdash", 17: "hyphen", 18: "uni00AD", 19: "uniFB01", 20: "A.swash", 21: "nosuchname", 32: "space",
    45: "hyphen", 46: "period", 48: "zero", 49: "one", 128: "Euro", 129: "fraction", 130: "uni4E02",
    131: "zcaron", 132: "quotesingle"})

# The Type 1 fonts of the seed tree's map (pemu.cfg names it): TeX name, map
# line (FONT stands for the font file).
TYPE1_MAP = [
    ("kt1", "kt1 FuzzFont <FONT"),
    ("kt1enc", 'kt1enc FuzzFont "FuzzEncoding ReEncodeFont" <fuzz.enc <FONT'),
    ("kt1sl", 'kt1sl FuzzFont ".167 SlantFont 1.2 ExtendFont" <FONT'),
]


def type1_tree(tree, shared):
    """pemu.cfg, its map and encoding, the metrics of the mapped fonts; the
    Type 1 target's input is fuzzt1.pfb. With the shared tree also Times
    (reencoded, and as the implied utmr8r of pemu.cfg's 8r) and cmr10's
    outline under the name kcm, for the documents."""
    FW = fg.fix_word
    lines = [line.replace("FONT", "fuzzt1.pfb") for _, line in TYPE1_MAP]
    names = [name for name, _ in TYPE1_MAP]
    cfg = "% the fuzz tree\ndvipsmap fuzz.map\n"
    t1 = os.path.join(shared, "texmf", "fonts", "type1") if shared else ""
    times = os.path.join(t1, "urw", "times", "utmr8a.pfb")
    cm = os.path.join(t1, "public", "amsfonts", "cm", "cmr10.pfb")
    enc8r = os.path.join(shared, "texmf", "fonts", "enc", "dvips", "base", "8r.enc") if shared else ""
    if shared and os.path.exists(times) and os.path.exists(enc8r):
        tree.add_file("fonts/type1/kit/utmr8a.pfb", open(times, "rb").read())
        tree.add_file("fonts/enc/kit/8r.enc", open(enc8r, "rb").read())
        lines.append('ktimes Times-Roman "TeXBase1Encoding ReEncodeFont" <8r.enc <utmr8a.pfb')
        names += ["ktimes", "utmr8r"]
        cfg += "enc 8r TeXBase1Encoding 8r.enc\n"
    if shared and os.path.exists(cm):
        tree.add_file("fonts/type1/kit/cmr10.pfb", open(cm, "rb").read())
        lines.append("kcm CMR10 <cmr10.pfb")
        names.append("kcm")
    tree.add_file("fonts/map/kit/fuzz.map", ("% fuzz\n" + "\n".join(lines) + "\n").encode())
    tree.add_file("fonts/enc/kit/fuzz.enc", encoding_text("FuzzEncoding", FUZZ_ENCODING))
    tree.add_file("pemu/pemu.cfg", cfg.encode())
    for name in names:
        tree.add_tfm(name, data=fg.tfm_bytes({c: FW(0.5) for c in range(256)}))


# Pixel fonts under the names whose codes page text reads in each of the
# encodings it knows, every code a glyph.
TEXT_FONTS = ["cmsy10", "cmmi10", "cmex10", "cmtt10", "ecrm1000", "tcrm1000", "larm1000", "ysmfrak", "eufm10",
              "msam10", "gbkkit01", "gbkkit99", "kcork"]


def text_font():
    font = fg.PixelFont()
    for c in range(256):
        font.glyph(c, fg.pattern_rows(c, 6, 8))
    return font


def shared_document_fonts(tree, shared):
    """The PK fonts of the shared tree that the shared tutorial and
    reference card use, at their resolutions (none the kit has)."""
    pk = os.path.join(shared, "texmf", "fonts", "pk", "ljfour")
    for name in ("tutorial", "refcard"):
        path = os.path.join(shared, "dvi", name + ".dvi")
        if not shared or not os.path.exists(path):
            continue
        doc = dv.ParsedDvi(open(path, "rb").read())
        for f in doc.fonts.values():
            dpi = round(dv.font_dpi(f.scale, f.design, doc.mag, 600))
            if (f.name, dpi) == ("cmr10", 600):
                continue
            for root, _, files in os.walk(pk):
                if os.path.basename(root) == "dpi%d" % dpi and f.name + ".pk" in files:
                    tree.add_file("fonts/pk/ljfour/shared/dpi%d/%s.pk" % (dpi, f.name),
                                  open(os.path.join(root, f.name + ".pk"), "rb").read())
                    break


def font_tree(out, shared=""):
    tree = fg.FontTree(os.path.join(out, "texmf"))
    tree.add_pk("cmr10", fg.pattern_font("ABCZaz"))
    tree.add_pk("kpk", fixture_font(), dpi=720)
    tree.add_pk("kpk", fixture_font())
    tree.add_gf("kgf", fixture_font())
    text = text_font()
    for name in TEXT_FONTS:
        tree.add_pk(name, text)
    type1_tree(tree, shared)
    shared_document_fonts(tree, shared)
    return tree


def seeds_type1(shared):
    """The kit's font as PFA and PFB, and outlines of the shared tree."""
    pfa, pfb = type1_font()
    out = {"kit.pfa": pfa, "kit.pfb": pfb, "kit-cut.pfb": pfb[:len(pfb) // 2]}
    t1 = os.path.join(shared, "texmf", "fonts", "type1")
    for rel in ("public/amsfonts/cm/cmr10.pfb", "public/amsfonts/cm/cmmi10.pfb", "urw/times/utmr8a.pfb"):
        path = os.path.join(t1, rel)
        if shared and os.path.exists(path):
            out[os.path.basename(rel)] = open(path, "rb").read()
    return out


def text_documents(shared):
    """Documents whose text pages give: every code of every encoding known,
    words over lines and pages, a hyphen at a line end, accents on letters,
    ligatures; and the shared tutorial."""
    px = dv.pixels_to_dvi
    docs = {}
    doc = dv.DviWriter()
    for k, name in enumerate(TEXT_FONTS + ["cmr10", "kt1enc"]):
        doc.define_font(k, name)
    p = doc.page().down(px(40))
    for k in range(len(TEXT_FONTS) + 2):
        p.push().font(k)
        for c in range(256):
            p.set_char(c).right(px(2 if c % 7 else 12))
        p.pop().down(px(24))
    docs["encodings"] = doc.data()

    def line(p, words):
        p.push()
        for i, w in enumerate(words.split(" ")):
            if i:
                p.right(px(14))
            for c in w:
                p.set_char(ord(c))
        p.pop().down(px(30))

    doc = dv.DviWriter()
    doc.define_font(0, "ecrm1000")
    doc.define_font(1, "cmtt10")
    p = doc.page().down(px(60)).font(0)
    line(p, "Hello world of oper-")
    line(p, "ations and more words")
    # a grave accent (T1 code 0) over an a, a ligature (fi, code 28)
    p.push().set_char(0).right(-px(7)).set_char(ord("a")).right(px(14)).set_char(28).pop().down(px(30))
    p.font(1)
    line(p, "tt Text 12 = 3")
    p = doc.page().down(px(60)).font(0)
    line(p, "second page world")
    p = doc.page().down(px(60)).font(0)
    line(p, "world at the end")
    docs["words"] = doc.data()

    doc = dv.DviWriter()
    doc.define_font(0, "gbkkit01")
    p = doc.page().down(px(60)).font(0)
    for c in (0, 1, 2, 32, 3, 4):
        p.set_char(c).right(px(3))
    docs["cjk"] = doc.data()
    ref = os.path.join(shared, "dvi", "tutorial.dvi")
    if shared and os.path.exists(ref):
        docs["tutorial"] = open(ref, "rb").read()
    return docs


def seeds_page_text(shared):
    """Option bits (regular expression 1, case 2, backwards 4, newlines 8,
    answer yes 16, cancel 32), a rectangle byte, the term, a NUL, the DVI."""
    docs = text_documents(shared)
    cases = [("words", 0, 0, "world"), ("words", 17, 0x21, r"w\w+d"), ("words", 8, 0, "operations"),
             ("words", 6, 0x12, "WORLD"), ("words", 1, 0, "("), ("words", 0, 0, r"end\nworld"),
             ("words", 33, 3, "d$"), ("encodings", 0, 0, "ab"), ("encodings", 1, 0x55, "[[:alpha:]]+"),
             ("cjk", 0, 0, "\u4e02 \u4e04"), ("tutorial", 16, 0, "the"), ("tutorial", 5, 0, r"\d+")]
    out = {}
    for i, (doc, bits, corners, term) in enumerate(cases):
        if doc in docs:
            out["%02d-%s" % (i, doc)] = bytes([bits, corners]) + term.encode("utf-8") + b"\0" + docs[doc]
    return out


def seeds_received_requests(shared):
    """A kind byte (bit 0 FIND_STRING, then the Find dialog's option bits),
    the property's value, a NUL, the document: one with source specials in
    their forms over three pages, and the text documents."""
    px = dv.pixels_to_dvi
    doc = dv.DviWriter()
    doc.define_font(0, "ecrm1000")
    for n, specials in enumerate([["src:1 main.tex", "src:3main.tex", "src:7 sub/part.tex"],
                                  ["src:12:4 main.tex", "src:13", "src:20 ./main.tex"],
                                  ["src:40 part.tex", "SRC:41 main.TEX", "src:99999999999 main.tex"]]):
        p = doc.page().down(px(60)).font(0)
        for text in specials:
            p.special(text).text("word").right(px(20)).down(px(30))
    sources = doc.data()
    words = text_documents(shared)["words"]
    cases = [(0, "12 main.tex", sources), (0, "3:0 main.tex", sources), (0, "14", sources),
             (0, "7 part.tex", sources), (0, "99 main.tex", sources), (0, "0012 ./main.tex", sources),
             (0, "x.tex", sources), (0, "1 main.tex", words), (1, "world", words), (3, "w.r", words),
             (9, "WORLD", words), (33, "of oper", words), (17, "world", sources)]
    return {"%02d" % i: bytes([kind]) + value.encode() + b"\0" + d for i, (kind, value, d) in enumerate(cases)}


def seeds_pemurc(shared):
    ours = "!!! ~/.pemurc, used by pemu(1) to save user preferences.\n!!!\n"
    texts = [ours + "pemu.shrinkFactor:\t4\npemu.paper:\ta4r\npemu.searchWindowDefaults:\t5\n",
             ours + "pemu*toolbar.background:\tgrey\n#include \"other\"\npemu.expertMode: 30 \\\n  more\n",
             ours + "pemu.fileHistory:\t1 /a.dvi\\n2 /b b.dvi\\n\npemu.editor:\temacs +%l %f\n! comment\n",
             ours + "pemu.x\\\\y:\t\\101\\n\\t\npemu.\t:\tbad\n*.a.b*c:\tx\n",
             "my own notes\npemu.shrinkFactor: 2\n", "", ours]
    return {"%d" % i: t.encode() for i, t in enumerate(texts)}


def seeds_child_output(shared):
    texts = [b"\x07dvips: Font cmr10 not found\n", b"\x01" + "Gr\u00fc\u00dfe \u20ac und \U0001F600\n".encode() * 20,
             b"\xff" + b"\xe2\x82" * 100 + b"\0\xc3", b"\x00" + bytes(range(256)) * 3,
             b"\x10" + b"x" * 70000]
    return {"%d" % i: t for i, t in enumerate(texts)}


def seeds_figure_files(shared):
    """An ending (0 .eps, 1 .eps.gz, 2 .eps.Z, 3 .eps.bz2, 4 .gz, 5 .ps.Z,
    6 none, 7 .bz2), a kind (figure, header, Type 1, encoding), the file."""
    import bz2
    import gzip
    eps = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\nnewpath 0 0 moveto 72 36 lineto stroke\n"
    return {"plain": b"\0\0" + eps, "gzip": b"\1\0" + gzip.compress(eps), "bzip2": b"\3\1" + bz2.compress(eps),
            "not-gzip": b"\1\0" + eps, "compress-magic": b"\2\0\x1f\x9d\x90" + eps[:20],
            "short": b"\1\2\x1f", "header": b"\6\1" + eps, "gzip-cut": b"\4\3" + gzip.compress(eps * 50)[:60]}


def seeds_font_map(shared):
    out = {"fixture.map": b"% comment\nptmr8r Times \"TeXBase1Encoding ReEncodeFont\" <8r.enc <utmr8a.pfb\n"
                          b"ptmro8r Times \".167 SlantFont\" <[8r.enc <<utmr8a.pfb\n"
                          b"ptmrr8re Times \"1.2 ExtendFont\" \"more\" < utmr8a.pfb\ncmr10\n"}
    path = os.path.join(shared, "texmf", "fonts", "map", "dvips", "updmap", "ps2pk.map")
    if os.path.exists(path):
        out["ps2pk.map"] = open(path, "rb").read()[:20000]
    return out


def seeds_encoding(shared):
    out = {"fixture.enc": b"% test\n/TestEncoding [ /A /B/C\n/.notdef %/Z\n/space ] def\n"}
    path = os.path.join(shared, "texmf", "fonts", "enc", "dvips", "base", "8r.enc")
    if os.path.exists(path):
        out["8r.enc"] = open(path, "rb").read()
    return out


def seeds_pemu_cfg(shared):
    return {"pemu.cfg": b"% maps\ndvipsmap ps2pk.map\nenc 8r TeXBase1Encoding 8r.enc\n",
            "errors.cfg": b"dvipsmap\nenc x\nencmap old\nunknown word\n" + b"x" * 1100 + b"\ndvipsmap missing.map"}


def seeds_mime_tables(shared):
    return {"mime.types": b"# types\ntext/html\thtml htm\n  image/png png\\\n  x\ntext/plain txt",
            "mailcap": b"image/*; view %s; test=test -r %s; needsterminal\n"
                       b"text; a\\;b '%s'; copiousoutput\n;;\ntext/x-n\n*/*; any %u\n"}


def main():
    out = sys.argv[1]
    shared = sys.argv[2] if len(sys.argv) > 2 else ""
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    font_tree(out, shared)
    for name, make in sorted(globals().items()):
        if not name.startswith("seeds_"):
            continue
        d = os.path.join(out, name[len("seeds_"):])
        os.makedirs(d)
        for file_name, data in make(shared).items():
            with open(os.path.join(d, file_name), "wb") as f:
                f.write(data)
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("seeds\n")


if __name__ == "__main__":
    main()
