/*
 * Builds a Type0 font from the glyphs that one installed face draws. open reads the face and makes
 * an empty indirect font dictionary. code gives each glyph a two-byte code and records that code's
 * glyph and text. write subsets the face and fills the dictionary from those records: the widths,
 * the CIDToGIDMap and the ToUnicode CMap all come from glyphs_ and texts_. For a CFF face the code
 * is the glyph's CID, or its glyph number when the program is not CID-keyed. For a TrueType face,
 * codes are handed out from 1 for each distinct glyph and text. Codes handed out after write are
 * not in what it wrote.
 */
#include "pdf_edit/fonts/embedded_subset.hpp"

#include <array>
#include <cmath>
#include <memory>

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <qpdf/QUtil.hh>

#include "pdf_edit/fonts/cff_charset.hpp"
#include "pdf_edit/fonts/to_unicode.hpp"

namespace sheafmill {
namespace {

// Rounds to the nearest whole number, with halves away from zero, so 12.5 gives 13.
std::string number(double value) { return std::to_string(static_cast<long long>(std::lround(value))); }

bool has_table(hb_face_t* face, hb_tag_t tag) {
    hb_blob_t* table = hb_face_reference_table(face, tag);
    const bool present = hb_blob_get_length(table) > 0;
    hb_blob_destroy(table);
    return present;
}

std::string blob_bytes(hb_blob_t* blob) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::string bytes(data == nullptr ? "" : std::string(data, length));
    hb_blob_destroy(blob);
    return bytes;
}

std::string table_bytes(hb_face_t* face, hb_tag_t tag) { return blob_bytes(hb_face_reference_table(face, tag)); }

// The box of all glyphs from the font header, in thousandths of the em.
std::array<double, 4> font_box(hb_face_t* face) {
    const std::string head = table_bytes(face, HB_TAG('h', 'e', 'a', 'd'));
    std::array<double, 4> box{0, 0, 0, 0};
    // The box is the four signed 16-bit values at bytes 36 to 43 of the header; a shorter table
    // leaves the box all zero.
    if (head.size() < 44) return box;
    auto int16_at = [&](std::size_t at) {
        return static_cast<std::int16_t>(static_cast<unsigned char>(head[at]) << 8 | static_cast<unsigned char>(head[at + 1]));
    };
    const double units = hb_face_get_upem(face);
    // Example: with 2048 units to the em, a value of -512 gives -250.
    for (std::size_t i = 0; i < 4; ++i) box[i] = int16_at(36 + 2 * i) * 1000 / units;
    return box;
}

std::string postscript_name(hb_face_t* face) {
    unsigned size = 0;
    const unsigned length = hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, nullptr);
    // The first call only measures. The buffer then holds the name and its terminator, and the
    // second call sets size to what it wrote.
    std::string name(length + 1, '\0');  // and the terminating zero
    size = static_cast<unsigned>(name.size());
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name.data());
    name.resize(size);
    return name;
}

// The name without characters that a PDF name or a font name must not hold.
std::string plain_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c > ' ' && c < 127 && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos) out += c;
    }
    // A name left empty becomes Font, so the PDF name is never just the tag.
    return out.empty() ? "Font" : out;
}

// Six capitals that tell this subset from others of the same font.
std::string subset_tag(const std::map<std::uint16_t, std::uint32_t>& glyphs) {
    std::uint32_t hash = 2166136261u;
    // Each code and glyph pair is folded into the hash in code order, so the same codes on the
    // same glyphs always give the same tag.
    for (const auto& [code, glyph] : glyphs) hash = (hash ^ (glyph + 65536u * code)) * 16777619u;
    std::string tag;
    // The letters are the hash's six lowest base-26 digits, lowest first.
    for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
    return tag;
}

}  // namespace

std::expected<std::unique_ptr<EmbeddedSubset>, std::string> EmbeddedSubset::open(QPDF& qpdf, const InstalledFace& face) {
    std::expected<FontShaper, std::string> shaper = FontShaper::from_file(face.path, face.index);
    if (!shaper) return std::unexpected(shaper.error());
    std::unique_ptr<EmbeddedSubset> font(new EmbeddedSubset(qpdf, std::move(*shaper)));
    hb_face_t* program = font->shaper_.face();
    // A CFF table is taken first, and a face with neither table is refused.
    font->cff_ = has_table(program, HB_TAG('C', 'F', 'F', ' '));
    if (!font->cff_ && !has_table(program, HB_TAG('g', 'l', 'y', 'f')))
        return std::unexpected("the font " + face.path + " has no outlines that can be embedded");
    if (font->cff_) {
        hb_blob_t* cff = hb_face_reference_table(program, HB_TAG('C', 'F', 'F', ' '));  // read in place
        unsigned length = 0;
        const char* data = hb_blob_get_data(cff, &length);
        // A CFF program that is not CID-keyed leaves charset_ empty, and code then uses glyph
        // numbers as codes.
        auto charset = CffCharset::read(data == nullptr ? std::string_view() : std::string_view(data, length));
        hb_blob_destroy(cff);
        if (!charset) return std::unexpected("cannot read the font " + face.path + ": " + charset.error());
        font->charset_ = std::move(*charset);
    }
    font->bbox_ = font_box(program);
    font->postscript_name_ = plain_name(postscript_name(program));
    // The dictionary exists, empty, from the moment the font is opened; write fills it later.
    font->dictionary_ = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    return font;
}

std::optional<std::string> EmbeddedSubset::code(std::uint32_t glyph, const std::u32string& text) {
    std::optional<std::uint32_t> code;
    if (cff_) {
        code = charset_ ? charset_->cid(glyph) : glyph;
        // The first text recorded for a CID stays. A later, different text for the same CID gets
        // no code, since the CID's ToUnicode entry can hold only one text.
        if (code && *code <= 0xFFFF && texts_.emplace(static_cast<std::uint16_t>(*code), text).first->second != text)
            return std::nullopt;  // the glyph's CID reads as the text it was first drawn for
    } else if (auto found = codes_.find({glyph, text}); found != codes_.end()) {
        code = found->second;
    } else if (codes_.size() < 0xFFFE) {
        code = static_cast<std::uint32_t>(codes_.size() + 1);
        codes_.emplace(std::pair{glyph, text}, static_cast<std::uint16_t>(*code));
        texts_[static_cast<std::uint16_t>(*code)] = text;
    }
    if (!code || *code > 0xFFFF) return std::nullopt;
    glyphs_[static_cast<std::uint16_t>(*code)] = glyph;
    keep(glyph, text);
    // Returns two bytes, high byte first, as Identity-H takes them: code 0x0102 gives bytes 1 and
    // 2.
    return std::string{static_cast<char>(*code >> 8), static_cast<char>(*code & 0xFF)};
}

void EmbeddedSubset::keep(std::uint32_t glyph, const std::u32string& text) {
    for (char32_t c : text) {
        // A glyph that some character of the text maps to is kept through that character. Other
        // glyphs, such as those made by shaping, are kept by their number.
        if (shaper_.nominal_glyph(c) == glyph) {
            characters_.insert(c);
            return;
        }
    }
    shaped_glyphs_.insert(glyph);
}

// Rounded to three decimals, the precision that is written in W.
double EmbeddedSubset::width(std::uint32_t glyph) const { return std::round(shaper_.advance(glyph) * 1000) / 1000; }

// The program of the glyphs used, and each code's glyph in it.
std::pair<std::string, std::map<std::uint16_t, std::uint32_t>> EmbeddedSubset::subset() const {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input == nullptr) return {};
    // The subsetter keeps the first glyph, the one drawn for codes without
    // a glyph, of its own.
    hb_set_t* characters = hb_subset_input_unicode_set(input);
    for (char32_t c : characters_) hb_set_add(characters, c);
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    for (std::uint32_t glyph : shaped_glyphs_) hb_set_add(glyphs, glyph);
    // Readers draw the glyphs as the codes select them: no character map
    // or layout tables, and with them none of the glyphs that they reach.
    hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"cmap", "name", "post", "GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx",
                            "vhea", "vmtx", "VORG", "COLR", "CPAL", "SVG ", "sbix", "CBDT", "CBLC", "EBDT", "EBLC",
                            "DSIG"})
        hb_set_add(dropped, hb_tag_from_string(tag, 4));
    // A CFF program's glyphs are written out whole, without the shared
    // subroutines: much quicker to subset, and no larger for the few glyphs
    // that a form draws.
    unsigned flags = HB_SUBSET_FLAGS_NO_HINTING;
    if (cff_) flags |= HB_SUBSET_FLAGS_DESUBROUTINIZE;
    // For a CFF program that is not CID-keyed, the codes are its glyph numbers, so the glyphs must
    // not be renumbered.
    if (cff_ && !charset_) flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
    hb_subset_input_set_flags(input, flags);
    hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(shaper_.face(), input);
    hb_subset_input_destroy(input);
    if (plan == nullptr) return {};
    std::map<std::uint16_t, std::uint32_t> new_glyphs;
    // The renumbering is read from the plan before the plan is run and destroyed.
    const hb_map_t* renumbered = hb_subset_plan_old_to_new_glyph_mapping(plan);
    for (const auto& [code, glyph] : glyphs_) new_glyphs[code] = hb_map_get(renumbered, glyph);
    hb_face_t* subset = hb_subset_plan_execute_or_fail(plan);
    hb_subset_plan_destroy(plan);
    if (subset == nullptr) return {};
    // For CFF, only the CFF table is embedded; a TrueType subset is embedded as a whole font file.
    std::string program = cff_ ? blob_bytes(hb_face_reference_table(subset, HB_TAG('C', 'F', 'F', ' ')))
                               : blob_bytes(hb_face_reference_blob(subset));
    hb_face_destroy(subset);
    return {program, new_glyphs};
}

std::expected<void, std::string> EmbeddedSubset::write() {
    auto [program, new_glyphs] = subset();
    // When subsetting fails, the whole program is embedded with its glyph numbers unchanged.
    if (program.empty()) {
        program = cff_ ? blob_bytes(hb_face_reference_table(shaper_.face(), HB_TAG('C', 'F', 'F', ' ')))
                       : blob_bytes(hb_face_reference_blob(shaper_.face()));
        new_glyphs = glyphs_;
    }
    if (program.empty()) return std::unexpected("cannot embed the font " + postscript_name_);

    // The tag is hashed from the codes' original glyphs, so it does not depend on how the
    // subsetter numbers them.
    const std::string name = "/" + subset_tag(glyphs_) + "+" + postscript_name_;
    QPDFObjectHandle file = QPDFObjectHandle::newStream(&qpdf_, program);
    if (cff_) file.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/CIDFontType0C"));
    QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /Flags 4 /ItalicAngle 0 /StemV 80 /FontBBox [" + number(bbox_[0]) + " " +
        number(bbox_[1]) + " " + number(bbox_[2]) + " " + number(bbox_[3]) + "] /Ascent " +
        number(shaper_.ascent()) + " /Descent " + number(shaper_.descent()) + " /CapHeight " +
        number(shaper_.ascent()) + " >>");
    descriptor.replaceKey("/FontName", QPDFObjectHandle::newName(name));
    descriptor.replaceKey(cff_ ? "/FontFile3" : "/FontFile2", file);

    std::string widths = "[";
    for (const auto& [code, glyph] : glyphs_) {
        // Each code gets its own one-width list; codes that are not listed take the DW of 1000.
        widths += " " + std::to_string(code) + " [" + QUtil::double_to_string(width(glyph), 3) + "]";
    }
    QPDFObjectHandle descendant = QPDFObjectHandle::parse(
        "<< /Type /Font /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W " +
        widths + " ] >>");
    descendant.replaceKey("/Subtype", QPDFObjectHandle::newName(cff_ ? "/CIDFontType0" : "/CIDFontType2"));
    descendant.replaceKey("/BaseFont", QPDFObjectHandle::newName(name));
    descendant.replaceKey("/FontDescriptor", qpdf_.makeIndirectObject(descriptor));
    // Only the TrueType font gets a CIDToGIDMap; for CFF, the code that code() gave is used as the
    // CID directly.
    if (!cff_) {
        std::string map;
        for (const auto& [code, glyph] : new_glyphs) {
            // The map holds two bytes per CID, indexed by code, with gaps left zero. Example: code
            // 3 on glyph 17 grows the map to 8 bytes and sets bytes 6 and 7 to 0 and 17. Codes
            // arrive in rising order, so resize only ever grows the map.
            map.resize(2 * (code + 1u), '\0');
            map[2 * code] = static_cast<char>(glyph >> 8);
            map[2 * code + 1] = static_cast<char>(glyph & 0xFF);
        }
        descendant.replaceKey("/CIDToGIDMap", QPDFObjectHandle::newStream(&qpdf_, map));
    }

    dictionary_.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    dictionary_.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type0"));
    dictionary_.replaceKey("/BaseFont", QPDFObjectHandle::newName(name));
    // Identity-H makes each two-byte code its own CID.
    dictionary_.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-H"));
    dictionary_.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({qpdf_.makeIndirectObject(descendant)}));
    // texts_ holds each code's text, so copied text reads as what was drawn.
    dictionary_.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&qpdf_, to_unicode_cmap(texts_)));
    return {};
}

}  // namespace sheafmill
