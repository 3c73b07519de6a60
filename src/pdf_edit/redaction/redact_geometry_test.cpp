// Whether a box drawn through a matrix meets a region.
#include "pdf_edit/redaction/redact_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace sheafmill {
namespace {

// One row of the table: the rectangle x0..x1 × y0..y1 drawn through m, the region, and whether
// they should meet; `what` labels the row when its check fails.
struct MeetCase {
    const char* what;
    Matrix m;
    double x0, y0, x1, y1;
    PdfRect region;
    bool meets;
};

// Touching by an edge or a corner does not count as meeting, while degenerate boxes and regions
// still meet what they lie in or cross. The turned square overlaps a region that only its bounding
// box reaches.
TEST(DrawnBoxMeets, SeparatesByEveryAxis) {
    const double c = std::sqrt(0.5);
    const Matrix turned{c, c, -c, c, 0, 0};  // an eighth of a turn
    const MeetCase cases[] = {
        {"overlapping", Matrix{}, 0, 0, 10, 10, {5, 5, 20, 20}, true},
        {"inside", Matrix{}, 0, 0, 10, 10, {2, 2, 3, 3}, true},
        {"sharing an edge", Matrix{}, 0, 0, 10, 10, {10, 0, 20, 10}, false},
        {"sharing a corner", Matrix{}, 0, 0, 10, 10, {10, 10, 20, 20}, false},
        {"apart", Matrix{}, 0, 0, 10, 10, {11, 0, 20, 10}, false},
        {"moved and scaled", Matrix{2, 0, 0, 2, 100, 100}, 0, 0, 10, 10, {115, 115, 130, 130}, true},
        // The turned square's corner points at (0, 14.1); its bounding box
        // reaches the region at (6, 11) but the square itself does not.
        {"turned: near the corner of its bounding box", turned, 0, 0, 10, 10, {5, 10.5, 7, 12}, false},
        {"turned: over its side", turned, 0, 0, 10, 10, {-1, 6, 1, 8}, true},
        {"a point region inside", Matrix{}, 0, 0, 10, 10, {5, 5, 5, 5}, true},
        {"a point region on the edge", Matrix{}, 0, 0, 10, 10, {10, 5, 10, 5}, true},
        {"a line region crossing", Matrix{}, 0, 0, 10, 10, {5, -5, 5, 15}, true},
        {"a flat box inside", Matrix{}, 5, 0, 5, 10, {0, 0, 10, 10}, true},
        {"a flat box beside", Matrix{}, 11, 0, 11, 10, {0, 0, 10, 10}, false},
        {"a box drawn to nothing", Matrix{0, 0, 0, 0, 5, 5}, 0, 0, 10, 10, {0, 0, 10, 10}, true},
    };
    // Each row is checked on its own, so one failing row does not hide the others.
    for (const MeetCase& c : cases) {
        EXPECT_EQ(drawn_box_meets(c.m, c.x0, c.y0, c.x1, c.y1, c.region), c.meets) << c.what;
    }
    // An empty list of regions meets nothing, and one region out of several is enough.
    EXPECT_FALSE(drawn_box_meets_any(Matrix{}, 0, 0, 10, 10, {}));
    EXPECT_TRUE(drawn_box_meets_any(Matrix{}, 0, 0, 10, 10, {{20, 20, 30, 30}, {1, 1, 2, 2}}));
}

// One row: the box drawn through m, the regions, and whether they cover all of its part on the
// page.
struct PartCase {
    const char* what;
    Matrix m;
    PdfRect box;
    std::vector<PdfRect> regions;
    bool covered;
};

// The part of a box on a page 100 square that the regions must cover.
TEST(DrawnPartCovered, TheRegionsCoverAllOfTheBoxOnThePage) {
    // The straddling box lies half on the page (90..100) and half off it, so only 90..100 × 0..10
    // must be covered.
    const PdfRect page{0, 0, 100, 100};
    const PdfRect straddling{90, 0, 110, 10};
    // The quarter turn maps (x, y) to (105 − y, x), drawing the box over 95..105 × 0..10. Its part
    // on the page, 95..100 × 0..10, reaches y = 10, so a region that stops at 8 leaves some of it
    // bare.
    const PartCase cases[] = {
        {"one region up to the edge", Matrix{}, straddling, {{80, 0, 100, 10}}, true},
        {"one region short of the box's left", Matrix{}, straddling, {{95, 0, 100, 10}}, false},
        {"one region short of the box's top", Matrix{}, straddling, {{80, 0, 100, 9}}, false},
        {"two regions side by side", Matrix{}, straddling, {{90, 0, 95, 10}, {95, 0, 100, 10}}, true},
        {"two regions one above the other", Matrix{}, straddling, {{85, 0, 100, 5}, {88, 5, 100, 12}}, true},
        {"two regions with a gap", Matrix{}, straddling, {{90, 0, 94, 10}, {95, 0, 100, 10}}, false},
        {"no regions", Matrix{}, straddling, {}, false},
        {"wholly off the page", Matrix{}, {110, 0, 120, 10}, {{80, 0, 100, 10}}, false},
        {"off the page, touching its edge", Matrix{}, {100, 0, 110, 10}, {{80, 0, 100, 10}}, false},
        {"over a corner", Matrix{}, {95, 95, 105, 105}, {{90, 90, 100, 100}}, true},
        {"turned a quarter", Matrix{0, 1, -1, 0, 105, 0}, {0, 0, 10, 10}, {{90, 0, 100, 10}}, true},
        {"turned a quarter, the region too low", Matrix{0, 1, -1, 0, 105, 0}, {0, 0, 10, 10}, {{90, 0, 100, 8}},
         false},
    };
    for (const PartCase& c : cases) {
        EXPECT_EQ(drawn_part_covered(c.m, c.box, page, c.regions), c.covered) << c.what;
    }
}

// The slant maps (x, y) to (x + y, y), making the box a parallelogram of area 100. The region
// covers its triangle (10,0), (20,10), (10,10) of area 50, giving 0.5.
TEST(DrawnBoxCoveredShare, TheRegionsAndThePartOffThePage) {
    const PdfRect page{0, 0, 100, 100};
    const PdfRect box{0, 0, 10, 10};
    // Shifting the box by −5 puts half of it off the page, which counts as covered, for 0.5. A
    // region over 0..2.5 adds 25 of 100, for 0.75.
    const struct {
        const char* what;
        Matrix m;
        std::vector<PdfRect> regions;
        std::optional<PdfRect> page;
        double share;
    } cases[] = {
        {"a region over its left half", Matrix{}, {{-5, -5, 5, 20}}, std::nullopt, 0.5},
        {"overlapping regions count once", Matrix{}, {{0, 0, 6, 5}, {4, 0, 10, 5}}, std::nullopt, 0.5},
        {"a region far away", Matrix{}, {{50, 50, 60, 60}}, std::nullopt, 0},
        {"its left half off the page", Matrix{1, 0, 0, 1, -5, 0}, {}, page, 0.5},
        {"off the page and a region beside", Matrix{1, 0, 0, 1, -5, 0}, {{0, 0, 2.5, 10}}, page, 0.75},
        {"wholly off the page", Matrix{1, 0, 0, 1, -20, 0}, {}, page, 1},
        {"slanted, the region over one of its two triangles", Matrix{1, 0, 1, 1, 0, 0}, {{10, 0, 20, 10}},
         std::nullopt, 0.5},
        {"drawn flat", Matrix{1, 0, 1, 0, 0, 0}, {{0, 0, 20, 20}}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(drawn_box_covered_share(c.m, box, c.page, c.regions), c.share, 1e-9) << c.what;
    }
}

TEST(InvertMatrix, UndoesTheMatrixOrHasNone) {
    // Through m, (7, −4) goes to (−3·−4 + 10, 2·7 + 20) = (22, 34), and the inverse must bring it
    // back.
    const Matrix m{0, 2, -3, 0, 10, 20};
    std::optional<Matrix> inverse = invert(m);
    ASSERT_TRUE(inverse);
    Point p = apply(*inverse, apply(m, {7, -4}));
    EXPECT_NEAR(p.x, 7, 1e-9);
    EXPECT_NEAR(p.y, -4, 1e-9);
    // The determinant is 1·4 − 2·2 = 0, so there is no inverse.
    EXPECT_FALSE(invert(Matrix{1, 2, 2, 4, 0, 0}));
}

}  // namespace
}  // namespace sheafmill
