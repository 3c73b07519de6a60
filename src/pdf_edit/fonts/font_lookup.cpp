#include "pdf_edit/fonts/font_lookup.hpp"

#include <algorithm>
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

// The language that text of the character is most likely written in, for
// the faces of a collection that differ by language alone (the Chinese,
// Japanese and Korean forms of the Han characters); empty for others.
const char* language_of(const std::u32string& text) {
    auto any = [&](char32_t low, char32_t high) {
        return std::any_of(text.begin(), text.end(), [&](char32_t c) { return c >= low && c <= high; });
    };
    if (any(0x3040, 0x30FF) || any(0x31F0, 0x31FF)) return "ja";
    if (any(0xAC00, 0xD7AF) || any(0x1100, 0x11FF) || any(0x3130, 0x318F)) return "ko";
    if (any(0x4E00, 0x9FFF) || any(0x3400, 0x4DBF)) return "zh-cn";
    return "";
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

std::optional<InstalledFace> FontLookup::face_for(char32_t c, const std::u32string& wanted) {
    for (const Found& found : found_) {
        if (FcCharSetHasChar(static_cast<FcCharSet*>(found.charset), c)) return found.face;
    }
    if (std::find(missing_.begin(), missing_.end(), c) != missing_.end()) return std::nullopt;

    std::lock_guard lock(fontconfig_mutex());
    FcConfig* config = configuration();
    if (config == nullptr) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* characters = FcCharSetCreate();
    for (char32_t w : wanted) FcCharSetAddChar(characters, w);
    FcCharSetAddChar(characters, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (const char* language = language_of(wanted); *language != 0) {
        FcLangSet* languages = FcLangSetCreate();
        FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(language));
        FcPatternAddLangSet(pattern, FC_LANG, languages);
        FcLangSetDestroy(languages);
    }
    FcCharSetDestroy(characters);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    // The best match that has the character, among all in the order of
    // fontconfig's preference.
    std::optional<InstalledFace> chosen;
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    for (int i = 0; sorted != nullptr && i < sorted->nfont && !chosen; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* charset = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, c)) continue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        InstalledFace face{reinterpret_cast<const char*>(file), index};
        if (std::find(rejected_.begin(), rejected_.end(), face) != rejected_.end()) continue;
        chosen = face;
        found_.push_back({*chosen, FcCharSetCopy(charset)});
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    if (!chosen) missing_.push_back(c);
    return chosen;
}

}  // namespace sheafmill
