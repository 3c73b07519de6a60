/*
 * Builds a new normal appearance stream for a text or choice field's widget from the field's
 * value, its default appearance string, alignment and flags, and the widget's box, border,
 * background and rotation. FieldAppearances::draw reads those entries and builds a Layout whose
 * ValueFont picks the form's own font (simple or composite) or installed fonts for the value. It
 * then hands the text to single_line, comb, multiline or list_box, each of which returns
 * baseline-placed lines of glyph runs. line_content turns each line into text operators, and
 * outline_content fills the glyphs that carry outlines. Fonts are cached per object so widgets
 * that share them reuse one reading, and finish() hands over to the installed fonts once drawing
 * is done.
 */
#include "pdf_edit/field_appearance.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <qpdf/QUtil.hh>

#include "pdf_assemble/field_tree.hpp"
#include "pdf_edit/appearance_font.hpp"
#include "pdf_edit/fonts/glyph_run.hpp"
#include "pdf_edit/fonts/installed_fonts.hpp"
#include "pdf_edit/fonts/own_composite_font.hpp"
#include "pdf_edit/fonts/text_language.hpp"
#include "pdf_edit/fonts/unicode_layout.hpp"
#include "pdf_edit/forms.hpp"
#include "pdf_edit/utf8.hpp"

namespace sheafmill {

namespace {

// Masks of the field flags "Ff": bits 13, 14, 18 and 25 counted from one, as the PDF standard
// numbers them; 1 << 13 is 8192, the password flag.
constexpr long long kMultiline = 1 << 12, kPassword = 1 << 13, kCombo = 1 << 17, kComb = 1 << 24;
constexpr double kLineSpacing = 1.15;  // of the font size, between the lines of a multiline field or list box

// Formats with three decimals, then strips trailing zeros and a trailing point: 1.500 gives "1.5",
// 10.000 gives "10", and -0.0004 gives "-0.000", then "-0", which is returned as "0". %.3f always
// writes a point, so stripping never eats an integer's zeros.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out == "-0" ? "0" : out;
}

// Non-numbers, including the null handle of an absent key, give the fallback.
double number_or(QPDFObjectHandle value, double fallback) {
    return value.isNumber() ? value.getNumericValue() : fallback;
}

// Only integers count; a real such as 2.0 gives the fallback.
long long integer_or(QPDFObjectHandle value, long long fallback) {
    return value.isInteger() ? value.getIntValue() : fallback;
}

// Anything but a string gives an empty text; strings go through text_string_utf8.
std::string text_of(QPDFObjectHandle value) { return value.isString() ? text_string_utf8(value.getStringValue()) : ""; }

// The font, size and colour of a default appearance string.
struct DefaultAppearance {
    std::string font;  // the font's resource name, with its slash
    double size = 0;   // 0: as large as fits
    // The colour operation as written in DA, operands included; a black fill when DA sets none.
    std::string colour = "0 g";
};

// Turns a name token such as /Helv into QPDF's name form so it matches resource keys; a token that
// is not a name, or that throws while parsing, comes back unchanged.
std::string decoded_name(const std::string& token) {
    try {
        QPDFObjectHandle name = QPDFObjectHandle::parse(token);
        if (name.isName()) return name.getName();
    } catch (const std::exception&) {
    }
    return token;
}

// Splits at PDF white space; a token starting with a digit, sign, point, slash, parenthesis or
// bracket is an operand, any other is an operator. Example: "/Helv 10 Tf 0 g" gives font "/Helv",
// size 10 and colour "0 g".
DefaultAppearance parse_default_appearance(const std::string& text) {
    DefaultAppearance out;
    std::vector<std::string> operands;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::string_view(" \t\r\n\f").find(text[i]) != std::string_view::npos) ++i;
        std::size_t start = i;
        while (i < text.size() && std::string_view(" \t\r\n\f").find(text[i]) == std::string_view::npos) ++i;
        if (i == start) break;
        std::string token = text.substr(start, i - start);
        if (std::string_view("0123456789+-./([]").find(token[0]) != std::string_view::npos) {
            operands.push_back(token);
            continue;
        }
        // Tf takes its last two operands, ignoring any before them; a negative or unparsable size
        // becomes 0, meaning fit to the box.
        if (token == "Tf" && operands.size() >= 2) {
            out.font = decoded_name(operands[operands.size() - 2]);
            out.size = std::max(0.0, std::atof(operands.back().c_str()));
        } else if ((token == "g" && operands.size() == 1) || (token == "rg" && operands.size() == 3) ||
                   (token == "k" && operands.size() == 4)) {
            // Reached only for g, rg or k with exactly 1, 3 or 4 operands; the last such operator
            // in the string wins.
            out.colour.clear();
            for (const std::string& operand : operands) out.colour += operand + " ";
            out.colour += token;
        }
        // Operands never carry past an operator, whether it was recognised or not.
        operands.clear();
    }
    return out;
}

// A colour array of "MK" as a fill (or stroke) operation; empty for none.
std::string colour_operation(QPDFObjectHandle colour, bool stroke) {
    if (!colour.isArray()) return "";
    std::vector<double> parts;
    for (QPDFObjectHandle part : colour.aitems()) parts.push_back(number_or(part, 0));
    const char* ops[][2] = {{"g", "G"}, {"rg", "RG"}, {"k", "K"}};
    // One part is gray, three RGB, four CMYK; any other count, an empty array included, draws
    // nothing. Parts that are not numbers count as 0, so [1 0 0] as a stroke gives "1 0 0 RG".
    int kind = parts.size() == 1 ? 0 : parts.size() == 3 ? 1 : parts.size() == 4 ? 2 : -1;
    if (kind < 0) return "";
    std::string out;
    for (double part : parts) out += number(part) + " ";
    return out + ops[kind][stroke ? 1 : 0];
}

// A string value gives one entry, an array its string items in order; anything else gives none.
std::vector<std::string> chosen_values(QPDFObjectHandle value) {
    std::vector<std::string> chosen;
    if (value.isString()) chosen.push_back(text_of(value));
    if (value.isArray()) {
        for (QPDFObjectHandle item : value.aitems()) {
            if (item.isString()) chosen.push_back(text_of(item));
        }
    }
    return chosen;
}

// The fonts one value is drawn in: the field's own when it shows every
// character of the value, else the installed fonts that have them, each run
// in the face of its language.
struct ValueFont {
    const AppearanceFont* own = nullptr;  // a simple font, or the standard font in its place
    std::string own_resource;
    QPDFObjectHandle own_font;
    const OwnCompositeFont* composite = nullptr;  // the field's own font when it is a composite one
    InstalledFonts* installed = nullptr;
    std::string field_language, document_language;
    enum class Use { own, composite, installed } use = Use::installed;
    TextLanguage language{};

    // Decides once for the whole text: a composite own font when its draw returns runs, else a
    // simple own font when it shows every character, else the installed fonts. The language comes
    // from the field's, the document's and the text itself.
    void choose(const std::u32string& text) {
        language = TextLanguage(field_language, document_language, text);
        if (composite != nullptr) use = composite->draw(text, language) ? Use::composite : Use::installed;
        else use = own->shows(text) ? Use::own : Use::installed;
    }
    // Draws with what choose() picked, so choose() must run first; a composite font that yields
    // nothing here falls through to the installed fonts.
    std::vector<GlyphRun> draw(const std::u32string& text) const {
        if (use == Use::composite) {
            if (std::optional<std::vector<GlyphRun>> runs = composite->draw(text, language)) return *runs;
        }
        if (use != Use::own) return installed->draw(text, language);
        // The own font's ascent and descent are per unit of size; scaling by 1000 puts them in the
        // thousandths GlyphRun uses, like the widths.
        GlyphRun run{own_resource, own_font, {}, own->ascent() * 1000, own->descent() * 1000};
        // encode() leaves out characters the encoding lacks, so each byte is one glyph with no
        // offset, and its order grows with its position, keeping text order when sorted.
        for (char code : own->encode(text)) {
            const double width = own->width(std::string(1, code)) * 1000;
            run.glyphs.push_back({std::string(1, code), width, width, 0, 0, run.glyphs.size() * kCluster});
        }
        // A text that encodes to no bytes gives no runs, so the line is skipped when content is
        // written.
        if (run.glyphs.empty()) return {};
        return {run};
    }
    // Thousandths of the font size.
    double measure(const std::u32string& text) const {
        // Installed fonts measure without building runs; the other fonts measure the advance of
        // the drawn runs.
        if (use == Use::installed) return installed->measure(text, language);
        return line_advance(draw(text));
    }
};

// One line of text placed at its baseline's start.
struct Placed {
    std::vector<GlyphRun> runs;
    double x = 0, y = 0;
};

// How far the fonts of some runs reach above and below the baseline (below
// negative), at a font size of 1; the field's own font's reach when there
// are no runs.
struct Reach {
    double ascent = 0, descent = 0;

    // Ascent is the largest and descent the smallest over every run of every line, per unit of
    // size; the first run seeds both so the zero start never wins. Runs at 900/-300 and 750/-250
    // give 0.9 and -0.3.
    Reach(const AppearanceFont& font, const std::vector<const std::vector<GlyphRun>*>& lines) {
        bool any = false;
        for (const std::vector<GlyphRun>* runs : lines) {
            for (const GlyphRun& run : *runs) {
                ascent = any ? std::max(ascent, run.ascent / 1000) : run.ascent / 1000;
                descent = any ? std::min(descent, run.descent / 1000) : run.descent / 1000;
                any = true;
            }
        }
        if (!any) ascent = font.ascent(), descent = font.descent();
    }
    // With ascent 0.9 and descent -0.3 this is 1.2, which, being above kLineSpacing, is also the
    // line spacing.
    double height() const { return ascent - descent; }
    // Between the baselines of two lines.
    double line_spacing() const { return std::max(kLineSpacing, height()); }
};

// The drawing area of a widget and the font the text is drawn in.
struct Layout {
    double width = 0, height = 0;  // the appearance's box, turned as the widget's text runs
    double edge = 0;               // the border's width, 0 without a border
    const AppearanceFont* font = nullptr;  // the field's own, or the standard one in its place
    double size = 0;
    long long quadding = 0;
    ValueFont fonts;  // as chosen for the whole value by for_value()

    // Text keeps 2 units clear of the border on each side.
    double inset() const { return edge + 2; }

    // Chooses the fonts for the text.
    const ValueFont& for_value(const std::u32string& text) {
        fonts.choose(text);
        return fonts;
    }
    Reach reach(const std::vector<const std::vector<GlyphRun>*>& lines) const { return Reach(*font, lines); }
    // Quadding 1 centres in the full width without inset, 2 aligns right inside the inset, and any
    // other value aligns left.
    double aligned_x(double text_width) const {
        if (quadding == 1) return (width - text_width) / 2;
        if (quadding == 2) return width - inset() - text_width;
        return inset();
    }
    // The baseline that centres a line of the fonts' reach in a band from
    // `bottom` of `band` height.
    double centred_baseline(double bottom, double band, const Reach& reach) const {
        // Example: band 30, size 10, ascent 0.9, descent -0.3: (30 - 12) / 2 = 9, plus 3 for the
        // descent, puts the baseline at 12.
        return bottom + (band - reach.height() * size) / 2 - reach.descent * size;
    }
    // As large as fits the height and, for text of the given width at size 1, the width.
    double fitting_size(double text_width, double room, const Reach& reach) const {
        // Height 30, edge 1 and reach 1.2 give 26 / 1.2 = 21.67; text 12 wide at size 1 in room
        // 194 lowers it to 16.17. An empty text counts only the height, and the floor of 1 keeps
        // tiny boxes drawable.
        double fit = (height - 2 * edge - 2) / reach.height();
        if (text_width > 0) fit = std::min(fit, room / text_width);
        return std::max(1.0, fit);
    }
};

// Centres the whole value on one line; an automatic size (0) is replaced in the layout by the
// fitted one, which the content writing then uses.
std::vector<Placed> single_line(Layout& layout, const std::u32string& text) {
    const ValueFont& fonts = layout.for_value(text);
    std::vector<GlyphRun> runs = fonts.draw(text);
    const Reach reach = layout.reach({&runs});
    // Advances are in thousandths, so this is the width at size 1, scaled by the size when
    // aligning.
    const double width = line_advance(runs) / 1000;
    if (layout.size == 0) layout.size = layout.fitting_size(width, layout.width - 2 * layout.inset(), reach);
    const double y = layout.centred_baseline(0, layout.height, reach);
    return {{runs, layout.aligned_x(width * layout.size), y}};
}

// Gives each code point its own equal cell; the caller ensures cells > 0 and cuts the text to at
// most cells characters, so first is never negative.
std::vector<Placed> comb(Layout& layout, const std::u32string& text, long long cells) {
    const double cell = layout.width / static_cast<double>(cells);
    // Fonts are chosen once for the whole text, then each character is drawn alone, so no shaping
    // joins neighbours.
    const ValueFont& fonts = layout.for_value(text);
    std::vector<std::vector<GlyphRun>> characters;
    std::vector<const std::vector<GlyphRun>*> all;
    double widest = 0;
    for (char32_t c : text) {
        characters.push_back(fonts.draw(std::u32string(1, c)));
        widest = std::max(widest, line_advance(characters.back()) / 1000);
    }
    for (const std::vector<GlyphRun>& runs : characters) all.push_back(&runs);
    const Reach reach = layout.reach(all);
    // The widest character must fit its cell with one unit to spare.
    if (layout.size == 0) layout.size = layout.fitting_size(widest, cell - 1, reach);
    const long long count = static_cast<long long>(characters.size());
    // Centring uses integer division: 3 characters in 5 cells start at cell 1; right alignment
    // fills the last cells.
    long long first = layout.quadding == 1 ? (cells - count) / 2 : layout.quadding == 2 ? cells - count : 0;
    const double y = layout.centred_baseline(0, layout.height, reach);
    std::vector<Placed> placed;
    for (long long i = 0; i < count; ++i) {
        const double w = line_advance(characters[i]) / 1000 * layout.size;
        // Width 200 with 5 cells gives cells of 40, so a character 10 wide in cell 1 starts at 40
        // + 15 = 55.
        placed.push_back({characters[i], (first + i) * cell + (cell - w) / 2, y});
    }
    return placed;
}

// The text without the white space at its end, which a line that breaks
// there does not draw.
std::u32string without_trailing_space(std::u32string text) {
    while (!text.empty() && is_unicode_white_space(text.back())) text.pop_back();
    return text;
}

// The text broken into lines at its line breaks and, where a line is wider
// than the room, at the last place before it that the line breaker allows;
// a word wider than the room is broken at the last end of a grapheme
// cluster that fits (after its first cluster at least).
std::vector<std::u32string> wrapped_lines(const Layout& layout, const std::u32string& text, double room,
                                          const std::string& language) {
    // Trailing white space is not measured, so spaces at a line's end never force a break.
    auto fits = [&](const std::u32string& s) {
        return layout.fonts.measure(without_trailing_space(s)) / 1000 * layout.size <= room;
    };
    std::vector<std::u32string> lines;
    auto wrap = [&](const std::u32string& paragraph) {
        // Places are offsets where a line may end; start is the current line's first character and
        // end its last allowed break so far.
        const std::vector<std::size_t> places = line_break_places(paragraph, language);
        std::size_t start = 0, end = 0;  // the line so far
        for (std::size_t place : places) {
            // Places at or before the line's start add nothing.
            if (place <= start) continue;
            // Once the line has a break and reaching this place would overflow, it ends at that
            // break; a line without a break yet is never ended here.
            if (end > start && !fits(paragraph.substr(start, place - start))) {
                lines.push_back(without_trailing_space(paragraph.substr(start, end - start)));
                start = end;
            }
            end = place;
            // A word wider than the room, from the line's start.
            while (!fits(paragraph.substr(start, end - start))) {
                const std::u32string word = paragraph.substr(start, end - start);
                const std::vector<std::size_t> clusters = cluster_ends(word);
                // The first cluster is kept even if too wide, so each pass moves start forward;
                // later fitting ends replace it.
                std::size_t keep = clusters.front();
                for (std::size_t cluster : clusters) {
                    if (cluster < word.size() && fits(word.substr(0, cluster))) keep = cluster;
                }
                // A single cluster wider than the room stays whole on its line.
                if (keep >= word.size()) break;
                lines.push_back(word.substr(0, keep));
                start += keep;
            }
        }
        // The rest is the paragraph's last line, so an empty paragraph still gives one empty line
        // and blank lines survive.
        lines.push_back(without_trailing_space(paragraph.substr(start)));
    };
    std::u32string paragraph;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r' || text[i] == U'\n') {
            wrap(paragraph);
            paragraph.clear();
            // CR LF counts as one break; a lone CR or LF also ends a paragraph, so "a\n\nb" gives
            // three lines.
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        } else {
            paragraph += text[i];
        }
    }
    wrap(paragraph);
    return lines;
}

// Wraps to the inner width and stacks lines from the top. An automatic size tries 12, 11, 10 and
// so on until the lines fit the inner height, stopping at 4 even if they don't; layout.size keeps
// the size used.
std::vector<Placed> multiline(Layout& layout, const std::u32string& text) {
    const double room = layout.width - 2 * layout.inset();
    const bool automatic = layout.size == 0;
    layout.for_value(text);
    // Line breaking follows the field's language, else the document's.
    const std::string& language =
        layout.fonts.field_language.empty() ? layout.fonts.document_language : layout.fonts.field_language;
    std::vector<std::u32string> lines;
    std::vector<std::vector<GlyphRun>> drawn;
    std::vector<const std::vector<GlyphRun>*> all;
    // Height 30 and edge 1 leave 24; two lines at spacing 1.15 need 27.6 at 12, 25.3 at 11 and 23
    // at 10, so 10 is used unless rewrapping changes the line count.
    for (layout.size = automatic ? 12 : layout.size;; layout.size -= 1) {
        lines = wrapped_lines(layout, text, room, language);
        drawn.clear();
        for (const std::u32string& line : lines) drawn.push_back(layout.fonts.draw(line));
        all.clear();
        for (const std::vector<GlyphRun>& runs : drawn) all.push_back(&runs);
        const double needed = static_cast<double>(lines.size()) * layout.size * layout.reach(all).line_spacing();
        if (!automatic || layout.size <= 4 || needed <= layout.height - 2 * layout.inset()) break;
    }
    const Reach reach = layout.reach(all);
    std::vector<Placed> placed;
    // The first baseline sits one ascent below the top inset; lines past the bottom are cut by the
    // clip set in draw().
    double y = layout.height - layout.inset() - reach.ascent * layout.size;
    for (const std::vector<GlyphRun>& runs : drawn) {
        placed.push_back({runs, layout.aligned_x(line_advance(runs) / 1000 * layout.size), y});
        y -= layout.size * reach.line_spacing();
    }
    return placed;
}

// Draws options from the top index down in equal bands, adding a fill rectangle to bands for each
// chosen option; an automatic size becomes 12, without fitting.
std::vector<Placed> list_box(Layout& layout, const std::vector<ChoiceOption>& options, const std::vector<std::string>& chosen,
                             long long top, std::string& bands) {
    if (layout.size == 0) layout.size = 12;
    // The options that bands of the least height would show, each in the
    // fonts it is drawn in; the bands as high as their fonts reach.
    std::vector<std::vector<GlyphRun>> shown;
    std::vector<const std::vector<GlyphRun>*> all;
    // Bands are at least size × 1.15 high; this counts how many could show, plus one partly shown.
    // Height 30, edge 1, size 12 give 28 / 13.8 + 1 ≈ 3.03, so options top to top + 3 are drawn.
    const double most = (layout.height - 2 * layout.edge) / (layout.size * kLineSpacing) + 1;
    // A negative top index starts at the first option; one past the end shows none.
    const std::size_t first = static_cast<std::size_t>(std::max(0LL, top));
    for (std::size_t i = first; i < options.size() && static_cast<double>(i - first) < most; ++i) {
        const std::u32string text = decode_utf8(options[i].shown);
        // Fonts are chosen per option, so options may draw in different fonts.
        shown.push_back(layout.for_value(text).draw(text));
    }
    for (const std::vector<GlyphRun>& runs : shown) all.push_back(&runs);
    const Reach reach = layout.reach(all);
    const double band = layout.size * reach.line_spacing();

    std::vector<Placed> placed;
    double band_top = layout.height - layout.edge;
    // A band is drawn while its top is above the lower border, so the last may be cut by the clip.
    for (std::size_t i = 0; i < shown.size() && band_top > layout.edge; ++i) {
        const double bottom = band_top - band;
        // Options match by export value, not by shown text.
        if (std::find(chosen.begin(), chosen.end(), options[first + i].value) != chosen.end()) {
            bands += number(layout.edge) + " " + number(bottom) + " " + number(layout.width - 2 * layout.edge) + " " +
                     number(band) + " re f\n";
        }
        placed.push_back({shown[i], layout.aligned_x(line_advance(shown[i]) / 1000 * layout.size),
                          layout.centred_baseline(bottom, band, reach)});
        band_top = bottom;
    }
    // The highlight colour precedes the rectangles only when some option is chosen; draw() writes
    // bands before BT and the text colour, so the text keeps its own colour.
    if (!bands.empty()) bands = "0.6 0.75 0.86 rg\n" + bands;
    return placed;
}

// The text operations that draw a line's runs from its start: the glyphs
// in the order of the characters they draw, each moved from where the one
// written before leaves the reader to where the shaping puts it, raised by
// its offset.
std::string line_content(const Placed& line, double size, std::string& current_font) {
    // A glyph with its run and its place along the line, before sorting into character order.
    struct Glyph {
        const GlyphRun* run;
        const DrawnGlyph* glyph;
        double place;  // on the line, in thousandths of the font size
    };
    std::vector<Glyph> glyphs;
    double pen = 0;
    for (const GlyphRun& run : line.runs) {
        for (const DrawnGlyph& glyph : run.glyphs) {
            // Glyphs without a code still advance the pen but are not written as text.
            if (!glyph.code.empty()) glyphs.push_back({&run, &glyph, pen + glyph.x_offset});
            pen += glyph.advance;
        }
    }
    // The stable sort writes glyphs in character order while each keeps its shaped place; equal
    // orders keep their shaping order.
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const Glyph& a, const Glyph& b) { return a.glyph->order < b.glyph->order; });

    // Each line sets the text matrix to its baseline's start, so no line depends on where the last
    // left the reader.
    std::string out = "1 0 0 1 " + number(line.x) + " " + number(line.y) + " Tm\n", shown, codes;
    auto end_string = [&] {
        if (!codes.empty()) shown += QPDFObjectHandle::newString(codes).unparse();
        codes.clear();
    };
    auto flush = [&] {
        end_string();
        if (!shown.empty()) out += "[" + shown + "] TJ\n";
        shown.clear();
    };
    double cursor = 0, rise = 0;
    for (const Glyph& g : glyphs) {
        // A change of font or rise ends the current TJ, since Tf and Ts cannot go inside it.
        if (g.run->resource != current_font || g.glyph->y_offset != rise) flush();
        // current_font is shared across lines, so Tf is written only when the font differs from
        // the last one set in this text object.
        if (g.run->resource != current_font) {
            current_font = g.run->resource;
            out += QPDFObjectHandle::newName(current_font).unparse() + " " + number(size) + " Tf\n";
        }
        if (g.glyph->y_offset != rise) {
            rise = g.glyph->y_offset;
            out += number(rise / 1000 * size) + " Ts\n";
        }
        // TJ numbers move the reader left in thousandths of the size: a glyph at 520 after the
        // reader stopped at 500 gets -20, moving it 20 right. Gaps under 0.01 are ignored.
        if (std::abs(g.place - cursor) > 0.01) {
            end_string();
            shown += " " + number(cursor - g.place) + " ";
        }
        codes += g.glyph->code;
        // The reader ends after the glyph's width in the written font, not its shaped advance.
        cursor = g.place + g.glyph->width;
    }
    flush();
    // The rise is reset so the next line starts unraised.
    if (rise != 0) out += "0 Ts\n";
    return out;
}

// The glyphs of a line drawn as outlines, each at its place (outside the
// text object, in the same colour).
std::string outline_content(const Placed& line, double size) {
    // Outlines are in thousandths of the size, hence the scale size / 1000; six decimals because
    // number() keeps three, which would turn 10.5 / 1000 into 0.011.
    const std::string scale = QUtil::double_to_string(size / 1000, 6);
    std::string out;
    double pen = 0;
    for (const GlyphRun& run : line.runs) {
        for (const DrawnGlyph& glyph : run.glyphs) {
            if (!glyph.outline.empty()) {
                // Each glyph has its own q/Q so one glyph's cm translation does not carry into the
                // next; the fill colour set in the text object still applies.
                out += "q " + scale + " 0 0 " + scale + " " + number(line.x + (pen + glyph.x_offset) / 1000 * size) + " " +
                       number(line.y + glyph.y_offset / 1000 * size) + " cm\n" + glyph.outline + "f\nQ\n";
            }
            pen += glyph.advance;
        }
    }
    return out;
}

}  // namespace

FieldAppearances::FieldAppearances(QPDF& qpdf, QPDFObjectHandle form) : qpdf_(qpdf), form_(form), installed_(qpdf) {
    QPDFObjectHandle catalog = qpdf.getTrailer().getKey("/Root");
    // Stays empty when the catalog or its Lang is absent or not a string.
    if (catalog.isDictionary()) document_language_ = text_of(catalog.getKey("/Lang"));
}

// Looks the name, slash included, up in the form's /DR /Font; no form, an empty name or a missing
// entry gives an uninitialised handle.
QPDFObjectHandle FieldAppearances::font_named(const std::string& name) {
    if (!form_.isDictionary() || name.empty()) return {};
    QPDFObjectHandle resources = form_.getKey("/DR");
    QPDFObjectHandle fonts = resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle();
    if (!fonts.isDictionary() || !fonts.hasKey(name)) return {};
    return fonts.getKey(name);
}

std::expected<void, std::string> FieldAppearances::finish() { return installed_.finish(); }

// Direct fonts have no object number to key on, so each call adds a deque entry, and deque
// elements keep their addresses as it grows; indirect fonts are read once per object. Layouts hold
// pointers into both.
const AppearanceFont& FieldAppearances::simple_font(QPDFObjectHandle font) {
    if (!font.isIndirect()) return direct_fonts_.emplace_back(font);
    auto found = simple_fonts_.find(font.getObjGen());
    if (found == simple_fonts_.end()) found = simple_fonts_.emplace(font.getObjGen(), AppearanceFont(font)).first;
    return found->second;
}

// The result is cached even when reading fails, so a font that cannot draw is not read again;
// direct fonts are never tried as composite.
const OwnCompositeFont* FieldAppearances::composite_font(QPDFObjectHandle font, const std::string& name) {
    if (!font.isIndirect()) return nullptr;
    auto found = composite_fonts_.find(font.getObjGen());
    if (found == composite_fonts_.end())
        found = composite_fonts_.emplace(font.getObjGen(), OwnCompositeFont::read(qpdf_, font, name)).first;
    return found->second ? &*found->second : nullptr;
}

void FieldAppearances::draw(QPDFObjectHandle field, QPDFObjectHandle widget) {
    QPDFObjectHandle rect = widget.getKey("/Rect");
    if (!rect.isArray() || rect.getArrayNItems() != 4) return;
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = number_or(rect.getArrayItem(i), 0);
    const double width = std::abs(r[2] - r[0]), height = std::abs(r[3] - r[1]);
    // Boxes under one unit either way keep their old appearance.
    if (width < 1 || height < 1) return;

    QPDFObjectHandle look = widget.getKey("/MK");
    if (!look.isDictionary()) look = QPDFObjectHandle::newDictionary();
    // Brings the rotation into 0..359, negatives included, then down to a quarter turn: -90 gives
    // 270, 100 gives 90.
    const long long turn = ((integer_or(look.getKey("/R"), 0) % 360) + 360) % 360 / 90 * 90;
    const bool sideways = turn == 90 || turn == 270;

    // The default appearance and alignment of the widget, its field or the form.
    QPDFObjectHandle da = inherited_entry(widget, "/DA");
    // The widget's own or inherited DA wins over the form's; with none, the empty parse gives no
    // font, size 0 and black.
    if (!da.isString() && form_.isDictionary()) da = form_.getKey("/DA");
    DefaultAppearance appearance = parse_default_appearance(da.isString() ? da.getStringValue() : "");
    QPDFObjectHandle quadding = inherited_entry(widget, "/Q");
    if (!quadding.isInteger() && form_.isDictionary()) quadding = form_.getKey("/Q");

    // own_font keeps the font as named, so a composite font AppearanceFont rejects is still
    // offered to composite_font below.
    QPDFObjectHandle font = font_named(appearance.font), own_font = font;
    std::string font_name = appearance.font;
    // A missing or unusable font is replaced by a standard Helvetica dictionary, made indirect
    // once and named /Helv in the appearance's resources.
    if (!AppearanceFont::usable(font)) {
        if (!fallback_font_.isInitialized()) fallback_font_ = qpdf_.makeIndirectObject(AppearanceFont::fallback_font_dictionary());
        font = fallback_font_;
        font_name = "/Helv";
    }
    const AppearanceFont& metrics = simple_font(font);

    QPDFObjectHandle border_style = widget.getKey("/BS");
    // Border width: BS /W, else the third item of Border, else 1.
    double edge = 1;
    if (border_style.isDictionary()) {
        edge = number_or(border_style.getKey("/W"), 1);
    } else if (QPDFObjectHandle border = widget.getKey("/Border"); border.isArray() && border.getArrayNItems() >= 3) {
        edge = number_or(border.getArrayItem(2), 1);
    }
    const std::string border_colour = colour_operation(look.getKey("/BC"), true);
    // Without a border colour no border is drawn and the text area reaches the box's edges.
    if (border_colour.empty()) edge = 0;

    // A quarter or three-quarter turn swaps width and height; negative border widths count as 0.
    Layout layout{sideways ? height : width, sideways ? width : height, std::max(0.0, edge), &metrics, appearance.size,
                  integer_or(quadding, 0),
                  ValueFont{&metrics, font_name, font, composite_font(own_font, appearance.font), &installed_,
                            text_of(inherited_entry(widget, "/Lang")), document_language_}};
    const std::string w = number(layout.width), h = number(layout.height);

    std::string content;
    if (std::string background = colour_operation(look.getKey("/BG"), false); !background.empty()) {
        content += background + "\n0 0 " + w + " " + h + " re f\n";
    }
    // The stroke runs half its width in from the edge so the whole border stays inside the box;
    // style U draws only an underline at the bottom.
    if (layout.edge > 0) {
        const std::string e = number(layout.edge), half = number(layout.edge / 2);
        content += border_colour + "\n" + e + " w\n";
        QPDFObjectHandle style = border_style.isDictionary() ? border_style.getKey("/S") : QPDFObjectHandle();
        if (style.isName() && style.getName() == "/U") {
            content += "0 " + half + " m " + w + " " + half + " l S\n";
        } else {
            content += half + " " + half + " " + number(layout.width - layout.edge) + " " +
                       number(layout.height - layout.edge) + " re S\n";
        }
    }

    QPDFObjectHandle type = inherited_entry(field, "/FT");
    const long long flags = integer_or(inherited_entry(field, "/Ff"), 0);
    QPDFObjectHandle value = inherited_entry(field, "/V");
    std::vector<Placed> placed;
    std::string bands;
    // Anything that is not /Ch, a field without /FT included, is drawn as text.
    if (type.isName() && type.getName() == "/Ch") {
        std::vector<ChoiceOption> options = choice_options(field);
        std::vector<std::string> chosen = chosen_values(value);
        if (flags & kCombo) {
            // Shows the first chosen value's option text, or the value itself when no option has
            // it as export value; nothing without a value.
            std::string shown = chosen.empty() ? "" : chosen.front();
            for (const ChoiceOption& option : options) {
                if (!chosen.empty() && option.value == chosen.front()) shown = option.shown;
            }
            placed = single_line(layout, decode_utf8(shown));
        } else {
            placed = list_box(layout, options, chosen, integer_or(inherited_entry(field, "/TI"), 0), bands);
        }
    } else {
        std::u32string text = decode_utf8(text_of(value));
        const long long max_length = integer_or(inherited_entry(field, "/MaxLen"), 0);
        // MaxLen counts code points, the same count that sets the comb cells.
        if (max_length > 0 && static_cast<long long>(text.size()) > max_length) text.resize(max_length);
        // Stars replace each code point after the cut, so "secret" shows six stars.
        if (flags & kPassword) text.assign(text.size(), U'*');
        // Comb applies only with a positive MaxLen and without multiline or password.
        if ((flags & kComb) && max_length > 0 && !(flags & (kMultiline | kPassword))) {
            placed = comb(layout, text, max_length);
        } else if (flags & kMultiline) {
            placed = multiline(layout, text);
        } else {
            placed = single_line(layout, text);
        }
    }

    const std::string e = number(layout.edge);
    // Bands and text are clipped to the area inside the border, and the text colour follows the
    // bands so the highlight leaves the text alone.
    content += "/Tx BMC\nq\n" + e + " " + e + " " + number(layout.width - 2 * layout.edge) + " " +
               number(layout.height - 2 * layout.edge) + " re W n\n" + bands + "BT\n" + appearance.colour + "\n";
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    std::string current_font, outlines;
    for (const Placed& line : placed) {
        if (line.runs.empty()) continue;
        content += line_content(line, layout.size, current_font);
        outlines += outline_content(line, layout.size);
        // Each run's font is listed under its resource name; a later run with the same name
        // replaces the entry.
        for (const GlyphRun& run : line.runs) fonts.replaceKey(run.resource, run.font);
    }
    content += "ET\n" + outlines + "Q\nEMC\n";

    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&qpdf_, content);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 " + w + " " + h + "]"));
    const char* matrices[] = {"[0 1 -1 0 0 0]", "[-1 0 0 -1 0 0]", "[0 -1 1 0 0 0]"};
    // A quarter turn counter-clockwise per 90 degrees, so the turned box lines up with the
    // widget's rectangle.
    if (turn != 0) dict.replaceKey("/Matrix", QPDFObjectHandle::parse(matrices[turn / 90 - 1]));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    dict.replaceKey("/Resources", resources);

    QPDFObjectHandle appearances = QPDFObjectHandle::newDictionary();
    appearances.replaceKey("/N", stream);
    // The new dictionary holds only /N, so any down or rollover appearances the widget had are
    // dropped.
    widget.replaceKey("/AP", appearances);
}

}  // namespace sheafmill
