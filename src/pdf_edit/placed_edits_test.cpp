// Where the placed edits land, whatever the page's own content leaves behind
// and however the page's box and turn are given: hand-made pages exported on
// every road (whole or assembled, through qpdf or copying bytes), judged by
// poppler's render of the crop box and its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf_assemble/assemble.hpp"
#include "pdf_assemble/fast_road.hpp"
#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/base64.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using testing::Raster;
using testing::Rgb;

// ---- the pages ------------------------------------------------------------

// Every page shows COVERED (under the region) and KEEP (left alone) on one
// baseline at y 140, 20 units high, COVERED from x 40 to 139, KEEP from 190.
const std::string words = "BT /F1 20 Tf 40 140 Td (COVERED) Tj 150 0 Td (KEEP) Tj ET";
// The same words drawn in a space flipped upside down.
const std::string flipped_words = "BT /F1 20 Tf 1 0 0 -1 40 160 Tm (COVERED) Tj 150 0 Td (KEEP) Tj ET";
const std::string flip = "1 0 0 -1 0 300 cm";

// Resources of every page: the font, a fill alpha and a soft mask of 30 %.
const std::string resources =
    "<< /Font << /F1 4 0 R >> /ExtGState << /Faint << /ca 0.3 >> /Masked << /SMask << /S /Luminosity /G 5 0 R >> "
    ">> >> >>";

// A content stream behind a filter, as the streams of real files are.
std::string content_stream(const std::string& data) {
    std::string hex;
    for (unsigned char c : data) {
        hex += "0123456789ABCDEF"[c >> 4];
        hex += "0123456789ABCDEF"[c & 15];
    }
    hex += '>';
    return "<< /Length " + std::to_string(hex.size()) + " /Filter /ASCIIHexDecode >>\nstream\n" + hex +
           "\nendstream";
}

struct PageSpec {
    std::vector<std::string> contents;  // the page's content streams
    std::string page_entries = "/MediaBox [0 0 300 300]";
    std::string node_entries;
    // Objects 6, 7, ... (the content streams follow them).
    std::vector<std::string> extra_objects;
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
};

// 1 catalog, 2 page-tree node, 3 page, 4 font, 5 soft mask, then the extra
// objects, then the content streams.
std::string page_file(const PageSpec& spec) {
    std::vector<std::string> bodies = {
        spec.catalog,
        "<< /Type /Pages /Kids [3 0 R] /Count 1 " + spec.node_entries + " >>",
        "",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Group << /S /Transparency /CS /DeviceGray >> "
        "/Length 22 >>\nstream\n0.3 g 0 0 300 300 re f\nendstream",
    };
    for (const std::string& body : spec.extra_objects) bodies.push_back(body);
    std::string contents;
    for (const std::string& data : spec.contents) {
        bodies.push_back(content_stream(data));
        contents += std::to_string(bodies.size()) + " 0 R ";
    }
    bodies[2] = "<< /Type /Page /Parent 2 0 R /Resources " + resources + " " + spec.page_entries + " /Contents [" +
                contents + "] >>";
    return testing::raw_pdf(bodies);
}

// ---- the edits --------------------------------------------------------------

// The page as shown: its box in user space and its clockwise quarter turn
// (0 or 1).
struct Shown {
    double x0 = 0, y0 = 0, x1 = 300, y1 = 300;
    int turns = 0;
};

struct Fractions {
    double x, y, w, h;
};

// A rectangle of user space in fractions of the shown page.
Fractions shown_fractions(const Shown& s, double ux0, double uy0, double ux1, double uy1) {
    const double w = s.x1 - s.x0, h = s.y1 - s.y0;
    if (s.turns == 1) return {(uy0 - s.y0) / h, (ux0 - s.x0) / w, (uy1 - uy0) / h, (ux1 - ux0) / w};
    return {(ux0 - s.x0) / w, (s.y1 - uy1) / h, (ux1 - ux0) / w, (uy1 - uy0) / h};
}

// Where the edits go, in fractions of the shown page.
struct Placement {
    Fractions box{0.05, 0.05, 0.4, 0.15};
    Fractions image{0.55, 0.05, 0.4, 0.2};
    std::optional<Fractions> region;  // around COVERED
    double stroke_y = 0.85;
};

Placement placement_on(const Shown& shown) { return {.region = shown_fractions(shown, 35, 133, 145, 162)}; }

// Without the region, the page is only drawn on: what it is drawn by comes
// from less of the source.
Placement without_region(Placement placement) {
    placement.region.reset();
    return placement;
}

std::string solid_png(int r, int g, int b) {
    std::string samples;
    for (int i = 0; i < 16; ++i) samples += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    return testing::png_file(4, 4, 2, 8, samples);
}

PdfEdits edits_at(const Placement& p) {
    PdfEdits edits;
    TextBoxEdit box;
    box.pageNumber = 1;
    box.x = p.box.x, box.y = p.box.y, box.w = p.box.w, box.h = p.box.h;
    box.text = "Boxed";
    box.fontSize = 20;
    box.color = "#d00000";
    edits.textBoxes.push_back(box);

    ImageEdit image;
    image.pageNumber = 1;
    image.x = p.image.x, image.y = p.image.y, image.w = p.image.w, image.h = p.image.h;
    image.mime = "image/png";
    image.dataBase64 = base64_encode(solid_png(0, 0, 255));
    edits.images.push_back(image);

    if (p.region) edits.redactions.push_back({1, p.region->x, p.region->y, p.region->w, p.region->h});

    SignatureEdit signature;
    signature.pageNumber = 1;
    signature.strokeWidth = 0.03;
    signature.strokes = {{{0.1, p.stroke_y}, {0.5, p.stroke_y}}};
    edits.signatures.push_back(signature);
    return edits;
}

// ---- the roads ------------------------------------------------------------

enum class Road { whole_through_qpdf, whole_copying_bytes, assembled_through_qpdf, assembled_copying_bytes };

const char* road_name(Road road) {
    switch (road) {
        case Road::whole_through_qpdf:
            return "whole, through qpdf";
        case Road::whole_copying_bytes:
            return "whole, copying bytes";
        case Road::assembled_through_qpdf:
            return "assembled, through qpdf";
        case Road::assembled_copying_bytes:
            return "assembled, copying bytes";
    }
    return "";
}

constexpr Road every_road[] = {Road::whole_through_qpdf, Road::whole_copying_bytes, Road::assembled_through_qpdf,
                               Road::assembled_copying_bytes};

bool copies_bytes(Road road) { return road == Road::whole_copying_bytes || road == Road::assembled_copying_bytes; }

// The document the export would edit on that road.
Result<PdfDocument> document_on(Road road, const std::string& file, const PdfEdits& edits) {
    const bool copying = copies_bytes(road);
    const ModelScope scope = copying ? model_scope(edits) : ModelScope::all();
    if (road == Road::assembled_through_qpdf || road == Road::assembled_copying_bytes)
        return assemble_document({{{"a", testing::share(file)}}, {{"a", 1, 0}}}, scope);
    Result<PdfDocument> parsed = parse_pdf(testing::share(file));
    if (!parsed || !copying) return parsed;
    return whole_source_on_fast_road(std::move(*parsed), scope);
}

// The exported file, or the failure text after "failed: ".
std::string exported_on(Road road, const std::string& file, const PdfEdits& edits) {
    Result<PdfDocument> document = document_on(road, file, edits);
    if (!document) return "failed: " + document.error();
    EXPECT_EQ(document->raw_road != nullptr, copies_bytes(road)) << "the export took another road";
    testing::TempDir dir;
    const fs::path out = dir.path() / "out.pdf";
    if (Status written = apply_edits(std::move(*document), edits, out.string()); !written)
        return "failed: " + written.error();
    return testing::read_file(out);
}

// ---- the judges -----------------------------------------------------------

struct PixelRect {
    int x0, y0, x1, y1;
};

PixelRect pixels_of(const Raster& r, const Fractions& f) {
    return {static_cast<int>(f.x * r.width), static_cast<int>(f.y * r.height),
            static_cast<int>((f.x + f.w) * r.width), static_cast<int>((f.y + f.h) * r.height)};
}

Fractions inset(const Fractions& f, double by) { return {f.x + by, f.y + by, f.w - 2 * by, f.h - 2 * by}; }

int count_pixels(const Raster& r, const Fractions& f, const std::function<bool(Rgb)>& test) {
    const PixelRect p = pixels_of(r, f);
    int count = 0;
    for (int y = std::max(p.y0, 0); y < std::min(p.y1, r.height); ++y) {
        for (int x = std::max(p.x0, 0); x < std::min(p.x1, r.width); ++x) count += test(r.at(x, y)) ? 1 : 0;
    }
    return count;
}

// The pixels of the two renders that differ, outside the rectangles (each
// grown by two pixels).
int differences_outside(const Raster& a, const Raster& b, const std::vector<Fractions>& edits) {
    if (a.width != b.width || a.height != b.height) return -1;
    std::vector<PixelRect> skip;
    for (const Fractions& f : edits) {
        PixelRect p = pixels_of(a, f);
        skip.push_back({p.x0 - 2, p.y0 - 2, p.x1 + 2, p.y1 + 2});
    }
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (std::any_of(skip.begin(), skip.end(),
                            [&](const PixelRect& p) { return x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1; }))
                continue;
            if (!testing::near(a.at(x, y), b.at(x, y), 2)) ++differing;
        }
    }
    return differing;
}

// The whole file with every stream decoded, as qpdf writes it for reading.
std::string expanded(const std::string& file) {
    testing::TempDir dir;
    const fs::path path = dir.write("expanded.pdf", file);
    return testing::run_command("qpdf --qdf --object-streams=disable '" + path.string() + "' -").output;
}

// Every edit where it was placed, the covered word gone from the page and
// from the file, and the rest of the page as before shows it.
void expect_edits_in_place(const Raster& before, const std::string& output, const Placement& p) {
    ASSERT_FALSE(output.starts_with("failed: ")) << output;
    EXPECT_TRUE(testing::qpdf_check_clean(output)) << testing::qpdf_check(output).output;
    const std::string text = testing::pdftotext(output);
    EXPECT_EQ(testing::contains(text, "COVERED"), !p.region) << text;
    EXPECT_EQ(testing::contains(expanded(output), "COVERED"), !p.region);
    EXPECT_TRUE(testing::contains(text, "KEEP")) << text;
    EXPECT_TRUE(testing::contains(text, "Boxed")) << text;

    const Raster after = testing::render_page(output, 1, 72, true);
    ASSERT_GT(after.width, 0);
    std::vector<Fractions> edited{p.box, p.image, {0.1 - 0.03, p.stroke_y - 0.03, 0.46, 0.06}};
    if (p.region) {
        const Fractions r = inset(*p.region, 0.01);
        const Rgb region = after.mean(r.x, r.y, r.x + r.w, r.y + r.h);
        EXPECT_TRUE(testing::near(region, {0, 0, 0}, 10)) << "region " << describe(region);
        edited.push_back(*p.region);
    }
    const Fractions image = inset(p.image, 0.01);
    const Rgb blue = after.mean(image.x, image.y, image.x + image.w, image.y + image.h);
    EXPECT_TRUE(testing::near(blue, {0, 0, 255}, 10)) << "image " << describe(blue);
    const Rgb stroke = after.mean(0.15, p.stroke_y - 0.005, 0.45, p.stroke_y + 0.005);
    EXPECT_TRUE(testing::near(stroke, {18, 23, 38}, 12)) << "signature " << describe(stroke);
    // The box's one line of red text in its upper part, white below it.
    const Fractions line{p.box.x, p.box.y, p.box.w, 0.09};
    const int red = count_pixels(after, line, [](Rgb c) { return c.r > 150 && c.g < 90 && c.b < 90; });
    EXPECT_GT(red, 40) << "red pixels of the text box";
    const Rgb blank = after.mean(p.box.x + 0.01, p.box.y + 0.11, p.box.x + p.box.w - 0.01, p.box.y + p.box.h - 0.01);
    EXPECT_TRUE(testing::near(blank, {255, 255, 255}, 3)) << "box background " << describe(blank);
    EXPECT_EQ(differences_outside(before, after, edited), 0);
}

// Exports the file with the edits on every road, and without the region on
// the roads that copy bytes: a page only drawn on keeps less of itself in
// the model than one under a region (its content is read from the source's
// bytes), while through qpdf the model is the whole document either way.
void expect_edits_in_place_on_every_road(const std::string& file, const Raster& before, const Shown& shown) {
    for (const Placement& placement : {placement_on(shown), without_region(placement_on(shown))}) {
        for (Road road : every_road) {
            if (!placement.region && !copies_bytes(road)) continue;
            SCOPED_TRACE(std::string(road_name(road)) + (placement.region ? "" : ", no region"));
            expect_edits_in_place(before, exported_on(road, file, edits_at(placement)), placement);
        }
    }
}

// ---- the cases --------------------------------------------------------------

struct StateCase {
    const char* name;
    std::vector<std::string> contents;
    // The content as the page side shows it, where poppler shows it
    // otherwise; empty when they agree.
    std::vector<std::string> shown_contents = {};
};

// What the page's content leaves in force at its end, each a fault seen on
// real files.
const StateCase state_cases[] = {
    {"nothing left open", {words}},
    {"flipped at the top level", {flip + " " + flipped_words}},
    {"scaled at the top level", {".5 0 0 .5 0 0 cm BT /F1 40 Tf 80 280 Td (COVERED) Tj 300 0 Td (KEEP) Tj ET"}},
    {"more q than Q", {"q .5 0 0 .5 0 0 cm q 0 .6 0 rg BT /F1 40 Tf 80 280 Td (COVERED) Tj 300 0 Td (KEEP) Tj ET"}},
    // Poppler stops reading the content at such a Q; the page side passes
    // over it.
    {"a Q with nothing to restore", {"Q " + flip + " " + flipped_words + " Q"}, {flip + " " + flipped_words}},
    {"clipped at the top level", {"180 120 120 60 re W n " + words}},
    {"a fill alpha", {"/Faint gs " + words}},
    {"a soft mask", {"/Masked gs " + words}},
    {"stroked text", {"BT 1 Tr /F1 20 Tf 40 140 Td (COVERED) Tj 150 0 Td (KEEP) Tj ET"}},
    {"a text object left open", {"BT /F1 20 Tf 40 140 Td (COVERED) Tj 150 0 Td (KEEP) Tj"}},
    {"split, the matrix in the first stream", {flip, flipped_words}},
    {"operators in strings and an inline image",
     {flip + " BI /W 2 /H 1 /CS /G /BPC 8 ID Qq EI " + flipped_words + " BT /F1 1 Tf (q Q ET) Tj ET"}},
};

TEST(PlacedEdits, LandWhereTheyWerePlacedWhateverTheContentLeavesOpen) {
    for (const StateCase& c : state_cases) {
        PageSpec spec;
        spec.contents = c.contents;
        const std::string file = page_file(spec);
        if (!c.shown_contents.empty()) spec.contents = c.shown_contents;
        const std::string shown = page_file(spec);
        ASSERT_TRUE(testing::contains(testing::pdftotext(shown), "COVERED")) << c.name;
        SCOPED_TRACE(c.name);
        expect_edits_in_place_on_every_road(file, testing::render_page(shown, 1, 72, true), Shown{});
    }
}

struct GeometryCase {
    const char* name;
    std::string page_entries;
    std::string node_entries;
    std::vector<std::string> extra_objects;
    Shown shown;
};

// Boxes and turns as readers take them: crop boxes past the media box, and
// geometry inherited or held through indirect objects (which the road that
// copies bytes must read as the road through qpdf does).
TEST(PlacedEdits, LandOnThePageAsShownWhateverItsBoxesAndTurn) {
    const GeometryCase cases[] = {
        {"a crop box beyond the media box all round", "/MediaBox [0 0 300 300] /CropBox [-100 -100 400 400]", "",
         {}, {}},
        {"a crop box reaching past the media box", "/MediaBox [0 0 300 300] /CropBox [20 -50 310 240]", "", {},
         {20, 0, 300, 240}},
        {"a turn inherited through an indirect number", "", "/MediaBox [0 0 300 300] /Rotate 6 0 R", {"90"},
         {0, 0, 300, 300, 1}},
        {"a media box inherited through an indirect array", "", "/MediaBox 6 0 R", {"[0 0 300 300]"}, {}},
        {"a crop box inherited through an indirect array, past the media box", "/MediaBox [0 0 300 300]",
         "/CropBox 6 0 R", {"[-20 -20 280 280]"}, {0, 0, 280, 280}},
        {"a media box of indirect numbers over a larger inherited one", "/MediaBox [0 0 6 0 R 7 0 R]",
         "/MediaBox [0 0 600 600]", {"300", "300"}, {}},
    };
    for (const GeometryCase& c : cases) {
        PageSpec spec;
        spec.contents = {words};
        spec.page_entries = c.page_entries;
        spec.node_entries = c.node_entries;
        spec.extra_objects = c.extra_objects;
        const std::string file = page_file(spec);
        SCOPED_TRACE(c.name);
        expect_edits_in_place_on_every_road(file, testing::render_page(file, 1, 72, true), c.shown);
    }
}

// The page's viewer shows a page whose media box has no area at letter
// size, and one whose crop box has none on its media box: the export places
// the edits on that box and writes it into the page, so that every reader
// shows them where they were placed.
TEST(PlacedEdits, LandOnThePageAsShownWhenItsBoxHasNoArea) {
    struct BoxCase {
        const char* name;
        std::string page_entries;
        std::string node_entries = "";
    };
    const BoxCase cases[] = {
        {"an empty media box", "/MediaBox [0 0 0 0]"},
        {"a media box that is a line", "/MediaBox [0 0 612 0]"},
        {"a media box that is a point", "/MediaBox [100 100 100 100]"},
        {"an empty media box and crop box", "/MediaBox [0 0 0 0] /CropBox [0 0 0 0]"},
        {"an empty media box inherited", "", "/MediaBox [0 0 0 0]"},
    };
    PageSpec letter;
    letter.contents = {words};
    letter.page_entries = "/MediaBox [0 0 612 792]";
    const Raster before = testing::render_page(page_file(letter), 1, 72, true);
    ASSERT_EQ(before.width, 612);
    for (const BoxCase& c : cases) {
        PageSpec spec;
        spec.contents = {words};
        spec.page_entries = c.page_entries;
        spec.node_entries = c.node_entries;
        SCOPED_TRACE(c.name);
        expect_edits_in_place_on_every_road(page_file(spec), before, Shown{0, 0, 612, 792});
    }
}

// Readers take the trailer's Root for the catalog whether or not it says
// it is one.
TEST(PlacedEdits, LandOnTheDocumentOfAnUntypedCatalog) {
    PageSpec spec;
    spec.contents = {words};
    spec.catalog = "<< /Pages 2 0 R >>";
    const std::string file = page_file(spec);
    expect_edits_in_place_on_every_road(file, testing::render_page(file, 1, 72, true), Shown{});
}

}  // namespace
}  // namespace sheafmill
