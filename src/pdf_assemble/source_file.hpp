// A source file of an export, read while the export runs, and the check that
// it stayed the file it was when the export opened it.
//
// Another program may shorten, replace or rewrite the file meanwhile, or the
// system may fail to read it. Every read notes such trouble, and intact()
// looks for what reads cannot see: whether the file is still the one that
// was opened, of the same size and change time, and, for a file changed
// moments before it was opened (when a further change could keep the same
// time stamp), with the same content.
//
// The file is open only while it is being read: the program keeps at most a
// few dozen source files open at once and opens the others again when they
// are read, so that an export of any number of sources has descriptors to
// spare. A file opened again must be the same file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pdf_assemble/mapping_guard.hpp"
#include "records/result.hpp"

namespace sheafmill {

class SourceFile {
  public:
    // Opens the file at path and maps it for reading (guarded, see
    // mapping_guard.hpp) where it can be mapped. The error is the system
    // error text.
    static Result<std::shared_ptr<const SourceFile>> open(const std::string& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const std::string& path() const { return path_; }
    std::uint64_t size() const { return static_cast<std::uint64_t>(opened_.st_size); }
    // The whole file mapped, or empty when it could not be mapped.
    std::string_view mapping() const { return mapping_; }

    // Exactly size bytes at offset, read through the file. Throws
    // std::runtime_error with the reason (as intact() gives it after the
    // path) when they cannot be read; the trouble stays noted.
    void read_at(std::uint64_t offset, char* out, std::size_t size) const;

    // Nothing, or "Failed to read " + path + ": " + why, for the first
    // trouble found: a read that failed (the system error text), the file
    // shortened, replaced or changed since it was opened, or a mapped page
    // that could no longer be read.
    Status intact() const;

  private:
    SourceFile(std::string path, int descriptor, const struct stat& opened);
    int lease() const;  // the open descriptor, opened again if need be
    void give_back() const;
    void note(const std::string& why) const;
    std::optional<std::string> noted() const;
    std::optional<std::string> mapping_loss() const;
    std::optional<std::string> change_since_opened() const;
    std::uint64_t content_digest() const;

    std::string path_;
    struct stat opened_ {};
    std::string_view mapping_;
    std::unique_ptr<GuardedRange> guard_;
    // Only for a file changed just before it was opened (see intact).
    std::optional<std::uint64_t> digest_;
    // Under the program's lock of open source files:
    mutable int descriptor_ = -1;
    mutable int readers_ = 0;
    mutable std::list<const SourceFile*>::iterator place_;
    mutable std::string trouble_;
    friend struct OpenSourceFiles;
};

}  // namespace sheafmill
