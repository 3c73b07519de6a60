// Finding an installed font that has the glyphs of some characters in the
// face of their language, through fontconfig. The fonts found are
// remembered by language, so that text of one script and language asks
// fontconfig once however many fields it fills.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sheafmill {

// A face of an installed font file (a collection holds several).
struct InstalledFace {
    std::string path;
    int index = 0;

    bool operator==(const InstalledFace&) const = default;
};

class FontLookup {
  public:
    FontLookup() = default;
    FontLookup(const FontLookup&) = delete;
    FontLookup& operator=(const FontLookup&) = delete;
    ~FontLookup();

    // A face that has a glyph for the character: one found before for the
    // language when it has one, else the one fontconfig matches best for
    // the characters (all of `wanted`, which holds the character) in the
    // language (a language tag such as "ja" or "zh-Hant"; empty for none).
    // Nothing when no installed font has that glyph.
    std::optional<InstalledFace> face_for(char32_t c, const std::u32string& wanted, const std::string& language = "");

    // The face that fontconfig gives text of no particular characters, whose
    // missing-glyph box stands for characters that no installed font has.
    std::optional<InstalledFace> fallback_face();

    // Never gives the face again (one whose file cannot be read, say).
    void reject(const InstalledFace& face);

  private:
    struct Found {
        InstalledFace face;
        std::string language;
        void* charset;  // the face's FcCharSet
    };
    std::vector<Found> found_;
    std::vector<InstalledFace> rejected_;
    std::vector<char32_t> missing_;  // characters no installed font has
};

}  // namespace sheafmill
