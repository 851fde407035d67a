"""figlabel as its users meet it: stand-ins for zqto, TeX and the converters on PATH,
the real soelim, eqn and troff for the troff route."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import xharness as xh

FIGLABEL = os.environ.get("FIGLABEL_BINARY", "")
STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin.py")
STANDIN_NAMES = ("zqto", "tex", "latex", "mytex", "dvitozq", "dzq")
BASE = r"zq[A-Za-z0-9]{6}"
TRY_HELP = f"Try `{FIGLABEL} --help' for more information.\n"


class FiglabelCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        xh.require_file(FIGLABEL, "figlabel (FIGLABEL_BINARY)")

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="figlabel-test-")
        self.addCleanup(shutil.rmtree, self.root)
        self.work = os.path.join(self.root, "work")
        self.bin = os.path.join(self.root, "bin")
        self.cnf = os.path.join(self.root, "cnf")
        self.log = os.path.join(self.root, "calls.log")
        for d in (self.work, self.bin, self.cnf):
            os.mkdir(d)
        for name in STANDIN_NAMES:
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(f'#!/bin/sh\nexec "{sys.executable}" -S "{STANDIN}" {name} "$@"\n')
            os.chmod(path, 0o755)
        self.write_cnf("")
        self.write("fig.zq", "figure\n")

    def write_cnf(self, text):
        with open(os.path.join(self.cnf, "texmf.cnf"), "w") as f:
            f.write(text)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, text, mtime_ns=None):
        with open(self.path(name), "w") as f:
            f.write(text)
        if mtime_ns is not None:
            os.utime(self.path(name), ns=(mtime_ns, mtime_ns))

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if k not in ("TEX", "ZQXMAINCMD", "ZQTEXPRE")}
        env.update(PATH=self.bin + ":/usr/bin:/bin", TEXMFCNF=self.cnf, STANDIN_LOG=self.log)
        env.update(extra)
        return env

    def run_figlabel(self, *args, **env):
        return subprocess.run([FIGLABEL, *args], cwd=self.work, env=self.env(**env), capture_output=True,
                              text=True, timeout=60)

    def fresh(self):
        """Forgets the calls so far and removes the label file, so that the next run rebuilds it."""
        for name in (self.log, self.path("fig.zqx")):
            if os.path.exists(name):
                os.remove(name)

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f]

    def called(self):
        return [(c["name"], c["args"]) for c in self.calls()]

    def files(self):
        return sorted(os.listdir(self.work))

    def base_of(self, call_args):
        """The temporary base in the TeX file name handed to a stage."""
        match = re.fullmatch(f"({BASE})\\.[a-z]+", call_args[-1])
        self.assertIsNotNone(match, call_args)
        return match.group(1)


class UpToDateTest(FiglabelCase):
    def test_missing_figure_file_runs_nothing(self):
        os.remove(self.path("fig.zq"))
        for label_file in (False, True):
            with self.subTest(label_file=label_file):
                if label_file:
                    self.write("fig.zqx", "old labels\n")
                result = self.run_figlabel("fig.zq", "fig.zqx")
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
                self.assertEqual(self.calls(), [])

    def test_newer_label_file_runs_nothing(self):
        self.write("fig.zq", "figure\n", mtime_ns=1_000_000_000_000_000_000)
        self.write("fig.zqx", "labels\n", mtime_ns=1_000_000_000_000_000_001)
        result = self.run_figlabel("fig.zq", "fig.zqx")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(self.calls(), [])
        self.assertEqual(self.read("fig.zqx"), "labels\n")

    def test_equal_older_or_missing_label_file_is_rebuilt(self):
        figure_time = 1_000_000_000_000_000_000
        for case, label_time in (("equal", figure_time), ("older", figure_time - 1), ("missing", None)):
            with self.subTest(case):
                self.fresh()
                self.write("fig.zq", "figure\n", mtime_ns=figure_time)
                if label_time is not None:
                    self.write("fig.zqx", "stale\n", mtime_ns=label_time)
                result = self.run_figlabel("fig.zq", "fig.zqx")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual([name for name, _ in self.called()], ["zqto", "tex", "dvitozq"])
                self.assertEqual(self.read("fig.zqx"), "converted: dvi: labels of fig.zq\n")


class TexRouteTest(FiglabelCase):
    def test_stages_get_their_arguments_streams_and_files(self):
        result = self.run_figlabel("fig.zq", "fig.zqx")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        zqto, tex, dvitozq = self.calls()
        base = self.base_of(tex["args"])
        self.assertEqual((zqto["name"], zqto["args"]), ("zqto", ["-tex", "fig.zq"]))
        self.assertEqual(zqto["stdout"], self.path(base + ".tex"))
        self.assertEqual((tex["name"], tex["args"]),
                         ("tex", ["--parse-first-line", "--interaction=nonstopmode", base + ".tex"]))
        self.assertEqual((tex["stdin"], tex["stdout"]), ("/dev/null", "/dev/null"))
        self.assertEqual(tex["input"], "labels of fig.zq\n")
        self.assertEqual((dvitozq["name"], dvitozq["args"]), ("dvitozq", [base + ".dvi", "fig.zqx"]))
        self.assertEqual(self.read("fig.zqx"), "converted: dvi: labels of fig.zq\n")
        self.assertEqual(self.files(), ["fig.zq", "fig.zqx"])

    def test_preamble_is_put_before_the_labels(self):
        for case, name, settings in (("default name", "zqtexpre.tex", {}),
                                     ("environment", "pre.tex", {"env": {"ZQTEXPRE": "pre.tex"}}),
                                     ("texmf.cnf", "cnfpre.tex", {"cnf": "ZQTEXPRE = cnfpre.tex\n"})):
            with self.subTest(case):
                self.fresh()
                self.write_cnf(settings.get("cnf", ""))
                self.write(name, "\\input macros\n")
                result = self.run_figlabel("fig.zq", "fig.zqx", **settings.get("env", {}))
                self.assertEqual(result.returncode, 0, result.stderr)
                tex = self.calls()[1]
                self.assertEqual(tex["input"], "\\input macros\nlabels of fig.zq\n")
                self.assertEqual(self.files(), sorted(["fig.zq", "fig.zqx", name]))
                os.remove(self.path(name))

    def test_tex_program_and_options(self):
        tex_options = ["--parse-first-line", "--interaction=nonstopmode"]
        cases = [
            ("TEX", [], {"TEX": "latex"}, "", ["latex", *tex_options]),
            ("ZQXMAINCMD in texmf.cnf", [], {}, "ZQXMAINCMD = mytex\n", ["mytex", *tex_options]),
            ("TEX before ZQXMAINCMD", [], {"TEX": "latex", "ZQXMAINCMD": "mytex"}, "", ["latex", *tex_options]),
            ("-tex=latex", ["-tex=latex"], {}, "", ["latex"]),
            ("--tex=latex", ["--tex=latex"], {}, "", ["latex"]),
            ("-tex==latex", ["-tex==latex"], {}, "", ["latex"]),
            ("quoted value", ["-tex='latex --draftmode'"], {}, "", ["latex", "--draftmode"]),
            ("quotes group words", ['-tex=latex "a b" \'c d\''], {}, "", ["latex", "a b", "c d"]),
            ("plain -tex keeps the command", ["-tex=mytex", "-tex"], {}, "", ["mytex"]),
            ("-troff then -tex", ["-troff=mytex -x", "-tex"], {}, "", ["mytex", "-x"]),
        ]
        for case, options, env, cnf, expected in cases:
            with self.subTest(case):
                self.fresh()
                self.write_cnf(cnf)
                result = self.run_figlabel(*options, "fig.zq", "fig.zqx", **env)
                self.assertEqual(result.returncode, 0, result.stderr)
                name, args = self.called()[1]
                self.assertEqual([name, *args[:-1]], expected)
                self.assertRegex(args[-1], f"^{BASE}\\.tex$")

    def test_tex_failure_keeps_error_files(self):
        for outcome in ("1", "SIGKILL"):
            with self.subTest(outcome):
                result = self.run_figlabel("fig.zq", "fig.zqx", STANDIN_TEX=outcome)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, f"{FIGLABEL}: Command failed: tex --parse-first-line "
                                 "--interaction=nonstopmode zqxerr.tex; see zqxerr.log\n")
                self.assertEqual([name for name, _ in self.called()], ["zqto", "tex"])
                self.assertEqual(self.read("zqxerr.tex"), "labels of fig.zq\n")
                self.assertRegex(self.read("zqxerr.log"), f"^TeX log of {BASE}\n$")
                self.assertEqual(self.files(), ["fig.zq", "zqxerr.log", "zqxerr.tex"])
                os.remove(self.log)

    def test_converter_failure_removes_the_label_file(self):
        for outcome in ("4", "SIGTERM"):
            with self.subTest(outcome):
                self.write("fig.zq", "figure\n", mtime_ns=2_000_000_000_000_000_000)
                self.write("fig.zqx", "stale\n", mtime_ns=1_000_000_000_000_000_000)
                result = self.run_figlabel("fig.zq", "fig.zqx", STANDIN_DVITOZQ=outcome)
                self.assertEqual(result.returncode, 3)
                self.assertEqual(result.stderr, f"{FIGLABEL}: Command failed: dvitozq zqxerr.dvi fig.zqx\n")
                self.assertEqual(self.read("zqxerr.dvi"), "dvi: labels of fig.zq\n")
                self.assertEqual(self.read("zqxerr.log"), "converter output\n")
                self.assertEqual(self.files(), ["fig.zq", "zqxerr.dvi", "zqxerr.log"])

    def test_label_extractor_failure(self):
        result = self.run_figlabel("fig.zq", "fig.zqx", STANDIN_ZQTO="1")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"{FIGLABEL}: Command failed: zqto -tex fig.zq\n")
        self.assertEqual(self.called(), [("zqto", ["-tex", "fig.zq"])])
        self.assertEqual(self.read("zqxerr.log"), "zqto: a warning\n")
        self.assertEqual(self.files(), ["fig.zq", "zqxerr.log"])

    def test_missing_tool_is_a_failure(self):
        os.remove(os.path.join(self.bin, "dvitozq"))
        result = self.run_figlabel("fig.zq", "fig.zqx")
        self.assertEqual(result.returncode, 3)
        self.assertIn("Cannot run dvitozq: No such file or directory\n", result.stderr)
        self.assertTrue(result.stderr.endswith(": Command failed: dvitozq zqxerr.dvi fig.zqx\n"))

    def test_file_names_with_blanks_are_passed_as_they_are(self):
        self.write("my fig.zq", "figure\n")
        result = self.run_figlabel("my fig.zq", "my fig.zqx")
        self.assertEqual(result.returncode, 0, result.stderr)
        calls = self.called()
        self.assertEqual(calls[0], ("zqto", ["-tex", "my fig.zq"]))
        self.assertEqual(calls[2][1][1], "my fig.zqx")
        self.assertEqual(self.read("my fig.zqx"), "converted: dvi: labels of my fig.zq\n")

        # Examined as the files they name: now the label file is newer.
        os.utime(self.path("my fig.zq"), ns=(1, 1))
        os.remove(self.log)
        self.assertEqual(self.run_figlabel("my fig.zq", "my fig.zqx").returncode, 0)
        self.assertEqual(self.calls(), [])

        # Messages show such a name quoted.
        os.utime(self.path("my fig.zqx"), ns=(0, 0))
        result = self.run_figlabel("my fig.zq", "my fig.zqx", STANDIN_ZQTO="1")
        self.assertEqual(result.stderr, f'{FIGLABEL}: Command failed: zqto -tex "my fig.zq"\n')

    def test_planted_symlinks_are_not_written_through(self):
        victim = os.path.join(self.root, "victim")
        with open(victim, "w") as f:
            f.write("precious\n")

        os.symlink(victim, self.path("zqxerr.log"))
        result = self.run_figlabel("fig.zq", "fig.zqx", STANDIN_ZQTO="1")
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.islink(self.path("zqxerr.log")))
        self.assertEqual(self.read("zqxerr.log"), "zqto: a warning\n")

        self.write("zqtexpre.tex", "preamble\n")
        result = self.run_figlabel("fig.zq", "fig.zqx", STANDIN_PLANT=".tmp:" + victim)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, f"^Cannot open {BASE}\\.tmp for writing\\.\n$")
        self.assertEqual([name for name, _ in self.called()], ["zqto", "zqto"])
        with open(victim) as f:
            self.assertEqual(f.read(), "precious\n")

    def test_clean_up_spares_other_files(self):
        others = ["zq", "zqother.aux", "zq.tex", "notes.txt", ".hidden"]
        for name in others:
            self.write(name, "keep\n")
        for outcome in ({}, {"STANDIN_TEX": "1"}):
            with self.subTest(outcome=outcome):
                self.fresh()
                self.run_figlabel("fig.zq", "fig.zqx", **outcome)
                for name in others:
                    self.assertEqual(self.read(name), "keep\n")

    def test_debug_traces_and_keeps_intermediate_files(self):
        self.write("zqtexpre.tex", "preamble\n")
        result = self.run_figlabel("-debug", "fig.zq", "fig.zqx")
        self.assertEqual(result.returncode, 0, result.stderr)
        base = self.base_of(self.called()[1][1])
        p = re.escape(FIGLABEL)
        lines = result.stderr.splitlines()
        self.assertEqual(lines[0], f"{FIGLABEL}: running command zqto -tex fig.zq")
        self.assertIn(f"{FIGLABEL}: renaming {base}.tex to {base}.tex.keep", lines)
        self.assertIn(f"{FIGLABEL}: renaming {base}.tmp to {base}.tex", lines)
        self.assertRegex(result.stderr, f"{p}: running command tex --parse-first-line "
                         f"--interaction=nonstopmode {base}\\.tex\n")
        self.assertIn(f"{FIGLABEL}: running command dvitozq {base}.dvi fig.zqx", lines)
        self.assertEqual(self.read(base + ".tex.keep"), "labels of fig.zq\n")
        self.assertEqual(self.read(base + ".tex"), "preamble\nlabels of fig.zq\n")
        for kept in (".dvi", ".log", ".aux"):
            self.assertTrue(os.path.exists(self.path(base + kept)), kept)
        self.assertEqual(self.read("zqxerr.log"), "converter output\n")


class CommandLineTest(FiglabelCase):
    def test_usage_errors(self):
        cases = [
            (["-x", "fig.zq", "fig.zqx"], f"{FIGLABEL}: Invalid option: -x.\n"),
            (["-", "fig.zq", "fig.zqx"], f"{FIGLABEL}: Invalid option: -.\n"),
            (["fig.zq", "fig.zqx", "third"], f"{FIGLABEL}: Extra argument third.\n"),
            (["fig.zq"], f"{FIGLABEL}: Need exactly two file arguments.\n"),
            ([], f"{FIGLABEL}: Need exactly two file arguments.\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_figlabel(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1, "", message + TRY_HELP))
        self.assertEqual(self.calls(), [])
        self.assertEqual(self.files(), ["fig.zq"])

    def test_help_and_version(self):
        for option in ("-help", "--help", "-helpme"):
            with self.subTest(option):
                result = self.run_figlabel(option, "fig.zq", "fig.zqx")
                self.assertEqual((result.returncode, result.stdout), (0, ""))
                self.assertTrue(result.stderr.startswith(
                    f"Usage: {FIGLABEL} [-tex[=<program>]|-troff[=<program>]] ZQFILE ZQXFILE.\n"
                    "  If ZQXFILE is older than ZQFILE, translate the labels from the Figura\n"))
                self.assertIn("    zqto -troff, soelim | eqn -Tps -d$$ | troff -Tps, and dzq.\n\n", result.stderr)
                self.assertIn("  left in zqxerr.{tex,log,dvi}.\n", result.stderr)
        # Standard output reaches a pipe before the exit.
        with subprocess.Popen([FIGLABEL, "--version"], stdout=subprocess.PIPE, env=self.env()) as producer:
            consumer = subprocess.run(["head", "-n", "1"], stdin=producer.stdout, capture_output=True,
                                      text=True, timeout=30)
            producer.stdout.close()
            self.assertEqual(producer.wait(timeout=30), 0)
        self.assertEqual(consumer.stdout, "figlabel (pemu) 4.12.7\n")
        self.assertEqual(self.calls(), [])

    def test_commands_beyond_the_limits(self):
        nine = "-tex=mytex " + " ".join(f"w{i}" for i in range(8))
        self.assertEqual(self.run_figlabel(nine, "fig.zq", "fig.zqx").returncode, 0)
        self.assertEqual(len(self.called()[1][1]), 9)
        self.fresh()

        ten = nine + " w8"
        result = self.run_figlabel(ten, "fig.zq", "fig.zqx")
        self.assertEqual((result.returncode, result.stderr),
                         (1, f"{FIGLABEL}: Executable command too complex.\n" + TRY_HELP))
        self.assertEqual([name for name, _ in self.called()], ["zqto"])
        self.assertEqual(self.files(), ["fig.zq", "zqxerr.log"])

        long_command = "mytex " + "x" * 240
        result = self.run_figlabel("-tex=" + long_command, "fig.zq", "fig.zqx")
        self.assertEqual((result.returncode, result.stderr),
                         (1, f"{FIGLABEL}: Command too complex: {long_command}\n"))

        # A value is cut to 255 characters.
        result = self.run_figlabel("-tex=mytex " + "y" * 300, "fig.zq", "fig.zqx")
        self.assertEqual(result.stderr, f"{FIGLABEL}: Command too complex: mytex {'y' * 249}\n")


class TroffRouteTest(FiglabelCase):
    LABELS = ".EQ\nx sup 2\n.EN\nHello $a over b$ world\n"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for tool in ("soelim", "eqn", "troff"):
            xh.require_tool(tool, "groff-base")

    def test_default_pipeline_with_real_groff(self):
        result = self.run_figlabel("-troff", "fig.zq", "fig.zqx", STANDIN_LABELS=self.LABELS)
        self.assertEqual(result.returncode, 0, result.stderr)
        (zqto_name, zqto_args), (dzq_name, dzq_args) = self.called()
        self.assertEqual((zqto_name, zqto_args), ("zqto", ["-troff", "fig.zq"]))
        base = self.base_of(dzq_args[:1])
        self.assertEqual((dzq_name, dzq_args), ("dzq", [base + ".tmp", "fig.zqx"]))
        output = self.read("fig.zqx")
        self.assertTrue(output.startswith("converted: x T ps\n"), output[:80])
        self.assertIn("tHello", output)
        # "over" is eqn's: seen only when the $$ delimiters reached it literally.
        self.assertNotIn("over", output)
        self.assertEqual(self.files(), ["fig.zq", "fig.zqx"])

    def test_number_of_stages_decides_the_converter_input(self):
        for command, last in (("troff -Tps", ".tmp"), ("eqn -Tps | troff -Tps", ".t"),
                              ("cat | cat | cat | troff -Tps", ".t"), ("cat|cat|cat|cat|troff -Tps", ".tmp")):
            with self.subTest(command):
                self.fresh()
                result = self.run_figlabel("-troff=" + command, "fig.zq", "fig.zqx", STANDIN_LABELS="Hi\n")
                self.assertEqual(result.returncode, 0, result.stderr)
                dzq = self.calls()[-1]
                self.assertRegex(dzq["args"][0], f"^{BASE}\\{last}$")
                self.assertIn("x T ps", dzq["input"])
                self.assertEqual(self.files(), ["fig.zq", "fig.zqx"])

    def test_failing_stage_keeps_the_troff_input(self):
        for command, shown in (("soelim | false", "false"),
                               ("soelim | sh -c 'kill -KILL $$' | troff", "sh -c kill -KILL $$")):
            with self.subTest(command):
                self.fresh()
                result = self.run_figlabel("-troff=" + command, "fig.zq", "fig.zqx", STANDIN_LABELS="Hi\n")
                self.assertEqual((result.returncode, result.stderr), (2, f"{FIGLABEL}: Command failed: {shown}\n"))
                self.assertEqual(self.read("zqxerr.i"), "Hi\n")
                self.assertEqual([name for name, _ in self.called()], ["zqto"])
                self.assertEqual(self.files(), ["fig.zq", "zqxerr.i", "zqxerr.log"])

    def test_converter_failure(self):
        result = self.run_figlabel("-troff", "fig.zq", "fig.zqx", STANDIN_LABELS="Hi\n", STANDIN_DZQ="5")
        self.assertEqual((result.returncode, result.stderr), (3, f"{FIGLABEL}: Command failed: dzq zqxerr.t fig.zqx\n"))
        self.assertIn("x T ps", self.read("zqxerr.t"))
        self.assertEqual(self.read("zqxerr.i"), "Hi\n")
        self.assertEqual(self.files(), ["fig.zq", "zqxerr.i", "zqxerr.log", "zqxerr.t"])


if __name__ == "__main__":
    unittest.main()
