// qpdf's reading of a source file through the file itself rather than
// through its mapped bytes. The export lets the mapped pages it has passed go
// again; what qpdf reads (the xref data, the page tree, the objects the
// edits look into, their streams) would otherwise bring back whole ranges of
// them, as the system maps file pages in large pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <qpdf/InputSource.hh>

namespace sheafmill {

// An open file descriptor, closed when the last holder lets it go.
class OpenFile {
  public:
    explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int descriptor() const { return descriptor_; }

  private:
    int descriptor_;
};

// The first size bytes of the file as qpdf's input, read in blocks at their
// offsets (the descriptor's own position is neither used nor moved, so
// several inputs may share one file). Reading fails with an exception when
// the file has become shorter than size.
std::shared_ptr<InputSource> file_input(std::shared_ptr<const OpenFile> file, std::uint64_t size);

}  // namespace sheafmill
