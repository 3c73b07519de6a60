// Every check the commands make on a file path, and the allowlist of the PDF
// files opened through the page since start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "records/result.hpp"

namespace sheafmill {

// The largest PDF that may be opened (itself accepted).
inline constexpr std::uint64_t MAX_PDF_BYTES = 536870912;
// The first bytes of every PDF, compared exactly.
inline constexpr std::string_view PDF_MAGIC = "%PDF";

// The canonical paths of the PDF files read since start-up. Membership is
// exact, case-sensitive equality of canonical paths. It only grows.
//
// It fails closed: once an insert has failed while holding the lock, or when
// the lock cannot be taken, the set counts as unusable: nothing more is added
// and every lookup answers false.
class PdfAllowlist {
  public:
    PdfAllowlist() = default;
    PdfAllowlist(const PdfAllowlist&) = delete;
    PdfAllowlist& operator=(const PdfAllowlist&) = delete;

    // The number of members (0 once the set is unusable).
    std::size_t size() const noexcept;

  private:
    friend void allow_path(PdfAllowlist& allowlist, std::string canonical_path) noexcept;
    friend bool is_path_allowed(const PdfAllowlist& allowlist, std::string_view canonical_path) noexcept;

    mutable std::mutex mutex_;
    bool unusable_ = false;
    std::set<std::string, std::less<>> paths_;
};

// Adds a canonical path; a path already present changes nothing.
void allow_path(PdfAllowlist& allowlist, std::string canonical_path) noexcept;
// Whether the allowlist holds exactly this canonical path.
bool is_path_allowed(const PdfAllowlist& allowlist, std::string_view canonical_path) noexcept;

// The extension of the path's final component: the text after its last dot,
// unless that dot is the component's first character. None for a component
// without such a dot, for ".." and for a path without a final name; empty for
// a name ending in a dot. Trailing slashes and "." components are not names.
std::optional<std::string_view> path_extension(std::string_view path);

// Whether the path's extension equals `wanted`, ignoring the case of ASCII letters.
bool has_extension(std::string_view path, std::string_view wanted);

// A path holding a NUL character is refused before any other check: the
// system would read it only up to the NUL and so reach another file.
inline constexpr std::string_view NUL_PATH_TEXT = "Path contains a NUL character";
Status refuse_nul_path(std::string_view path);

// Whether the path may be read as a PDF; the answer is its canonical path.
Result<std::string> validate_pdf_path(const std::string& path);

// Whether the file begins with PDF_MAGIC, from one read of at most five bytes.
Status check_pdf_header(const std::string& path);

// Whether the path may receive the exported PDF; the answer is the path as received.
Result<std::string> validate_export_path(const std::string& path);

}  // namespace sheafmill
