// Annotations under redaction regions: every text and value they carry goes,
// they are hidden, and a form field whose every widget is under a region
// loses the value it holds (and the form its XFA data, which holds the values
// again).
#pragma once

#include <set>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_edit/page_helpers.hpp"

namespace sheafmill {

// What the annotation work of one redaction stage carries from page to page.
struct AnnotationRedaction {
    std::set<QPDFObjGen> shared;          // annotations that several pages list
    std::set<QPDFObjGen> hidden_widgets;  // widgets emptied and hidden
    std::set<QPDFObjGen> copied;          // shared annotations that a page replaced by a copy
    std::set<QPDFObjGen> covered;         // annotations that pages list, emptied and hidden
    std::vector<QPDFObjectHandle> files;  // the file specifications they named ("FS", "AF")
    std::vector<QPDFObjectHandle> signatures;  // the signature dictionaries emptied fields held
};

// Every annotation of the page whose "Rect" overlaps a region (more than an
// edge or a corner) is emptied and hidden: "Contents" empty; "RC", "AP",
// "RV", "DV", "TU", "I", "TI", its actions ("A", "AA", "PA") and its files
// ("FS", "AF", added to files) gone; a choice's "Opt" empty; the captions
// and icons of "MK" gone; "F" 2; "V" empty ("Off" for a button) and "AS"
// "Off" where it has them; every entry that the format does not define for its kind goes
// (annotation_entries.hpp). Its popup loses "Contents", "RC" and such
// entries, and so does the annotation that a covered popup belongs to. The
// ids of the annotations so treated are added to covered, those of the
// widgets among them to hidden_widgets. An annotation among shared is first replaced on this page
// by a copy of its own, which is treated instead. Annotations that cannot be
// read or changed, or have no usable "Rect", are left as they are.
void neutralise_annotations(QPDF& qpdf, QPDFObjGen page, const std::vector<PdfRect>& regions,
                            AnnotationRedaction& state);

// After the last page: a shared annotation that no page lists any more (each
// listing got its copy) is emptied and hidden too, for the field that still
// names it. Every field above a hidden widget whose widgets are all hidden
// loses its value, options and scripts as a widget does, and the form then
// loses its "XFA".
// `pages` is the document's page map.
void finish_annotation_redaction(QPDF& qpdf, const std::vector<QPDFObjGen>& pages, AnnotationRedaction& state);

}  // namespace sheafmill
