"""The manual page as users read it: `man -l doc/pemu.1` renders it without
a warning, with the sections a manual page of a program has."""
import os
import subprocess
import unittest

import xharness as xh

MANUAL = os.path.join(xh.source_dir(), "doc", "pemu.1")
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS AND MOUSE BUTTONS", "RESOURCES", "FILES",
            "ENVIRONMENT", "SEE ALSO")


class ManualPage(unittest.TestCase):
    def render(self, *command):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("MAN", "LANG", "LC_"))}
        env.update(MANWIDTH="80", MANPAGER="cat", PAGER="cat", LANG="C.UTF-8")
        return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)

    def test_man_renders_it_without_warnings(self):
        xh.require_tool("man", "man-db")
        r = self.render("man", "--warnings=w", "-l", MANUAL)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        headings = [line for line in r.stdout.splitlines() if line and not line[0].isspace()]
        self.assertEqual(headings[1:-1], list(SECTIONS))
        self.assertTrue(headings[0].startswith("PEMU(1)"), headings[0])
        for line in r.stdout.splitlines():
            self.assertLessEqual(len(line), 80, line)

    def test_groff_finds_nothing_to_warn_about(self):
        xh.require_tool("groff", "groff-base")
        r = self.render("groff", "-man", "-ww", "-z", MANUAL)
        self.assertEqual((r.returncode, r.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
