/*
 * Maps each glyph number of a CFF program to its CID, reading only what that needs. The header
 * gives where the name INDEX starts and the top dictionary INDEX follows it. The first top
 * dictionary yields the ROS flag and the offsets of the charset and the char strings. The char
 * strings INDEX gives the glyph count, and the charset (predefined, or format 0, 1 or 2) fills the
 * vector that cid() indexes. Every byte is read through number_at, so a program cut short makes
 * read return an error instead of reading past the end.
 */
#include "pdf_edit/fonts/cff_charset.hpp"

namespace sheafmill {
namespace {

// Big-endian numbers of `size` bytes at `at`; nothing past the end.
std::optional<std::uint32_t> number_at(std::string_view bytes, std::size_t at, std::size_t size) {
    // The check is a subtraction so that a large `at` cannot overflow a sum. `size` is at most 4
    // at every call, so the value fits in 32 bits.
    if (at > bytes.size() || size > bytes.size() - at) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// An INDEX: its element count and the bytes of each element.
struct Index {
    std::uint32_t count = 0;
    std::size_t offsets = 0, offset_size = 0, data = 0;  // where its offsets and its data start
    std::size_t end = 0;                                 // the first byte after it
};

std::optional<Index> index_at(std::string_view bytes, std::size_t at) {
    Index index;
    std::optional<std::uint32_t> count = number_at(bytes, at, 2);
    if (!count) return std::nullopt;
    index.count = *count;
    // An empty INDEX is only its two-byte count, with no offset size and no offsets.
    if (index.count == 0) {
        index.end = at + 2;
        return index;
    }
    std::optional<std::uint32_t> offset_size = number_at(bytes, at + 2, 1);
    if (!offset_size || *offset_size < 1 || *offset_size > 4) return std::nullopt;
    index.offset_size = *offset_size;
    index.offsets = at + 3;
    // Example: an INDEX at byte 4 with one element and one-byte offsets has its offsets at 7 and
    // 8, and data = 7 + 2 - 1 = 8. Offset 1 then names byte 9, the first byte after the offsets.
    index.data = index.offsets + (index.count + 1) * index.offset_size - 1;  // offsets count from 1
    std::optional<std::uint32_t> last = number_at(bytes, index.offsets + index.count * index.offset_size, index.offset_size);
    // The last offset is the data's size plus one, so it must be at least 1 and must stay within
    // the bytes.
    if (!last || *last < 1 || index.data + *last > bytes.size()) return std::nullopt;
    index.end = index.data + *last;
    return index;
}

std::optional<std::string_view> element(std::string_view bytes, const Index& index, std::uint32_t n) {
    if (n >= index.count) return std::nullopt;
    std::optional<std::uint32_t> start = number_at(bytes, index.offsets + n * index.offset_size, index.offset_size);
    std::optional<std::uint32_t> end = number_at(bytes, index.offsets + (n + 1) * index.offset_size, index.offset_size);
    // The offsets must rise and stay within the bytes, so the returned view never reaches past the
    // program.
    if (!start || !end || *start < 1 || *end < *start || index.data + *end > bytes.size()) return std::nullopt;
    return bytes.substr(index.data + *start, *end - *start);
}

// What the charset is read with from the top dictionary.
struct TopDictionary {
    bool cid_keyed = false;
    std::optional<std::int64_t> charset, char_strings;  // offsets from the program's start
};

// The dictionary's operators and their operands, integers only (a real
// operand is read past and counts as 0).
std::optional<TopDictionary> read_top_dictionary(std::string_view dict) {
    TopDictionary top;
    std::vector<std::int64_t> operands;
    for (std::size_t i = 0; i < dict.size();) {
        const unsigned b0 = static_cast<unsigned char>(dict[i]);
        if (b0 <= 21) {
            unsigned op = b0;
            // Operator 12 takes a second byte and is kept apart from the one-byte operators as
            // 1200 plus that byte.
            if (b0 == 12) {
                std::optional<std::uint32_t> second = number_at(dict, i + 1, 1);
                if (!second) return std::nullopt;
                op = 1200 + *second;
                ++i;
            }
            ++i;
            if (op == 1230) top.cid_keyed = true;  // ROS
            // Operands are cleared after every operator, so an operator sees only the operands
            // just before it; the last of these is taken as the offset.
            if (op == 15 && !operands.empty()) top.charset = operands.back();
            if (op == 17 && !operands.empty()) top.char_strings = operands.back();
            operands.clear();
        } else if (b0 == 28 || b0 == 29) {
            const std::size_t size = b0 == 28 ? 2 : 4;
            std::optional<std::uint32_t> value = number_at(dict, i + 1, size);
            if (!value) return std::nullopt;
            // Both forms are signed: 28 reads two bytes and 29 reads four.
            operands.push_back(size == 2 ? static_cast<std::int16_t>(*value) : static_cast<std::int32_t>(*value));
            i += 1 + size;
        } else if (b0 == 30) {
            // A real: nibbles up to one of 0xF.
            for (++i;; ++i) {
                if (i >= dict.size()) return std::nullopt;
                const unsigned b = static_cast<unsigned char>(dict[i]);
                if ((b & 0x0F) == 0x0F || (b >> 4) == 0x0F) break;
            }
            ++i;
            operands.push_back(0);
        } else if (b0 >= 32 && b0 <= 246) {
            operands.push_back(static_cast<std::int64_t>(b0) - 139);
            ++i;
        } else if (b0 >= 247 && b0 <= 254) {
            std::optional<std::uint32_t> b1 = number_at(dict, i + 1, 1);
            if (!b1) return std::nullopt;
            // Example: bytes 247 0 give 108, and bytes 254 255 give -(3 * 256 + 255) - 108 =
            // -1131.
            operands.push_back(b0 <= 250 ? (b0 - 247) * 256 + *b1 + 108
                                         : -static_cast<std::int64_t>((b0 - 251) * 256 + *b1) - 108);
            i += 2;
        } else {
            // Bytes 22 to 27, 31 and 255 end the read with nothing.
            return std::nullopt;  // reserved
        }
    }
    return top;
}

}  // namespace

std::expected<std::optional<CffCharset>, std::string> CffCharset::read(std::string_view cff) {
    const std::unexpected<std::string> unreadable("the CFF program cannot be read");
    std::optional<std::uint32_t> header_size = number_at(cff, 2, 1);
    if (!header_size) return unreadable;
    std::optional<Index> names = index_at(cff, *header_size);
    if (!names) return unreadable;
    std::optional<Index> tops = index_at(cff, names->end);
    if (!tops) return unreadable;
    std::optional<std::string_view> dict = element(cff, *tops, 0);
    if (!dict) return unreadable;
    std::optional<TopDictionary> top = read_top_dictionary(*dict);
    if (!top) return unreadable;
    // A font without ROS is read without error but gives no charset.
    if (!top->cid_keyed) return std::nullopt;
    if (!top->char_strings || *top->char_strings < 0) return unreadable;
    std::optional<Index> glyphs = index_at(cff, static_cast<std::size_t>(*top->char_strings));
    // The glyph count comes from the char strings INDEX; a program with no glyphs is an error.
    if (!glyphs || glyphs->count == 0) return unreadable;

    CffCharset charset;
    // Glyph 0 keeps CID 0, because the charset's entries start at glyph 1.
    charset.cids_.assign(glyphs->count, 0);
    // A missing charset entry counts as offset 0.
    const std::int64_t at = top->charset.value_or(0);
    if (at == 0) {
        // The predefined charset that numbers the glyphs in order.
        for (std::uint32_t glyph = 0; glyph < glyphs->count; ++glyph) charset.cids_[glyph] = static_cast<std::uint16_t>(glyph);
        return charset;
    }
    // Offsets 1 and 2 select predefined charsets, which are not read here.
    if (at < 3) return unreadable;  // a predefined charset of glyph names
    std::size_t pos = static_cast<std::size_t>(at);
    std::optional<std::uint32_t> format = number_at(cff, pos++, 1);
    if (!format || *format > 2) return unreadable;
    // Each pass reads one entry and advances `glyph` at least once, so the loop ends. An entry
    // that runs past the bytes is an error.
    for (std::uint32_t glyph = 1; glyph < glyphs->count;) {
        std::optional<std::uint32_t> first = number_at(cff, pos, 2);
        if (!first) return unreadable;
        std::uint32_t left = 0;  // glyphs of the range after its first
        if (*format == 0) {
            pos += 2;
        } else {
            std::optional<std::uint32_t> count = number_at(cff, pos + 2, *format == 1 ? 1 : 2);
            if (!count) return unreadable;
            left = *count;
            pos += *format == 1 ? 3 : 4;
        }
        // Example: format 2 with first 1000 and two left gives three glyphs the CIDs 1000, 1001
        // and 1002. A range that would pass 65535 is refused, since CIDs are held in 16 bits.
        if (*first + left > 0xFFFF) return unreadable;
        // A range longer than the glyphs left stops at the last glyph.
        for (std::uint32_t k = 0; k <= left && glyph < glyphs->count; ++k, ++glyph)
            charset.cids_[glyph] = static_cast<std::uint16_t>(*first + k);
    }
    return charset;
}

std::optional<std::uint32_t> CffCharset::cid(std::uint32_t glyph) const {
    if (glyph >= cids_.size()) return std::nullopt;
    return cids_[glyph];
}

}  // namespace sheafmill
