// Shared pieces of the assembly and writer tests: small documents built with
// qpdf, and the independent readers (qpdf, poppler) that judge the output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

#include "pdf_assemble/pdf_document.hpp"

namespace sheafmill::testing {

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
std::shared_ptr<const std::string> share(std::string bytes);

struct CommandResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};
CommandResult run_command(const std::string& command);

// What `qpdf --check` says of a file.
CommandResult qpdf_check(const std::string& bytes);
// True when `qpdf --check` finds nothing at all to complain about.
bool qpdf_check_clean(const std::string& bytes);
std::string pdftotext(const std::string& bytes);
// The displayed rotation of every page, as pdfinfo reports it.
std::vector<int> pdfinfo_rotations(const std::string& bytes);
// The size of every page, as pdfinfo reports it ("300 x 400").
std::vector<std::string> pdfinfo_sizes(const std::string& bytes);
int qpdf_page_count(const std::string& bytes);

// Builds small documents with qpdf's object model. Every page shows its own
// text with the font /F1.
class Fixture {
  public:
    Fixture();
    QPDF& qpdf() { return *qpdf_; }

    // A page with its own content, and with its own MediaBox and Resources
    // unless told not to; extra is dictionary syntax that may refer to
    // objects ("5 0 R") and overrides the defaults.
    QPDFObjectHandle page(const std::string& text, const std::string& extra = "", bool own_attributes = true);
    // An intermediate page-tree node over kids.
    QPDFObjectHandle node(const std::vector<QPDFObjectHandle>& kids, const std::string& extra = "");
    // Makes kids the root's kids, setting their parent and the counts.
    void set_pages(const std::vector<QPDFObjectHandle>& kids, const std::string& root_extra = "");
    QPDFObjectHandle root();
    QPDFObjectHandle catalog() { return qpdf_->getRoot(); }
    QPDFObjectHandle font() { return font_; }
    // The resource dictionary with /F1, as an indirect object.
    QPDFObjectHandle resources() { return resources_; }
    QPDFObjectHandle parse(const std::string& syntax);

    // Written by qpdf: uncompressed streams, a classic table, or object
    // streams with a cross-reference stream.
    std::string bytes(bool object_streams = false);

  private:
    std::unique_ptr<QPDF> qpdf_;
    QPDFObjectHandle font_;
    QPDFObjectHandle resources_;
};

// A file written by hand from object bodies (object i + 1 is bodies[i]) with
// a classic table; trailer is the trailer's entries besides /Size.
std::string raw_pdf(const std::vector<std::string>& bodies, const std::string& trailer = "/Root 1 0 R",
                    const std::string& version = "1.4");
// The same with the objects standing in the file from the last to the first.
std::string raw_pdf_backwards(const std::vector<std::string>& bodies);

// A document of n pages showing "<prefix> page <i>".
std::string simple_pdf(const std::string& prefix, int pages, bool object_streams = false);

// A file parsed again with qpdf, to read values back; it keeps its own copy
// of the bytes.
struct Reparsed {
    std::shared_ptr<const std::string> bytes;
    std::unique_ptr<QPDF> qpdf;
    QPDF* operator->() const { return qpdf.get(); }
    std::vector<QPDFObjectHandle> pages() const { return qpdf->getAllPages(); }
};
Reparsed reparse(const std::string& bytes);

bool contains(const std::string& haystack, const std::string& needle);

}  // namespace sheafmill::testing
