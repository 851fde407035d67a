// A stack of owned strings, bottom first: the writer's open colours and
// anchors, and a job's list of referenced files.
#ifndef PEMU_SERVICES_STRING_STACK_H
#define PEMU_SERVICES_STRING_STACK_H

#include <string>
#include <string_view>
#include <vector>

struct string_stack {
    size_t stack_len = 0;
    std::vector<std::string> stack;
};

void string_stack_push(string_stack &s, std::string_view text);
bool string_stack_contains(const string_stack &s, std::string_view text);
// Popping an empty stack is a failed consistency check.
void string_stack_pop(string_stack &s);
void string_stack_clear(string_stack &s);

#endif
