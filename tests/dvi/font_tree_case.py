"""A test case with a fresh kit font tree and one of the test tools of
this folder built beside the viewer."""

import os
import shutil
import subprocess
import tempfile
import unittest

import fontgen as fg

TOOLS = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "dvi")


class FontTreeCase(unittest.TestCase):
    tool = "pemu-render"

    def setUp(self):
        self.tool_path = os.path.join(TOOLS, self.tool)
        if not os.path.exists(self.tool_path):
            self.skipTest(self.tool + " not built")
        self.tmp = tempfile.mkdtemp(prefix="pemu-fonts-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.tree = fg.FontTree(os.path.join(self.tmp, "texmf"))

    def env(self):
        """The caller's environment, searching only the test tree."""
        env = fg.without_tex_variables(os.environ)
        env.update(self.tree.env())
        return env

    def run_tool(self, *args, timeout=120):
        return subprocess.run([self.tool_path] + list(args), env=self.env(), capture_output=True, text=True,
                              timeout=timeout)
