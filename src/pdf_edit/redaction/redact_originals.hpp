// The originals of images and forms that redacted pages draw as scrubbed
// copies leave the file, unless a page still draws them. A resources
// dictionary shared by several pages (one for the whole document, or one
// inherited from the page tree) still names the original after the redacted
// page got its own copy, and the writer writes everything that is named.
#pragma once

#include <map>
#include <set>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_assemble/object_reader.hpp"

namespace sheafmill {

// Takes every name of an original (a key of `replaced`, which maps each to
// its first copy) out of the XObject dictionaries of the pages' resources,
// and every graphics state whose soft mask's group is one out of their
// graphics-state dictionaries, where none of the pages using that
// dictionary uses the name: neither in its content nor in a form without
// resources of its own that it draws (such a form takes its names from the
// page). A page whose content cannot be read counts as using every name; a
// dictionary written from its source's bytes is not changed, and the names
// its pages use are kept everywhere. The resources of the page-tree nodes
// above the pages are such dictionaries too, used by the pages that inherit
// them (and by none once each has resources of its own). `pages` is the
// document's page map;
// contents are read through `read`.
void forget_unused_originals(QPDF& qpdf, const std::vector<QPDFObjGen>& pages,
                             const std::map<QPDFObjGen, QPDFObjGen>& replaced, const ObjectReader& read);

}  // namespace sheafmill
