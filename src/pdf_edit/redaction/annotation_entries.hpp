// The entries that the PDF format defines for an annotation of each kind:
// those that every annotation may have, those of markup annotations (notes,
// shapes, text markup, stamps and the like), those of its subtype, and for a
// widget those of the form field that it may be merged with. Anything else
// in an annotation is its authoring program's own (a viewer's private copy
// of the annotation, say).
#pragma once

#include <string_view>

namespace sheafmill {

// Whether `key` (a name with its slash, "/Contents") is defined for an
// annotation of the subtype `subtype` (also with its slash); an unknown or
// empty subtype has the entries of every annotation alone.
bool is_defined_annotation_entry(std::string_view subtype, std::string_view key);

}  // namespace sheafmill
