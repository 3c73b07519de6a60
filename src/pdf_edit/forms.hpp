// Writing the values typed into form fields: the "V" of every matching widget
// and field, and "NeedAppearances" so that viewers draw the values anew.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Object ids as the document of the first output page numbers them → the ids
// of the same objects in the document being edited. Given when that document
// was assembled from its sources and so renumbered.
using FormIdMap = std::map<QPDFObjGen, QPDFObjGen>;

// Fills the forms' values in: first every page's widget annotations, matched
// by object id, else by field name; then, by name only, the fields of the
// interactive form, which is then marked NeedAppearances. With id_map, an id
// is translated through it and an id that is not in it matches nothing;
// without it, ids are taken as they are. Only a failure to write into a
// matched widget is an error.
Status fill_form_values(QPDF& qpdf, const std::vector<FormValue>& forms, const FormIdMap* id_map = nullptr);

// The text a field gets for a JSON value: "" for null, "Yes"/"Off" for
// booleans, numbers as the JSON writer prints them, strings as they are,
// arrays joined with ", ", an object by its member "value" or else as compact
// JSON.
std::string form_value_text(const Json& value);

// The object id in a form value id ("12R", "12 0 R", "+12R", with blanks
// around), or nothing.
std::optional<QPDFObjGen> parse_form_field_ref(const std::string& id);

// Sets the object's "V" to the value text as a UTF-16BE text string.
Status fill_form_field(QPDF& qpdf, QPDFObjGen field, const std::string& value_text);

// Appends, in pre-order, the ids of the fields under a "Fields" or "Kids"
// value; each id is visited once, so a cycle ends the walk.
void collect_field_ids(QPDF& qpdf, QPDFObjectHandle object, std::vector<QPDFObjGen>& ids);

// FE FF and the UTF-8 text in UTF-16BE.
std::string utf16be_text_string(const std::string& utf8);

}  // namespace sheafmill
