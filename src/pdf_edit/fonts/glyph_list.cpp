/*
 * Reads glyph names as the characters they stand for, and gives the name new fonts use for a
 * character. glyph_name_text cuts a name at its first period and splits the rest at underscores.
 * It reads each part first by binary search in the glyph list, then as a "uni" value, then as a
 * "u" value; a part that is none of these adds nothing. glyph_name_character narrows that result
 * to one character. glyph_name_of searches a second table, and both searches need their tables
 * sorted as glyph_list_data.hpp states.
 */
#include "pdf_edit/fonts/glyph_list.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "pdf_edit/fonts/glyph_list_data.hpp"

namespace sheafmill {
namespace {

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Upper-case hexadecimal digits as a character value; nothing for anything else.
std::optional<char32_t> hex_value(std::string_view digits) {
    // Empty digits would give 0, but both callers check lengths first. At most six digits reach
    // here, so the value cannot overflow.
    char32_t value = 0;
    for (char d : digits) {
        if (d >= '0' && d <= '9') {
            value = value * 16 + static_cast<char32_t>(d - '0');
        } else if (d >= 'A' && d <= 'F') {
            value = value * 16 + static_cast<char32_t>(d - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// "uni" and groups of four digits, each a character outside the surrogates.
std::optional<std::u32string> uni_text(std::string_view part) {
    // A part must be "uni" plus a multiple of four digits: "uni01590065" gives two characters, and
    // "uni015" gives nothing.
    if (!part.starts_with("uni") || part.size() == 3 || (part.size() - 3) % 4 != 0) return std::nullopt;
    std::u32string text;
    for (std::size_t at = 3; at < part.size(); at += 4) {
        std::optional<char32_t> c = hex_value(part.substr(at, 4));
        if (!c || is_surrogate(*c)) return std::nullopt;
        text += *c;
    }
    return text;
}

// "u" and four to six digits, a character outside the surrogates.
std::optional<char32_t> u_character(std::string_view part) {
    // Lengths 5 to 7 allow four to six digits, so "u1F600" gives U+1F600.
    if (!part.starts_with('u') || part.size() < 5 || part.size() > 7) return std::nullopt;
    std::optional<char32_t> c = hex_value(part.substr(1));
    if (!c || is_surrogate(*c) || *c > 0x10FFFF) return std::nullopt;
    return c;
}

std::u32string part_text(std::string_view part) {
    std::span<const GlyphListEntry> list = glyph_list_entries();
    // lower_bound returns the first entry not less than the part, so the next line must confirm an
    // exact match; a listed name wins over the value forms.
    auto found = std::ranges::lower_bound(list, part, {}, &GlyphListEntry::name);
    if (found != list.end() && found->name == part) return std::u32string(found->text);
    if (std::optional<std::u32string> text = uni_text(part)) return *text;
    if (std::optional<char32_t> c = u_character(part)) return std::u32string(1, *c);
    return {};
}

}  // namespace

std::u32string glyph_name_text(std::string_view name) {
    // With no period, find gives npos and substr keeps the whole name; ".notdef" becomes empty and
    // reads as nothing.
    name = name.substr(0, name.find('.'));
    std::u32string text;
    while (!name.empty()) {
        // min turns npos into the name's length when no underscore is left, so "f_i" splits into
        // "f" and then "i".
        const std::size_t end = std::min(name.find('_'), name.size());
        text += part_text(name.substr(0, end));
        name.remove_prefix(std::min(end + 1, name.size()));
    }
    return text;
}

char32_t glyph_name_character(std::string_view name) {
    const std::u32string text = glyph_name_text(name);
    // "f_i" reads as two characters, so it gives 0.
    return text.size() == 1 ? text.front() : 0;
}

std::string_view glyph_name_of(char32_t character) {
    std::span<const PreferredGlyphName> names = preferred_glyph_names();
    auto found = std::ranges::lower_bound(names, character, {}, &PreferredGlyphName::character);
    return found != names.end() && found->character == character ? found->name : std::string_view();
}

}  // namespace sheafmill
