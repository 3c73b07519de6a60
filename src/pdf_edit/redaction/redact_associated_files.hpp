// The associated files of the structure elements a redaction cleared (the
// MathML of an equation, say), and the files of covered annotations (an
// attachment's), are named from other places too: tagged papers list every
// one among the document's embedded files, and the catalog and the page can
// name them as theirs. A file that only covered content names leaves the
// file from all of them.
#pragma once

#include <set>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_edit/redaction/redact_structure.hpp"

namespace sheafmill {

// Takes each file of `cleared` (which may hold covered annotations' files
// besides the elements') out of the "EmbeddedFiles" name tree (at
// every level of it), the catalog's "AF" and the "AF" of the redacted pages,
// unless content outside the regions still names it: a structure element
// other than the cleared ones, a page without regions, or an annotation that
// was not covered (by its "AF", or as the file it is attached to). Two file
// specifications are the same file when they are the same object or hold
// the same embedded file stream. `pages` is the document's page map;
// objects are read through `read`. What cannot be read is passed over.
void drop_covered_files(QPDF& qpdf, const std::vector<QPDFObjGen>& pages, const ClearedStructure& cleared,
                        const std::set<QPDFObjGen>& redacted_pages, const std::set<QPDFObjGen>& covered_annotations,
                        const ObjectReader& read);

}  // namespace sheafmill
