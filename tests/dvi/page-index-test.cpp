// The page index: its entries, the look-up by TeX page number and the marks.
#include <gtest/gtest.h>

#include "dvi/page-index.h"

namespace {

// Exercises a global page index of five entries: four pages numbered -3, 5, 5 and 9, and one extra
// default entry at index 4. Every test starts from a newly filled index and frees it afterwards,
// so marks and fields set by one test don't reach the next.
class page_index_test : public testing::Test {
protected:
    void SetUp() override {
        total_pages = 4;
        pageinfo_allocate(total_pages + 1);
        const int numbers[] = {-3, 5, 5, 9};
        for (int i = 0; i < total_pages; ++i)
            pageinfo_set_number(i, numbers[i]);
        // It repeats the 9 of page 3, so a look-up that answered with this entry would give 4
        // instead of 3.
        pageinfo_set_number(total_pages, 9); // the default entry is no page
    }
    void TearDown() override { pageinfo_deallocate(); }
};

TEST_F(page_index_test, TeXNumbersFindTheFirstPageCarryingThem) {
    EXPECT_EQ(pageinfo_get_index_of_number(-3), 0);
    EXPECT_EQ(pageinfo_get_index_of_number(5), 1);
    EXPECT_EQ(pageinfo_get_index_of_number(9), 3);
    EXPECT_EQ(pageinfo_get_index_of_number(4), -1);
}

TEST_F(page_index_test, MarksAreClearedByANewIndex) {
    EXPECT_FALSE(pageinfo_have_marked_pages());
    pageinfo_set_marked(2, true);
    EXPECT_TRUE(pageinfo_is_marked(2));
    EXPECT_TRUE(pageinfo_have_marked_pages());
    // Allocating again without freeing first must also drop the mark set above.
    pageinfo_allocate(total_pages + 1);
    EXPECT_FALSE(pageinfo_is_marked(2));
    EXPECT_FALSE(pageinfo_have_marked_pages());
}

TEST_F(page_index_test, FieldsKeepWhatIsStored) {
    pageinfo_set_offset(3, 12345);
    pageinfo_set_page_width(3, 10);
    pageinfo_set_page_height(3, 20);
    pageinfo_set_window_width(3, 30);
    pageinfo_set_window_height(3, 40);
    EXPECT_EQ(pageinfo_get_offset(3), 12345);
    EXPECT_EQ(pageinfo_get_page_width(3), 10);
    EXPECT_EQ(pageinfo_get_page_height(3), 20);
    EXPECT_EQ(pageinfo_get_window_width(3), 30);
    EXPECT_EQ(pageinfo_get_window_height(3), 40);
}

// Valid indices run from 0 to 4, so 5 is the first one past the end.
TEST_F(page_index_test, IndicesOutsideTheIndexAreAFailedCheck) {
    EXPECT_DEATH(pageinfo_get_number(5), "Page number out of range");
    EXPECT_DEATH(pageinfo_set_offset(-1, 0), "Page number out of range");
    EXPECT_DEATH(pageinfo_is_marked(7), "Page number out of range");
}

} // namespace
