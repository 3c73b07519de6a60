// Annotations that several pages list: a page listed more than once in an
// export is a page object per listing, and the copies list the same
// annotation objects. What a redaction does to one copy's annotations
// belongs to that copy alone.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

// The ids of the annotations that more than one of the pages lists.
std::set<QPDFObjGen> annotations_on_several_pages(QPDF& qpdf, const std::vector<QPDFObjGen>& pages);

// A copy of the annotation (and of its popup) that takes the original's
// place in the page's "Annots", the page's own from then on; the other pages
// keep the original. Nothing when the page or its "Annots" cannot be read.
std::optional<QPDFObjectHandle> page_own_annotation(QPDF& qpdf, QPDFObjGen page, QPDFObjGen annotation);

}  // namespace sheafmill
