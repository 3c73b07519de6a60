// Edits on pages shown turned, end to end through the harness: pages turned
// by their own "Rotate", by the request and by both, each edit placed in
// fractions of the page as shown, judged on what poppler shows of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill::testing {
namespace {

using nlohmann::json;

struct Region {
    double x = 0, y = 0, w = 0, h = 0;
    Region grown(double by) const { return {x - by, y - by, w + 2 * by, h + 2 * by}; }
    bool holds(double px, double py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

// Where each edit is placed on the page as shown, clear of the page's words
// however the page is turned.
constexpr Region kTextBox{0.35, 0.30, 0.30, 0.08};
constexpr Region kImage{0.35, 0.42, 0.30, 0.10};
constexpr Region kSignature{0.35, 0.56, 0.30, 0.08};
constexpr Region kHighlight{0.35, 0.68, 0.30, 0.05};
constexpr double kTolerance = 0.02;  // of the page
constexpr int kDpi = 50;

// A 600 × 800 crop box away from the origin, inside a larger media box, with
// three words; own_rotate is the page's own "Rotate".
std::string source_pdf(int own_rotate) {
    const std::string text =
        "BT /F1 24 Tf 80 620 Td (SECRET) Tj ET\nBT /F1 24 Tf 320 620 Td (PUBLIC) Tj ET\n"
        "BT /F1 24 Tf 80 320 Td (KEEP) Tj ET";
    return raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 640 840] /CropBox [20 20 620 820] /Rotate " +
            std::to_string(own_rotate) + " /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
    });
}

// A 40 × 20 picture, red on its left half and blue on its right.
std::string red_blue_png() {
    std::string samples;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) samples += x < 20 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
    }
    return png_file(40, 20, 2, 8, samples);
}

// The answers of one harness run over the requests, in order.
std::vector<json> run_harness(const TempDir& dir, const std::vector<json>& requests) {
    std::string lines;
    for (const json& request : requests) lines += request.dump() + "\n";
    dir.write("requests.jsonl", lines);
    CommandResult run = run_command("cd '" + dir.path().string() + "' && '" SHEAFMILL_BUILD_DIR
                                    "/sheafmill-harness' < requests.jsonl > answers.jsonl");
    std::vector<json> answers;
    if (run.status != 0) return answers;
    std::istringstream text(read_file(dir.path() / "answers.jsonl"));
    for (std::string line; std::getline(text, line);) answers.push_back(json::parse(line));
    return answers;
}

json read_pdf(const std::string& path) { return {{"cmd", "read_pdf_file"}, {"args", {{"path", path}}}}; }

json export_document(const std::string& source, int rotate, const json& edits, const std::string& output) {
    return {{"cmd", "export_document"},
            {"args",
             {{"sources", json::array({{{"id", "src-1"}, {"path", source}}})},
              {"pages", json::array({{{"sourceId", "src-1"}, {"sourcePage", 1}, {"rotate", rotate}}})},
              {"edits", edits},
              {"outputPath", output}}}};
}

// An edit record on page 1: the head of the placed rectangle, then the rest.
json placed(const Region& r, const json& rest) {
    json record = {{"pageNumber", 1}, {"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
    record.update(rest);
    return record;
}

struct Word {
    std::string text;
    Region box;  // in fractions of the page as shown
};

// The words poppler reads off the page, placed on the page as shown. Its
// coordinates are those of the page as shown; the size it gives is the
// unturned one.
std::vector<Word> shown_words(const std::string& pdf, int quarter_turns) {
    const std::string xml = run_command("pdftotext -cropbox -bbox '" + pdf + "' -").output;
    std::smatch page;
    std::regex size_pattern("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
    if (!std::regex_search(xml, page, size_pattern)) return {};
    double width = std::stod(page[1]), height = std::stod(page[2]);
    if (quarter_turns % 2 == 1) std::swap(width, height);
    std::vector<Word> words;
    std::regex word_pattern(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>");
    for (std::sregex_iterator it(xml.begin(), xml.end(), word_pattern), end; it != end; ++it) {
        const std::smatch& m = *it;
        const double x0 = std::stod(m[1]), y0 = std::stod(m[2]), x1 = std::stod(m[3]), y1 = std::stod(m[4]);
        words.push_back({m[5], {x0 / width, y0 / height, (x1 - x0) / width, (y1 - y0) / height}});
    }
    return words;
}

std::multiset<std::string> texts(const std::vector<Word>& words) {
    std::multiset<std::string> out;
    for (const Word& w : words) out.insert(w.text);
    return out;
}

// The pixels that an export changed on the page as shown.
struct Changes {
    const Raster& before;
    const Raster& after;

    bool changed(int x, int y) const { return !near(before.at(x, y), after.at(x, y), 40); }

    // The bounding box, in page fractions, of the changed pixels whose
    // centres lie in the window; nothing when there are none.
    std::optional<Region> box_within(const Region& window) const {
        int x0 = after.width, y0 = after.height, x1 = -1, y1 = -1;
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x < after.width; ++x) {
                if (!window.holds((x + 0.5) / after.width, (y + 0.5) / after.height) || !changed(x, y)) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
        if (x1 < 0) return std::nullopt;
        return Region{double(x0) / after.width, double(y0) / after.height, double(x1 + 1 - x0) / after.width,
                      double(y1 + 1 - y0) / after.height};
    }

    // Changed pixels outside every window.
    int outside(const std::vector<Region>& windows) const {
        int count = 0;
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x < after.width; ++x) {
                const double fx = (x + 0.5) / after.width, fy = (y + 0.5) / after.height;
                if (changed(x, y) && std::none_of(windows.begin(), windows.end(),
                                                  [&](const Region& w) { return w.holds(fx, fy); })) {
                    ++count;
                }
            }
        }
        return count;
    }

    // The share of the region's pixels that satisfy the test.
    template <typename Test>
    double share(const Region& r, Test test) const {
        int hits = 0, total = 0;
        for (int y = int(r.y * after.height); y < int((r.y + r.h) * after.height); ++y) {
            for (int x = int(r.x * after.width); x < int((r.x + r.w) * after.width); ++x) {
                ++total;
                if (test(after.at(x, y))) ++hits;
            }
        }
        return total == 0 ? 0 : double(hits) / total;
    }
};

// The region's middle, its outer fifth on each side left out.
Region middle(const Region& r) { return {r.x + 0.2 * r.w, r.y + 0.2 * r.h, 0.6 * r.w, 0.6 * r.h}; }

void expect_fills(const Changes& changes, const Region& placed, const std::string& what) {
    std::optional<Region> box = changes.box_within(placed.grown(kTolerance));
    ASSERT_TRUE(box) << what << " is not where it was placed";
    EXPECT_NEAR(box->x, placed.x, kTolerance) << what;
    EXPECT_NEAR(box->y, placed.y, kTolerance) << what;
    EXPECT_NEAR(box->x + box->w, placed.x + placed.w, kTolerance) << what;
    EXPECT_NEAR(box->y + box->h, placed.y + placed.h, kTolerance) << what;
}

struct Turn {
    int own;      // the page's own "Rotate"
    int request;  // the turn the page list asks for
};

std::string describe(const ::testing::TestParamInfo<Turn>& info) {
    return "own" + std::to_string(info.param.own) + "_request" + std::to_string(info.param.request);
}

class TurnedPage : public ::testing::TestWithParam<Turn> {};

TEST_P(TurnedPage, EveryEditLandsWhereItWasPlacedAndReadsUpright) {
    const Turn turn = GetParam();
    const int quarter_turns = (turn.own + turn.request) % 360 / 90;
    TempDir dir;
    const std::string source = dir.write("source.pdf", source_pdf(turn.own)).string();
    const std::string image = dir.write("picture.png", red_blue_png()).string();
    const std::string plain = (dir.path() / "plain.pdf").string();
    const std::string edited = (dir.path() / "edited.pdf").string();

    // The page as exported without edits: what the user saw.
    std::vector<json> answers = run_harness(dir, {read_pdf(source), export_document(source, turn.request, json::object(), plain)});
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
    const std::string plain_bytes = read_file(plain);
    ASSERT_EQ(pdfinfo_rotations(plain_bytes), std::vector<int>{quarter_turns * 90});
    const std::vector<Word> words = shown_words(plain, quarter_turns);
    ASSERT_EQ(texts(words), (std::multiset<std::string>{"SECRET", "PUBLIC", "KEEP"}));
    const auto secret = std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "SECRET"; });
    const Region redaction = secret->box.grown(0.004);

    // Every kind of edit, placed on the page as shown.
    answers = run_harness(dir, {read_pdf(source), {{"cmd", "read_image_file"}, {"args", {{"path", image}}}}});
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
    const json picture = answers[1]["json"];
    const double sx = kSignature.x, sy = kSignature.y, sw = kSignature.w, sh = kSignature.h;
    const json stroke = {{{"x", sx}, {"y", sy}}, {{"x", sx}, {"y", sy + sh}}, {{"x", sx + sw}, {"y", sy + sh}}};
    const json highlight_rect = {{"x", kHighlight.x}, {"y", kHighlight.y}, {"w", kHighlight.w}, {"h", kHighlight.h}};
    const json edits = {
        {"textBoxes", {placed(kTextBox, {{"text", "WWWWWWWW"}, {"fontSize", 20}, {"color", "#dc2626"},
                                         {"background", "transparent"}})}},
        {"images", {placed(kImage, {{"mime", picture["mime"]}, {"dataBase64", picture["dataBase64"]}})}},
        {"redactions", {placed(redaction, json::object())}},
        {"highlights", {placed(kHighlight, {{"color", "green"}, {"rects", {highlight_rect}}})}},
        {"signatures", {placed(kSignature, {{"strokeWidth", 0.006}, {"strokes", {stroke}}})}},
    };
    answers = run_harness(dir, {read_pdf(source), export_document(source, turn.request, edits, edited)});
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
    const std::string edited_bytes = read_file(edited);

    // The redaction takes exactly the word under it; the text box's word joins.
    EXPECT_EQ(texts(shown_words(edited, quarter_turns)),
              (std::multiset<std::string>{"PUBLIC", "KEEP", "WWWWWWWW"}));

    const Raster before = render_page(plain_bytes, 1, kDpi, true);
    const Raster after = render_page(edited_bytes, 1, kDpi, true);
    ASSERT_GT(after.width, 0);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    const Changes changes{before, after};

    // Nothing changed away from the places of the edits.
    std::vector<Region> windows;
    for (const Region& r : {kTextBox, kImage, kSignature, kHighlight, redaction}) windows.push_back(r.grown(kTolerance));
    EXPECT_EQ(changes.outside(windows), 0);

    expect_fills(changes, redaction, "the redaction");
    EXPECT_GT(changes.share(middle(redaction), [](Rgb c) { return near(c, {0, 0, 0}, 40); }), 0.97);

    expect_fills(changes, kImage, "the image");
    const Region left{kImage.x, kImage.y, kImage.w / 2, kImage.h}, right{kImage.x + kImage.w / 2, kImage.y, kImage.w / 2, kImage.h};
    EXPECT_GT(changes.share(middle(left), [](Rgb c) { return near(c, {255, 0, 0}, 40); }), 0.9) << "red on the left";
    EXPECT_GT(changes.share(middle(right), [](Rgb c) { return near(c, {0, 0, 255}, 40); }), 0.9) << "blue on the right";

    expect_fills(changes, kHighlight, "the highlight");
    EXPECT_GT(changes.share(middle(kHighlight), [](Rgb c) { return c.g > c.r + 30 && c.g > c.b + 30; }), 0.9);

    // The text starts at the box's top left and runs across it, as shown.
    std::optional<Region> text = changes.box_within(kTextBox.grown(kTolerance));
    ASSERT_TRUE(text) << "the text box is not where it was placed";
    EXPECT_NEAR(text->x, kTextBox.x, kTolerance);
    EXPECT_NEAR(text->y, kTextBox.y, kTolerance);
    EXPECT_GT(text->w, 3 * text->h * after.height / after.width) << "the line runs across the page as shown";
    EXPECT_GT(changes.share(*text, [](Rgb c) { return c.r > 150 && c.g < 110 && c.b < 110; }), 0.1);

    // The stroke runs down the box's left edge and along its bottom.
    std::optional<Region> ink = changes.box_within(kSignature.grown(kTolerance));
    ASSERT_TRUE(ink) << "the signature is not where it was placed";
    const auto dark = [](Rgb c) { return c.r < 90 && c.g < 90 && c.b < 90; };
    EXPECT_GT(changes.share({sx - 0.01, sy + sh * 0.3, 0.02, sh * 0.4}, dark), 0.2) << "left edge";
    EXPECT_GT(changes.share({sx + sw * 0.3, sy + sh - 0.01, sw * 0.4, 0.02}, dark), 0.2) << "bottom edge";
    EXPECT_EQ(changes.share({sx + sw * 0.5, sy, sw * 0.5, sh * 0.6}, dark), 0) << "top right";
    EXPECT_NEAR(ink->x, sx, kTolerance);
    EXPECT_NEAR(ink->y, sy, kTolerance);
    EXPECT_NEAR(ink->x + ink->w, sx + sw, kTolerance);
    EXPECT_NEAR(ink->y + ink->h, sy + sh, kTolerance);
}

std::vector<Turn> every_turn() {
    std::vector<Turn> turns;
    for (int own : {0, 90, 180, 270}) {
        for (int request : {0, 90, 180, 270}) turns.push_back({own, request});
    }
    return turns;
}

INSTANTIATE_TEST_SUITE_P(OwnRotationRequestAndBoth, TurnedPage, ::testing::ValuesIn(every_turn()), describe);

}  // namespace
}  // namespace sheafmill::testing
