// Highlight annotations: geometry, appearance, names and where they attach.
#include "pdf_edit/highlights.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// Builds an edit with only the page, rectangles and colour set; every other HighlightEdit field,
// including the own-box x, y, w and h, keeps its default unless a test assigns it afterwards.
HighlightEdit highlight(std::uint32_t page, std::vector<NormRect> rects, std::string color = "yellow") {
    HighlightEdit h;
    h.pageNumber = page;
    h.rects = std::move(rects);
    h.color = std::move(color);
    return h;
}

// Decodes the stream fully (qpdf_dl_all), so tests compare the content operators as written, not
// filtered bytes.
std::string stream_text(QPDFObjectHandle stream) {
    auto data = stream.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

std::vector<double> numbers(QPDFObjectHandle array) {
    std::vector<double> out;
    for (auto& item : array.aitems()) out.push_back(item.getNumericValue());
    return out;
}

// Compares numbers by their written form, so a value must be written exactly as "61.2" rather than
// merely be close as a double.
std::vector<std::string> unparsed(QPDFObjectHandle array) {
    std::vector<std::string> out;
    for (auto& item : array.aitems()) out.push_back(item.unparse());
    return out;
}

// Reads the page's /Annots only when it is an array, direct or through a reference; anything else
// gives no highlights, and annotations of other subtypes are skipped.
std::vector<QPDFObjectHandle> highlights_on(QPDFObjectHandle page) {
    std::vector<QPDFObjectHandle> out;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return out;
    for (auto& a : annots.aitems()) {
        if (a.getKey("/Subtype").isNameAndEquals("/Highlight")) out.push_back(a);
    }
    return out;
}

// A document whose only page is this one, so it is page 1 for the edits.
struct OnePage {
    Fixture f;
    QPDFObjectHandle page;
    OnePage() : page(f.page("page")) { f.set_pages({page}); }
};

// The bounding box's lower-left corner is subtracted from each rectangle: (10, 20, 110.5, 32)
// becomes x 0, y 0, width 100.5, height 12, each written with two decimals.
TEST(HighlightAppearance, WorkedExampleAndTwoDecimalRounding) {
    EXPECT_EQ(highlight_appearance({{10, 20, 110.5, 32}}, 10, 20, highlight_rgb("yellow")),
              "q /SmHL gs 1 0.92 0.2 rg\n0.00 0.00 100.50 12.00 re f\nQ\n");
    // Exact ties go to the even digit; the 0.5 floors apply to size only.
    EXPECT_EQ(highlight_appearance({{0.125, 0.375, 0.2, 1}}, 0, 0, highlight_rgb("green")),
              "q /SmHL gs 0.35 0.85 0.4 rg\n0.12 0.38 0.50 0.62 re f\nQ\n");
    // Two rectangles give two "re f" lines in list order; from corner (1, 1) the second, (1, 5, 3,
    // 6), becomes 0, 4, 2, 1.
    EXPECT_EQ(highlight_appearance({{1, 1, 2, 2}, {1, 5, 3, 6}}, 1, 1, highlight_rgb("blue")),
              "q /SmHL gs 0.35 0.6 0.95 rg\n0.00 0.00 1.00 1.00 re f\n0.00 4.00 2.00 1.00 re f\nQ\n");
}

// The float fields are compared exactly, so the palette must use these very literals; a change of
// case, a leading space or an unknown name all give yellow.
TEST(HighlightRgb, ThePaletteByExactName) {
    struct Case {
        const char* name;
        RgbColor rgb;
    } cases[] = {
        {"green", {0.35f, 0.85f, 0.4f}}, {"blue", {0.35f, 0.6f, 0.95f}}, {"pink", {0.95f, 0.4f, 0.7f}},
        {"yellow", {1, 0.92f, 0.2f}},    {"Yellow", {1, 0.92f, 0.2f}},   {"red", {1, 0.92f, 0.2f}},
        {" green", {1, 0.92f, 0.2f}},
    };
    for (const Case& c : cases) {
        RgbColor got = highlight_rgb(c.name);
        EXPECT_EQ(got.r, c.rgb.r) << c.name;
        EXPECT_EQ(got.g, c.rgb.g) << c.name;
        EXPECT_EQ(got.b, c.rgb.b) << c.name;
    }
}

// On the 612 × 792 page a normalised rectangle is measured from the top: (0.1, 0.1, 0.5, 0.02)
// spans x 61.2 to 367.2 and y 792 − 95.04 = 696.96 up to 792 − 79.2 = 712.8. The third rectangle
// has no width and leaves no quadrilateral.
TEST(AddHighlightAnnotations, TheAnnotationAndItsAppearance) {
    OnePage p;
    // Two line pieces on a 612 × 792 page.
    ASSERT_TRUE(add_highlight_annotations(
        p.f.qpdf(), {highlight(1, {{0.1, 0.1, 0.5, 0.02}, {0.1, 0.125, 0.25, 0.02}, {0.3, 0.3, 0, 0.1}}, "Pink!")}));
    std::vector<QPDFObjectHandle> found = highlights_on(p.page);
    ASSERT_EQ(found.size(), 1u);
    QPDFObjectHandle a = found[0];
    EXPECT_EQ(a.getKey("/Type").getName(), "/Annot");
    // /Rect is the union of the two quadrilaterals; its size, 306 × 35.64, reappears as the
    // appearance's /BBox.
    EXPECT_EQ(unparsed(a.getKey("/Rect")), (std::vector<std::string>{"61.2", "677.16", "367.2", "712.8"}));
    EXPECT_EQ(unparsed(a.getKey("/QuadPoints")),
              (std::vector<std::string>{"61.2", "696.96", "367.2", "696.96", "367.2", "712.8", "61.2", "712.8",  //
                                        "61.2", "677.16", "214.2", "677.16", "214.2", "693", "61.2", "693"}));
    EXPECT_EQ(unparsed(a.getKey("/C")), (std::vector<std::string>{"1", "0.92", "0.2"}));
    EXPECT_EQ(a.getKey("/CA").unparse(), "0.38");
    EXPECT_EQ(a.getKey("/F").getIntValue(), 4);
    // "Pink!" is not a palette name, so the colour is yellow, yet /Contents and /NM carry the
    // colour string as given.
    EXPECT_EQ(a.getKey("/Contents").getStringValue(), "Sheafmill highlight (Pink!)");
    // The number after the colour is the highlight's 1-based position in the list, not its page;
    // here both happen to be 1.
    EXPECT_EQ(a.getKey("/NM").getStringValue(), "SmHL:Pink!:1");

    QPDFObjectHandle ap = a.getKey("/AP").getKey("/N");
    ASSERT_TRUE(ap.isStream());
    QPDFObjectHandle d = ap.getDict();
    EXPECT_EQ(d.getKey("/Subtype").getName(), "/Form");
    EXPECT_EQ(unparsed(d.getKey("/BBox")), (std::vector<std::string>{"0", "0", "306", "35.64"}));
    QPDFObjectHandle state = d.getKey("/Resources").getKey("/ExtGState").getKey("/SmHL");
    EXPECT_EQ(state.getKey("/Type").getName(), "/ExtGState");
    EXPECT_EQ(state.getKey("/ca").unparse(), "0.38");
    EXPECT_EQ(state.getKey("/CA").unparse(), "0.38");
    EXPECT_FALSE(d.hasKey("/Filter"));
    // Offsets are taken from the /Rect corner (61.2, 677.16): the upper piece starts 696.96 −
    // 677.16 = 19.80 up, and both pieces are 0.02 × 792 = 15.84 high.
    EXPECT_EQ(stream_text(ap), "q /SmHL gs 1 0.92 0.2 rg\n0.00 19.80 306.00 15.84 re f\n0.00 0.00 153.00 15.84 re f\nQ\n");
    // No content stream is added to the page.
    EXPECT_TRUE(p.page.getKey("/Contents").isStream());

    std::string bytes = testing::written(p.f.qpdf());
    EXPECT_TRUE(testing::qpdf_check_clean(bytes)) << testing::qpdf_check(bytes).output;
    testing::Raster raster = testing::render_page(bytes, 1);
    // The sampled region lies inside the upper piece; yellow (1, 0.92, 0.2) at opacity 0.38 over
    // white gives 255, 255·0.62 + 234.6·0.38 ≈ 247 and 158.1 + 51·0.38 ≈ 178.
    testing::Rgb tinted = raster.mean(0.12, 0.102, 0.48, 0.118);
    EXPECT_TRUE(testing::near(tinted, {255, 248, 178}, 25)) << describe(tinted);
    EXPECT_TRUE(testing::near(raster.mean(0.6, 0.5, 0.9, 0.9), {255, 255, 255})) << "untouched page";
}

// Each edit's list position, 1 to 8, ends up in /NM, which shows which edits produced an
// annotation.
TEST(AddHighlightAnnotations, WhichRectanglesAndWhichHighlightsCount) {
    OnePage p;
    // With no rectangles at all, the edit's own x, y, w and h supply the single quadrilateral.
    HighlightEdit own_box = highlight(1, {});
    own_box.x = 0.2, own_box.y = 0.2, own_box.w = 0.2, own_box.h = 0.02;
    // Given rectangles that are all empty, the own box is not used and no annotation results.
    HighlightEdit only_empty = highlight(1, {{0.1, 0.1, 0, 0.1}, {0.1, 0.1, 0.1, 0}});
    only_empty.x = 0.2, only_empty.y = 0.2, only_empty.w = 0.2, only_empty.h = 0.02;
    // 0.0001 of 792 points is under a tenth of a point; the drawn height is floored at 0.5.
    HighlightEdit thin = highlight(1, {{0.5, 0.5, 0.1, 0.0001}});
    // The first rectangle starts at the right page edge and is kept as a degenerate quadrilateral,
    // while all_cut, whose only rectangle is such a one, yields nothing.
    HighlightEdit cut = highlight(1, {{1.0, 0.6, 0.1, 0.02}, {0.5, 0.6, 0.1, 0.02}});
    HighlightEdit all_cut = highlight(1, {{1.0, 0.6, 0.1, 0.02}});
    // Pages 0 and 2 do not exist in this one-page document, so those edits are skipped without
    // error.
    std::vector<HighlightEdit> list = {own_box, highlight(0, {{0.1, 0.1, 0.1, 0.1}}), only_empty, thin, cut, all_cut,
                                       highlight(2, {{0.1, 0.1, 0.1, 0.1}}), highlight(1, {{0.7, 0.7, 0.1, 0.1}}, "red")};
    ASSERT_TRUE(add_highlight_annotations(p.f.qpdf(), list));
    std::vector<QPDFObjectHandle> found = highlights_on(p.page);
    ASSERT_EQ(found.size(), 4u);
    std::vector<std::string> names;
    for (auto& a : found) names.push_back(a.getKey("/NM").getStringValue());
    // Positions 2, 3, 6 and 7 produced no annotation.
    EXPECT_EQ(names, (std::vector<std::string>{"SmHL:yellow:1", "SmHL:yellow:4", "SmHL:yellow:5", "SmHL:red:8"}));

    EXPECT_EQ(numbers(found[0].getKey("/QuadPoints")).size(), 8u);
    QPDFObjectHandle thin_ap = found[1].getKey("/AP").getKey("/N");
    // The /BBox height is the floored 0.5, not the true 0.0792.
    EXPECT_EQ(unparsed(thin_ap.getDict().getKey("/BBox"))[3], "0.5");
    EXPECT_TRUE(testing::contains(stream_text(thin_ap), " 0.50 re f\n"));
    // The cut rectangle keeps its degenerate quadrilateral and is drawn half a unit wide.
    EXPECT_EQ(numbers(found[2].getKey("/QuadPoints")).size(), 16u);
    EXPECT_TRUE(testing::contains(stream_text(found[2].getKey("/AP").getKey("/N")), "0.50 15.84 re f\n"));
    EXPECT_EQ(found[3].getKey("/Contents").getStringValue(), "Sheafmill highlight (red)");
    EXPECT_EQ(unparsed(found[3].getKey("/C")), (std::vector<std::string>{"1", "0.92", "0.2"}));
}

TEST(AddHighlightAnnotations, ReplacesTheOldOnesAndAttachesByTheKindOfAnnots) {
    Fixture f;
    QPDF& q = f.qpdf();
    auto old = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Highlight /Rect [0 0 1 1] >>"));
    auto link = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"));
    auto with_old = f.page("old", "/Annots [" + old.unparse() + " " + link.unparse() + "]");
    auto empty_array = q.makeIndirectObject(QPDFObjectHandle::newArray());
    auto by_reference = f.page("by reference", "/Annots " + empty_array.unparse());
    auto odd_target = q.makeIndirectObject(QPDFObjectHandle::newInteger(3));
    auto odd = f.page("odd", "/Annots " + odd_target.unparse());
    auto none = f.page("none");
    f.set_pages({with_old, by_reference, odd, none});

    // An empty list still removes the existing Highlight annotation and leaves the link in place.
    ASSERT_TRUE(add_highlight_annotations(q, {}));
    EXPECT_TRUE(highlights_on(with_old).empty());
    EXPECT_EQ(with_old.getKey("/Annots").getArrayNItems(), 1);

    NormRect r{0.1, 0.1, 0.2, 0.02};
    // Pages 1 to 4 cover the four ways a page can hold /Annots: an array with old entries, a
    // referenced array, a reference to a non-array, and none.
    ASSERT_TRUE(add_highlight_annotations(q, {highlight(1, {r}), highlight(2, {r}), highlight(3, {r}), highlight(4, {r})}));
    // After the page's other annotations.
    EXPECT_EQ(with_old.getKey("/Annots").getArrayItem(0).getObjGen(), link.getObjGen());
    EXPECT_EQ(highlights_on(with_old).size(), 1u);
    // A referenced array object grows; the page keeps the reference.
    EXPECT_TRUE(by_reference.getKey("/Annots").isIndirect());
    EXPECT_EQ(empty_array.getArrayNItems(), 1);
    // A reference to something else: a new array of the old target and the highlight.
    QPDFObjectHandle odd_annots = odd.getKey("/Annots");
    ASSERT_TRUE(odd_annots.isIndirect());
    ASSERT_EQ(odd_annots.getArrayNItems(), 2);
    EXPECT_EQ(odd_annots.getArrayItem(0).getObjGen(), odd_target.getObjGen());
    // No Annots: a direct one-element array.
    EXPECT_FALSE(none.getKey("/Annots").isIndirect());
    EXPECT_EQ(none.getKey("/Annots").getArrayNItems(), 1);
}

TEST(AddHighlightAnnotations, AMissingPageBoxEndsTheStage) {
    Fixture f;
    auto page = f.page("no box", "", false);
    f.set_pages({page});
    // Without /Parent no MediaBox can be inherited, so the page has none anywhere.
    page.removeKey("/Parent");
    Status added = add_highlight_annotations(f.qpdf(), {highlight(1, {{0.1, 0.1, 0.1, 0.1}})});
    // The whole stage fails with this message rather than skipping the page.
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), "page missing MediaBox");
}

}  // namespace
}  // namespace sheafmill
