#include "commands/path_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "commands/system_error.hpp"

namespace sheafmill {

// ---- Allowlist ----

void allow_path(PdfAllowlist& allowlist, std::string canonical_path) noexcept {
    try {
        std::lock_guard lock(allowlist.mutex_);
        if (allowlist.unusable_) return;
        try {
            allowlist.paths_.insert(std::move(canonical_path));
        } catch (...) {
            allowlist.unusable_ = true;
        }
    } catch (const std::system_error&) {
        // The lock could not be taken: the path is dropped.
    }
}

bool is_path_allowed(const PdfAllowlist& allowlist, std::string_view canonical_path) noexcept {
    try {
        std::lock_guard lock(allowlist.mutex_);
        if (allowlist.unusable_) return false;
        return allowlist.paths_.contains(canonical_path);
    } catch (const std::system_error&) {
        return false;
    }
}

std::size_t PdfAllowlist::size() const noexcept {
    try {
        std::lock_guard lock(mutex_);
        return unusable_ ? 0 : paths_.size();
    } catch (const std::system_error&) {
        return 0;
    }
}

// ---- Path names ----

namespace {

// The place of a path's final name, [start, end) in the path text.
struct NameSpan {
    std::size_t start;
    std::size_t end;
};

// The last name of the path. Trailing slashes and "." components are passed
// over; a leading "." names the current directory, not a file, and so does
// not count as a name.
std::optional<NameSpan> final_name(std::string_view path) {
    std::size_t end = path.size();
    for (;;) {
        while (end > 0 && path[end - 1] == '/') --end;
        if (end == 0) return std::nullopt;
        std::size_t slash = path.rfind('/', end - 1);
        std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (path.substr(start, end - start) != ".") return NameSpan{start, end};
        if (start == 0) return std::nullopt;
        end = start;
    }
}

// The path without its final name, without the slashes and "." components
// that end what remains. The root stays "/"; a bare name has an empty parent.
std::string_view parent_path(std::string_view path, NameSpan name) {
    std::string_view rest = path.substr(0, name.start);
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        std::size_t slash = rest.rfind('/');
        std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (start == 0 || rest.substr(start) != ".") break;
        rest = rest.substr(0, start);
    }
    if (rest.empty() && !path.empty() && path.front() == '/') return path.substr(0, 1);
    return rest;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// Metadata through any links; false when it cannot be read.
bool stat_path(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return stat_path(path, info) && S_ISREG(info.st_mode);
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat_path(path, info) && S_ISDIR(info.st_mode);
}

Result<std::string> canonical_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::unexpected(system_error_text(errno));
    std::string result(resolved);
    std::free(resolved);
    return result;
}

}  // namespace

std::optional<std::string_view> path_extension(std::string_view path) {
    std::optional<NameSpan> span = final_name(path);
    if (!span) return std::nullopt;
    std::string_view name = path.substr(span->start, span->end - span->start);
    if (name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // A path text here is always UTF-8 from the page, and an extension that is
    // not valid text could never equal an ASCII one, so it needs no check.
    return name.substr(dot + 1);
}

bool has_extension(std::string_view path, std::string_view wanted) {
    std::optional<std::string_view> extension = path_extension(path);
    return extension && equals_ignoring_ascii_case(*extension, wanted);
}

// ---- Checks ----

Status refuse_nul_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::unexpected(std::string(NUL_PATH_TEXT));
    return {};
}

Result<std::string> validate_pdf_path(const std::string& path) {
    if (Status whole = refuse_nul_path(path); !whole) return std::unexpected(whole.error());
    if (!has_extension(path, "pdf")) return std::unexpected("Only .pdf files can be opened");
    if (!is_regular_file(path)) return std::unexpected("Not a file: " + path);

    struct stat info {};
    if (!stat_path(path, info)) {
        return std::unexpected("Failed to stat " + path + ": " + system_error_text(errno));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > MAX_PDF_BYTES) {
        return std::unexpected("PDF too large (" + std::to_string(size) + " bytes; max " +
                               std::to_string(MAX_PDF_BYTES) + " bytes)");
    }

    Result<std::string> canonical = canonical_path(path);
    if (!canonical) return std::unexpected("Invalid path " + path + ": " + canonical.error());
    // A link with a .pdf name may lead to a file of another kind.
    if (!has_extension(*canonical, "pdf")) return std::unexpected("Only .pdf files can be opened");

    if (Status header = check_pdf_header(*canonical); !header) return std::unexpected(header.error());
    return canonical;
}

Status check_pdf_header(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected("Failed to open " + path + ": " + system_error_text(errno));

    // One read request only; a short answer is judged as it is.
    char head[5];
    ssize_t got;
    do {
        got = ::read(fd, head, sizeof head);
    } while (got < 0 && errno == EINTR);
    const int read_error = errno;
    ::close(fd);

    if (got < 0) return std::unexpected("Failed to read " + path + ": " + system_error_text(read_error));
    if (static_cast<std::size_t>(got) < PDF_MAGIC.size() ||
        std::string_view(head, PDF_MAGIC.size()) != PDF_MAGIC) {
        return std::unexpected("File does not look like a PDF");
    }
    return {};
}

Result<std::string> validate_export_path(const std::string& path) {
    if (Status whole = refuse_nul_path(path); !whole) return std::unexpected(whole.error());
    if (!has_extension(path, "pdf")) return std::unexpected("Export path must end with .pdf");
    if (is_directory(path)) return std::unexpected("Export path is a directory: " + path);

    // A name with an extension always has a final name.
    std::string parent(parent_path(path, *final_name(path)));
    struct stat info {};
    if (!parent.empty() && !stat_path(parent, info)) {
        return std::unexpected("Directory does not exist: " + parent);
    }
    return path;
}

}  // namespace sheafmill
