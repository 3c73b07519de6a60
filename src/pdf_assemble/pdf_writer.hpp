// Writes a document in the one form every exported file has:
//
//   "%PDF-" + the document's version field + "\n", no comment line after it;
//   every object reachable from the trailer as an ordinary indirect object,
//   in ascending order of its current object id, numbered consecutively from
//   1 with generation 0 (objects typed XRef, ObjStm or Linearized, and
//   references to missing objects, become null);
//   stream data exactly as held (decrypted, still filtered), with a /Length
//   that matches it;
//   a classic "xref" table and "trailer" for a document of table kind, else a
//   cross-reference stream object numbered one above the last object, whose
//   data is not compressed;
//   "\nstartxref\n" + offset + "\n%%EOF", with no line break after it.
//
// The trailer written is the document's without the keys that
// strip_xref_stream_keys removes, without /Encrypt (a decrypted source is
// written unencrypted) and with a /Size of its own. Objects that nothing
// reachable from the trailer refers to are not written, so discarded pages,
// removed annotations and replaced content cannot be recovered from the file.
// The same document always gives the same bytes.
#pragma once

#include <filesystem>
#include <string>

#include "pdf_assemble/pdf_document.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Appends a name (given with its slash, bytes decoded) in PDF syntax.
void append_name(std::string& out, const std::string& name);

// The file's bytes, or the object model's message.
Result<std::string> write_pdf(const PdfDocument& document);

// Writes the file to a new temporary file beside path and renames it over
// path once it is complete, so a failed save leaves an existing file as it
// was and no temporary file behind. A symbolic link at path is written
// through to the file it leads to; a device, a FIFO or a socket is refused.
// A source file that changed while the document was read from it fails the
// save with its trouble (sources_intact) before anything is replaced. The
// error is the system error text ("Permission denied (os error 13)") or the
// object model's message; callers add their prefix.
Status save_pdf(const PdfDocument& document, const std::filesystem::path& path);

}  // namespace sheafmill
