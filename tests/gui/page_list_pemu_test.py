"""The page list as a user meets it: pemu under Xvfb with the list shown and
the status line hidden (messages on standard output); a click on an item
shows its page, the wheel over the list pages and stops at the last page."""

import re
import unittest

import dvigen as dv
import xharness as xh

DEBUG_FILES = str(0x80000)
PAGES = 5
RULE_ROW = 40  # the rules stand on the baseline at 0.1in (60 pixels), 40 high


def rule_width(page):
    return 10 * (page + 1)


class PageListInPemu(xh.PemuTestCase):
    def start(self, *options):
        doc = dv.DviWriter()
        for i in range(PAGES):
            doc.page(i + 1).set_rule(dv.pixels_to_dvi(40), dv.pixels_to_dvi(rule_width(i)))
        self.pemu, self.win = self.open_dvi(doc, "-q", "-s", "1", "-paper", "1x1in", "-offsets", "0.1in", "-debug", DEBUG_FILES,
                                            "-geometry", "500x400", *options, texmf=self.font_tree())
        self.seen = 0

    def expect_page(self, page):
        regex = re.compile(r"redraw_page: current_page = %d$" % page, re.M)
        match = xh.wait_for(lambda: regex.search(self.pemu.stderr, self.seen), what="page %d drawn" % page)
        self.seen = match.end()

    def page_list(self):
        left = self.win.abs_x
        found = self.x.find_child(self.win, predicate=lambda w: w.abs_x - left < 10 and 20 < w.width <= 90
                                  and w.height > 100)
        self.assertTrue(found, "no page list at the window's left")
        return found[0]

    def drawing_area(self):
        # The largest window: the page exceeds the view.
        return self.x.wait_child(self.win, min_width=300)

    def shown_rule_width(self):
        area = self.drawing_area()
        img = self.x.wait_image(area, lambda im: im.ink(), visible=True)
        # The rule's middle row, inside the page's frame: its width in pixels.
        return len([x for x, y in img.ink() if y == RULE_ROW and 10 < x < img.width - 10])

    def test_a_click_shows_the_page_and_the_wheel_pages(self):
        self.start("-expertmode", "4", "+")
        self.expect_page(PAGES - 1)
        self.assertEqual(xh.wait_for(lambda: self.shown_rule_width() == rule_width(PAGES - 1) or None,
                                     what="last page's rule"), True)
        lst = self.page_list()
        self.x.click(lst, lst.width // 2, lst.height // 2, button=5)
        xh.wait_for(lambda: "pemu: Last page of DVI file\n" in self.pemu.stdout, what="last-page message")
        self.x.click(lst, lst.width // 2, 8)  # the first item
        self.expect_page(0)
        xh.wait_for(lambda: self.shown_rule_width() == rule_width(0) or None, what="first page's rule")
        self.x.click(lst, lst.width // 2, lst.height // 2, button=5)
        self.expect_page(1)
        self.x.click(lst, lst.width // 2, lst.height // 2, button=4)
        self.x.click(lst, lst.width // 2, lst.height // 2, button=4)
        xh.wait_for(lambda: "pemu: First page of DVI file\n" in self.pemu.stdout, what="first-page message")
        self.expect_page(0)
        drawn = re.findall(r"redraw_page: current_page = (\d+)$", self.pemu.stderr, re.M)
        self.assertEqual(drawn[-1], "0")

    def test_without_the_list_bit_no_list_covers_the_page(self):
        self.start("-expertmode", "0")
        self.expect_page(0)
        left = self.win.abs_x
        self.assertFalse(self.x.find_child(self.win, predicate=lambda w: w.abs_x - left < 10 and w.width <= 90
                                           and w.height > 100))
        area = self.drawing_area()
        self.assertLess(area.abs_x - left, 10)


if __name__ == "__main__":
    unittest.main()
