// Builds one new document from chosen pages of one or more source documents,
// in the requested order and with requested quarter turns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/raw_road.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// One source document: the page's source id and the whole file, as read or
// mapped.
struct LoadedSource {
    std::string id;
    SourceBytes bytes;
};

struct AssembleInput {
    std::vector<LoadedSource> sources;   // the sources the pages use, in order of first use
    std::vector<AssemblePageRef> pages;  // in output order
};

// The number of pages of a document given as bytes; the error is
// "Failed to parse PDF: " + the parser's message.
Result<std::uint32_t> count_pdf_pages(std::string_view bytes);

// The assembled document in memory (version 1.5, cross-reference stream kind),
// ready for editing and saving without being written and parsed again: it is
// built in the first used source's qpdf object, and writing it gives the file
// that writing assemble_pdf's bytes after parsing them would give. A page
// listed twice is already split into two page objects here, as qpdf does
// whenever it reads such a page tree.
//
// With a scope other than everything, the document is on the fast road
// (raw_road.hpp): only what the scope names and the page tree, catalog,
// annotations and forms are in qpdf's model, the rest is written from the
// sources' bytes; the pages are the same.
Result<PdfDocument> assemble_document(const AssembleInput& input, const ModelScope& scope = ModelScope::all());

// The bytes of the assembled document (a page listed twice appears twice in
// the root's Kids, as one object).
Result<std::string> assemble_pdf(const AssembleInput& input, const ModelScope& scope = ModelScope::all());

}  // namespace sheafmill
