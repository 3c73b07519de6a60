// qpdf's reading of a source file through the file itself rather than
// through its mapped bytes. The export lets the mapped pages it has passed go
// again; what qpdf reads (the xref data, the page tree, the objects the
// edits look into, their streams) would otherwise bring back whole ranges of
// them, as the system maps file pages in large pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <qpdf/InputSource.hh>

#include "pdf_assemble/source_file.hpp"

namespace sheafmill {

// The first size bytes of the file as qpdf's input, read in blocks at their
// offsets (several inputs may share one file). Bytes that can no longer be
// read are read as zeros, and the file notes why (SourceFile::intact).
std::shared_ptr<InputSource> file_input(std::shared_ptr<const SourceFile> file, std::uint64_t size);

}  // namespace sheafmill
