// How exe finds its script and the script's interpreter.
#include "exe.h"

#include <gtest/gtest.h>

using words = std::vector<std::string>;

// A dot counts only after the last slash: in "dir.d/tool" the dot is at 3 and the slash at 5, so
// nothing is cut. One extension goes at a time, which leaves "tool.sh" from "tool.sh.exe".
TEST(ExeStripExtension, OnlyInTheFinalComponent) {
    struct {
        const char *path, *expected;
    } cases[] = {
        {"/usr/bin/tool.exe", "/usr/bin/tool"},
        {"tool.sh.exe", "tool.sh"},
        {"./tool", "./tool"},
        {"dir.d/tool", "dir.d/tool"},
        {"dir.d/tool.x", "dir.d/tool"},
        {"tool", "tool"},
    };
    for (const auto &c : cases) EXPECT_EQ(strip_extension(c.path), c.expected) << c.path;
}

// A tab does not separate words, so "/bin/sh\t-e" stays whole. A bare "#!" gives the same empty
// list as a line without one.
TEST(ExeShebangWords, InterpreterAndOptions) {
    struct {
        const char *line;
        words expected;
    } cases[] = {
        {"#!/bin/sh", {"/bin/sh"}},
        {"#!/bin/sh -e", {"/bin/sh", "-e"}},
        {"#! /usr/bin/perl  -w -x ", {"/usr/bin/perl", "-w", "-x"}},
        {"#!/bin/sh -e\r", {"/bin/sh", "-e"}},
        {"#!/bin/sh\r", {"/bin/sh"}},
        {"#!/bin/sh\t-e", {"/bin/sh\t-e"}},
        {"#!", {}},
        {"#!   ", {}},
        {"# comment", {}},
        {"echo hi", {}},
        {"", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(shebang_words(c.line), c.expected) << c.line;
}
