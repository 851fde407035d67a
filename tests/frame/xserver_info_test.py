"""-debug pk prints the X server information block at start-up,
with the facts of the server in use; without it, nothing of the kind."""

import re
import unittest

import xharness as xh

BEGIN = "========== Xserver properties info begin ==========\n\n"
END = "========== Xserver properties info end ==========\n\n"


class XServerInfo(unittest.TestCase):
    def run_on(self, server, *args):
        dvi = xh.shared_dvi("tutorial.dvi")
        with xh.Pemu(server, list(args) + [dvi]) as p:
            p.wait_window()
            return p.stdout

    def test_block_describes_the_server_in_use(self):
        cases = [
            # (width, height, depth, pseudocolor, visual class of the root)
            (1280, 1024, 24, False, "TrueColor"),
            (800, 600, 8, True, "PseudoColor"),
        ]
        for width, height, depth, pseudo, vclass in cases:
            with self.subTest(screen="%dx%dx%d" % (width, height, depth)), \
                    xh.XServer(width, height, depth, pseudo) as x:
                out = self.run_on(x, "-debug", "pk")
                self.assertIn(BEGIN, out)
                self.assertIn(END, out)
                block = out[out.index(BEGIN):out.index(END) + len(END)]
                self.assertIn("name of display:    %s\n" % x.display, block)
                self.assertIn("default screen number:    0\nnumber of screens:    1\n\nscreen #0:\n", block)
                dims = re.search(r"\n  dimensions:    (\d+)x(\d+) pixels \((\d+)x(\d+) millimeters\)\n", block)
                self.assertIsNotNone(dims, block)
                self.assertEqual((int(dims.group(1)), int(dims.group(2))), (width, height))
                mm_w, mm_h = int(dims.group(3)), int(dims.group(4))
                dpi = re.search(r"\n  resolution:    (\d+)x(\d+) dots per inch\n", block)
                self.assertEqual(int(dpi.group(1)), round(width * 25.4 / mm_w))
                self.assertEqual(int(dpi.group(2)), round(height * 25.4 / mm_h))
                self.assertIn("  depth of root window:    %d planes\n" % depth, block)
                default = re.search(r"\n  default visual id:  (0x[0-9a-f]+)\n", block).group(1)
                self.assertIn("  visual:\n    visual id:    %s\n    class:    %s\n" % (default, vclass), block)
                visuals = int(re.search(r"\n  number of visuals:    (\d+)\n", block).group(1))
                self.assertEqual(block.count("  visual:\n"), visuals)

    def test_nothing_without_the_category(self):
        with xh.XServer(640, 480, 24) as x:
            for args in ([], ["-debug", "event,gui"]):
                with self.subTest(args=args):
                    out = self.run_on(x, *args)
                    self.assertNotIn("Xserver properties", out)
                    self.assertNotIn("name of display", out)


if __name__ == "__main__":
    unittest.main()
