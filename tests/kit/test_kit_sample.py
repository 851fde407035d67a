"""The sample document of `make run`: up to date with its generator, every
font and character found in the sample's own tree, and started by
run-sample with that tree."""

import os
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


if __name__ == "__main__":
    unittest.main()
