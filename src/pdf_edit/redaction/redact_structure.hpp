// The structure tree's texts for content a redaction took away: a structure
// element's replacement texts ("Alt", "ActualText", the expansion "E"), its
// title ("T", a heading's words, say) and its associated files ("AF", the
// MathML of an equation, say) tell what its content was, and so do those of
// every element above it.
#pragma once

#include <map>
#include <set>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_edit/redaction/marked_content.hpp"

namespace sheafmill {

// What clear_structure_texts took away.
struct ClearedStructure {
    std::set<QPDFObjGen> elements;        // the elements whose texts went
    std::vector<QPDFObjectHandle> files;  // the file specifications their "AF" named
};

// Clears those texts and drops those files of every element that owns one
// of the marked-content sequences that lost glyphs or pixels, and of the
// elements above it up to the tree's root. The candidates are the elements
// that the structure tree's parent tree lists for the page or form XObject
// whose content holds the sequence (by its "StructParents"); which of them
// own it their own kids tell (an "MCID" on their page, or a marked-content
// reference), not the place in that list, which some files fill densely.
// On each page of `covered_pages` (all of it under regions) every element
// with content there loses its texts, whether its content drew anything or
// not, and so do the elements of its annotations. Content without
// "StructParents", ids the tree does not list, and elements that cannot be
// read are passed over. An "AF" that the model holds as a stand-in is read
// through `read`.
ClearedStructure clear_structure_texts(QPDF& qpdf, const std::vector<MarkedContentRef>& lost,
                                       const std::set<QPDFObjGen>& covered_pages, const ObjectReader& read);

// The elements that find their marked content in a replaced form ("Stm" of
// a marked-content reference) or name a replaced image or form as their
// object ("Obj" of an object reference) find it in the copy instead (the
// copy keeps the original's "StructParents" or "StructParent"): the copy is
// what the redacted page draws, and the tree would otherwise keep the
// original in the file. `copies` maps each original to its copy.
void point_structure_at_copies(QPDF& qpdf, const std::map<QPDFObjGen, QPDFObjGen>& copies);

}  // namespace sheafmill
