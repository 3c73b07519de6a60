// The fast road's model documents (raw_road.hpp): which source objects stay
// in qpdf's object model for an export, and the new qpdf document that holds
// copies of them.
#pragma once

#include <vector>

#include "pdf_assemble/assembly_parts.hpp"
#include "pdf_assemble/raw_road.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The source's index when its objects can be copied as bytes; null for a
// source that qpdf had to repair, an encrypted one, or one whose objects are
// not all where its cross-reference data says.
std::shared_ptr<const SourceIndex> index_for_fast_road(const PdfDocument& document);

// Gives every source its index (index_for_fast_road). The sources are
// indexed side by side on threads of their own: each reads only its own file
// and its own qpdf document.
void index_sources_for_fast_road(std::vector<UsedSource>& sources);

// Reads the page map, the page-tree nodes and the catalogs of a source that
// has an index, resolving no other object but the pages' annotation arrays
// and the form's fields: inline fields and widgets get objects of their own
// (inline_fields.hpp).
void prepare_indexed_source(UsedSource& source);

// The assembled document on the fast road, from sources prepared (those
// with an index by prepare_indexed_source, the others by qpdf) and the
// chosen pages. `pages` is the page list the choices were made from, for
// the output page numbers of `scope`.
PdfDocument assemble_on_fast_road(std::vector<UsedSource>& sources, const std::vector<PageChoice>& choices,
                                  const std::vector<AssemblePageRef>& pages, const ModelScope& scope);

// A parsed source exported whole, on the fast road when it has an index
// (the document as it is otherwise). Either way its inline fields and
// widgets have objects of their own (inline_fields.hpp).
Result<PdfDocument> whole_source_on_fast_road(PdfDocument parsed, const ModelScope& scope);

}  // namespace sheafmill
