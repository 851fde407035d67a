// The string stack: copies, byte-exact lookup, order, and the empty pop.
#include <gtest/gtest.h>

#include <string>

#include "services/string-stack.h"

TEST(StringStack, PushKeepsOwnCopiesBottomFirst) {
    string_stack s;
    std::string text = "color push rgb 1 0 0";
    string_stack_push(s, text);
    // Changing the source after the push would show in the stack if the entry shared the caller's
    // buffer.
    text[0] = 'X';
    // The length is passed because a view made from the bare literal would stop at the NUL and
    // hold 4 bytes.
    string_stack_push(s, std::string_view("with\0nul", 8));
    ASSERT_EQ(s.stack_len, 2u);
    EXPECT_EQ(s.stack[0], "color push rgb 1 0 0");
    EXPECT_EQ(s.stack[1].size(), 8u);
    EXPECT_TRUE(string_stack_contains(s, std::string_view("with\0nul", 8)));
    // A prefix up to the NUL must not match, so the comparison has to cover the whole length.
    EXPECT_FALSE(string_stack_contains(s, "with"));
    EXPECT_FALSE(string_stack_contains(s, "Color push rgb 1 0 0"));
    string_stack_pop(s);
    EXPECT_EQ(s.stack_len, 1u);
    EXPECT_EQ(s.stack.back(), "color push rgb 1 0 0");
    string_stack_clear(s);
    EXPECT_EQ(s.stack_len, 0u);
    EXPECT_TRUE(s.stack.empty());
}

TEST(StringStackDeathTest, PopOfEmptyStackIsAFailedCheck) {
    string_stack s;
    EXPECT_DEATH(string_stack_pop(s), "Attempt to pop empty stack");
}
