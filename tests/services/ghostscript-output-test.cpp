// What the ghostscript child writes: lines echoed with "gs: ", its
// acknowledgements taken out wherever the reads split them, long lines cut
// at the buffer's size.
#include <gtest/gtest.h>

#include <string>

#include "services/ghostscript.h"

namespace {

std::string echo_of(std::initializer_list<std::string> reads) {
    testing::internal::CaptureStdout();
    for (const std::string &r : reads)
        gs_take_output(r.data(), r.size());
    return testing::internal::GetCapturedStdout();
}

const std::string ack = "\xE7\xC8\xFE";

TEST(GhostscriptOutput, LinesMarkersAndSplits) {
    const struct {
        std::initializer_list<std::string> reads;
        std::string echo;
    } cases[] = {
        {{"abc\nde", "f\n"}, "gs: abc\ngs: def\n"},
        {{"hello" + ack}, "gs: hello\n"},
        {{ack + ack + "x\n"}, "gs: x\n"},
        {{std::string(79, 'x') + "\xE7", "\xC8\xFE"}, "gs: " + std::string(79, 'x') + "\n"},
        {{std::string(79, 'x') + "\xE7\xC8", "\xFE"}, "gs: " + std::string(79, 'x') + "\n"},
        {{std::string(100, 'y') + "\n"}, "gs: " + std::string(80, 'y') + "\ngs: " + std::string(20, 'y') + "\n"},
        {{"\xE7" "A\n"}, "gs: \\347A\n"},
        {{"\xE7\xC8" "B\n"}, "gs: \\347\\310B\n"},
        // a document cannot send control sequences to the terminal
        {{"\x1b]0;owned\a\n"}, "gs: \\033]0;owned\\007\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(echo_of(c.reads), c.echo);
    }
}

} // namespace
