// New appearances for the widgets of text and choice fields whose values
// were written, so that viewers that draw the stored appearances show the
// new value: drawn from the field's default appearance ("DA": font, size,
// colour), its alignment ("Q"), its flags (multiline, password, comb, combo
// box, multiple selection) and "MaxLen", in the font that the form's
// default resources give that name when it shows every character of the
// value, else in installed fonts that have them (in the faces of the
// field's language, else the document's, else the script's), with the widget's
// background, border and rotation ("MK", "BS").
#pragma once

#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/appearance_font.hpp"
#include "pdf_edit/fonts/installed_fonts.hpp"
#include "pdf_edit/fonts/own_composite_font.hpp"

namespace sheafmill {

class FieldAppearances {
  public:
    // form: the interactive form dictionary (a null object when there is
    // none).
    FieldAppearances(QPDF& qpdf, QPDFObjectHandle form);

    // Replaces the widget's appearance dictionary by one whose normal
    // appearance shows the field's value: a text field's text, a combo
    // box's chosen option, a list box's options from its top index with the
    // chosen ones marked. A widget without a rectangle of some size is left
    // as it is.
    void draw(QPDFObjectHandle field, QPDFObjectHandle widget);

    // Writes the installed fonts the appearances were drawn in; called once
    // all are drawn.
    std::expected<void, std::string> finish();

    // The characters of the values that no installed font has, drawn as
    // missing-glyph boxes.
    const std::set<char32_t>& missing() const { return installed_.missing(); }

  private:
    QPDFObjectHandle font_named(const std::string& name);
    // The form's simple font (or the standard one in its place), read once.
    const AppearanceFont& simple_font(QPDFObjectHandle font);
    // The form's composite font, read once; nothing when it cannot draw.
    const OwnCompositeFont* composite_font(QPDFObjectHandle font, const std::string& name);

    QPDF& qpdf_;
    QPDFObjectHandle form_;
    std::string document_language_;  // the catalog's "Lang"
    QPDFObjectHandle fallback_font_;  // made when first needed
    InstalledFonts installed_;
    std::map<QPDFObjGen, AppearanceFont> simple_fonts_;
    std::deque<AppearanceFont> direct_fonts_;  // which stay where they are as more are added
    std::map<QPDFObjGen, std::optional<OwnCompositeFont>> composite_fonts_;
};

}  // namespace sheafmill
