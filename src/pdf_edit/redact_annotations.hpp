// Annotations under redaction regions: every text they carry goes, they are
// hidden, and a form field whose every widget is under a region loses the
// value it holds.
#pragma once

#include <set>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_edit/page_helpers.hpp"

namespace sheafmill {

// Every annotation of the page whose "Rect" overlaps a region (more than an
// edge or a corner) gets an empty "Contents", loses "RC" and "AP", is hidden
// ("F" 2), and an empty "V" when it has one; its popup loses "Contents" and
// "RC" too. The ids of the widgets so treated are added to hidden_widgets.
// An annotation among shared (listed by other pages too) is first replaced
// on this page by a copy of its own, which is treated instead.
// Annotations that cannot be read or changed, or have no usable "Rect", are
// left as they are.
void neutralise_annotations(QPDF& qpdf, QPDFObjGen page, const std::vector<PdfRect>& regions,
                            const std::set<QPDFObjGen>& shared, std::set<QPDFObjGen>& hidden_widgets);

// Every field above a hidden widget that holds a "V" and whose widgets are
// all hidden gets an empty "V".
void empty_hidden_fields(QPDF& qpdf, const std::set<QPDFObjGen>& hidden_widgets);

}  // namespace sheafmill
