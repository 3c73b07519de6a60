// A page's annotations, and taking the annotations of one kind off every page.
#pragma once

#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>

#include "records/result.hpp"

namespace sheafmill {

// The object ids of the page's annotation references, in array order. Inline
// annotation dictionaries are skipped; a page without a readable "Annots"
// array gives an empty list. Never fails.
std::vector<QPDFObjGen> page_annotation_refs(QPDF& qpdf, QPDFObjGen page);

// Removes every annotation whose "Subtype" is the name `subtype` (exact bytes,
// without the slash) from every page. A page that had any annotation
// reference gets a new direct "Annots" array of the references it keeps, or
// loses "Annots" when none is left.
Status remove_annotations_by_subtype(QPDF& qpdf, std::string_view subtype);

}  // namespace sheafmill
