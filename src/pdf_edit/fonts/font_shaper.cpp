/*
 * Wraps a HarfBuzz face and font for one font program. Both factories reject a program whose face
 * has no glyphs and record its units per em. Every measure (shaped positions, advances, outlines,
 * ascent and descent) is multiplied by 1000 and divided by those units to give thousandths of the
 * font size. shape runs one buffer through hb_shape and copies glyph ids, clusters and scaled
 * positions. glyph_texts then shares the run's characters among those glyphs for readers. outline
 * drives HarfBuzz's drawing callbacks into content-stream path operators through one shared
 * callback table.
 */
#include "pdf_edit/fonts/font_shaper.hpp"

#include <hb.h>

#include <cstdio>
#include <iterator>
#include <map>

namespace sheafmill {

// The deleters are defined here, so the header needs only forward declarations of the HarfBuzz
// types.
void FontShaper::FaceDone::operator()(hb_face_t* face) const { hb_face_destroy(face); }
void FontShaper::FontDone::operator()(hb_font_t* font) const { hb_font_destroy(font); }

namespace {

std::expected<FontShaper, std::string> failed(const std::string& what) {
    return std::unexpected("cannot read the font " + what);
}

}  // namespace

// Each test is a fixed Unicode range. U+0301 (combining acute) and U+0628 (Arabic beh) fall inside
// one; U+0041 does not.
bool needs_shaping(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0590 && c <= 0x109F) || (c >= 0x1700 && c <= 0x1DFF) ||
           (c >= 0x200C && c <= 0x200F) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xA800 && c <= 0xABFF) ||
           (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE00 && c <= 0xFE2F) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x11000 && c <= 0x11FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

std::expected<FontShaper, std::string> FontShaper::from_file(const std::string& path, int index) {
    // The _or_fail variant gives null for an unreadable file. A readable file that is not a font,
    // or an index past its faces, instead gives a face with no glyphs, which is caught below.
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (blob == nullptr) return failed(path);
    FontShaper shaper;
    shaper.face_.reset(hb_face_create(blob, static_cast<unsigned>(index)));
    // The face keeps its own reference to the blob, so this one can be dropped straight away.
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(shaper.face_.get()) == 0) return failed(path);
    shaper.font_.reset(hb_font_create(shaper.face_.get()));
    shaper.units_ = hb_face_get_upem(shaper.face_.get());
    return shaper;
}

std::expected<FontShaper, std::string> FontShaper::from_bytes(std::string_view program) {
    FontShaper shaper;
    // HB_MEMORY_MODE_DUPLICATE copies the bytes, so the shaper does not depend on how long the
    // caller's program buffer lives.
    hb_blob_t* blob = hb_blob_create(program.data(), static_cast<unsigned>(program.size()), HB_MEMORY_MODE_DUPLICATE,
                                     nullptr, nullptr);
    shaper.face_.reset(hb_face_create(blob, 0));
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(shaper.face_.get()) == 0) return failed("program");
    shaper.font_.reset(hb_font_create(shaper.face_.get()));
    shaper.units_ = hb_face_get_upem(shaper.face_.get());
    return shaper;
}

bool FontShaper::has_glyph(char32_t c) const { return nominal_glyph(c) != 0; }

std::uint32_t FontShaper::nominal_glyph(char32_t c) const {
    hb_codepoint_t glyph = 0;
    // HarfBuzz reports no glyph by returning false; that case becomes glyph 0, the value has_glyph
    // tests against.
    return hb_font_get_nominal_glyph(font_.get(), c, &glyph) ? glyph : 0;
}

std::vector<ShapedGlyph> FontShaper::shape(const std::u32string& text, bool right_to_left, const std::string& script,
                                           const std::string& language) const {
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text is added with item offset 0, so each glyph's cluster is an index into text,
    // as glyph_texts expects.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    if (!script.empty()) hb_buffer_set_script(buffer, hb_script_from_string(script.c_str(), -1));
    if (!language.empty()) hb_buffer_set_language(buffer, hb_language_from_string(language.c_str(), -1));
    hb_buffer_guess_segment_properties(buffer);
    // The direction is set after the guess, so the caller's choice overrides whatever the guess
    // filled in; the script and language set above are kept by it.
    hb_buffer_set_direction(buffer, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(font_.get(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<ShapedGlyph> glyphs(count);
    // For example, with 2048 units per em, an x_advance of 1229 becomes 600.1.
    const double scale = 1000 / units_;
    for (unsigned i = 0; i < count; ++i) {
        glyphs[i] = {infos[i].codepoint, infos[i].cluster, positions[i].x_advance * scale,
                     positions[i].x_offset * scale, positions[i].y_offset * scale};
    }
    hb_buffer_destroy(buffer);
    return glyphs;
}

std::vector<GlyphText> glyph_texts(const std::vector<ShapedGlyph>& shaped, const std::u32string& text,
                                   bool right_to_left) {
    // The glyphs of each cluster in the text's order.
    std::map<std::size_t, std::vector<std::size_t>> clusters;
    // Walking a right-to-left run from its last glyph puts each cluster's glyphs in character
    // order. Glyph 0 joins no cluster, so it keeps empty text; its characters fall inside the span
    // of the cluster before.
    for (std::size_t n = 0; n < shaped.size(); ++n) {
        const std::size_t i = right_to_left ? shaped.size() - 1 - n : n;
        if (shaped[i].glyph != 0) clusters[shaped[i].cluster].push_back(i);
    }
    std::vector<GlyphText> texts(shaped.size());
    for (auto cluster = clusters.begin(); cluster != clusters.end(); ++cluster) {
        // The first cluster starts at 0, so no leading characters are lost. Each span ends where
        // the next cluster starts, or at the end of the text.
        const std::size_t start = cluster == clusters.begin() ? 0 : cluster->first;
        const std::size_t end = std::next(cluster) == clusters.end() ? text.size() : std::next(cluster)->first;
        const std::vector<std::size_t>& glyphs = cluster->second;
        const std::size_t count = end - start;
        for (std::size_t g = 0; g < glyphs.size(); ++g) texts[glyphs[g]].rank = g;
        // In "ffi" shaped to clusters 0 and 2, cluster 0 spans two characters with one glyph, so
        // first = 2 and the glyph reads "ff". In a reordered cluster of two glyphs and two
        // characters, first = 1, so each glyph takes one character.
        if (glyphs.size() <= count) {
            const std::size_t first = count - (glyphs.size() - 1);
            texts[glyphs[0]].text = text.substr(start, first);
            for (std::size_t g = 1; g < glyphs.size(); ++g) texts[glyphs[g]].text = text.substr(start + first + g - 1, 1);
            continue;
        }
        // More glyphs than characters: a character each for the glyphs that
        // advance, then for the first of the others.
        std::vector<bool> reads(glyphs.size(), false);
        std::size_t left = count;
        // Two passes hand out characters while any are left, first to glyphs that advance, then to
        // the others in order. A split vowel with advances 0 and 450 and one character gives it to
        // the second glyph.
        for (bool advancing : {true, false}) {
            for (std::size_t g = 0; g < glyphs.size() && left > 0; ++g) {
                if (!reads[g] && (shaped[glyphs[g]].advance != 0) == advancing) reads[g] = true, --left;
            }
        }
        // Characters go out in glyph order, so each reading glyph takes the next one from the
        // span.
        for (std::size_t g = 0, next = start; g < glyphs.size(); ++g) {
            if (reads[g]) texts[glyphs[g]].text = text.substr(next++, 1);
        }
    }
    // A mark laid back over the glyphs before it ends where readers do not
    // look for the next glyph, so they would put a space after it: its
    // characters go to the glyph before it in its cluster, and it reads as
    // nothing.
    for (const auto& [start, glyphs] : clusters) {
        // reading holds the last glyph so far that has text; glyphs.size() means none yet, and a
        // mark at the cluster's start hands nothing over.
        std::size_t reading = glyphs.size();
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            const ShapedGlyph& glyph = shaped[glyphs[g]];
            std::u32string& own = texts[glyphs[g]].text;
            // In "a mark laid back", glyph 0 reads U+0915 and glyph 1 (advance 0, x_offset -220)
            // reads U+0942. Glyph 1 passes its text to glyph 0, which then reads both characters.
            if (!right_to_left && reading < glyphs.size() && glyph.advance == 0 && glyph.x_offset < 0) {
                texts[glyphs[reading]].text += own;
                own.clear();
            } else if (!own.empty()) {
                reading = g;
            }
        }
    }
    return texts;
}

namespace {

// A path written as HarfBuzz draws it, each point scaled into thousandths.
struct OutlineWriter {
    // This is 1000 divided by the units per em, set by outline.
    double scale = 1;
    std::string path;

    void point(double x, double y) {
        char text[64];
        // Two decimals, then a blank, so the operator written next is separated from the last
        // number.
        std::snprintf(text, sizeof text, "%.2f %.2f ", x * scale, y * scale);
        path += text;
    }
};

OutlineWriter& writer(void* data) { return *static_cast<OutlineWriter*>(data); }

hb_draw_funcs_t* outline_funcs() {
    // The table is built on the first call only; C++ runs a static local's initializer once even
    // when first calls overlap. It is then frozen so every font can share it.
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* made = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            made, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                writer(data).point(x, y);
                writer(data).path += "m\n";
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            made, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                writer(data).point(x, y);
                writer(data).path += "l\n";
            },
            nullptr, nullptr);
        // A quadratic curve as the cubic one it is.
        hb_draw_funcs_set_quadratic_to_func(
            made, [](hb_draw_funcs_t*, void* data, hb_draw_state_t* at, float cx, float cy, float x, float y, void*) {
                OutlineWriter& out = writer(data);
                // A quadratic curve becomes a cubic one with control points two thirds of the way
                // from each end toward the quadratic control point. From (0,0) with control
                // (300,600) to (600,0), this gives (200,400), (400,400) and (600,0).
                out.point(at->current_x + 2.0 / 3 * (cx - at->current_x), at->current_y + 2.0 / 3 * (cy - at->current_y));
                out.point(x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y));
                out.point(x, y);
                out.path += "c\n";
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            made, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
                     float y, void*) {
                OutlineWriter& out = writer(data);
                out.point(c1x, c1y);
                out.point(c2x, c2y);
                out.point(x, y);
                out.path += "c\n";
            },
            nullptr, nullptr);
        // Each contour closes with "h", so a drawn outline ends with that operator.
        hb_draw_funcs_set_close_path_func(
            made, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) { writer(data).path += "h\n"; }, nullptr,
            nullptr);
        hb_draw_funcs_make_immutable(made);
        return made;
    }();
    return funcs;
}

}  // namespace

std::string FontShaper::outline(std::uint32_t glyph) const {
    OutlineWriter out{1000 / units_, {}};
    // A glyph with no outline, such as a space, calls no callbacks, so the path stays empty.
    hb_font_get_glyph_shape(font_.get(), glyph, outline_funcs(), &out);
    return out.path;
}

double FontShaper::advance(std::uint32_t glyph) const {
    // The font is created at its default scale, which equals the units per em, so the advance
    // comes in font units before scaling.
    return hb_font_get_glyph_h_advance(font_.get(), glyph) * 1000 / units_;
}

double FontShaper::ascent() const {
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font_.get(), &extents);
    return extents.ascender * 1000 / units_;
}

double FontShaper::descent() const {
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font_.get(), &extents);
    // The descender is negative below the baseline, so the result is too.
    return extents.descender * 1000 / units_;
}

}  // namespace sheafmill
