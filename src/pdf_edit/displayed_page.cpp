/*
 * Works out how a page is shown, turned clockwise by its own or an ancestor's "Rotate", and maps
 * rectangles and points given as fractions of that shown page into the page's unrotated user
 * space. page_quarter_turns supplies the turn and displayed_page pairs it with the page box.
 * displayed_frame gives the shown page as a box with swapped sides for odd turns, and
 * frame_to_page gives the matrix that the corner, rectangle and point functions apply to positions
 * laid out in that frame. Any failure while reading the turn counts as no turn.
 */
#include "pdf_edit/displayed_page.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace sheafmill {

namespace {

// Bounds the walk up "Parent" links, so a cycle of parents ends instead of looping.
constexpr int max_tree_dictionaries = 64;

// A whole number of degrees, or nothing.
std::optional<long long> whole_degrees(QPDFObjectHandle value) {
    if (value.isInteger()) return value.getIntValue();
    // A real counts only when finite, whole and below 1e9 in size, so the cast cannot overflow:
    // 90.0 gives 90, 90.5 gives nothing.
    if (value.isReal()) {
        const double degrees = value.getNumericValue();
        if (std::isfinite(degrees) && std::abs(degrees) < 1e9 && degrees == std::floor(degrees))
            return static_cast<long long>(degrees);
    }
    return std::nullopt;
}

// True for turns 1 and 3, the ones that swap width and height.
bool odd_turns(const DisplayedPage& page) { return page.quarter_turns % 2 == 1; }

}  // namespace

int page_quarter_turns(QPDF& qpdf, QPDFObjGen page) {
    try {
        QPDFObjectHandle current = qpdf.getObject(page);
        for (int visited = 0; visited < max_tree_dictionaries && current.isDictionary(); ++visited) {
            if (current.hasKey("/Rotate")) {
                std::optional<long long> degrees = whole_degrees(resolve_object(qpdf, current.getKey("/Rotate")));
                if (!degrees) return 0;
                // C++ "%" keeps the sign, hence the added 360: -90 gives -90, then 270, so 3
                // turns; 450 gives 90, so 1 turn.
                const long long turned = ((*degrees % 360) + 360) % 360;
                // 45 degrees, for example, gives 0 turns rather than rounding to a neighbour.
                return turned % 90 == 0 ? static_cast<int>(turned / 90) : 0;
            }
            QPDFObjectHandle parent = current.getKey("/Parent");
            // An ancestor can only be fetched by its object id, so a direct or missing "Parent"
            // ends the search with no turn.
            if (!parent.isIndirect()) return 0;
            current = qpdf.getObject(parent.getObjGen());
        }
    } catch (const std::exception&) {
    }
    return 0;
}

Result<DisplayedPage> displayed_page(QPDF& qpdf, QPDFObjGen page) {
    Result<PageBox> box = page_box(qpdf, page);
    if (!box) return std::unexpected(box.error());
    return DisplayedPage{*box, page_quarter_turns(qpdf, page)};
}

PageBox displayed_frame(const DisplayedPage& page) {
    PageBox frame = page.box;
    if (odd_turns(page)) std::swap(frame.width, frame.height);
    return frame;
}

// The frame's left edge is the page's bottom edge after a quarter turn
// clockwise, its top edge after a half turn, its right edge after three.
Matrix frame_to_page(const DisplayedPage& page) {
    const PageBox& b = page.box;
    switch (page.quarter_turns) {
        case 1:
            // With a box at 0,0 of 612 by 792, the frame is 792 wide and 612 tall; its upper-left
            // (0,612) maps to x = -612 + 612 = 0, y = 0, the page's lower-left corner.
            return {0, 1, -1, 0, b.x0 + b.width + b.y0, b.y0 - b.x0};
        case 2:
            // A point reflected through the box's centre: x becomes 2·x0 + width − x.
            return {-1, 0, 0, -1, 2 * b.x0 + b.width, 2 * b.y0 + b.height};
        case 3:
            return {0, -1, 1, 0, b.x0 - b.y0, b.y0 + b.height + b.x0};
        default:
            return {};
    }
}

// PDF's row-vector convention: a point goes through m and then n, and the translation of m is
// carried through n's linear part.
Matrix concatenate(const Matrix& m, const Matrix& n) {
    return {
        m.a * n.a + m.b * n.c,
        m.a * n.b + m.b * n.d,
        m.c * n.a + m.d * n.c,
        m.c * n.b + m.d * n.d,
        m.e * n.a + m.f * n.c + n.e,
        m.e * n.b + m.f * n.d + n.f,
    };
}

PdfPoint apply(const Matrix& m, PdfPoint p) { return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f}; }

// The six numbers go out in PDF order a b c d e f.
ContentOperation matrix_operation(const Matrix& m) { return {"cm", real_operands({m.a, m.b, m.c, m.d, m.e, m.f})}; }

std::array<PdfPoint, 4> displayed_rect_corners(double x, double y, double w, double h, const DisplayedPage& page) {
    const PdfRect r = norm_rect_to_page(x, y, w, h, displayed_frame(page));
    const Matrix m = frame_to_page(page);
    return {apply(m, {r.x0, r.y0}), apply(m, {r.x1, r.y0}), apply(m, {r.x1, r.y1}), apply(m, {r.x0, r.y1})};
}

PdfRect displayed_rect_to_page(double x, double y, double w, double h, const DisplayedPage& page) {
    const std::array<PdfPoint, 4> corners = displayed_rect_corners(x, y, w, h, page);
    // Opposite corners: lower left and upper right as shown.
    const PdfPoint p = corners[0], q = corners[2];
    return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

PdfPoint displayed_point_to_page(double x, double y, const DisplayedPage& page) {
    const PageBox frame = displayed_frame(page);
    // Fractions run from the top: y = 0 lands on frame.y0 + height, the shown top edge.
    const PdfPoint shown{frame.x0 + std::clamp(x, 0.0, 1.0) * frame.width,
                         frame.y0 + (1 - std::clamp(y, 0.0, 1.0)) * frame.height};
    return apply(frame_to_page(page), shown);
}

}  // namespace sheafmill
