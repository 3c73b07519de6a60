// Page boxes, page fractions, resources and appended content.
#include "pdf_edit/page_helpers.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// Compares a page box field by field with EXPECT_DOUBLE_EQ. Because ASSERT_TRUE sits in a helper,
// a failed Result ends only this helper, with its error text in the message; the calling test
// carries on with its next check.
void expect_box(const Result<PageBox>& box, PageBox want) {
    ASSERT_TRUE(box) << box.error();
    EXPECT_DOUBLE_EQ(box->x0, want.x0);
    EXPECT_DOUBLE_EQ(box->y0, want.y0);
    EXPECT_DOUBLE_EQ(box->width, want.width);
    EXPECT_DOUBLE_EQ(box->height, want.height);
}

// Each page finds its box differently. Reversed corners are put in order, a crop box wins over the
// media box, a page without a box takes its ancestor's, and a box entry holding a reference is
// resolved.
TEST(PageBox, CropBoxThenMediaBoxUpThePageTree) {
    Fixture f;
    // The corners are given top-right first, and page_box still answers {0, 0, 612, 792}.
    auto own = f.page("own", "/MediaBox [612 792 0 0]");
    auto crop = f.page("crop", "/CropBox [10 20 110 220] /MediaBox [0 0 612 792]");
    auto inherits = f.page("inherits", "", false);
    auto malformed = f.page("malformed", "/MediaBox [0 0 /N 612 792]", false);

    // unparse of an indirect object yields its reference text, so the box array below holds a
    // reference in place of the width. page_box must resolve it to 500.
    auto width = f.qpdf().makeIndirectObject(QPDFObjectHandle::newInteger(500));
    auto by_reference = f.page("by reference", "/MediaBox [0 0 " + width.unparse() + " 400]");
    // Both the inheriting page and the malformed one fall back to this node's 300 by 400 box.
    auto node = f.node({inherits, malformed}, "/MediaBox [0 0 300 400]");
    f.set_pages({own, crop, node, by_reference});
    QPDF& q = f.qpdf();

    expect_box(page_box(q, own.getObjGen()), {0, 0, 612, 792});
    // The crop box wins: width 110 - 10 = 100, height 220 - 20 = 200.
    expect_box(page_box(q, crop.getObjGen()), {10, 20, 100, 200});
    expect_box(page_box(q, inherits.getObjGen()), {0, 0, 300, 400});
    // Only three numbers among the first four elements: the search goes on.
    expect_box(page_box(q, malformed.getObjGen()), {0, 0, 300, 400});
    expect_box(page_box(q, by_reference.getObjGen()), {0, 0, 500, 400});
}

// Readers show the part of the crop box on the media box.
TEST(PageBox, TheCropBoxWithinTheMediaBox) {
    struct Case {
        const char* extra;
        PageBox want;
    };
    // The second case traced: the crop box in order is x 20..450, y -50..260. Cut to the media box
    // 0..300, that gives x 20..300 and y 0..260, so {20, 0, 280, 260}. In the third case the
    // reversed media box is put in order before cutting.
    const Case cases[] = {
        {"/MediaBox [0 0 300 300] /CropBox [-100 -100 400 400]", {0, 0, 300, 300}},
        {"/MediaBox [0 0 300 300] /CropBox [450 260 20 -50]", {20, 0, 280, 260}},
        {"/MediaBox [300 300 0 0] /CropBox [10 10 200 200]", {10, 10, 190, 190}},
        // A crop box off the media box, or of no area on it, is passed over.
        {"/MediaBox [0 0 300 300] /CropBox [400 400 500 500]", {0, 0, 300, 300}},
        {"/MediaBox [0 0 300 300] /CropBox [300 0 400 300]", {0, 0, 300, 300}},
        {"/MediaBox [0 0 300 300] /CropBox [50 50 50 250]", {0, 0, 300, 300}},
    };
    Fixture f;
    std::vector<QPDFObjectHandle> pages;
    // Each page is named by its own entries, so the SCOPED_TRACE below shows which case failed.
    for (const Case& c : cases) pages.push_back(f.page(c.extra, c.extra, false));
    f.set_pages(pages);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].extra);
        expect_box(page_box(f.qpdf(), pages[i].getObjGen()), cases[i].want);
    }
}

// A box without area is passed over as the page's viewer passes it over: a
// media box becomes letter size, a crop box the media box. Such a page's
// own boxes do not say what it shows.
TEST(PageBoxes, BoxesWithoutAreaAreShownAsThePageViewerShowsThem) {
    // media is the media box after any replacement, and shown is what the viewer shows. as_given
    // is expected true only when nothing had to be replaced or supplied, which holds for the first
    // case alone.
    struct Case {
        const char* extra;
        PdfRect media;
        PdfRect shown;
        bool as_given;
    };
    const PdfRect letter{0, 0, 612, 792};
    // In the fifth case the empty media box becomes letter size and the crop box is cut to it, so
    // y1 900 becomes 792. A crop box with no area, or one off the box it is cut to, falls back to
    // that box.
    const Case cases[] = {
        {"/MediaBox [0 0 300 400]", {0, 0, 300, 400}, {0, 0, 300, 400}, true},
        {"/MediaBox [0 0 0 0]", letter, letter, false},
        {"/MediaBox [5 0 5 300]", letter, letter, false},
        {"/MediaBox [0 100 300 100]", letter, letter, false},
        {"/MediaBox [0 0 0 0] /CropBox [10 10 200 900]", letter, {10, 10, 200, 792}, false},
        {"/MediaBox [0 0 0 0] /CropBox [700 0 800 100]", letter, letter, false},
        {"/MediaBox [0 0 300 400] /CropBox [0 0 0 0]", {0, 0, 300, 400}, {0, 0, 300, 400}, false},
        {"/MediaBox [0 0 300 400] /CropBox [50 50 50 250]", {0, 0, 300, 400}, {0, 0, 300, 400}, false},
        {"/MediaBox [0 0 300 400] /CropBox [400 0 500 100]", {0, 0, 300, 400}, {0, 0, 300, 400}, false},
        // Without a media box, the crop box on letter size.
        {"/CropBox [-10 -10 100 100]", letter, {0, 0, 100, 100}, false},
        {"/CropBox [0 0 0 0]", letter, letter, false},
    };
    Fixture f;
    std::vector<QPDFObjectHandle> pages;
    for (const Case& c : cases) pages.push_back(f.page(c.extra, c.extra, false));
    // The nearest box is the page's, even when an ancestor has one of area.
    auto under = f.page("under a node", "/MediaBox [0 0 0 0]", false);
    // The node is added after the case pages. The loop below runs over the cases only, so the
    // indices of pages and cases still match.
    pages.push_back(f.node({under}, "/MediaBox [0 0 300 400]"));
    f.set_pages(pages);
    // Exact equality is enough here, since every expected coordinate is a whole number.
    auto expect_rect = [](const PdfRect& got, const PdfRect& want) {
        EXPECT_EQ(got.x0, want.x0);
        EXPECT_EQ(got.y0, want.y0);
        EXPECT_EQ(got.x1, want.x1);
        EXPECT_EQ(got.y1, want.y1);
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].extra);
        Result<PageBoxes> boxes = page_boxes(f.qpdf(), pages[i].getObjGen());
        ASSERT_TRUE(boxes) << boxes.error();
        expect_rect(boxes->media, cases[i].media);
        expect_rect(boxes->shown, cases[i].shown);
        EXPECT_EQ(boxes->as_given, cases[i].as_given);
        const PdfRect& s = cases[i].shown;
        // page_box agrees with page_boxes. The shown rectangle, given as corners, becomes origin
        // plus size: {10, 10, 200, 792} turns into {10, 10, 190, 782}.
        expect_box(page_box(f.qpdf(), pages[i].getObjGen()), {s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0});
    }
    expect_box(page_box(f.qpdf(), under.getObjGen()), {0, 0, 612, 792});
}

// The boxes go into a page whose own boxes do not say what it shows, so
// that every reader shows what its viewer shows; other pages keep theirs.
TEST(WriteShownBoxes, GivesThePageTheBoxesItIsShownWith) {
    Fixture f;
    auto empty = f.page("empty", "/MediaBox [0 0 0 0]", false);
    auto thin_crop = f.page("thin crop", "/MediaBox [0 0 300 400] /CropBox [50 50 50 250]", false);
    auto inherits = f.page("inherits", "", false);
    // The node's media box has zero height, so the inheriting page's media box becomes letter
    // size. Its crop box lies within letter size and is kept.
    auto node = f.node({inherits}, "/MediaBox [0 0 600 0] /CropBox [10 20 100 200]");
    auto fine = f.page("fine", "/MediaBox [0 0 300 400] /CropBox [-10 -10 100 100]", false);
    auto boxless = f.page("boxless", "", false);
    f.set_pages({empty, thin_crop, node, fine, boxless});
    auto boxes_of = [](QPDFObjectHandle page) {
        return page.getKey("/MediaBox").unparse() + " " + page.getKey("/CropBox").unparse();
    };
    // The boxless page is left out here because it is expected to fail below.
    for (auto page : {empty, thin_crop, inherits, fine}) {
        ASSERT_TRUE(write_shown_boxes(f.qpdf(), page.getObjGen()));
    }
    // The boxes are written into each page itself. The empty page gets letter size for both boxes,
    // and the thin crop box is replaced by the media box.
    EXPECT_EQ(boxes_of(empty), "[ 0 0 612 792 ] [ 0 0 612 792 ]");
    EXPECT_EQ(boxes_of(thin_crop), "[ 0 0 300 400 ] [ 0 0 300 400 ]");
    EXPECT_EQ(boxes_of(inherits), "[ 0 0 612 792 ] [ 10 20 100 200 ]");
    // A page whose boxes already say what it shows keeps them as they were, even a crop box
    // reaching past its media box.
    EXPECT_EQ(boxes_of(fine), "[ 0 0 300 400 ] [ -10 -10 100 100 ]");
    // The inheriting page now carries its own boxes, so page_box reads them: crop 10..100 by
    // 20..200 gives {10, 20, 90, 180}.
    Result<PageBox> again = page_box(f.qpdf(), inherits.getObjGen());
    ASSERT_TRUE(again);
    expect_box(again, {10, 20, 90, 180});
    // With neither box on the page or its ancestors, the call fails with an error. It does not
    // supply letter size here.
    Status missing = write_shown_boxes(f.qpdf(), boxless.getObjGen());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "page missing MediaBox");
}

// Both failures give the same message: an orphan with no parent, and a parent chain that loops
// back. The loop must end the search rather than spin. An object number that does not exist also
// fails.
TEST(PageBox, MissingBoxesAndEndlessTreesGiveTheError) {
    Fixture f;
    auto orphan = f.page("orphan", "", false);
    auto looped = f.page("looped", "", false);
    f.set_pages({orphan, looped});
    // A parent chain that comes back to the page.
    auto a = f.qpdf().makeIndirectObject(f.parse("<< /Type /Pages >>"));
    a.replaceKey("/Parent", looped);
    looped.replaceKey("/Parent", a);
    orphan.removeKey("/Parent");
    for (auto page : {orphan, looped}) {
        Result<PageBox> box = page_box(f.qpdf(), page.getObjGen());
        ASSERT_FALSE(box);
        EXPECT_EQ(box.error(), "page missing MediaBox");
    }
    EXPECT_FALSE(page_box(f.qpdf(), QPDFObjGen(999, 0)));
}

TEST(ResolveObject, FollowsReferencesAndKeepsDanglingOnes) {
    // Object 2 holds a reference to the dictionary 3 and one to nothing.
    std::string bytes = testing::raw_pdf({"<< /Type /Catalog /Pages 4 0 R >>", "[3 0 R 9 0 R]", "<< /Found true >>",
                                          "<< /Type /Pages /Kids [] /Count 0 >>"});
    // Object 2 is the array. The reference 9 0 R names no object in this file.
    auto doc = testing::reparse(bytes);
    QPDF& q = *doc.qpdf;
    QPDFObjectHandle array = q.getObject(2, 0);
    EXPECT_TRUE(resolve_object(q, array.getArrayItem(0)).isDictionary());
    // Only the shape is checked: a dangling reference resolves to something that is neither a
    // dictionary nor an array, and no error comes out.
    QPDFObjectHandle dangling = resolve_object(q, array.getArrayItem(1));
    EXPECT_FALSE(dangling.isDictionary() || dangling.isArray());
    // A direct object passes through unchanged.
    EXPECT_TRUE(resolve_object(q, QPDFObjectHandle::newInteger(7)).isInteger());
}

// Fractions are measured from the page's top-left. Take x 0.25, y 0.25, w 0.5, h 0.25 on the box
// {10, 20, 600, 800}: x0 = 10 + 150 = 160, x1 = 460. The top is 20 + 800 * 0.75 = 620 and the
// bottom is 620 - 200 = 420.
TEST(NormRectToPage, FractionsFromTopLeftClampedToThePage) {
    const PageBox box{10, 20, 600, 800};
    struct Case {
        double x, y, w, h;
        PdfRect want;
    } cases[] = {
        {0, 0, 1, 1, {10, 20, 610, 820}},
        {0.25, 0.25, 0.5, 0.25, {160, 420, 460, 620}},
        {0.9, 0.5, 0.5, 0.1, {550, 340, 610, 420}},      // cut at the right edge
        {0.5, 0.9, 0.1, 0.5, {310, 20, 370, 100}},       // cut at the bottom edge
        {-1, 2, 0.5, 0.5, {10, 20, 310, 20}},            // pulled onto the page
        {0.5, 0.5, -0.2, -0.1, {310, 420, 310, 420}},    // negative sizes become 0
    };
    for (const Case& c : cases) {
        PdfRect r = norm_rect_to_page(c.x, c.y, c.w, c.h, box);
        EXPECT_NEAR(r.x0, c.want.x0, 1e-9) << c.x << " " << c.y;
        EXPECT_NEAR(r.y0, c.want.y0, 1e-9) << c.x << " " << c.y;
        EXPECT_NEAR(r.x1, c.want.x1, 1e-9) << c.x << " " << c.y;
        EXPECT_NEAR(r.y1, c.want.y1, 1e-9) << c.x << " " << c.y;
    }
}

TEST(PageResourcesRef, EveryPageGetsAnIndirectDictionaryOfItsOwn) {
    Fixture f;
    // Both shared pages point at the same indirect resources dictionary.
    auto shared1 = f.page("shared 1");  // the fixture's indirect resources
    auto shared2 = f.page("shared 2");
    // Here the resources dictionary is direct, inside the page.
    auto direct = f.page("direct", "/Resources << /Font << /F1 " + f.font().unparse() + " >> >>");
    // This page holds no resources of its own and inherits the node's.
    auto inherits = f.page("inherits", "", false);
    auto bare = f.page("bare", "/MediaBox [0 0 10 10]", false);
    // A Resources entry that is an integer is refused.
    auto odd = f.page("odd", "/Resources 5");
    auto node = f.node({inherits}, "/MediaBox [0 0 300 400] /Resources << /Font << /F9 " + f.font().unparse() + " >> >>");
    f.set_pages({shared1, shared2, direct, node, bare, odd});
    QPDF& q = f.qpdf();

    // Resources that are already indirect are returned as they are, not copied.
    Result<QPDFObjGen> r1 = page_resources_ref(q, shared1.getObjGen());
    ASSERT_TRUE(r1);
    EXPECT_EQ(*r1, f.resources().getObjGen());

    // The direct dictionary is made indirect in place, so the page's entry now refers to the
    // returned object, and its fonts remain.
    Result<QPDFObjGen> r3 = page_resources_ref(q, direct.getObjGen());
    ASSERT_TRUE(r3);
    EXPECT_TRUE(direct.getKey("/Resources").isIndirect());
    EXPECT_EQ(direct.getKey("/Resources").getObjGen(), *r3);
    EXPECT_TRUE(q.getObject(*r3).getKey("/Font").hasKey("/F1"));

    // The inherited dictionary is copied into the page, so the check below shows that changes
    // through the copy do not reach the node.
    Result<QPDFObjGen> r4 = page_resources_ref(q, inherits.getObjGen());
    ASSERT_TRUE(r4);
    EXPECT_TRUE(q.getObject(*r4).getKey("/Font").hasKey("/F9"));
    q.getObject(*r4).getKey("/Font").replaceKey("/Mine", f.font());
    EXPECT_FALSE(node.getKey("/Resources").getKey("/Font").hasKey("/Mine"));  // the ancestor keeps its own

    // A page with no resources anywhere gets a new empty dictionary.
    Result<QPDFObjGen> r5 = page_resources_ref(q, bare.getObjGen());
    ASSERT_TRUE(r5);
    EXPECT_EQ(q.getObject(*r5).getDictAsMap().size(), 0u);

    Result<QPDFObjGen> r6 = page_resources_ref(q, odd.getObjGen());
    ASSERT_FALSE(r6);
    EXPECT_EQ(r6.error(), "page Resources has unexpected type");

    Result<QPDFObjGen> not_a_page = page_resources_ref(q, QPDFObjGen(999, 0));
    ASSERT_FALSE(not_a_page);
    EXPECT_TRUE(not_a_page.error().starts_with("page dict: "));

    // A font added through one sharing page is seen by the other.
    Result<QPDFObjGen> fonts = resource_category_ref(q, *r1, "Font");
    ASSERT_TRUE(fonts);
    q.getObject(*fonts).replaceKey("/Added", f.font());
    Result<QPDFObjGen> r2 = page_resources_ref(q, shared2.getObjGen());
    ASSERT_TRUE(r2);
    EXPECT_TRUE(q.getObject(*r2).getKey("/Font").hasKey("/Added"));
}

TEST(ResourceCategoryRef, ReferencesKeptOthersMadeIndirect) {
    Fixture f;
    QPDF& q = f.qpdf();
    // The XObject category is already indirect and is returned as is. The Font category is direct
    // and gets made indirect. The ExtGState entry is an integer, not a dictionary.
    auto xobjects = q.makeIndirectObject(f.parse("<< /X1 1 >>"));
    auto resources = q.makeIndirectObject(f.parse("<< /XObject " + xobjects.unparse() +
                                                  " /Font << /F1 2 >> /ExtGState 7 >>"));
    Result<QPDFObjGen> x = resource_category_ref(q, resources.getObjGen(), "XObject");
    ASSERT_TRUE(x);
    EXPECT_EQ(*x, xobjects.getObjGen());

    Result<QPDFObjGen> font = resource_category_ref(q, resources.getObjGen(), "Font");
    ASSERT_TRUE(font);
    EXPECT_TRUE(resources.getKey("/Font").isIndirect());
    EXPECT_TRUE(q.getObject(*font).hasKey("/F1"));

    // An ExtGState entry that is not a dictionary is replaced with an empty one rather than
    // refused.
    Result<QPDFObjGen> states = resource_category_ref(q, resources.getObjGen(), "ExtGState");
    ASSERT_TRUE(states);
    EXPECT_TRUE(q.getObject(*states).isDictionary());
    EXPECT_EQ(q.getObject(*states).getDictAsMap().size(), 0u);

    // An object that is not a dictionary cannot serve as the resources, so this call fails.
    auto not_a_dictionary = q.makeIndirectObject(QPDFObjectHandle::newInteger(3));
    Result<QPDFObjGen> bad = resource_category_ref(q, not_a_dictionary.getObjGen(), "Font");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("Resources dict: "));
}

TEST(AllocateResourceName, PrefixThenCounterUpTo1000) {
    auto dict = [](const std::vector<std::string>& keys) {
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        for (const auto& k : keys) d.replaceKey("/" + k, QPDFObjectHandle::newInteger(1));
        return d;
    };
    // The bare prefix is tried first, then the prefix with 2, 3 and so on; no name ends in 1. With
    // SmIm2 alone taken, SmIm is still free.
    EXPECT_EQ(allocate_resource_name(dict({}), "SmIm", "XObject").value_or(""), "SmIm");
    EXPECT_EQ(allocate_resource_name(dict({"SmIm", "SmIm2", "SmIm3"}), "SmIm", "XObject").value_or(""), "SmIm4");
    EXPECT_EQ(allocate_resource_name(dict({"SmIm2"}), "SmIm", "XObject").value_or(""), "SmIm");

    std::vector<std::string> taken = {"SmTb"};
    // This takes SmTb and SmTb2 through SmTb999, leaving SmTb1000 as the last name that can be
    // allocated.
    for (int i = 2; i <= 999; ++i) taken.push_back("SmTb" + std::to_string(i));
    EXPECT_EQ(allocate_resource_name(dict(taken), "SmTb", "font").value_or(""), "SmTb1000");
    taken.push_back("SmTb1000");
    // Once SmTb1000 is taken as well, allocation fails, and the error names the third argument.
    Result<std::string> none = allocate_resource_name(dict(taken), "SmTb", "font");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "could not allocate font name");
    EXPECT_EQ(allocate_resource_name(dict({"SmIm"}), "SmIm", "XObject").value_or(""), "SmIm2");
}

TEST(AppendPageContent, AddsOneStreamAfterTheExistingContent) {
    Fixture f;
    auto single = f.page("single");
    auto array = f.page("array");
    auto content = array.getKey("/Contents");
    // Here Contents is an array holding the same stream twice. Both entries are kept and the new
    // stream comes third.
    array.replaceKey("/Contents", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{content, content}));
    auto by_reference = f.page("by reference");
    // Here Contents is a reference to an array holding the page's one stream.
    by_reference.replaceKey("/Contents", f.qpdf().makeIndirectObject(QPDFObjectHandle::newArray(
                                             std::vector<QPDFObjectHandle>{by_reference.getKey("/Contents")})));
    auto none = f.page("none");
    none.removeKey("/Contents");
    f.set_pages({single, array, by_reference, none});
    QPDF& q = f.qpdf();
    // Each operation is written on its own line after a newline; reals print without trailing
    // zeros, as 3.5 and 1.
    auto ops = [] { return std::vector<ContentOperation>{{"q", {}}, {"re", real_operands({1, 2, 3.5, 4})}, {"Q", {}}}; };

    // A single stream becomes an array of the old stream and the new one. Each further call adds
    // one more.
    ASSERT_TRUE(append_page_content(q, single.getObjGen(), ops()));
    EXPECT_EQ(single.getKey("/Contents").getArrayNItems(), 2);
    EXPECT_EQ(testing::last_content(single), "\nq\n1 2 3.5 4 re\nQ");
    ASSERT_TRUE(append_page_content(q, single.getObjGen(), ops()));
    EXPECT_EQ(single.getKey("/Contents").getArrayNItems(), 3);

    ASSERT_TRUE(append_page_content(q, array.getObjGen(), ops()));
    EXPECT_EQ(array.getKey("/Contents").getArrayNItems(), 3);
    // A page with no Contents ends up with just the new stream.
    ASSERT_TRUE(append_page_content(q, none.getObjGen(), ops()));
    EXPECT_EQ(none.getKey("/Contents").getArrayNItems(), 1);

    // A reference to an array of streams stands for its streams, so the
    // page's own drawing stays readable.
    ASSERT_TRUE(append_page_content(q, by_reference.getObjGen(), ops()));
    QPDFObjectHandle contents = by_reference.getKey("/Contents");
    ASSERT_EQ(contents.getArrayNItems(), 2);
    EXPECT_TRUE(contents.getArrayItem(0).isStream());

    // The written file must pass qpdf's check, and each page's own text must still be extracted
    // after the appended stream.
    std::string bytes = testing::written(q);
    EXPECT_TRUE(testing::qpdf_check_clean(bytes)) << testing::qpdf_check(bytes).output;
    std::string text = testing::pdftotext(bytes);
    EXPECT_TRUE(testing::contains(text, "single"));
    EXPECT_TRUE(testing::contains(text, "by reference"));

    // 1.0 / 0.0 is positive infinity. Encoding refuses it, and the error carries the encode
    // content prefix.
    Status bad = append_page_content(q, single.getObjGen(), {{"w", {ContentOperand::real(1.0 / 0.0)}}});
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("encode content: "));
    Status not_a_page = append_page_content(q, QPDFObjGen(999, 0), ops());
    ASSERT_FALSE(not_a_page);
    EXPECT_TRUE(not_a_page.error().starts_with("append content: "));
}

// Readers skip anything in an array of content streams that is not a
// stream, and qpdf --check reports it: only the real streams are kept.
TEST(AppendPageContent, KeepsOnlyRealStreamsInContents) {
    Fixture f;
    QPDF& q = f.qpdf();
    // Makes a real indirect object, then replaces it with null, leaving a reference to nothing.
    auto deleted = [&] {
        QPDFObjectHandle object = q.makeIndirectObject(QPDFObjectHandle::newInteger(1));
        q.replaceObject(object.getObjGen(), QPDFObjectHandle::newNull());
        return object;
    };
    // This dictionary has a Length entry but is not a stream.
    auto not_a_stream = [&] { return q.makeIndirectObject(f.parse("<< /Length 0 >>")); };
    struct Case {
        const char* what;
        std::function<QPDFObjectHandle(QPDFObjectHandle own)> contents;  // nothing: no Contents
        int streams_kept;
    };
    const Case cases[] = {
        {"no Contents", nullptr, 0},
        {"a reference to a deleted object", [&](QPDFObjectHandle) { return deleted(); }, 0},
        {"a reference to a dictionary", [&](QPDFObjectHandle) { return not_a_stream(); }, 0},
        {"a direct dictionary", [&](QPDFObjectHandle) { return f.parse("<< /Length 0 >>"); }, 0},
        {"an array mixing streams and other values",
         [&](QPDFObjectHandle own) {
             // Of these five entries, only the page's own stream counts, and it is kept both times
             // it appears, giving two streams.
             return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                 deleted(), own, QPDFObjectHandle::newInteger(5), not_a_stream(), own});
         },
         2},
        {"a reference to an array holding a deleted object",
         [&](QPDFObjectHandle own) {
             // The reference to the array is opened up. Only its real stream is kept, and the null
             // is dropped.
             return q.makeIndirectObject(
                 QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{own, deleted()}));
         },
         1},
    };
    std::vector<QPDFObjectHandle> pages;
    for (const Case& c : cases) {
        QPDFObjectHandle page = f.page(c.what);
        if (c.contents) {
            page.replaceKey("/Contents", c.contents(page.getKey("/Contents")));
        } else {
            page.removeKey("/Contents");
        }
        pages.push_back(page);
    }
    f.set_pages(pages);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_TRUE(append_page_content(q, pages[i].getObjGen(), {{"q", {}}, {"Q", {}}}));
        QPDFObjectHandle contents = pages[i].getKey("/Contents");
        // The kept streams plus the one appended, and every item must be a stream.
        ASSERT_EQ(contents.getArrayNItems(), cases[i].streams_kept + 1);
        for (QPDFObjectHandle item : contents.aitems()) EXPECT_TRUE(item.isStream());
    }
    std::string bytes = testing::written(q);
    EXPECT_TRUE(testing::qpdf_check_clean(bytes)) << testing::qpdf_check(bytes).output;
    // Text is drawn by the streams that were kept in the mixed array, so it must still be
    // extracted.
    EXPECT_TRUE(testing::contains(testing::pdftotext(bytes), "an array mixing streams"));
}

}  // namespace
}  // namespace sheafmill
