// The language each run of a value is written in, which picks the face of
// a font family that draws it (the Chinese, Japanese and Korean forms of
// the Han characters differ) and the forms that shaping gives it.
#pragma once

#include <string>

namespace sheafmill {

class TextLanguage {
  public:
    TextLanguage() = default;
    // field, document: the language tags ("ja", "zh-Hant", ...) of the
    // field and of the document, empty when they name none; value: the
    // whole text, whose scripts tell the language of its Han characters.
    TextLanguage(std::string field, std::string document, const std::u32string& value);

    // The language of a run of the script (an ISO 15924 code): the field's
    // when it is written in that script, else the document's when it is;
    // else the script's own: Japanese for kana, Korean for Hangul, and for
    // Han the language of the kana or Hangul beside it in the value, else
    // simplified Chinese. Empty when none is known.
    std::string of(const std::string& script) const;

  private:
    std::string field_, document_;
    std::string han_ = "zh-Hans";
};

}  // namespace sheafmill
