"""The include check: the tree passes, and a planted upward include fails it."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_layers.py")
ROOT = os.path.dirname(os.path.dirname(HERE))


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)


def plant(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


class CheckLayersTest(unittest.TestCase):
    def test_source_tree_passes(self):
        r = run_check(ROOT)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_includes_by_layer(self):
        # (file, included header, forbidden)
        cases = [
            ("base/a.cpp", "dvi/page-index.h", True),
            ("base/a.h", "gui/message-window.h", True),
            ("dvi/a.cpp", "services/special.h", True),
            ("dvi/a.cpp", "frame/events.h", True),
            ("services/a.cpp", "gui/statusline.h", True),
            ("gui/a.cpp", "frame/actions.h", True),
            ("base/a.cpp", "tools/exe/exe.h", True),
            ("tools/exe/a.cpp", "base/messages.h", True),
            ("frame/a.cpp", "base/globals.h", False),
            ("frame/a.cpp", "gui/statusline.h", False),
            ("gui/a.cpp", "services/client.h", False),
            ("services/a.cpp", "dvi/prescan.h", False),
            ("dvi/a.cpp", "dvi/fonts.h", False),
            ("dvi/a.cpp", "base/resources.h", False),
            ("tools/exe/a.cpp", "tools/exe/exe.h", False),
            ("tests/dvi/a.cpp", "frame/events.h", False),
        ]
        for path, header, bad in cases:
            with self.subTest(path=path, header=header), tempfile.TemporaryDirectory() as root:
                plant(root, path, f'// fixture\n#include <cstdio>\n#include "{header}"\n')
                r = run_check(root)
                self.assertEqual(r.returncode, 1 if bad else 0, r.stdout + r.stderr)
                if bad:
                    self.assertIn(f"{path}:3:", r.stdout)
                    self.assertIn(header, r.stdout)

    def test_planted_file_in_copy_of_tree_fails(self):
        # The real tree plus one upward include: only the planted line is named.
        with tempfile.TemporaryDirectory() as root:
            for layer in ["base", "dvi", "services", "gui", "frame", "tools"]:
                os.symlink(os.path.join(ROOT, layer), os.path.join(root, layer))
            os.unlink(os.path.join(root, "dvi"))
            os.makedirs(os.path.join(root, "dvi"))
            for name in os.listdir(os.path.join(ROOT, "dvi")):
                os.symlink(os.path.join(ROOT, "dvi", name), os.path.join(root, "dvi", name))
            plant(root, "dvi/zz-planted.cpp", '#include "dvi/fonts.h"\n  #  include "gui/statusline.h"\n')
            r = run_check(root)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stdout.splitlines()[0],
                             "dvi/zz-planted.cpp:2: dvi/ must not include gui/statusline.h")
            self.assertEqual(len(r.stdout.splitlines()), 2, r.stdout)


if __name__ == "__main__":
    unittest.main()
