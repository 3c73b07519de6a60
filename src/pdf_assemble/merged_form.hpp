// The interactive form of an assembled document, built from the forms of all
// the sources its pages come from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

// One used source as the merge sees it: its document and those of its pages
// that reach the output.
struct FormSource {
    QPDF* qpdf = nullptr;
    std::vector<QPDFObjectHandle> pages;
};

struct MergedForm {
    // The catalog's "AcroForm": a direct dictionary that refers to the
    // sources' objects; not initialised when no source has a form.
    QPDFObjectHandle acro_form;
    // Source objects and the direct dictionaries that take their place.
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> replaced;
    // The fields given a new name, with their own "T" (as the string's bytes).
    std::vector<std::pair<QPDFObjectHandle, std::string>> renamed;
};

// Merges the forms of the sources, in their order; a form none of whose
// fields reach the output adds nothing. The form dictionary starts as the
// first form's (with no fields in the output at all, the first form's). Its "Fields" lists, of every form, the fields that a
// widget on a page reaching the output leads up to; kids that lead to no such
// widget are left out of their parent's "Kids". The default resources of all
// forms are merged: a name that an earlier form gives to another resource is
// renamed, and the appearance strings of the later form's fields follow. A
// later form's own default appearance and quadding go to its top fields that
// have none of their own. A field that begins fully qualified names (a named
// top field, or a first named field below a top field without a name) whose
// name an earlier form already uses takes the first free name made of it,
// "_" and a number, so that no two forms share a fully qualified name.
// "NeedAppearances" is true when any form has it; "CO" lists every form's
// calculated fields that are kept and "SigFlags" joins every form's flags,
// as long as a signature field is kept. With fields of more than one form,
// the XFA is left out: it describes one form alone. A field tree deeper than
// kMaxFieldTreeDepth throws FieldTreeTooDeep (field_tree.hpp).
MergedForm merge_forms(const std::vector<FormSource>& sources);

}  // namespace sheafmill
