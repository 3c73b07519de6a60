// What clearing the structure texts of redacted content looks into: the
// structure tree's root, the nodes of its parent tree, and for each page,
// form XObject or image given that carries "StructParents" or
// "StructParent", the parent tree's entry for it, the elements that entry
// lists and every element above them (the other places that name those
// elements' associated files are catalog_reach.hpp's). The rest of the
// tree is only written.
#pragma once

#include <functional>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

// Calls mark_object with each of those objects (references), for the
// structure tree of the catalog.
void mark_structure_reach(QPDF& qpdf, QPDFObjectHandle catalog, const std::vector<QPDFObjectHandle>& owners,
                          const std::function<void(QPDFObjectHandle)>& mark_object);

// Whether the object has "StructParents" or "StructParent".
bool has_struct_parents(QPDFObjectHandle object);

}  // namespace sheafmill
