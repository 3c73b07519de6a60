// Fractions of the page as shown into the unrotated page: the page's quarter
// turns, rectangles, points and the frame content is laid out in.
#include "pdf_edit/displayed_page.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"
#include "records/records.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

TEST(PageQuarterTurns, OwnElseInheritedWholeQuarterDegrees) {
    Fixture f;
    struct Case {
        const char* extra;
        int turns;
    };
    const Case cases[] = {
        {"", 0},
        {"/Rotate 90", 1},
        {"/Rotate 180", 2},
        {"/Rotate 270", 3},
        {"/Rotate 360", 0},
        {"/Rotate -90", 3},
        {"/Rotate 450", 1},
        {"/Rotate 90.0", 1},
        {"/Rotate 45", 0},
        {"/Rotate 90.5", 0},
        {"/Rotate /R90", 0},
    };
    std::vector<QPDFObjectHandle> pages;
    for (const Case& c : cases) pages.push_back(f.page(c.extra, c.extra));
    // A page of its own rotation under a turned node, and one inheriting it
    // through two nodes, by reference.
    auto angle = f.qpdf().makeIndirectObject(QPDFObjectHandle::newInteger(270));
    auto own_zero = f.page("own zero", "/Rotate 0", false);
    auto inherits = f.page("inherits", "", false);
    auto inner = f.node({inherits}, "");
    auto node = f.node({own_zero, inner}, "/MediaBox [0 0 612 792] /Rotate " + angle.unparse());
    pages.push_back(node);
    f.set_pages(pages);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(page_quarter_turns(f.qpdf(), pages[i].getObjGen()), cases[i].turns) << cases[i].extra;
    }
    EXPECT_EQ(page_quarter_turns(f.qpdf(), own_zero.getObjGen()), 0);
    EXPECT_EQ(page_quarter_turns(f.qpdf(), inherits.getObjGen()), 3);
    EXPECT_EQ(page_quarter_turns(f.qpdf(), QPDFObjGen(999, 0)), 0);

    Result<DisplayedPage> shown = displayed_page(f.qpdf(), inherits.getObjGen());
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(shown->quarter_turns, 3);
    EXPECT_DOUBLE_EQ(shown->box.width, 612);
}

void expect_rect(const PdfRect& got, const PdfRect& want, const std::string& what) {
    EXPECT_NEAR(got.x0, want.x0, 1e-9) << what;
    EXPECT_NEAR(got.y0, want.y0, 1e-9) << what;
    EXPECT_NEAR(got.x1, want.x1, 1e-9) << what;
    EXPECT_NEAR(got.y1, want.y1, 1e-9) << what;
}

// What the page shows of a rectangle of the unrotated page after one
// quarter turn clockwise, in fractions, origin top left.
NormRect turned_cw(NormRect r) { return {1 - r.y - r.h, r.x, r.h, r.w}; }

TEST(DisplayedRect, UndoesTheTurnThePageShowsAndKeepsTheUnturnedPageAsItWas) {
    const PageBox box{10, 20, 600, 800};
    const NormRect unrotated[] = {{0, 0, 0.3, 0.1}, {0.25, 0.6, 0.5, 0.2}, {0.9, 0.95, 0.1, 0.05}};
    for (const NormRect& u : unrotated) {
        const PdfRect want = norm_rect_to_page(u.x, u.y, u.w, u.h, box);
        NormRect shown = u;
        for (int turns = 0; turns < 4; ++turns) {
            const DisplayedPage page{box, turns};
            const PdfRect got = displayed_rect_to_page(shown.x, shown.y, shown.w, shown.h, page);
            expect_rect(got, want, "turns " + std::to_string(turns) + " at " + std::to_string(u.x));
            shown = turned_cw(shown);
        }
    }
    // Unturned, the mapping is the page's own, to the last bit.
    const DisplayedPage flat{box, 0};
    const PdfRect same = displayed_rect_to_page(0.1, 0.2, 0.3, 0.4, flat);
    const PdfRect direct = norm_rect_to_page(0.1, 0.2, 0.3, 0.4, box);
    EXPECT_EQ(same.x0, direct.x0);
    EXPECT_EQ(same.y0, direct.y0);
    EXPECT_EQ(same.x1, direct.x1);
    EXPECT_EQ(same.y1, direct.y1);
}

TEST(DisplayedRect, TheIssuesImageAtTheTopLeftAsShown) {
    // The shown top left is the unrotated bottom left after a quarter turn,
    // the bottom right after a half turn, the top right after three.
    const PageBox box{0, 0, 612, 792};
    expect_rect(displayed_rect_to_page(0, 0, 0.3, 0.1, {box, 1}), {0, 0, 61.2, 237.6}, "90");
    expect_rect(displayed_rect_to_page(0, 0, 0.3, 0.1, {box, 2}), {428.4, 0, 612, 79.2}, "180");
    expect_rect(displayed_rect_to_page(0, 0, 0.3, 0.1, {box, 3}), {550.8, 554.4, 612, 792}, "270");
}

TEST(DisplayedRect, ClampsOnThePageAsShown) {
    // Running past the shown right edge is cut there, which after a quarter
    // turn is the unrotated top edge.
    const PageBox box{0, 0, 600, 800};
    expect_rect(displayed_rect_to_page(0.9, 0, 0.5, 0.25, {box, 1}), {0, 720, 150, 800}, "right edge");
    expect_rect(displayed_rect_to_page(-1, 2, -1, 1, {box, 3}), {0, 800, 0, 800}, "outside");
}

TEST(DisplayedCorners, RunInTheOrderTheyAreShown) {
    const PageBox box{0, 0, 600, 800};
    // Shown a quarter turn clockwise, the shown lower left of a rectangle is
    // its unrotated lower right.
    auto c = displayed_rect_corners(0.25, 0.5, 0.5, 0.25, {box, 1});
    // In the shown frame, 800 wide and 600 high, it is x 200..600, y 150..300.
    const PdfPoint want[] = {{450, 200}, {450, 600}, {300, 600}, {300, 200}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(c[i].y, want[i].y, 1e-9) << i;
    }
}

TEST(DisplayedPoint, FollowsTheTurnAndClamps) {
    const PageBox box{0, 0, 600, 800};
    struct Case {
        int turns;
        double x, y;
        PdfPoint want;
    };
    const Case cases[] = {
        {0, 0.1, 0.2, {60, 640}},
        {1, 0.1, 0.2, {120, 80}},   // unrotated (0.2, 0.9): 0.2 of the width, 0.1 up
        {2, 0.1, 0.2, {540, 160}},  // unrotated (0.9, 0.8)
        {3, 0.1, 0.2, {480, 720}},  // unrotated (0.8, 0.1)
        {1, -3, 7, {600, 0}},       // the shown bottom left, clamped
    };
    for (const Case& c : cases) {
        const PdfPoint p = displayed_point_to_page(c.x, c.y, {box, c.turns});
        EXPECT_NEAR(p.x, c.want.x, 1e-9) << c.turns;
        EXPECT_NEAR(p.y, c.want.y, 1e-9) << c.turns;
    }
}

TEST(DisplayedFrame, ContentLaidOutInItLandsWhereShownAndUpright) {
    const PageBox box{10, 20, 600, 800};
    for (int turns = 0; turns < 4; ++turns) {
        const DisplayedPage page{box, turns};
        const PageBox frame = displayed_frame(page);
        EXPECT_DOUBLE_EQ(frame.x0, 10);
        EXPECT_DOUBLE_EQ(frame.y0, 20);
        EXPECT_DOUBLE_EQ(frame.width, turns % 2 ? 800 : 600);
        EXPECT_DOUBLE_EQ(frame.height, turns % 2 ? 600 : 800);
        // A rectangle of the frame maps onto what the fractions name.
        const Matrix m = frame_to_page(page);
        const PdfRect in_frame = norm_rect_to_page(0.1, 0.2, 0.3, 0.4, frame);
        const PdfPoint a = apply(m, {in_frame.x0, in_frame.y0});
        const PdfPoint b = apply(m, {in_frame.x1, in_frame.y1});
        expect_rect({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)},
                    displayed_rect_to_page(0.1, 0.2, 0.3, 0.4, page), "frame " + std::to_string(turns));
        // The frame's rightwards direction, the way text runs, is shown
        // rightwards: turned by the page's own turn, it points that way.
        const PdfPoint run{m.a, m.b};
        const PdfPoint expected[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        EXPECT_EQ(run.x, expected[turns].x) << turns;
        EXPECT_EQ(run.y, expected[turns].y) << turns;
    }
    // An image's unit square, then the frame: one matrix.
    const Matrix unit{2, 0, 0, 3, 5, 7};
    const Matrix both = concatenate(unit, frame_to_page({box, 1}));
    const PdfPoint corner = apply(both, {1, 1});
    const PdfPoint stepwise = apply(frame_to_page({box, 1}), apply(unit, {1, 1}));
    EXPECT_DOUBLE_EQ(corner.x, stepwise.x);
    EXPECT_DOUBLE_EQ(corner.y, stepwise.y);
}

}  // namespace
}  // namespace sheafmill
