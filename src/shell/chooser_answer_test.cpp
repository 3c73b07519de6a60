// What a file chooser answers: names the page can send back unchanged, or a
// clear error.
#include "shell/chooser_answer.hpp"

#include <gtest/gtest.h>

namespace sheafmill {
namespace {

// Each case gives the names the chooser returned, whether several may be chosen, and whether the
// user accepted, along with the exact answer or error text expected.
TEST(ChooserAnswer, NamesThePageCanSendBackOrAnError) {
    // The byte 0xFF never occurs in UTF-8, so this path must be refused.
    const std::string not_utf8 = "/home/user/\xFF.pdf";
    const std::string refused = "The name of the chosen file is not UTF-8 text and cannot be used: " + not_utf8;
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool multiple;
        bool accepted;
        Result<Json> answer;
    };
    // Several wanted with none chosen gives an empty list, not null, because the multiple branch
    // returns the list whatever its size. A bare 0xC3 followed by '(' lacks its continuation byte
    // and is refused like 0xFF.
    const Case cases[] = {
        {"one name", {"/home/user/r\xC3\xA9sum\xC3\xA9.pdf"}, false, true, Json("/home/user/r\xC3\xA9sum\xC3\xA9.pdf")},
        {"several names", {"/a.pdf", "/b.pdf"}, true, true, Json({"/a.pdf", "/b.pdf"})},
        {"several wanted, none chosen", {}, true, true, Json::array()},
        {"cancelled", {}, false, false, Json(nullptr)},
        {"cancelled, several wanted", {}, true, false, Json(nullptr)},
        {"a name that is not UTF-8", {not_utf8}, false, true, std::unexpected(refused)},
        {"one of several not UTF-8", {"/a.pdf", not_utf8}, true, true, std::unexpected(refused)},
        {"a broken sequence", {"/a\xC3(.pdf"}, false, true,
         std::unexpected(std::string("The name of the chosen file is not UTF-8 text and cannot be used: /a\xC3(.pdf"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<Json> answer = chooser_answer(c.names, c.multiple, c.accepted);
        // Comparing has_value first means the value or error is only read on the side both results
        // share.
        ASSERT_EQ(answer.has_value(), c.answer.has_value());
        if (answer) {
            EXPECT_EQ(*answer, *c.answer);
        } else {
            EXPECT_EQ(answer.error(), c.answer.error());
        }
    }
}

}  // namespace
}  // namespace sheafmill
