"""The sample document of `make run`: up to date with its generator, every
font and character found in the sample's own tree, started by run-sample
with that tree, and honest: every key it names does something."""

import importlib.util
import os
import re
import subprocess
import sys
import tempfile
import unittest

import dvigen
import fontgen
import xharness

SAMPLES = os.path.join(xharness.source_dir(), "samples")


class Sample(unittest.TestCase):
    def test_committed_file_matches_its_generator(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "sample.dvi")
            subprocess.run([sys.executable, os.path.join(SAMPLES, "make-sample.py"), out], check=True)
            with open(out, "rb") as a, open(os.path.join(SAMPLES, "sample.dvi"), "rb") as b:
                self.assertEqual(a.read(), b.read(), "run samples/make-sample.py and commit sample.dvi")

    def test_fonts_and_characters_are_in_the_sample_tree(self):
        tree = fontgen.TexmfTree(os.path.join(SAMPLES, "texmf"))
        dvi = os.path.join(SAMPLES, "sample.dvi")
        parsed = dvigen.ParsedDvi(open(dvi, "rb").read())
        self.assertEqual(parsed.total_pages, 2)
        for page in range(2):
            trace = dvigen.interpret(dvi, page, fonts=tree)
            self.assertFalse(trace.missing_fonts or trace.missing_chars)
            self.assertGreater(len(trace.glyphs), 300)
        for d in parsed.fonts.values():
            kind, path = tree.find(d.name, 600)
            self.assertEqual(kind, "glyph")
            self.assertTrue(path.startswith(os.path.join(SAMPLES, "texmf")), path)

    def test_run_sample_sets_the_tree_and_passes_the_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            stub = os.path.join(tmp, "viewer")
            with open(stub, "w") as f:
                f.write('#!/bin/sh\nprintf "%s\\n" "$TEXMFCNF" "$TEXMF" "$@"\n')
            os.chmod(stub, 0o755)
            r = subprocess.run([os.path.join(SAMPLES, "run-sample"), stub, "-s", "4"], cwd=tmp,
                               capture_output=True, text=True, check=True)
        root = os.path.realpath(SAMPLES)
        self.assertEqual(r.stdout.splitlines(),
                         [os.path.join(root, "texmf", "web2c"), os.path.join(root, "texmf"), "-s", "4",
                          os.path.join(root, "sample.dvi")])



def sample_keys():
    """The keys that the sample's text names (in italics: *n*, *Return*, *1g*)."""
    spec = importlib.util.spec_from_file_location("make_sample", os.path.join(SAMPLES, "make-sample.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    text = " ".join(t for _, t in module.PAGE_1 + module.PAGE_2 if t)
    return [k for k in re.findall(r"\*([^*]+)\*", text) if re.fullmatch(r"\d*[A-Za-z]|Return|BackSpace", k)]


class SampleInTheViewer(xharness.PemuTestCase):
    def test_every_key_the_sample_names_works(self):
        keys = sample_keys()
        self.assertTrue({"n", "p", "1g", "R", "q"} <= set(keys), keys)
        p = self.start_pemu(xharness.pemu_binary(), "-expertmode", "0",
                            binary=os.path.join(SAMPLES, "run-sample"), expect_status=0)
        win = p.wait_window()
        # R reloads, and the keys are served in order: pressed last, its
        # message shows that all of them are done.
        for key in [k for k in keys if k not in ("R", "q")] + ["R"]:
            self.x.key(win, *(key if re.fullmatch(r"\d+\w", key) else [key]))  # "1g": 1, then g
        p.wait_output("File reloaded.", stream="stdout")
        self.assertNotIn("not available yet", p.stdout)
        self.x.key(win, "q")
        self.assertEqual(p.wait_exit(), 0, p.stderr)
        # The delivered pemu.cfg is found from the build tree, and its map
        # is in the sample's tree: the viewer has nothing to warn about.
        self.assertEqual(p.stderr, "")
        self.assertEqual([l for l in p.stdout.splitlines() if "Warning" in l or "Error" in l], [])


if __name__ == "__main__":
    unittest.main()
