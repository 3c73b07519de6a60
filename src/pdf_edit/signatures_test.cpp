// Signatures: the strokes drawn, the document's own Ink annotations kept.
#include "pdf_edit/signatures.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// Builds one signature; the default width of 0.003 gives 1.836 points on the fixture's 612 by 792
// page.
SignatureEdit signature(std::uint32_t page, std::vector<Stroke> strokes, double width = 0.003) {
    SignatureEdit s;
    s.pageNumber = page;
    s.strokes = std::move(strokes);
    s.strokeWidth = width;
    return s;
}

// Draws onto a fresh one-page fixture and returns the decoded content of the last stream.
std::string drawn(const std::vector<SignatureEdit>& signatures) {
    Fixture f;
    auto page = f.page("page");
    f.set_pages({page});
    Status drawn = draw_signatures(f.qpdf(), signatures);
    EXPECT_TRUE(drawn) << drawn.error();
    return testing::last_content(page);
}

TEST(DrawSignatures, WorkedExampleAndWidths) {
    struct Case {
        const char* what;
        std::vector<SignatureEdit> signatures;
        std::string content;
    } cases[] = {
        {"one stroke", {signature(1, {{{0.1, 0.1}, {0.2, 0.1}}})},
         "\nq\n0.07 0.09 0.15 RG\n1 J\n1 j\n1.836 w\n61.2 712.8 m\n122.4 712.8 l\nS\nQ"},
        {"width 0 is raised to 0.4", {signature(1, {}, 0)}, "\nq\n0.07 0.09 0.15 RG\n1 J\n1 j\n0.4 w\nQ"},
        {"width 1 is cut to 0.05 of the shorter side", {signature(1, {}, 1)},
         "\nq\n0.07 0.09 0.15 RG\n1 J\n1 j\n30.6 w\nQ"},
        {"one-point strokes draw nothing; points leave no page",
         {signature(1, {{{0.5, 0.5}}, {{-1, 2}, {0.5, 0.5}, {0.5, 0.5}, {3, -4}}})},
         "\nq\n0.07 0.09 0.15 RG\n1 J\n1 j\n1.836 w\n0 0 m\n306 396 l\n306 396 l\n612 792 l\nS\nQ"},
        {"two signatures share one stream", {signature(1, {}, 0.01), signature(1, {{{0, 0}, {1, 1}}})},
         "\nq\n0.07 0.09 0.15 RG\n1 J\n1 j\n6.12 w\n1.836 w\n0 792 m\n612 0 l\nS\nQ"},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.signatures), c.content) << c.what;
}

// Drawing an empty list leaves the page untouched. Signatures for pages 0 and 3 of a two-page file
// are ignored. Pages 1 and 2 each gain exactly one stream, even though page 2 has two signatures.
// The Ink annotation stays in place.
TEST(DrawSignatures, OneStreamPerPageMissingPagesIgnoredInkKept) {
    Fixture f;
    QPDF& q = f.qpdf();
    auto ink = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Ink /Rect [0 0 1 1] >>"));
    auto first = f.page("first", "/Annots [" + ink.unparse() + "]");
    auto second = f.page("second");
    f.set_pages({first, second});
    ASSERT_TRUE(draw_signatures(q, {}));
    EXPECT_EQ(first.getKey("/Annots").unparse(), "[ " + ink.unparse() + " ]");
    EXPECT_TRUE(first.getKey("/Contents").isStream());

    Stroke stroke = {{0.2, 0.5}, {0.8, 0.5}};
    // Page 2's first signature has width 0.03 of 612, about 18 points, the line the raster check
    // looks for.
    ASSERT_TRUE(draw_signatures(q, {signature(2, {stroke}, 0.03), signature(0, {stroke}), signature(3, {stroke}),
                                    signature(1, {stroke}), signature(2, {stroke})}));
    EXPECT_EQ(first.getKey("/Contents").getArrayNItems(), 2);
    EXPECT_EQ(second.getKey("/Contents").getArrayNItems(), 2);
    EXPECT_EQ(first.getKey("/Annots").getArrayNItems(), 1);

    std::string bytes = testing::written(q);
    EXPECT_TRUE(testing::qpdf_check_clean(bytes)) << testing::qpdf_check(bytes).output;
    testing::Raster raster = testing::render_page(bytes, 2);
    // The 18-unit line across the middle of the second page is dark; above it the page is white.
    testing::Rgb line = raster.mean(0.3, 0.495, 0.7, 0.505);
    // The stroke colour 0.07, 0.09, 0.15 times 255 is about 18, 23, 38.
    EXPECT_TRUE(testing::near(line, {18, 23, 38}, 20)) << describe(line);
    EXPECT_TRUE(testing::near(raster.mean(0.3, 0.3, 0.7, 0.45), {255, 255, 255}));
}

// A page with no MediaBox, on itself or inherited, makes the whole stage fail with
// displayed_page's error, even for a signature without strokes.
TEST(DrawSignatures, AMissingPageBoxEndsTheStage) {
    Fixture f;
    auto page = f.page("no box", "", false);
    f.set_pages({page});
    // Removing the parent leaves no box to inherit.
    page.removeKey("/Parent");
    Status drawn = draw_signatures(f.qpdf(), {signature(1, {})});
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error(), "page missing MediaBox");
}

}  // namespace
}  // namespace sheafmill
