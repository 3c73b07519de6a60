// The log's line form and the value forms its lines use.
#include "app/log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace sheafmill {
namespace {

// Lines are captured by keep, a plain function so that it fits the LogWriter pointer type.
std::vector<std::string> written;
void keep(std::string_view line) { written.emplace_back(line); }

TEST(LogTest, EachLineIsThePrefixTheMessageAndALineFeedInOneWrite) {
    // The previous writer is restored before the check, so a failing expectation does not leave
    // keep installed for the other tests.
    LogWriter previous = set_log_writer(keep);
    written.clear();
    log_line("window presented");
    report_line("failed to create the application context");
    set_log_writer(previous);
    EXPECT_EQ(written, (std::vector<std::string>{"[sheafmill] window presented\n",
                                                 "failed to create the application context\n"}));
}

TEST(LogTest, FatalStopWritesWithoutThePrefixAndEndsWith101) {
    // EXPECT_EXIT runs the call in a child process, since _Exit would otherwise end the test
    // runner. The anchored pattern requires the message with no prefix and exactly one line feed.
    EXPECT_EXIT(fatal_stop("failed to spawn thread: no threads"), testing::ExitedWithCode(101),
                "^failed to spawn thread: no threads\n$");
}

TEST(LogTest, OptionalTextsAreNoneOrSomeWithTheValueQuotedAndEscaped) {
    struct Case {
        std::optional<std::string> value;
        std::string shown;
    };
    // The cases cover each named escape, the hex escapes for BEL, DEL and the C1 character U+0085,
    // and UTF-8 "é" and single quotes passing through unchanged.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, "None"},
             {"", "Some(\"\")"},
             {":0", "Some(\":0\")"},
             {"say \"hi\"", "Some(\"say \\\"hi\\\"\")"},
             {"C:\\x", "Some(\"C:\\\\x\")"},
             {"a\tb\nc\rd", "Some(\"a\\tb\\nc\\rd\")"},
             {std::string("nul\0end", 7), "Some(\"nul\\0end\")"},
             {"bell\x07 del\x7f", "Some(\"bell\\u{7} del\\u{7f}\")"},
             {"c1 \xc2\x85 next", "Some(\"c1 \\u{85} next\")"},
             {"caf\xc3\xa9 'single'", "Some(\"caf\xc3\xa9 'single'\")"},
         }) {
        EXPECT_EQ(optional_text(c.value), c.shown);
    }
}

TEST(LogTest, ScaleFactorsAreTheShortestDecimalWithoutExponentOrTrailingZero) {
    struct Case {
        double value;
        std::string shown;
    };
    // 1e21 and 1e-7 check that no exponent appears at either end of the range. 1.0 / 3 shows the
    // shortest round-trip digits, sixteen threes.
    for (const Case& c : std::vector<Case>{
             {1, "1"},
             {1.25, "1.25"},
             {1.5, "1.5"},
             {2, "2"},
             {0.1, "0.1"},
             {1.0 / 3, "0.3333333333333333"},
             {1e21, "1000000000000000000000"},
             {1e-7, "0.0000001"},
             {-1.75, "-1.75"},
         }) {
        EXPECT_EQ(shortest_decimal(c.value), c.shown) << c.value;
    }
}

}  // namespace
}  // namespace sheafmill
