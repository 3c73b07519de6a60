#include "pdf_edit/fonts/font_lookup.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <fontconfig/fontconfig.h>

namespace sheafmill {
namespace {

// fontconfig's configuration is read once for the program, and its calls
// are made one at a time: exports may run on any thread.
std::mutex& fontconfig_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Called with the mutex held. The program's current configuration, the one
// the toolkit's text layout reads on a thread of its own when the window
// starts, so that in the window the first lookup finds it read; without a
// window the first lookup reads it (which scans the font folders through
// fontconfig's caches). A configuration that cannot be read gives none.
FcConfig* configuration() {
    static FcConfig* config = FcConfigReference(nullptr);
    return config;
}

// A language tag as fontconfig names languages: lower case, the Chinese
// ones by the region whose forms they take ("zh-Hant" is "zh-tw").
std::string fontconfig_language(const std::string& tag) {
    std::string lower;
    for (char c : tag) lower += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "zh" || lower.starts_with("zh-hans") || lower == "zh-cn" || lower == "zh-sg") return "zh-cn";
    if (lower.starts_with("zh-hant-hk") || lower == "zh-hk") return "zh-hk";
    if (lower.starts_with("zh-hant-mo") || lower == "zh-mo") return "zh-mo";
    if (lower.starts_with("zh-hant") || lower == "zh-tw") return "zh-tw";
    return lower;
}

// A pattern of sans-serif faces in the language, with fontconfig's
// substitutions made; with the characters when there are any.
FcPattern* sans_serif_pattern(FcConfig* config, const std::u32string& characters, const std::string& language) {
    FcPattern* pattern = FcPatternCreate();
    if (!characters.empty()) {
        FcCharSet* charset = FcCharSetCreate();
        for (char32_t c : characters) FcCharSetAddChar(charset, c);
        FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        FcCharSetDestroy(charset);
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (!language.empty()) {
        const std::string name = fontconfig_language(language);
        FcLangSet* languages = FcLangSetCreate();
        FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddLangSet(pattern, FC_LANG, languages);
        FcLangSetDestroy(languages);
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

std::optional<InstalledFace> face_of(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return InstalledFace{reinterpret_cast<const char*>(file), index};
}

}  // namespace

FontLookup::~FontLookup() {
    std::lock_guard lock(fontconfig_mutex());
    for (Found& found : found_) FcCharSetDestroy(static_cast<FcCharSet*>(found.charset));
}

void FontLookup::reject(const InstalledFace& face) {
    rejected_.push_back(face);
    std::lock_guard lock(fontconfig_mutex());
    std::erase_if(found_, [&](Found& found) {
        if (!(found.face == face)) return false;
        FcCharSetDestroy(static_cast<FcCharSet*>(found.charset));
        return true;
    });
}

std::optional<InstalledFace> FontLookup::face_for(char32_t c, const std::u32string& wanted, const std::string& language) {
    for (const Found& found : found_) {
        if (found.language == language && FcCharSetHasChar(static_cast<FcCharSet*>(found.charset), c)) return found.face;
    }
    if (std::find(missing_.begin(), missing_.end(), c) != missing_.end()) return std::nullopt;

    std::lock_guard lock(fontconfig_mutex());
    FcConfig* config = configuration();
    if (config == nullptr) return std::nullopt;
    FcPattern* pattern = sans_serif_pattern(config, wanted + c, language);

    // The best match that has the character, among all in the order of
    // fontconfig's preference.
    std::optional<InstalledFace> chosen;
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    for (int i = 0; sorted != nullptr && i < sorted->nfont && !chosen; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, c)) continue;
        std::optional<InstalledFace> face = face_of(font);
        if (!face || std::find(rejected_.begin(), rejected_.end(), *face) != rejected_.end()) continue;
        chosen = face;
        found_.push_back({*chosen, language, FcCharSetCopy(charset)});
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    if (!chosen) missing_.push_back(c);
    return chosen;
}

std::optional<InstalledFace> FontLookup::fallback_face() {
    std::lock_guard lock(fontconfig_mutex());
    FcConfig* config = configuration();
    if (config == nullptr) return std::nullopt;
    FcPattern* pattern = sans_serif_pattern(config, U"", "");
    std::optional<InstalledFace> chosen;
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    for (int i = 0; sorted != nullptr && i < sorted->nfont && !chosen; ++i) {
        std::optional<InstalledFace> face = face_of(sorted->fonts[i]);
        if (face && std::find(rejected_.begin(), rejected_.end(), *face) == rejected_.end()) chosen = face;
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    return chosen;
}

}  // namespace sheafmill
