"""The text search engine through pemu-search (no display): plain and
regular-expression matching in both directions, the search window over two
pages, the question at the end of the document and its answers, term
conversion, and the faults of the matcher that the engine avoids.

Small documents in a kit font named cmkit10 (the Computer Modern text
table: letter codes are their letters); the shared tutorial for real text."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import dvigen as dv
import fontgen as fg
import xharness as xh

SEARCH = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "services", "pemu-search")
MATCH = re.compile(r"MATCH from pos (\d+) to (\d+):")


def px(n):
    return dv.pixels_to_dvi(n)


def text_font():
    """Letters a-p, A-P and x, a hyphen, and a grave accent (0x12) that
    joins an a it overlaps: 8 x 10 glyphs, 9 pixels of advance."""
    font = fg.PixelFont()
    for c in list(range(ord("a"), ord("q"))) + list(range(ord("A"), ord("Q"))) + [ord("x"), ord("-")]:
        font.glyph(c, fg.pattern_rows(c, 8, 10))
    font.glyph(0x12, fg.pattern_rows(0x12, 6, 3), voff=12)
    return font


def lines(*texts):
    """A page builder: each text on a line of its own, words 20 pixels apart."""
    def build(p):
        for i, line in enumerate(texts):
            p.push()
            for j, word in enumerate(line.split(" ")):
                if j:
                    p.right(px(20))
                p.text(word)
            p.pop()
            p.down(px(40))
    return build


class SearchCase(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(SEARCH):
            self.skipTest("pemu-search not built")
        self.tmp = tempfile.mkdtemp(prefix="pemu-search-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.env = None

    def document(self, *pages, name="doc.dvi"):
        """pages: builders of page contents, or raw bytes for a broken page."""
        doc = dv.DviWriter()
        doc.define_font(0, "cmkit10")
        for build in pages:
            p = doc.page()
            p.down(px(100)).font(0)
            build(p)
        tree = fg.FontTree(os.path.join(self.tmp, "texmf"))
        tree.add_pk("cmkit10", text_font())
        self.env = dict(os.environ)
        self.env.update(tree.env())
        path = os.path.join(self.tmp, name)
        doc.write(path)
        return path

    def run_steps(self, path, page, *steps, bits=0, options=(), env=None):
        args = [SEARCH, "-bits", str(bits)] + list(options) + [path, str(page)] + [s if isinstance(s, bytes) else str(s) for s in steps]
        run_env = dict(env or self.env or os.environ)
        run_env["PEMUDEBUG"] = "find"
        r = subprocess.run(args, env=run_env, capture_output=True, timeout=120)
        out, err = r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")
        self.assertEqual(r.returncode, 0, err[-2000:])
        return out, err

    @staticmethod
    def shown(out):
        """The status texts and popups, without the page-by-page progress
        and the warnings of the fixtures' font trees (no pemu.cfg)."""
        return [l for l in out.splitlines()
                if not l.startswith("pemu: Searching on page") and not l.startswith("pemu: Warning:")]

    @staticmethod
    def matches(err):
        return [(int(a), int(b)) for a, b in MATCH.findall(err)]


class Matching(SearchCase):
    def test_steps_continue_behind_the_match_and_never_overlap(self):
        path = self.document(lines("aaaaaa"))
        cases = [
            ("forwards", 0, ["find", "aa", "next", "next"], [(0, 2), (2, 4), (4, 6)]),
            ("backwards", 4, ["find", "aa", "next", "next"], [(4, 6), (2, 4), (0, 2)]),
            ("forwards, then back to the one before", 0, ["find", "aa", "next", "bits", 4, "next"],
             [(0, 2), (2, 4), (0, 2)]),
            ("backwards, then on behind it", 4, ["find", "aa", "next", "bits", 0, "next"],
             [(4, 6), (2, 4), (4, 6)]),
        ]
        for what, bits, steps, expected in cases:
            with self.subTest(what):
                out, err = self.run_steps(path, 0, *steps, bits=bits)
                self.assertEqual(self.matches(err), expected)
                self.assertEqual(self.shown(out).count("pemu: Match on page 1"), 3)

    def test_a_match_across_two_pages_and_a_line_break(self):
        path = self.document(lines("ab"), lines("cd", "ef"))
        out, _ = self.run_steps(path, 0, "find", r"b\ncd")
        self.assertIn("pemu: Match from page 1 to 2", self.shown(out))
        self.assertNotIn("goto 1", out, "the match is shown on its first page")
        out, _ = self.run_steps(path, 0, "find", r"d\ne")
        self.assertEqual(self.shown(out), ["pemu: Match on page 2", "goto 1"])
        # Found only after the window has moved on: the occurrence starts at
        # the last letter of a page that was searched before.
        three = self.document(lines("ab"), lines("xcd"), lines("ef"), name="three.dvi")
        for term in ("d\ne", "cd\ne", "d\nef"):
            with self.subTest(term):
                out, _ = self.run_steps(three, 0, "find", term)
                self.assertIn("pemu: Match from page 2 to 3", self.shown(out))

    def test_the_question_at_either_end_and_its_answers(self):
        path = self.document(lines("ab"), lines("cd"), lines("ef"))
        forward_q = ("question: Searched forward to end of file without finding the pattern.",
                     "Start again from the beginning of the file?")
        backward_q = ("question: Searched backward to beginning of file without finding the pattern.",
                      "Start again from the end of the file?")
        cases = [
            ("forwards, yes", 0, 1, "ab", "yes", forward_q, ["pemu: Match on page 1", "goto 0"]),
            ("forwards, cancel", 0, 1, "ab", "cancel", forward_q, ["pemu: Search stopped."]),
            ("backwards, yes", 4, 1, "ef", "yes", backward_q, ["pemu: Match on page 3", "goto 2"]),
            ("backwards, cancel", 4, 1, "ef", "cancel", backward_q, ["pemu: Search stopped."]),
        ]
        for what, bits, page, term, answer, question, after in cases:
            with self.subTest(what):
                out, _ = self.run_steps(self.document(lines("ab"), lines("cd"), lines("ef")), page,
                                        "find", term, answer, bits=bits)
                shown = self.shown(out)
                self.assertEqual(shown[:3], ["pemu: ... searched to end of file."] + list(question))
                self.assertEqual(shown[3:], after)

    def test_case_folding_and_regular_expressions(self):
        path = self.document(lines("ab cd", "dag"), lines("bad cab"))
        cases = [
            ("capitals find small letters", 0, "ABC", None),
            ("not when case sensitive", 2, "CAB", "question"),
            ("a class, on the second page", 1, "c[a-z]b", (14, 17)),
            ("a word shorthand", 1, r"d\w+", (6, 9)),
            ("a non-word shorthand survives the folding", 1, r"b\Wc", (1, 4)),
            ("an escaped shorthand reaches the compiler unchanged", 1, r"\\w", "question"),
            ("a line start only where a line starts", 1, "^d", (6, 9 - 2)),
            ("an expression that only matches nothing", 1, "()", "question"),
        ]
        for what, bits, term, expected in cases:
            with self.subTest(what):
                out, err = self.run_steps(path, 0, "find", term, bits=bits)
                if expected == "question":
                    self.assertIn("pemu: ... searched to end of file.", out)
                    self.assertEqual(self.matches(err), [])
                elif expected is None:
                    self.assertEqual(len(self.matches(err)), 0 if "question" in out else 1, out)
                else:
                    self.assertEqual(self.matches(err), [expected])

    def test_switching_case_between_two_steps_for_the_same_term(self):
        # "bits" converts the term anew as the dialog's box does; "options"
        # keeps the converted term, so the engine must convert it itself.
        cases = [
            ("on: the capitals are passed over", "Hello HELLO hello", 0, "hello", 2, [(0, 5), (12, 17)]),
            ("off: the capitals are found", "HELLO Hello hello", 2, "HELLO", 0, [(0, 5), (6, 11)]),
        ]
        for what, text, before, term, after, expected in cases:
            path = self.document(lines(text))
            for step in ("bits", "options"):
                with self.subTest(what, step=step):
                    out, err = self.run_steps(path, 0, "find", term, step, after, "next", bits=before)
                    self.assertEqual(self.matches(err), expected, self.shown(out))

    def test_a_backward_step_from_inside_an_occurrence_finds_none_that_overlaps(self):
        # The step back starts at the shown match, and an occurrence
        # overlapping its start must not be found: after a term behind which
        # "aa" is found one letter later than the step back counts from, and
        # where the occurrence before the match runs over the page joint.
        one_page = self.document(lines("caaaa"), name="one.dvi")
        joint = self.document(lines("xa"), lines("a", "a"), name="joint.dvi")
        question = "question: Searched backward to beginning of file without finding the pattern."
        cases = [
            ("after a change of direction", one_page, 0, ["find", "ca", "find", "aa"], "aa", [(0, 2), (2, 4)]),
            ("across a page joint", joint, 1, [], r"a\na", [(0, 3)]),
        ]
        for what, path, page, before, term, found in cases:
            for regexp in (0, 1):
                with self.subTest(what, regexp=regexp):
                    steps = before if before else ["find", term]
                    out, err = self.run_steps(path, page, *steps, "bits", regexp | 4, "next", bits=regexp)
                    self.assertEqual(self.matches(err), found, self.shown(out))
                    self.assertIn(question, self.shown(out))

    def test_pages_without_text_are_crossed_both_ways(self):
        # A blank page between two (a figure page, a chapter's empty verso)
        # gives no text at all: the window moves over it in either direction.
        blank = lambda p: None
        path = self.document(lines("ab"), blank, blank, lines("cd"))
        cases = [
            ("forwards", 0, 0, "cd", "pemu: Match on page 4"),
            ("backwards", 4, 3, "ab", "pemu: Match on page 1"),
            ("backwards from a blank page", 4, 2, "ab", "pemu: Match on page 1"),
        ]
        for what, bits, page, term, shown in cases:
            with self.subTest(what):
                out, _ = self.run_steps(path, page, "find", term, bits=bits)
                self.assertIn(shown, self.shown(out))

    def test_turning_forwards_while_the_question_at_the_start_is_open(self):
        # Back from the first page, the question left unanswered, then on
        # forwards: the window holds the first page alone.
        path = self.document(lines("ab"), lines("cd"), lines("ef"))
        for term, shown in (("ef", "pemu: Match on page 3"), ("cd", "pemu: Match on page 2")):
            with self.subTest(term):
                out, err = self.run_steps(path, 0, "find", "zz", "next", "bits", 0, "find", term, bits=4)
                self.assertNotIn("Failed assertion", out + err)
                self.assertIn(shown, self.shown(out))

    def test_changing_the_hyphen_option_before_a_search_from_the_end(self):
        # The restart backwards starts at the end of the document; the
        # hyphens the changed option keeps must not move that mark.
        path = self.document(lines("ab"), lines("cde-", "fgh", "ij-", "klm"))
        out, err = self.run_steps(path, 1, "find", "ab", "bits", 4, "yes", bits=8)
        self.assertIn("question: Searched forward to end of file without finding the pattern.", out)
        self.assertEqual(self.matches(err), [(0, 2)])
        self.assertEqual(self.shown(out)[-2:], ["pemu: Match on page 1", "goto 0"])

    def test_a_line_start_is_not_matched_at_each_restart(self):
        path = self.document(lines("aaaa"))
        out, err = self.run_steps(path, 0, "find", "^a", "next", bits=1)
        self.assertEqual(self.matches(err), [(0, 1)])
        self.assertIn("pemu: ... searched to end of file.", out)

    def test_term_conversion(self):
        def accented(p):
            p.text("b").set_char(0x12).right(-px(9)).text("a")
        path = self.document(accented)
        cases = [
            ("UTF-8", ["-encoding", "utf-8"], "b\u00e0".encode("utf-8")),
            ("ISO-8859-1", ["-encoding", "iso-8859-1"], b"b\xe0"),
            ("ISO-8859-1 under its other name", ["-encoding", "ISO8859-1"], b"B\xc0"),
        ]
        for what, options, term in cases:
            with self.subTest(what):
                args = [SEARCH] + options + [path, "0", "find", term]
                env = dict(self.env, PEMUDEBUG="find")
                r = subprocess.run(args, env=env, capture_output=True, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr[-2000:])
                self.assertEqual(self.matches(r.stderr.decode("utf-8", "replace")), [(0, 3)])

    def test_blanks_next_to_ideographs_are_dropped_from_the_term(self):
        # A font of a GBK plane: its positions 0 and 1 are U+4E02 and U+4E04.
        font = fg.PixelFont()
        for c in (0, 1):
            font.glyph(c, fg.pattern_rows(c + 65, 8, 10))
        doc = dv.DviWriter()
        doc.define_font(0, "gbkkit01")
        doc.page().down(px(100)).font(0).set_char(0).right(px(30)).set_char(1)
        tree = fg.FontTree(os.path.join(self.tmp, "texmf"))
        tree.add_pk("gbkkit01", font)
        env = dict(os.environ)
        env.update(tree.env())
        path = os.path.join(self.tmp, "cjk.dvi")
        doc.write(path)
        for term in ("\u4e02\u4e04", "\u4e02 \u4e04", "\u4e02 \\n \u4e04"):
            with self.subTest(term):
                out, err = self.run_steps(path, 0, "find", term.encode("utf-8"), options=["-encoding", "utf-8"],
                                          env=env)
                self.assertEqual(self.matches(err), [(0, 6)], out)

    def test_errors_leave_the_position_alone(self):
        path = self.document(lines("ab"))
        out, _ = self.run_steps(path, 0, "find", "")
        self.assertEqual(self.shown(out), ["popup Pemu Error: Empty search term"])
        out, err = self.run_steps(path, 0, "find", "a(", "next", bits=1)
        popups = [l for l in out.splitlines() if l.startswith("popup")]
        self.assertEqual(len(popups), 2, out)
        self.assertTrue(popups[0].startswith('popup Pemu Error: Could not compile regular expression "a(": '), out)
        self.assertNotIn("Searching on page", out, "no expression that did not compile is run")

    def test_expressions_that_would_take_gigabytes_to_compile_are_refused(self):
        path = self.document(lines("ab " + "a" * 40, "b"))
        cases = [
            # (term, compiles): nested repetitions multiply
            ("a" + "+" * 55, False),
            ("a{100}{100}{100}", False),
            ("(b(a{1000}){1000})+", False),
            ("([ab]|[[:alpha:]]){70,}{1000}", False),
            ("a{40}", True),
            ("(a+)+b", True),
            ("[a-z]{2,32767}", True),
            ("a{1000}{60}", True),
            ("\\{{3}x", True),
        ]
        for term, compiles in cases:
            with self.subTest(term):
                out, err = self.run_steps(path, 0, "find", term, bits=1)
                popups = [l for l in out.splitlines() if l.startswith("popup")]
                if compiles:
                    self.assertEqual(popups, [], out)
                else:
                    self.assertEqual(popups, ['popup Pemu Error: Could not compile regular expression "%s": '
                                              'Regular expression too big' % term], out)

    def test_a_damaged_page_is_reported_and_the_search_goes_on(self):
        def broken(p):
            # a special longer than the file
            p.text("ab").raw(bytes([242, 0x7f, 0xff, 0xff, 0xf0]))
        path = self.document(lines("cd"), broken, lines("ef"))
        out, err = self.run_steps(path, 0, "find", "ef")
        self.assertIn("pemu: Match on page 3", out)
        self.assertIn("pemu: ", err)
        self.assertIn("special", err)

    def test_a_cancelled_step_goes_on_where_it_stopped(self):
        path = self.document(lines("ab"), lines("cd"), lines("cd"), lines("ef"), lines("ef"))
        # Each page added polls once, and each page searched twice more.
        out, err = self.run_steps(path, 0, "cancel-after", 6, "find", "ef", "next")
        shown = self.shown(out)
        self.assertEqual(shown[0], "pemu: - cancelled.")
        self.assertEqual(shown[1:], ["pemu: Match on page 4", "goto 3"])
        resumed = out.split("pemu: - cancelled.")[1]
        self.assertNotIn("Searching on page 1\n", resumed, "not from the first page again")

    def test_the_last_match_start_moves_with_the_window(self):
        # After the match on page 2 the window drops page 1 during a step
        # that is then cancelled; turning back must find page 1's ab, the
        # one before the match shown.
        path = self.document(lines("ab"), lines("ab"), lines("cd"), lines("cd"))
        out, err = self.run_steps(path, 0, "find", "ab", "next", "cancel-after", 2, "next", "bits", 4, "next")
        self.assertEqual(self.shown(out)[-2:], ["pemu: Match on page 1", "goto 0"], out)

    def test_text_of_a_rectangle(self):
        path = self.document(lines("ab cd", "ef"))
        # Left-hand word of the first line: its glyphs lie at x 61-78 (the
        # offset of one inch is 600 pixels in the driver as in the viewer).
        out, _ = self.run_steps(path, 0, "select", 0, 0, 100000, 100000)
        self.assertEqual(self.shown(out), ["selection: |ab cd", "ef|"])


class KeptText(SearchCase):
    """The page texts kept from one step to the next."""

    def document_at(self, name, *pages):
        path = self.document(*pages)
        os.rename(path, os.path.join(self.tmp, name))
        return os.path.join(self.tmp, name)

    def test_a_reloaded_file_is_searched_anew(self):
        old = self.document_at("old.dvi", lines("abc def"), lines("ghi"))
        new = self.document_at("new.dvi", lines("abc jkl"), lines("mno"))
        # Both pages are searched, and kept, before the file changes.
        out, _ = self.run_steps(old, 0, "find", "ghi", "kept", "reload-from", new, "find", "mno", "find", "jkl",
                                "yes", "find", "def", "cancel", "find", "ghi", "cancel")
        shown = self.shown(out)
        self.assertEqual(shown[:2], ["pemu: Match on page 2", "goto 1"])
        self.assertRegex(shown[2], r"^kept: 2 pages, \d+ bytes$")
        after = shown[3:]
        self.assertEqual(after[0], "pemu: Match on page 2")
        self.assertEqual(after[4:6], ["pemu: Match on page 1", "goto 0"])
        # What only the old file had is found no more.
        self.assertEqual([l for l in after if l.startswith("pemu: Match")], after[:1] + after[4:5])
        self.assertEqual(after.count("pemu: Search stopped."), 2)

    def test_the_kept_texts_stay_within_their_bound(self):
        words = ["pa", "pb", "pc", "pd", "pe", "pf", "pg", "ph", "pi", "pj", "pk", "pl", "pm", "pn", "po",
                 "op", "nn", "mm", "ll", "kk"]
        path = self.document(*[lines("abcd efgh ijkl", "mnop " + w) for w in words])
        limit = 1500
        out, _ = self.run_steps(path, 0, "find", "kk", "kept", "find", "pa", "yes", "kept", "find", "pi",
                                "kept", options=("-kept-limit", str(limit)))
        shown = self.shown(out)
        kept = [tuple(int(n) for n in re.findall(r"\d+", l)) for l in shown if l.startswith("kept:")]
        self.assertEqual(len(kept), 3)
        for pages, size in kept:
            self.assertLessEqual(size, limit)
            self.assertGreater(pages, 1)
            self.assertLess(pages, len(words), "pages were dropped")
        # Pages dropped and scanned again give the same matches.
        matches = [l for l in shown if l.startswith("pemu: Match")]
        self.assertEqual(matches, ["pemu: Match on page 20", "pemu: Match on page 1", "pemu: Match on page 9"])


class Tutorial(SearchCase):
    def setUp(self):
        super().setUp()
        self.dvi = xh.shared_dvi("tutorial.dvi")
        self.env = dict(os.environ)
        self.env.update(xh.shared_env())

    def first_page_shown(self, out):
        for l in self.shown(out):
            m = re.match(r"pemu: Match (?:on|from) page (\d+)", l)
            if m:
                return int(m.group(1))
        return None

    def test_terms_and_options_on_a_real_document(self):
        cases = [
            ("capitals", 0, 0, "PERMISSION", 2),
            ("case sensitive", 2, 0, "PERMISSION", None),
            ("a word", 1, 0, r"distrib\w+", 2),
            ("a digit", 1, 0, r"\d", 1),
            ("a non-alphanumeric character", 1, 0, r"\W", 1),
            ("an escaped shorthand", 1, 0, r"\\d", None),
            ("a hyphenated word with hyphens ignored", 8, 30, "operations", 31),
            ("the same word without", 0, 30, "operations", 40),
            ("a term with a line break", 0, 0, r"verbatim\ncopies", None),
        ]
        for what, bits, page, term, expected in cases:
            with self.subTest(what):
                out, _ = self.run_steps(self.dvi, page, "find", term, bits=bits, env=self.env)
                self.assertEqual(self.first_page_shown(out), expected, self.shown(out))

    def test_distrib_finds_distribute(self):
        out, err = self.run_steps(self.dvi, 0, "find", r"distrib\w+", bits=1, env=self.env)
        self.assertIn(">>distribute<<", err)


if __name__ == "__main__":
    unittest.main()
