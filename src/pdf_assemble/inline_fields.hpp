// Fields and annotations written inline. Some form writers put a field (a
// signature field, most often) into the form's "Fields" as a dictionary
// written in the array, not as a reference, and a copy of it into its page's
// "Annots", and write notes, squares or stamps inline beside it. Viewers
// show them, but two dictionaries cannot be one field with its widget, and
// nothing can refer to any of them: the form and the page code follow
// references, and would lose them.
#pragma once

#include <set>

#include <qpdf/QPDF.hh>

namespace sheafmill {

// Gives every field written inline in the form's "Fields" or in a field's
// "Kids", and every annotation written inline in a page's "Annots", an
// object of its own that takes the dictionary's place: the edits rewrite a
// page's annotations by reference, and would drop the others. A widget and the field that is
// a copy of it (the same entries, "P" aside) become one object, listed in
// both places. A widget names its page in "P"; a kid without a field above
// it names the field whose "Kids" list it in "Parent". The form is followed
// to kMaxFieldTreeDepth (field_tree.hpp), no deeper. Gives the ids of the
// objects made.
std::set<QPDFObjGen> make_inline_fields_indirect(QPDF& qpdf);

}  // namespace sheafmill
