// Writing the values typed into form fields: the "V" of every matching widget
// and field, and "NeedAppearances" so that viewers draw the values anew.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_assemble/pdf_document.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Fills the forms' values in: first every page's widget annotations, matched
// by object id, else by field name; then the terminal fields of the
// interactive form, by name, and fields or widgets that no page lists, by
// id; the form is then marked NeedAppearances (a form written directly in
// the catalog too). A value goes into the widget's terminal field only: the
// widget itself when it holds a name, else its parent; a "V" of the
// field's widgets is removed, since it would hide the field's. Check boxes
// and radio buttons take the on-state of the widget's appearance (Off for
// false) as their value and as the appearance state of their widgets; a
// list box with multiple selection takes the options chosen as an array (one
// as a text), with "I" listing them, other text and choice fields the value
// as a text string, and their widgets a new appearance that shows it
// (field_appearance.hpp). A signature field takes no value: one sent to it
// fails the call. With a value written, the form's XFA goes, since it would
// tell viewers that read it the old data. Names are compared as decoded
// text.
//
// With sources (an assembled document), a value belongs to the source its
// sourceId names (empty: the first output page's source): its id is
// translated through that source's ids and its name reaches only fields of
// that source; a value of a source the document was not made of reaches
// nothing. Without sources, ids are taken as they are and every value reaches
// the whole document. Failing are: a value for a signature field, a field
// tree deeper than kMaxFieldTreeDepth, and a matched widget's field that
// cannot be written.
Status fill_form_values(QPDF& qpdf, const std::vector<FormValue>& forms, const SourceObjectIds* sources = nullptr);

// The text a field gets for a JSON value: "" for null, "Yes"/"Off" for
// booleans, numbers as the JSON writer prints them, strings as they are,
// arrays joined with ", ", an object by its member "value" or else as compact
// JSON.
std::string form_value_text(const Json& value);

// The object id in a form value id ("12R", "12 0 R", "+12R", with blanks
// around, and "20R3" for generation 3), or nothing.
std::optional<QPDFObjGen> parse_form_field_ref(const std::string& id);

// The decoded text of a PDF text string: UTF-16 after its byte order mark,
// UTF-8 after its mark (invalid sequences as U+FFFD), PDFDocEncoding
// without one.
std::string text_string_utf8(const std::string& bytes);

// An option of a choice field: the value it stands for and the text shown.
struct ChoiceOption {
    std::string value, shown;
};

// The options of a choice field ("Opt", its own or a parent's), decoded.
std::vector<ChoiceOption> choice_options(QPDFObjectHandle field);

// Sets the object's "V" to the value text as a UTF-16BE text string.
Status fill_form_field(QPDF& qpdf, QPDFObjGen field, const std::string& value_text);

// Appends, in pre-order, the ids of the fields under a "Fields" or "Kids"
// value; each id is visited once, so a cycle ends the walk. A tree deeper
// than kMaxFieldTreeDepth throws FieldTreeTooDeep.
void collect_field_ids(QPDF& qpdf, QPDFObjectHandle object, std::vector<QPDFObjGen>& ids);

// FE FF and the UTF-8 text in UTF-16BE.
std::string utf16be_text_string(const std::string& utf8);

}  // namespace sheafmill
