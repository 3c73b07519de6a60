/*
 * Picks a language tag for a run of a given script. It first uses the field's tag, then the
 * document's, when uscript_getCode says that tag writes the script. Otherwise kana means Japanese
 * and Hangul means Korean. Han takes the tag the constructor inferred by scanning the whole value:
 * any kana decides Japanese at once, and Hangul sets Korean.
 */
#include "pdf_edit/fonts/text_language.hpp"

#include <algorithm>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace sheafmill {
namespace {

bool is_kana(UScriptCode script) { return script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA; }

// Whether text in the language is written in the script (Han for the
// Chinese languages, kana and Han for Japanese, ...).
bool writes(const std::string& language, UScriptCode script) {
    if (language.empty()) return false;
    UScriptCode scripts[16];
    UErrorCode error = U_ZERO_ERROR;
    const int count = uscript_getCode(language.c_str(), scripts, 16, &error);
    if (U_FAILURE(error)) return false;
    return std::any_of(scripts, scripts + count, [&](UScriptCode s) {
        // When Han is asked for, a tag such as "zh-Hant" that reports the simplified or
        // traditional Han variant also counts.
        return s == script || (script == USCRIPT_HAN && (s == USCRIPT_SIMPLIFIED_HAN || s == USCRIPT_TRADITIONAL_HAN));
    });
}

UScriptCode script_of(char32_t c) {
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &error);
    return U_FAILURE(error) ? USCRIPT_COMMON : script;
}

}  // namespace

TextLanguage::TextLanguage(std::string field, std::string document, const std::u32string& value)
    : field_(std::move(field)), document_(std::move(document)) {
    for (char32_t c : value) {
        const UScriptCode script = script_of(c);
        if (is_kana(script)) {
            han_ = "ja";
            break;
        }
        if (script == USCRIPT_HANGUL) han_ = "ko";
    }
}

std::string TextLanguage::of(const std::string& script) const {
    // An unrecognized script name gives an invalid code that no tag writes and no branch matches,
    // so the result is empty.
    const UScriptCode code = static_cast<UScriptCode>(u_getPropertyValueEnum(UCHAR_SCRIPT, script.c_str()));
    if (writes(field_, code)) return field_;
    if (writes(document_, code)) return document_;
    if (is_kana(code)) return "ja";
    if (code == USCRIPT_HANGUL) return "ko";
    if (code == USCRIPT_HAN) return han_;
    return "";
}

}  // namespace sheafmill
