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

TEST(KeptText, TheLeastRecentlyUsedPagesGoFirstAndTheBoundHolds) {
    kept_text kept;
    const size_t one = page_of(1000).bytes();
    kept.set_limit(3 * one);
    for (int page = 0; page < 3; ++page)
        kept.keep(page, 0, page_of(1000));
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

} // namespace
