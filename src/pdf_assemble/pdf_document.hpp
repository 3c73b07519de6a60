// A PDF document held in qpdf's object model, together with everything the
// object model reads from while the document lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <string>
#include <string_view>
#include <vector>

#include "records/result.hpp"

namespace sheafmill {

// How the file of a document lists its objects: a classic "xref" table, or a
// cross-reference stream. The writer gives the same kind back.
enum class XrefKind { table, stream };

struct RawRoad;
class SourceFile;

// The bytes of a source file, held in memory or mapped from the file; the
// holder keeps them alive.
class SourceBytes {
  public:
    SourceBytes() = default;
    SourceBytes(std::nullptr_t) {}
    SourceBytes(std::shared_ptr<const std::string> text)
        : view_(text ? std::string_view(*text) : std::string_view()), owner_(std::move(text)) {}
    // Bytes mapped from a file, which the system can read again from it.
    // With the file they were mapped from, qpdf reads that file instead of
    // the mapped bytes (see file_input.hpp).
    SourceBytes(std::shared_ptr<const void> owner, std::string_view view, bool mapped,
                std::shared_ptr<const SourceFile> file = nullptr)
        : view_(view), owner_(std::move(owner)), mapped_(mapped), file_(std::move(file)) {}

    explicit operator bool() const { return owner_ != nullptr; }
    const std::string_view& operator*() const { return view_; }
    const std::string_view* operator->() const { return &view_; }

    // Lets the system drop the whole memory pages of the bytes before end
    // from memory until they are read again (mapped bytes only; bytes held
    // in memory stay). For bytes read once, front to back.
    void release_before(std::size_t end) const;

    // The file the bytes were mapped from, if it is known.
    const std::shared_ptr<const SourceFile>& file() const { return file_; }

  private:
    std::string_view view_;
    std::shared_ptr<const void> owner_;
    bool mapped_ = false;
    std::shared_ptr<const SourceFile> file_;
};

// The ids of one source file's objects mapped to the ids they have in an
// assembled document.
using ObjectIdMap = std::map<QPDFObjGen, QPDFObjGen>;

// Where the objects of the used sources went in an assembled document.
struct SourceObjectIds {
    std::string first_source;                      // the page's id of the first output page's source
    std::map<std::string, ObjectIdMap> by_source;  // every used source by its page's id
    // Fields that the assembly renamed to keep two forms apart, by their id
    // in the assembled document, with the "T" their source gives them (the
    // string's bytes).
    std::map<QPDFObjGen, std::string> own_field_names{};
};

// One document. qpdf reads stream data lazily from the bytes it was parsed
// from (it does not copy them), and an assembled document reads stream data
// from the other documents its pages came from; both stay alive here as long
// as the qpdf object does. The member order is the destruction order in
// reverse: the qpdf object goes first.
struct PdfDocument {
    SourceBytes bytes;
    std::vector<PdfDocument> sources;
    std::unique_ptr<QPDF> qpdf;
    XrefKind xref_kind = XrefKind::stream;
    // The version the file is written with: the parsed file's own, "1.5"
    // after assembly (qpdf keeps a parsed file's version unchangeable).
    std::string version;
    // For an assembled document: for each used source, the id of every
    // object of its file that the document holds, mapped to the id that
    // object has here. Form values are addressed through it; absent when the
    // document is a source file as it was parsed.
    std::optional<SourceObjectIds> source_ids;
    // For a document on the fast road (raw_road.hpp): where the objects that
    // are not in the qpdf object are found in the sources. The sources then
    // are all in `sources`, in first-use order.
    std::shared_ptr<const RawRoad> raw_road;
};

// Every source file the document reads from intact (SourceFile::intact),
// else the first one's trouble: "Failed to read " + path + ": " + why.
Status sources_intact(const PdfDocument& document);

// Parses a whole PDF file from memory, with damaged-file recovery and without
// printing qpdf's warnings. The bytes are shared, not copied; mapped bytes
// whose open file is known are read by qpdf through that file. The error is
// the parser's own message; callers add their prefix.
Result<PdfDocument> parse_pdf(SourceBytes bytes);

// Parses bytes that the caller keeps alive as long as the returned object,
// with the same settings as parse_pdf.
Result<std::unique_ptr<QPDF>> parse_pdf_view(std::string_view bytes);

// The kind of cross-reference section that the file's last "startxref" points
// at: "xref" there means a table, anything else a stream.
XrefKind xref_kind_of(std::string_view bytes);

// The number of pages in the document's page tree. The error is qpdf's
// message, or not_a_page_text for a page whose object could not be read as a
// dictionary (a damaged file can leave one behind): such a page cannot be
// written as a page.
Result<std::uint32_t> page_count(PdfDocument& document);

// "page N is not a dictionary".
std::string not_a_page_text(std::size_t number);

// The type name of an object: the "Type" name of a dictionary or of a
// stream's dictionary, without its slash; "Linearized" for a linearization
// dictionary; empty for anything else.
std::string object_type_name(QPDFObjectHandle object);

// Removes from the trailer, in this order, the entries Prev, XRefStm, Type, W,
// Index, Filter, Length and DecodeParms; absent entries are skipped.
void strip_xref_stream_keys(QPDF& qpdf);

}  // namespace sheafmill
