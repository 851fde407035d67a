"""The help window as users meet it: "?" opens it on the first topic, q,
Escape and Return on Close take it down, help(topic) shows that topic's page
only, a missing topic rings the bell with a warning popup, help resources
replace pages, and close-topic-window never takes its parameter for an
address."""

import unittest

import xharness as xh

TITLE = "pemuk: Help"
TOPICS = 9
MARKING = 7
PAGEMOTION = 1


def page_form(window):
    """The window that holds one page per topic: the only one in the help
    window with a child for each topic."""
    for w in window.walk():
        if len(w.children) == TOPICS:
            return w
    raise AssertionError("no page parent in %r" % window)


class HelpWindow(xh.PemuTestCase):
    # Each case below runs on its own X server: a viewer stopped with its
    # help window up leaves the next one on the same server without keys.
    def setUp(self):
        super().setUp()
        self.dvi = xh.shared_dvi("tutorial.dvi")

    def start(self, *args):
        p = self.start_pemu("-not1lib", *args, self.dvi)
        return p, p.wait_window()

    def help_window(self, p):
        return p.wait_window(title=TITLE, instance="help_window")

    def shown_page(self, help_win):
        """The index of the one mapped page (waits until exactly one is)."""
        def one():
            pages = page_form(self.x.window(help_win.id)).children
            # The toolkit realises children last to first: the window of
            # the first page is on top, at the end of the stacking order.
            mapped = [TOPICS - 1 - i for i, w in enumerate(pages) if w.mapped]
            return mapped[0] + 1 if len(mapped) == 1 else None
        return xh.wait_for(one, what="exactly one page shown") - 1

    def _opens_on_the_first_topic_and_keys_close_it(self):
        p, win = self.start()
        for key in ["q", "Escape"]:
            self.x.key(win, "question")
            help_win = self.help_window(p)
            self.assertEqual(self.shown_page(help_win), 0)
            self.x.key(help_win, key)
            self.x.wait_gone(help_win)
        self.assertNotIn("too small", p.stderr)
        self.assertNotIn("Warning", p.stderr)

    def _help_with_a_topic_shows_that_page_and_stays_there(self):
        p, win = self.start("-xrm", "pemu.mainTranslations: <Key>z: help(Printing and Saving)\\n"
                                    "<Key>y: help(No such topic)")
        self.x.key(win, "z")
        help_win = self.help_window(p)
        self.assertEqual(self.shown_page(help_win), MARKING)
        self.x.key(help_win, "Return")   # the focus is on Close
        self.x.wait_gone(help_win)
        # Without a topic, the page last shown comes back.
        self.x.key(win, "question")
        help_win = self.help_window(p)
        self.assertEqual(self.shown_page(help_win), MARKING)
        self.x.key(help_win, "q")
        self.x.wait_gone(help_win)
        # A topic that is not there: the warning, and the page stays.
        self.x.key(win, "y")
        self.x.wait_popup("Pemu Warning")
        help_win = self.help_window(p)
        self.assertEqual(self.shown_page(help_win), MARKING)

    def _help_resources_replace_their_pages(self):
        p, win = self.start("-xrm", "pemu.helpMarking: Marks\\011How to mark\\nBody",
                            "-xrm", "pemu.helpSearch: no newline here",
                            "-xrm", "pemu.helpModes: no tab\\nbody",
                            "-xrm", "pemu.mainTranslations: <Key>z: help(Printing and Saving)\\n"
                                    "<Key>y: help(Marks)")
        for key in ["z", "y"]:
            self.x.key(win, key)
            help_win = self.help_window(p)
            self.assertEqual(self.shown_page(help_win), MARKING)
            self.x.key(help_win, "q")
            self.x.wait_gone(help_win)
        p.wait_output("Help resource text `no newline here' doesn't contain a newline character.")
        p.wait_output("Help resource label `no tab' doesn't contain a tab character - ignoring it.")
        self.assertFalse(self.x.find_windows(title="Pemu Warning"))

    def _too_small_a_text_is_overridden(self):
        p, win = self.start("-xrm", "pemu*help_text.rows: 2", "-xrm", "pemu*help_text.columns: 5")
        self.x.key(win, "question")
        help_win = self.help_window(p)
        p.wait_output("Initial help window size too small (")
        self.assertIn("overriding size.", p.stderr)
        xh.wait_for(lambda: (self.x.window(help_win.id).width, self.x.window(help_win.id).height) == (620, 520),
                    what="the help window at 620 x 520")

    def _close_topic_window_does_not_read_an_address(self):
        # Bound in the main window, outside any topic window: nothing
        # closes, the text is not taken for a pointer, and the help window
        # still works afterwards.
        p, win = self.start("-xrm", "pemu.mainTranslations: <Key>z: close-topic-window(0x12345678)")
        self.x.key(win, "z")
        p.wait_output("No topic window found")
        self.assertTrue(p.running())
        self.x.key(win, "question")
        help_win = self.help_window(p)
        self.x.key(help_win, "q")
        self.x.wait_gone(help_win)


class OpensOnTheFirstTopicAndKeysCloseIt(HelpWindow):
    def test_opens_on_the_first_topic_and_keys_close_it(self):
        self._opens_on_the_first_topic_and_keys_close_it()


class HelpWithATopicShowsThatPageAndStaysThere(HelpWindow):
    def test_help_with_a_topic_shows_that_page_and_stays_there(self):
        self._help_with_a_topic_shows_that_page_and_stays_there()


class HelpResourcesReplaceTheirPages(HelpWindow):
    def test_help_resources_replace_their_pages(self):
        self._help_resources_replace_their_pages()


class TooSmallATextIsOverridden(HelpWindow):
    def test_too_small_a_text_is_overridden(self):
        self._too_small_a_text_is_overridden()


class CloseTopicWindowDoesNotReadAnAddress(HelpWindow):
    def test_close_topic_window_does_not_read_an_address(self):
        self._close_topic_window_does_not_read_an_address()


if __name__ == "__main__":
    unittest.main()
