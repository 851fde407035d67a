"""exe as its users meet it: a copy or a link named after a script, beside the script."""
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

import xharness as xh

EXE = os.environ.get("EXE_BINARY", "")
PRINT_ARGS = 'printf "%s\\n" "$0" "$@"\n'


class ExeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        xh.require_file(EXE, "exe (EXE_BINARY)")

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="exe-test-")
        self.addCleanup(shutil.rmtree, self.root)
        self.dir = os.path.join(self.root, "d")
        os.mkdir(self.dir)
        self.program = os.path.join(self.dir, "tool.exe")
        shutil.copy(EXE, self.program)
        self.script = os.path.join(self.dir, "tool")

    def write_script(self, text):
        # Never executable itself: exe runs it through its interpreter.
        with open(self.script, "w", newline="") as f:
            f.write(text)
        os.chmod(self.script, 0o644)

    def run_exe(self, *args, program=None, **kwargs):
        return subprocess.run([program or self.program, *args], capture_output=True, text=True,
                              timeout=60, **kwargs)

    def test_scripts_run_through_their_interpreter(self):
        cases = [
            ("#!/bin/sh -e", "#!/bin/sh -e\n" + PRINT_ARGS + "false\necho unreachable\n", 1),
            ("CR LF line end", "#!/bin/sh -e\r\n" + PRINT_ARGS + "exit 7\n", 7),
            ("interpreter along PATH", "#!sh\n" + PRINT_ARGS + "exit 0\n", 0),
            ("no #! line", "# plain\n" + PRINT_ARGS + "exit 3\n", 3),
            ("#! alone", "#!\n" + PRINT_ARGS + "exit 4\n", 4),
            ("first line only", PRINT_ARGS, 0),
        ]
        for case, text, status in cases:
            with self.subTest(case):
                self.write_script(text)
                result = self.run_exe("a", "b c", "")
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (status, f"{self.script}\na\nb c\n\n", ""))

    def test_interpreter_options_come_before_the_script(self):
        python = shutil.which("python3")
        self.write_script(f"#!{python} -S\nimport sys\nprint(sys.flags.no_site, sys.argv)\nsys.exit(9)\n")
        result = self.run_exe("x", "y z")
        self.assertEqual((result.returncode, result.stdout), (9, f"1 {[self.script, 'x', 'y z']}\n"))

    def test_arguments_are_passed_unchanged_and_uncut(self):
        self.write_script("#!/bin/sh\nshift 0\nprintf '%s\\n' \"$@\"\n")
        args = [f"arg {i} *$HOME" for i in range(1000)] + ["", "-e", "last"]
        result = self.run_exe(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "".join(a + "\n" for a in args))

    def test_signal_ends_with_a_failure_status(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(sig.name):
                self.write_script(f"#!/bin/sh\nkill -{sig.name[3:]} $$\nexit 0\n")
                self.assertEqual(self.run_exe().returncode, 128 + sig)

    def test_missing_script_fails_with_its_name(self):
        result = self.run_exe("a")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(self.script, result.stderr)

    def test_interpreter_that_cannot_start(self):
        cases = [
            ("missing interpreter", "#!/nonexistent/shell -e\n", "/nonexistent/shell: No such file or directory"),
            ("beyond the system's argument limit", "#!/bin/sh " + "x" * 200_000 + "\n",
             "/bin/sh: Argument list too long"),
        ]
        for case, text, message in cases:
            with self.subTest(case):
                self.write_script(text)
                result = self.run_exe("a")
                self.assertEqual(result.returncode, 255)
                self.assertEqual(result.stderr, f"{self.program}: Cannot start {message}\n")

    def test_found_along_path_by_its_own_name(self):
        os.symlink(self.program, os.path.join(self.dir, "linked.exe"))
        with open(os.path.join(self.dir, "linked"), "w") as f:
            f.write("#!/bin/sh\necho linked \"$0\"\n")
        self.write_script("#!/bin/sh\necho copy \"$0\"\n")
        env = dict(os.environ, PATH=self.dir + ":/usr/bin:/bin")
        for name, expected in (("tool.exe", f"copy {self.script}\n"),
                               ("linked.exe", f"linked {os.path.join(self.dir, 'linked')}\n")):
            with self.subTest(name):
                result = self.run_exe(program=name, env=env, cwd=self.root)
                self.assertEqual((result.returncode, result.stdout), (0, expected))

    def test_relative_invocation_keeps_the_relative_path(self):
        self.write_script("#!/bin/sh\necho \"$0\"\n")
        result = self.run_exe(program="./d/tool.exe", cwd=self.root)
        self.assertEqual((result.returncode, result.stdout), (0, "./d/tool\n"))


if __name__ == "__main__":
    unittest.main()
