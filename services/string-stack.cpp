// A stack of owned strings.
#include "services/string-stack.h"

#include <algorithm>

#include "base/messages.h"

// Keeps stack_len equal to the vector's size after each push and pop; code that changes the vector
// directly must update stack_len too, since pop and clear test only that.
void string_stack_push(string_stack &s, std::string_view text) {
    s.stack.emplace_back(text);
    s.stack_len = s.stack.size();
}

bool string_stack_contains(const string_stack &s, std::string_view text) {
    return std::find(s.stack.begin(), s.stack.end(), text) != s.stack.end();
}

void string_stack_pop(string_stack &s) {
    pemu_assert(s.stack_len >= 1, "Attempt to pop empty stack");
    s.stack.pop_back();
    s.stack_len = s.stack.size();
}

void string_stack_clear(string_stack &s) {
    while (s.stack_len > 0)
        string_stack_pop(s);
}
