/*
 * Splits a line into visual runs and finds line-break and cluster boundaries with ICU. Utf16
 * translates between the caller's UTF-32 character indices and ICU's UTF-16 indices. visual_runs
 * takes UBiDi's visual runs and cuts each where character_scripts changes script. It reverses the
 * pieces of right-to-left runs so the whole list reads in visual order. boundaries drives a break
 * iterator and returns each boundary as a character index.
 */
#include "pdf_edit/fonts/unicode_layout.hpp"

#include <algorithm>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

namespace sheafmill {
namespace {

// The text in UTF-16, as ICU takes it, with the UTF-16 index of each
// character and of the text's end.
struct Utf16 {
    std::u16string text;
    std::vector<std::size_t> starts;

    explicit Utf16(const std::u32string& from) {
        for (char32_t c : from) {
            starts.push_back(text.size());
            // Values beyond U+10FFFF and lone surrogates become U+FFFD, so ICU sees well-formed
            // UTF-16 and each character still gets exactly one start.
            const UChar32 u = c > 0x10FFFF || U_IS_SURROGATE(c) ? 0xFFFD : static_cast<UChar32>(c);
            if (U16_LENGTH(u) == 2) {
                text += static_cast<char16_t>(U16_LEAD(u));
                text += static_cast<char16_t>(U16_TRAIL(u));
            } else {
                text += static_cast<char16_t>(u);
            }
        }
        // The closing entry lets an index equal to the text's length map to the character count.
        starts.push_back(text.size());
    }
    // The character at a UTF-16 index (the first of the ones at or after it).
    std::size_t character_at(std::size_t index) const {
        // An index inside a surrogate pair maps to the next character. For example, in "a😀b" the
        // starts are {0, 1, 3, 4}, so index 2 gives 2 and index 3 gives 2.
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), index) - starts.begin());
    }
    const UChar* data() const { return reinterpret_cast<const UChar*>(text.data()); }
    int32_t length() const { return static_cast<int32_t>(text.size()); }
};

bool is_common(UScriptCode script) {
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN;
}

// Each character's script: common and inherited characters take the script
// before them when they are used in it (or in any), else the script after.
std::vector<UScriptCode> character_scripts(const std::u32string& line) {
    // Leading common characters wait and take the first real script after them. For example, in "1
    // αβ" the digit and space become Greek. A line with no real script stays Common throughout.
    std::vector<UScriptCode> scripts(line.size(), USCRIPT_COMMON);
    UScriptCode current = USCRIPT_COMMON;
    std::size_t pending = 0;  // the first character still waiting for a script
    for (std::size_t i = 0; i < line.size(); ++i) {
        UErrorCode error = U_ZERO_ERROR;
        const UScriptCode own = uscript_getScript(static_cast<UChar32>(line[i]), &error);
        if (U_FAILURE(error) || is_common(own)) {
            const bool used_in_current =
                is_common(current) ||
                uscript_hasScript(static_cast<UChar32>(line[i]), current) || own == USCRIPT_INHERITED ||
                uscript_hasScript(static_cast<UChar32>(line[i]), USCRIPT_COMMON);
            if (used_in_current) scripts[i] = current;
            else pending = i, current = USCRIPT_COMMON;
            continue;
        }
        // Only the waiting characters, from pending up to i, are filled, and only while no script
        // is current.
        if (is_common(current)) std::fill(scripts.begin() + pending, scripts.begin() + i, own);
        scripts[i] = current = own;
        pending = i + 1;
    }
    return scripts;
}

}  // namespace

std::vector<TextRun> visual_runs(const std::u32string& line) {
    const Utf16 text(line);
    std::vector<TextRun> runs;
    UErrorCode error = U_ZERO_ERROR;
    // UBIDI_DEFAULT_LTR takes the paragraph direction from the first strong character, and left to
    // right when there is none.
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), ubidi_close);
    ubidi_setPara(bidi.get(), text.data(), text.length(), UBIDI_DEFAULT_LTR, nullptr, &error);
    const int32_t count = U_SUCCESS(error) ? ubidi_countRuns(bidi.get(), &error) : 0;
    // On failure the whole line is one left-to-right run with no script name.
    if (U_FAILURE(error)) return {{0, line.size(), false}};

    const std::vector<UScriptCode> scripts = character_scripts(line);
    for (int32_t r = 0; r < count; ++r) {
        int32_t start16 = 0, length16 = 0;
        const bool rtl = ubidi_getVisualRun(bidi.get(), r, &start16, &length16) == UBIDI_RTL;
        const std::size_t start = text.character_at(start16), end = text.character_at(start16 + length16);
        std::vector<TextRun> pieces;  // by script, in the text's order
        for (std::size_t i = start; i < end;) {
            std::size_t j = i;
            while (j < end && scripts[j] == scripts[i]) ++j;
            UScriptCode script = scripts[i];
            // A piece in a right-to-left script that sits inside a left-to-right run is labelled
            // Common.
            if (!rtl && uscript_isRightToLeft(script)) script = USCRIPT_COMMON;
            // uscript_getShortName gives the ISO 15924 code, such as "Latn", in the form
            // TextLanguage::of takes.
            pieces.push_back({i, j - i, rtl, uscript_getShortName(script)});
            i = j;
        }
        // Pieces are built in logical order and reversed for right-to-left runs, so every piece in
        // the result appears in visual order.
        if (rtl) std::reverse(pieces.begin(), pieces.end());
        runs.insert(runs.end(), pieces.begin(), pieces.end());
    }
    return runs;
}

namespace {

std::vector<std::size_t> boundaries(UBreakIteratorType type, const std::u32string& text, const char* locale) {
    const Utf16 utf16(text);
    std::vector<std::size_t> places;
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(type, locale, utf16.data(), utf16.length(), &error), ubrk_close);
    if (U_FAILURE(error)) {
        // If the iterator cannot be opened, every character end counts as a boundary.
        for (std::size_t i = 1; i <= text.size(); ++i) places.push_back(i);
        return places;
    }
    for (int32_t at = ubrk_next(breaks.get()); at != UBRK_DONE; at = ubrk_next(breaks.get())) {
        // ubrk_next skips the start at 0, so places holds ends. For example, line breaks in "ab
        // cd" give {3, 5}.
        places.push_back(utf16.character_at(static_cast<std::size_t>(at)));
    }
    // Ensures the last entry is the text's length, which for an empty text is 0.
    if (places.empty() || places.back() != text.size()) places.push_back(text.size());
    return places;
}

}  // namespace

std::vector<std::size_t> line_break_places(const std::u32string& text, const std::string& language) {
    // The language tag is passed as the ICU locale, so the break rules can follow it.
    return boundaries(UBRK_LINE, text, language.c_str());
}

std::vector<std::size_t> cluster_ends(const std::u32string& text) { return boundaries(UBRK_CHARACTER, text, ""); }

}  // namespace sheafmill
