"""The Makefile installs what the tests need: every package that a test
names for a tool it requires is in the Makefile's package lists, so that a
fresh machine with CI=true runs the whole suite."""

import os
import re
import unittest

import xharness

ROOT = xharness.source_dir()
# xh.require_tool("tool", "package"), a table row (["tool", args...], "package"),
# and the harness's own "(package name)" messages.
PACKAGE = r"([a-z0-9][a-z0-9.+-]*)"
NAMED = (re.compile(r'require_tool\(\s*"[^"]+"\s*,\s*"%s"\s*\)' % PACKAGE),
         re.compile(r'\(\[\s*"[^"]+"[^\]]*\]\s*,\s*"%s"\)' % PACKAGE),
         re.compile(r'\(package %s\)' % PACKAGE))
# Debian's essential packages are on every machine.
ESSENTIAL = {"coreutils", "gzip", "sed", "grep", "tar", "dash", "bash"}


def makefile_packages():
    with open(os.path.join(ROOT, "Makefile")) as f:
        text = f.read().replace("\\\n", " ")
    packages = set()
    for kind in ("BUILD", "RUN", "TEST"):
        packages |= set(re.search(r"^%s_PACKAGES\s*=(.*)$" % kind, text, re.M).group(1).split())
    return packages


def named_packages():
    """{package: [files naming it]} over the test files."""
    found = {}
    for top, _, files in os.walk(os.path.join(ROOT, "tests")):
        for name in files:
            # the kit's self-tests name made-up packages
            if not name.endswith(".py") or name.startswith("test_kit_"):
                continue
            path = os.path.join(top, name)
            with open(path) as f:
                text = f.read()
            for pattern in NAMED:
                for package in pattern.findall(text):
                    found.setdefault(package, []).append(os.path.relpath(path, ROOT))
    return found


class Packages(unittest.TestCase):
    def test_every_package_a_test_names_is_installed_by_the_makefile(self):
        listed = makefile_packages()
        named = named_packages()
        # the tools whose absence once failed a fresh machine
        for package in ("ncompress", "xvfb", "dvisvgm"):
            self.assertIn(package, named)
        missing = {p: files for p, files in named.items() if p not in listed | ESSENTIAL}
        self.assertEqual(missing, {})


if __name__ == "__main__":
    unittest.main()
