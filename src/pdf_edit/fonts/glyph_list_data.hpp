// The Adobe Glyph List as tables (tools/make_font_tables.py writes them):
// what glyph_list reads names by.
#pragma once

#include <span>
#include <string_view>

namespace sheafmill {

struct GlyphListEntry {
    std::string_view name;
    std::u32string_view text;  // one character, or a few for some names
};

struct PreferredGlyphName {
    char32_t character;
    std::string_view name;
};

// Every name of the list, sorted by name.
std::span<const GlyphListEntry> glyph_list_entries();

// The name that new fonts give each character the list names, sorted by
// character.
std::span<const PreferredGlyphName> preferred_glyph_names();

}  // namespace sheafmill
