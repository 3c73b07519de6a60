/*
 * Reads a form's own Type0 font over a TrueType CIDFont and draws a line in it only when every
 * glyph can be written and read back. read checks the font's structure and parses the Encoding
 * CMap. It then loads the embedded program into a FontShaper and builds a glyph-to-CID map from
 * CIDToGIDMap, widths by CID and a ToUnicode table by code. draw shapes each direction run, and
 * code_of looks through the CMap for bytes whose CID selects each glyph. Draw gives nothing for
 * the whole line if any glyph is missing, has no code, or reads back as other text.
 */
#include "pdf_edit/fonts/own_composite_font.hpp"

#include <algorithm>
#include <exception>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_edit/fonts/cid_font_entries.hpp"
#include "pdf_edit/fonts/to_unicode.hpp"
#include "pdf_edit/fonts/unicode_layout.hpp"

namespace sheafmill {
namespace {

bool is_name(QPDFObjectHandle value, const char* name) { return value.isName() && value.getName() == name; }

}  // namespace

std::optional<OwnCompositeFont> OwnCompositeFont::read(QPDF& qpdf, QPDFObjectHandle font, const std::string& resource) {
    // Any exception from qpdf while reading makes the font unusable rather than failing the
    // caller.
    try {
        if (!font.isDictionary() || !is_name(font.getKey("/Subtype"), "/Type0")) return std::nullopt;
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        // Only the first descendant font is used.
        QPDFObjectHandle cid_font = descendants.isArray() && descendants.getArrayNItems() > 0
                                        ? descendants.getArrayItem(0)
                                        : QPDFObjectHandle::newNull();
        if (!cid_font.isDictionary() || !is_name(cid_font.getKey("/Subtype"), "/CIDFontType2")) return std::nullopt;
        QPDFObjectHandle descriptor = cid_font.getKey("/FontDescriptor");
        // A default handle is not a stream, so a missing descriptor is rejected on the next line.
        QPDFObjectHandle file = descriptor.isDictionary() ? descriptor.getKey("/FontFile2") : QPDFObjectHandle();
        QPDFObjectHandle to_unicode = font.getKey("/ToUnicode");
        if (!file.isStream() || !to_unicode.isStream()) return std::nullopt;

        ObjectReader reader(qpdf);
        std::optional<FontCMap> cmap = read_cmap(reader, font.getKey("/Encoding"));
        // A CMap that cannot be read, or whose cids_unknown is set, is rejected.
        if (!cmap || cmap->cids_unknown) return std::nullopt;
        std::shared_ptr<Buffer> program = file.getStreamData(qpdf_dl_generalized);
        std::expected<FontShaper, std::string> shaper = FontShaper::from_bytes(
            std::string_view(reinterpret_cast<const char*>(program->getBuffer()), program->getSize()));
        if (!shaper) return std::nullopt;

        OwnCompositeFont own(std::move(*shaper));
        own.font_ = font;
        own.resource_ = resource;
        own.cmap_ = std::move(*cmap);
        QPDFObjectHandle map = cid_font.getKey("/CIDToGIDMap");
        if (map.isStream()) {
            std::shared_ptr<Buffer> data = map.getStreamData(qpdf_dl_generalized);
            own.cids_.emplace();
            const unsigned char* bytes = data->getBuffer();
            // The map holds one two-byte big-endian glyph number per CID, and an odd trailing byte
            // is ignored. Since emplace keeps the first entry, a glyph mapped by CIDs 3 and 7 is
            // reached through CID 3.
            for (std::size_t cid = 0; 2 * cid + 1 < data->getSize(); ++cid) {
                own.cids_->emplace(bytes[2 * cid] << 8 | bytes[2 * cid + 1], static_cast<std::uint32_t>(cid));
            }
        } else if (!map.isNull() && !is_name(map, "/Identity")) {
            return std::nullopt;
        }
        // Without a /DW number the default width stays 1000.
        if (std::optional<double> dw = number_of(cid_font.getKey("/DW"))) own.default_width_ = *dw;
        QPDFObjectHandle widths = cid_font.getKey("/W");
        if (widths.isArray()) {
            // Only the first width value given for each CID is kept.
            walk_cid_array(reader, widths, 1,
                           [&](std::uint32_t cid, const std::vector<double>& w) { own.widths_[cid] = w[0]; });
        }
        std::shared_ptr<Buffer> text = to_unicode.getStreamData(qpdf_dl_generalized);
        for (auto& [code, characters] :
             read_to_unicode(std::string_view(reinterpret_cast<const char*>(text->getBuffer()), text->getSize())))
            own.texts_.emplace(code, characters);
        return own;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The code whose CID selects the glyph, with that CID.
std::optional<std::pair<std::string, std::uint32_t>> OwnCompositeFont::code_of(std::uint32_t glyph) const {
    std::uint32_t cid = glyph;
    if (cids_) {
        auto found = cids_->find(glyph);
        if (found == cids_->end()) return std::nullopt;
        cid = found->second;
    }
    auto code = [&](std::uint32_t value, std::size_t length) -> std::optional<std::pair<std::string, std::uint32_t>> {
        // Writes the value as big-endian bytes, so 0x0159 in two bytes gives 01 59. The result is
        // used only if the CMap maps those bytes back to the same CID.
        std::string bytes(length, '\0');
        for (std::size_t i = length, v = value; i-- > 0; v >>= 8) bytes[i] = static_cast<char>(v & 0xFF);
        if (cmap_.cid_of(GlyphCode{value, bytes}) != cid) return std::nullopt;
        return std::pair{bytes, cid};
    };
    // For a two-byte identity CMap the code is the CID itself.
    if (cmap_.is_two_byte_identity()) return code(cid, 2);
    for (auto range = cmap_.cids.rbegin(); range != cmap_.cids.rend(); ++range) {
        // cid >= range->cid is checked first so the subtraction cannot wrap, and comparing the
        // difference avoids overflow in range->cid plus the span. For example, low 0x20, high 0x7E
        // and cid 1 map CID 5 to code 0x24. Ranges are tried from last to first.
        if (cid >= range->cid && cid - range->cid <= range->high - range->low) {
            if (auto found = code(range->low + (cid - range->cid), range->length)) return found;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<GlyphRun>> OwnCompositeFont::draw(const std::u32string& line, const TextLanguage& language) const {
    std::vector<GlyphRun> runs;
    for (const TextRun& direction : visual_runs(line)) {
        const std::u32string text = line.substr(direction.start, direction.length);
        const std::vector<ShapedGlyph> shaped =
            shaper_.shape(text, direction.right_to_left, direction.script, language.of(direction.script));
        const std::vector<GlyphText> texts = glyph_texts(shaped, text, direction.right_to_left);
        GlyphRun run{resource_, font_, {}, ascent(), descent()};
        for (std::size_t i = 0; i < shaped.size(); ++i) {
            const ShapedGlyph& glyph = shaped[i];
            // Glyph 0 means the program lacks a character, so the whole line is refused.
            if (glyph.glyph == 0) return std::nullopt;
            const std::size_t order = (direction.start + glyph.cluster) * kCluster + std::min(texts[i].rank, kCluster - 1);
            if (texts[i].text.empty()) {  // a glyph that reads as nothing
                // A glyph that reads as nothing gets no code and no width but keeps its shaped
                // advance.
                run.glyphs.push_back({"", 0, glyph.advance, glyph.x_offset, glyph.y_offset, order, shaper_.outline(glyph.glyph)});
                continue;
            }
            std::optional<std::pair<std::string, std::uint32_t>> code = code_of(glyph.glyph);
            if (!code) return std::nullopt;
            auto read_back = texts_.find(code->first);
            // The ToUnicode text for the code must equal exactly the text the glyph draws.
            if (read_back == texts_.end() || read_back->second != texts[i].text) return std::nullopt;
            auto width = widths_.find(code->second);
            const double drawn = width == widths_.end() ? default_width_ : width->second;
            // The advance is the font's own width from W or DW, so the layout matches what readers
            // compute. A glyph that shaping gave no advance, such as a mark, keeps 0.
            run.glyphs.push_back({code->first, drawn, glyph.advance == 0 ? 0 : drawn, glyph.x_offset, glyph.y_offset, order});
        }
        // A run that shaped to no glyphs is left out.
        if (!run.glyphs.empty()) runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace sheafmill
