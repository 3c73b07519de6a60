/*
 * Matches base font names to the Helvetica, Times and Courier faces, looks up their glyph widths,
 * and holds the glyph-name tables of the three named encodings. standard_font strips a subset
 * prefix and spaces, picks the family from how the name starts, and picks the face from Bold,
 * Italic or Oblique anywhere in the name. face_of folds that into a StandardFace, whose
 * name-sorted width table standard_glyph_width binary-searches. named_encoding returns pointers to
 * static tables, so callers may keep them.
 */
#include "pdf_edit/fonts/standard_fonts.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "pdf_edit/fonts/standard_font_widths.hpp"

namespace sheafmill {
namespace {

// The encodings as the PDF format defines them.
// clang-format off
constexpr std::array<std::string_view, 256> win_ansi_encoding = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
    "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright",
    "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
    "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    "", "Euro", "", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl", "circumflex",
    "perthousand", "Scaron", "guilsinglleft", "OE", "", "Zcaron", "", "", "quoteleft", "quoteright",
    "quotedblleft", "quotedblright", "bullet", "endash", "emdash", "tilde", "trademark", "scaron",
    "guilsinglright", "oe", "", "zcaron", "Ydieresis", "space", "exclamdown", "cent", "sterling", "currency",
    "yen", "brokenbar", "section", "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot",
    "hyphen", "registered", "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu",
    "paragraph", "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
    "onehalf", "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis",
    "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute",
    "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis",
    "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute",
    "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde", "ograve",
    "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex",
    "udieresis", "yacute", "thorn", "ydieresis",
};

// Indexed by code like the table above, with an empty name for a code that has no glyph. An
// initializer shorter than 256 would leave the trailing codes as empty views.
constexpr std::array<std::string_view, 256> standard_encoding = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quoteright", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
    "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright",
    "asciicircum", "underscore", "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "exclamdown", "cent", "sterling", "fraction", "yen", "florin",
    "section", "currency", "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright",
    "fi", "fl", "", "endash", "dagger", "daggerdbl", "periodcentered", "", "paragraph", "bullet",
    "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand", "",
    "questiondown", "", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", "",
    "ring", "cedilla", "", "hungarumlaut", "ogonek", "caron", "emdash", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "AE", "", "ordfeminine", "", "", "", "", "Lslash", "Oslash", "OE", "ordmasculine",
    "", "", "", "", "", "ae", "", "", "", "dotlessi", "", "", "lslash", "oslash", "oe", "germandbls", "", "",
    "", "",
};

// Reached only when named_encoding is given this exact name. Any other encoding name gets no
// table, and the caller falls back.
constexpr std::array<std::string_view, 256> mac_roman_encoding = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
    "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright",
    "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
    "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    "", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute", "agrave",
    "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave", "ecircumflex", "edieresis",
    "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute", "ograve", "ocircumflex", "odieresis",
    "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger", "degree", "cent", "sterling", "section",
    "bullet", "paragraph", "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "", "AE",
    "Oslash", "", "plusminus", "", "", "yen", "mu", "", "", "", "", "", "ordfeminine", "ordmasculine", "", "ae",
    "oslash", "questiondown", "exclamdown", "logicalnot", "", "florin", "", "", "guillemotleft",
    "guillemotright", "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE", "oe", "endash", "emdash",
    "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide", "", "ydieresis", "Ydieresis",
    "fraction", "Euro", "guilsinglleft", "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered",
    "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis",
    "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex", "", "Ograve", "Uacute",
    "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring",
    "cedilla", "hungarumlaut", "ogonek", "caron",
};

// clang-format on

enum class Face { regular, bold, italic, bold_italic };
// Family and Face are the parsed form of a name, before face_of decides which width table applies.
enum class Family { helvetica, times, courier };

// The family and face one base font name was read as.
struct StandardFont {
    Family family;
    Face face;
};

// Case-sensitive substring test, used for the style words in a font name.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// For example, "ABCDEF+Arial,BoldItalic" loses its prefix and becomes Helvetica bold italic, and
// "Times New Roman" becomes "TimesNewRoman", Times regular. Names that start with none of the
// family words give nothing.
std::optional<StandardFont> standard_font(std::string_view base_font) {
    // Only the length and the '+' at index 6 are checked, not the six characters before it.
    if (base_font.size() > 7 && base_font[6] == '+') base_font.remove_prefix(7);
    std::string name;
    // Spaces are removed so that "Times New Roman" and "Courier New" start with their family
    // words.
    for (char c : base_font) {
        if (c != ' ') name += c;
    }
    std::optional<Family> family;
    // The comparison is case-sensitive, so "helvetica" in lower case is not recognized.
    if (name.starts_with("Helvetica") || name.starts_with("Arial")) {
        family = Family::helvetica;
    } else if (name.starts_with("Times")) {
        family = Family::times;
    } else if (name.starts_with("Courier")) {
        family = Family::courier;
    }
    if (!family) return std::nullopt;
    const bool bold = contains(name, "Bold");
    // Oblique counts as italic, so both words land on the same Face.
    const bool italic = contains(name, "Italic") || contains(name, "Oblique");
    const Face face = bold && italic ? Face::bold_italic
                      : bold         ? Face::bold
                      : italic       ? Face::italic
                                     : Face::regular;
    return StandardFont{*family, face};
}

// Helvetica's italic faces share the upright faces' tables, and all Courier faces share one table.
// Only Times picks among four.
StandardFace face_of(const StandardFont& font) {
    switch (font.family) {
        case Family::helvetica:
            return font.face == Face::bold || font.face == Face::bold_italic ? StandardFace::helvetica_bold
                                                                             : StandardFace::helvetica;
        case Family::courier:
            return StandardFace::courier;
        case Family::times:
            break;
    }
    switch (font.face) {
        case Face::regular:
            return StandardFace::times_roman;
        case Face::bold:
            return StandardFace::times_bold;
        case Face::italic:
            return StandardFace::times_italic;
        case Face::bold_italic:
            return StandardFace::times_bold_italic;
    }
    // Reached only for values outside the Face enumerators; they fall back to Times Roman.
    return StandardFace::times_roman;
}

}  // namespace

// Names are matched exactly and without a leading slash, so callers strip the slash qpdf keeps.
const std::array<std::string_view, 256>* named_encoding(std::string_view name) {
    if (name == "WinAnsiEncoding") return &win_ansi_encoding;
    if (name == "StandardEncoding") return &standard_encoding;
    if (name == "MacRomanEncoding") return &mac_roman_encoding;
    return nullptr;
}

// True for exactly the names standard_glyph_width would look widths up for.
bool is_standard_text_font(std::string_view base_font) { return standard_font(base_font).has_value(); }

std::optional<double> standard_glyph_width(std::string_view base_font, std::string_view glyph) {
    std::optional<StandardFont> font = standard_font(base_font);
    // An empty glyph name, as for an unused code, never gets a standard width.
    if (!font || glyph.empty()) return std::nullopt;
    std::span<const GlyphWidth> widths = standard_face_widths(face_of(*font));
    // lower_bound with a projection on name requires each table to be sorted by name. The equality
    // check then rejects the neighbouring glyph that lower_bound lands on when the name is absent.
    auto found = std::ranges::lower_bound(widths, glyph, {}, &GlyphWidth::name);
    if (found == widths.end() || found->name != glyph) return std::nullopt;
    return found->width;
}

}  // namespace sheafmill
