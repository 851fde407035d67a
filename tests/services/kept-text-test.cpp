// The kept page texts: the pages used least recently go first when the
// bound is passed, other options drop them all.
#include <gtest/gtest.h>

#include <string>

#include "services/kept-text.h"

namespace {

kept_page page_of(size_t chars) {
    kept_page p;
    p.text.assign(chars, 'a');
    return p;
}

// pages pages of 1000 characters kept, within a bound of three of them.
void keep_pages_of_1000(kept_text &kept, int pages) {
    kept.set_limit(3 * page_of(1000).bytes());
    for (int page = 0; page < pages; ++page)
        kept.keep(page, 0, page_of(1000));
}

TEST(KeptText, TheLeastRecentlyUsedPagesGoFirstAndTheBoundHolds) {
    kept_text kept;
    const size_t one = page_of(1000).bytes();
    keep_pages_of_1000(kept, 3);
    EXPECT_EQ(kept.pages(), 3u);
    ASSERT_NE(kept.find(0, 0), nullptr); // page 0 used again: page 1 is the oldest now
    kept.keep(3, 0, page_of(1000));
    EXPECT_EQ(kept.find(1, 0), nullptr);
    EXPECT_NE(kept.find(0, 0), nullptr);
    EXPECT_NE(kept.find(2, 0), nullptr);
    EXPECT_NE(kept.find(3, 0), nullptr);
    EXPECT_LE(kept.bytes(), kept.limit());
    // A page larger than the bound is not kept, and drops nothing.
    kept.keep(9, 0, page_of(10 * one));
    EXPECT_EQ(kept.find(9, 0), nullptr);
    EXPECT_EQ(kept.pages(), 3u);
    // A lower bound drops down to it.
    kept.set_limit(one);
    EXPECT_EQ(kept.pages(), 1u);
    EXPECT_LE(kept.bytes(), one);
}

TEST(KeptText, OtherOptionsDropEverything) {
    kept_text kept;
    kept.keep(0, 1, page_of(10));
    EXPECT_NE(kept.find(0, 1), nullptr);
    EXPECT_EQ(kept.find(0, 2), nullptr);
    EXPECT_EQ(kept.pages(), 0u);
    EXPECT_EQ(kept.bytes(), 0u);
}

TEST(KeptText, TheStepsOfAMatchPassJoinTheirPageWithinTheBound) {
    kept_text kept;
    const size_t one = page_of(1000).bytes();
    keep_pages_of_1000(kept, 2);
    ASSERT_FALSE(kept.find(1, 0)->trace.boxes);
    text_trace steps;
    steps.boxes = true;
    steps.steps.assign(one / sizeof(text_trace::box_step), text_trace::box_step{7, 1, 2, 3, 4, {}, 0});
    kept.keep_steps(1, 0, std::move(steps));
    const kept_page *p = kept.find(1, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->trace.boxes);
    ASSERT_EQ(p->trace.steps.size(), one / sizeof(text_trace::box_step));
    EXPECT_EQ(p->trace.steps[0].first, 7);
    EXPECT_EQ(kept.bytes(), kept.find(0, 0)->bytes() + p->bytes());
    // Grown past the bound, the page used least recently goes.
    text_trace more;
    more.boxes = true;
    more.steps.resize(3 * one / 2 / sizeof(text_trace::box_step));
    kept.keep_steps(0, 0, std::move(more));
    EXPECT_LE(kept.bytes(), kept.limit());
    EXPECT_EQ(kept.find(1, 0), nullptr);
    ASSERT_NE(kept.find(0, 0), nullptr);
    EXPECT_TRUE(kept.find(0, 0)->trace.boxes);
    // A page not kept takes none.
    kept.keep_steps(5, 0, text_trace{});
    EXPECT_EQ(kept.find(5, 0), nullptr);
}

} // namespace
