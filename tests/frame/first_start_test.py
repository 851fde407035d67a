"""A first start as a new user meets it: the delivered pemu.cfg is found from
the build tree and from an installed prefix, so a normal start prints
nothing (in the C and the UTF-8 locale); the text of a LaTeX document set
in PostScript fonts is right, and Find finds it, with pemu.cfg and without
it; the Find field shows the characters typed into it."""
import os
import re
import subprocess
import tempfile
import unittest

import dvigen as dv
import refimage as ri
import xharness as xh

BUILD = os.environ.get("PEMU_BUILD_DIR", os.path.join(xh.source_dir(), "build"))
SCAN = os.path.join(BUILD, "tests", "dvi", "pemu-scan")
WHITE = (255, 255, 255)
HELVETICA = "-*-helvetica-medium-r-normal--14-*-*-*-*-*-iso8859-1"
FOUND_CFG = re.compile(r"^kdebug:returning from generic search\(\[pemu\.cfg\]\) => (.*)$", re.M)


def without_config_variables():
    """The user's own PEMUINPUTS would decide where pemu.cfg is looked for."""
    return {"PEMUINPUTS": None}


class DeliveredConfiguration(xh.PemuTestCase):
    def empty_dir(self, name="nothing-here"):
        path = self.path(name)
        os.makedirs(path, exist_ok=True)
        return path

    def start_on(self, name, *args, env=None, binary=None):
        e = without_config_variables()
        e.update(env or {})
        pemu = self.start_pemu("-geometry", "700x500+0+0", *args, xh.shared_dvi(name), env=e,
                               cwd=self.empty_dir(), binary=binary)
        win = pemu.wait_window()
        area = self.x.wait_child(win, min_width=300, min_height=300)
        self.x.wait_image(area, lambda im: im.differs(WHITE), visible=True)
        return pemu, win

    def test_a_normal_start_from_the_build_tree_prints_nothing(self):
        for lang in ("C", "C.UTF-8"):
            with self.subTest(lang=lang):
                pemu, _ = self.start_on("tutorial.dvi", env={"LANG": lang})
                pemu.stop()
                self.assertEqual(pemu.stdout, "")
                self.assertEqual(pemu.stderr, "")

    def test_the_build_tree_reads_the_source_trees_pemu_cfg(self):
        pemu, _ = self.start_on("tutorial.dvi", "-debug", "search")
        found = pemu.wait_output(FOUND_CFG)
        self.assertEqual(found.group(1), os.path.join(xh.source_dir(), "config", "pemu.cfg"))

    def test_an_installed_pemu_reads_its_own_pemu_cfg_and_has_its_manual_page(self):
        xh.require_tool("cmake", "cmake")
        prefix = self.path("prefix")
        r = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True, text=True,
                           timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        installed = os.path.join(prefix, "share", "texmf", "pemu", "pemu.cfg")
        for path, source in ((installed, "config/pemu.cfg"), (os.path.join(prefix, "share", "man", "man1", "pemu.1"),
                                                            "doc/pemu.1")):
            with open(path) as a, open(os.path.join(xh.source_dir(), source)) as b:
                self.assertEqual(a.read(), b.read())
        pemu, _ = self.start_on("tutorial.dvi", "-debug", "search", binary=os.path.join(prefix, "bin", "pemu"))
        self.assertEqual(pemu.wait_output(FOUND_CFG).group(1), installed)

    def test_where_pemuinputs_names_no_pemu_cfg_the_warning_stays(self):
        pemu, _ = self.start_on("tutorial.dvi", env={"PEMUINPUTS": self.empty_dir("cfg")})
        pemu.wait_output('pemu: Warning: Unable to find "pemu.cfg"!\n', stream="stdout")

    def test_find_finds_configuration_file_in_the_manual(self):
        # With the delivered pemu.cfg the fonts come from their outlines;
        # without one, from no file at all: the text is right either way.
        for env in ({}, {"PEMUINPUTS": self.empty_dir("cfg")}):
            with self.subTest(env=env):
                pemu, _ = self.start_on("manual-en.dvi", "-nofork", "-debug", str(0x40000), "-findstring",
                                        "configuration file", env=env)
                pemu.wait_output(re.compile(r"^\*\*\* match_page: 0, adding: 0\n[^>]*>>configuration file<<",
                                            re.M))
                pemu.stop()
                self.assertNotIn("assuming Cork", pemu.stderr)


class TextOfPostScriptFonts(unittest.TestCase):
    """The page text of the manual, as Find, the selection and Save as text
    take it, through the viewer's own scans."""

    def setUp(self):
        xh.require_file(SCAN, "pemu-scan (build the tests)")
        self.dvi = xh.shared_dvi("manual-en.dvi")

    def page_text(self, page, pemuinputs):
        env = {k: v for k, v in os.environ.items() if k not in xh.SCRUBBED_ENV and k != "PEMUINPUTS"}
        env.update(xh.shared_env())
        if pemuinputs is not None:
            env["PEMUINPUTS"] = pemuinputs
        with tempfile.TemporaryDirectory() as cwd:
            r = subprocess.run([SCAN, self.dvi, str(page), "text"], env=env, cwd=cwd, capture_output=True,
                               timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.decode("utf-8"), r.stderr.decode("utf-8", "replace")

    def test_first_page_with_and_without_pemu_cfg(self):
        with tempfile.TemporaryDirectory() as empty:
            for where in (None, empty):
                with self.subTest(pemuinputs=where):
                    text, err = self.page_text(0, where)
                    self.assertIn("3.1. The configuration file ....", text)
                    self.assertIn("2.2. Installation of the files on your computer", text)
                    # the quotes of 8r, as the text gives U+201C and U+201D
                    self.assertIn("is done as ``plain text''.", text)
                    self.assertNotIn("\u02c6", text)  # the fi ligature read as Cork's circumflex
                    self.assertNotIn("assuming Cork", err)
                    self.assertEqual("Unable to find" in text + err, where is not None)


class FindFieldCharacters(xh.PemuTestCase):
    """What the Find field draws for "f\u00fcr" typed into it in a UTF-8 locale:
    the same as with a font set the user names (-fn 'fixed:'), and
    beside "fur" one character cell apart, not two."""

    def typed(self, text, *args):
        doc = dv.DviWriter()
        doc.page().set_rule(dv.pixels_to_dvi(10), dv.pixels_to_dvi(10))
        # No blinking cursor: the pictures are compared pixel by pixel.
        pemu, win = self.open_dvi(doc, "-geometry", "400x300+300+0", "-xrm", "*blinkRate: 0", *args,
                                  env={"LANG": "C.UTF-8"})
        self.x.move_pointer(win, 100, 100)
        self.x.key(win, "ctrl+f")
        dialog = self.x.wait_popup("pemuk: Find in DVI file")
        before = self.x.wait_stable(dialog).ink()
        self.x.type_text(dialog, text, delay=50)
        self.x.wait_image(dialog, lambda im: ri.compare(im, before))
        image = self.x.wait_stable(dialog, settle=3)
        pemu.stop()
        return image, pemu

    def test_typed_text_is_drawn_as_typed(self):
        umlaut, pemu = self.typed("f\u00fcr")
        self.assertEqual(pemu.stderr, "")
        plain, _ = self.typed("fur")
        named, _ = self.typed("f\u00fcr", "-fn", "fixed:")
        ri.assert_same(self, umlaut, named.ink())
        diff = ri.compare(umlaut, plain.ink())
        self.assertTrue(diff)
        xs = [x for x, _ in diff.missing + diff.extra]
        # the dieresis over the u, within one cell of the 6-pixel font
        self.assertLess(max(xs) - min(xs), 6, diff)

    def test_a_font_the_user_names_stays_in_force(self):
        plain, _ = self.typed("fur")
        # Helvetica comes with ghostscript's URW fonts.
        for args in (("-fn", HELVETICA), ("-xrm", "*textFontList: " + HELVETICA),
                     ("-xrm", "*XmTextField.renderTable: " + HELVETICA)):
            with self.subTest(args=args):
                named, _ = self.typed("fur", *args)
                self.assertTrue(ri.compare(named, plain.ink()), "the default font instead of %s" % (args,))


if __name__ == "__main__":
    unittest.main()
