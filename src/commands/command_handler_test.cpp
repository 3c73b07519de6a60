// The command handler when memory runs out while it decodes arguments: an
// answer with an error text, not the end of the program. This executable
// replaces the allocator with one that refuses large blocks while armed.
#include "commands/command_handler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> refused_from{0};  // 0: every size is served

}  // namespace

void* operator new(std::size_t size) {
    const std::size_t limit = refused_from.load();
    if (limit != 0 && size >= limit) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace sheafmill {
namespace {

TEST(Commands, RunningOutOfMemoryWhileDecodingAnswersWithAnErrorText) {
    // A form value whose decoded copy needs one block of 32 MB.
    Json values = Json::array();
    values.get_ref<Json::array_t&>().resize(2 << 20);
    Json args = {{"sources", Json::array()},
                 {"pages", Json::array({{{"sourceId", "a"}, {"sourcePage", 1}}})},
                 {"edits", {{"forms", Json::array({{{"id", "1R"}, {"value", std::move(values)}}})}}},
                 {"outputPath", "out.pdf"}};
    std::vector<CommandAnswer> answers;
    PdfAllowlist allowlist;
    CommandRequest request{"export_document", std::move(args), [&](CommandAnswer answer) { answers.push_back(answer); }};
    refused_from = 16 << 20;
    const bool handled = invoke_handler(request, allowlist);
    refused_from = 0;
    EXPECT_TRUE(handled);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, CommandAnswer::Kind::Error);
    EXPECT_EQ(answers[0].body,
              "invalid args `edits` for command `export_document`: not enough memory to decode the value");
}

}  // namespace
}  // namespace sheafmill
