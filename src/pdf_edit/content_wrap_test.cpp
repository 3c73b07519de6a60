// What a page's content leaves open, and the streams that close it off.
#include "pdf_edit/content_wrap.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

TEST(OpenContent, CountsWhatIsLeftOpenPastStringsAndImageData) {
    struct Case {
        const char* content;
        std::size_t saves;
        bool text;
        std::vector<std::size_t> unmatched;
    };
    const Case cases[] = {
        {"", 0, false, {}},
        {"q 1 0 0 -1 0 842 cm Q", 0, false, {}},
        {"q q q Q", 2, false, {}},
        {"Q q", 1, false, {0}},
        {"q Q Q 2 0 0 2 0 0 cm Q", 0, false, {4, 21}},
        {"BT /F1 12 Tf (x) Tj", 0, true, {}},
        {"BT ET BT", 0, true, {}},
        {"BT q ET", 1, false, {}},
        // Operators inside strings, comments and an image's data are none.
        {"(q) Tj (BT \\) q) Tj <51> Tj % q BT\n", 0, false, {}},
        {"BI /W 2 /H 1 /CS /G /BPC 8 ID qQ EI q", 1, false, {}},
        {"BI /W 4 /H 1 /CS /G /BPC 8 ID QQBT EI Q", 0, false, {38}},
        // Data with no EI to end it: what follows it is data too.
        {"q BI /W 9 /H 9 ID Q Q Q", 1, false, {}},
        {"/Q q [/BT] Q", 0, false, {}},
    };
    for (const Case& c : cases) {
        const OpenContent open = open_content(c.content);
        EXPECT_EQ(open.saves, c.saves) << c.content;
        EXPECT_EQ(open.text, c.text) << c.content;
        EXPECT_EQ(open.unmatched_restores, c.unmatched) << c.content;
    }
}

// The streams of "Contents" in order, decoded.
std::vector<std::string> contents_of(QPDFObjectHandle page) {
    std::vector<std::string> texts;
    QPDFObjectHandle contents = page.getKey("/Contents");
    for (QPDFObjectHandle stream : contents.isArray() ? contents.getArrayAsVector()
                                                             : std::vector<QPDFObjectHandle>{contents}) {
        auto data = stream.getStreamData(qpdf_dl_all);
        texts.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    return texts;
}

TEST(WrapPageContent, PutsThePagesStreamsBetweenAnOpeningAndAClosingStream) {
    Fixture f;
    QPDF& q = f.qpdf();
    QPDFObjectHandle first = q.newStream(std::string("q 1 0 0 -1 0 792 cm"));
    QPDFObjectHandle second = q.newStream(std::string("q BT /F1 9 Tf (a) Tj"));
    auto split = f.page("split");
    split.replaceKey("/Contents", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{first, second}));
    auto balanced = f.page("balanced");
    auto stray = f.page("stray");
    stray.replaceKey("/Contents", q.newStream(std::string("Q 2 0 0 2 0 0 cm (Q) Tj Q q")));
    auto bare = f.page("bare");
    bare.removeKey("/Contents");
    f.set_pages({split, balanced, stray, bare});
    const ObjectReader read(q);

    for (auto page : {split, balanced, stray, bare}) {
        Status wrapped = wrap_page_content(q, page.getObjGen(), read);
        ASSERT_TRUE(wrapped) << wrapped.error();
    }
    // The page's own streams stay where they were, between the two new ones.
    QPDFObjectHandle contents = split.getKey("/Contents");
    ASSERT_EQ(contents.getArrayNItems(), 4);
    EXPECT_EQ(contents.getArrayItem(1).getObjGen(), first.getObjGen());
    EXPECT_EQ(contents.getArrayItem(2).getObjGen(), second.getObjGen());
    EXPECT_EQ(contents_of(split), (std::vector<std::string>{"q\n", "q 1 0 0 -1 0 792 cm", "q BT /F1 9 Tf (a) Tj",
                                                            "\nET\nQ\nQ\nQ"}));
    EXPECT_EQ(contents_of(balanced).front(), "q\n");
    EXPECT_EQ(contents_of(balanced).back(), "\nQ");
    EXPECT_EQ(contents_of(balanced).size(), 3u);
    // A Q with nothing to close would close the new q: it goes, in a stream
    // of the page's own.
    EXPECT_EQ(contents_of(stray), (std::vector<std::string>{"q\n", "  2 0 0 2 0 0 cm (Q) Tj   q", "\nQ\nQ"}));
    EXPECT_FALSE(bare.hasKey("/Contents"));

    EXPECT_FALSE(wrap_page_content(q, QPDFObjGen(999, 0), read));
}

}  // namespace
}  // namespace sheafmill
