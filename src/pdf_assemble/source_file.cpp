/*
 * Reads one source file through a descriptor that may be closed and reopened, plus an optional
 * read-only mapping, and later checks that the file stayed the same. A process-wide
 * OpenSourceFiles list, under one mutex, keeps descriptors in most-recently-read order and closes
 * idle ones when 48 are open. lease and give_back bracket every pread so make_room skips a
 * descriptor in use. A reopened path must name the same device and inode. The first read failure
 * is noted and kept, and intact combines it with mapping loss, stat changes and, for recently
 * stamped files, a content digest.
 */
#include "pdf_assemble/source_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "records/system_error_text.hpp"

namespace sheafmill {

// The source files that have a descriptor open, the most recently read
// first, under one lock.
struct OpenSourceFiles {
    // This is a target for make_room, not a hard cap. When every open file is being read, nothing
    // is closed and another descriptor is opened anyway.
    static constexpr std::size_t kMostOpen = 48;
    std::mutex lock;
    std::list<const SourceFile*> open;

    // Closes the descriptors read longest ago and not being read now until
    // one more may be opened.
    void make_room() {
        // Walks from the back, the least recently read, toward the front. erase returns the
        // following element, so the next --at reaches the entry before the erased one.
        for (auto at = open.end(); open.size() >= kMostOpen && at != open.begin();) {
            --at;
            const SourceFile* file = *at;
            if (file->readers_ > 0) continue;
            ::close(file->descriptor_);
            // -1 marks the file closed, so lease reopens it and the destructor leaves place_
            // alone.
            file->descriptor_ = -1;
            at = open.erase(at);
        }
    }

    void add(const SourceFile* file) {
        open.push_front(file);
        // place_ lets erase and splice reach the entry without a search; it is valid only while
        // descriptor_ is open.
        file->place_ = open.begin();
    }
};

namespace {

OpenSourceFiles open_files;

constexpr const char* kShorter = "the file became shorter while it was read";
constexpr const char* kChanged = "the file changed while it was read";
constexpr const char* kReplaced = "the file was replaced while it was read";

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A change within this time before the file was opened may be followed by
// one that keeps its time stamp: the system stamps changes with a coarse
// clock, and some file systems (FAT) keep only every second second.
constexpr std::time_t kStampSeconds = 3;

bool changed_moments_ago(const struct stat& opened) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return opened.st_ctim.tv_sec + kStampSeconds >= now.tv_sec ||
           opened.st_mtim.tv_sec + kStampSeconds >= now.tv_sec;
}

// Retries when a signal interrupts open; O_CLOEXEC keeps the descriptor out of child processes.
int open_for_reading(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

Result<std::shared_ptr<const SourceFile>> SourceFile::open(const std::string& path) {
    int fd = -1;
    {
        std::lock_guard lock(open_files.lock);
        open_files.make_room();
        fd = open_for_reading(path);
    }
    if (fd < 0) return std::unexpected(system_error_text(errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        int error = errno;
        ::close(fd);
        return std::unexpected(system_error_text(error));
    }
    std::shared_ptr<SourceFile> file(new SourceFile(path, fd, opened));
    // Only non-empty regular files are mapped; every other file is read with pread alone.
    if (S_ISREG(opened.st_mode) && opened.st_size > 0) {
        const auto size = static_cast<std::size_t>(opened.st_size);
        // Not populated: pages come in as they are read, and the export
        // lets those it has copied go again (SourceBytes::release_before).
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            file->guard_ = std::make_unique<GuardedRange>(mapped, size);
            // The mapping is used only when its guard is in place. Otherwise it is unmapped and
            // mapping_ stays empty.
            if (file->guard_->guarded()) {
                file->mapping_ = std::string_view(static_cast<const char*>(mapped), size);
            } else {
                file->guard_.reset();
                ::munmap(mapped, size);
            }
        }
    }
    try {
        // The digest is taken only when the file's time stamps lie within kStampSeconds of now. A
        // read failure here fails the open.
        if (changed_moments_ago(opened)) file->digest_ = file->content_digest();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return file;
}

SourceFile::SourceFile(std::string path, int descriptor, const struct stat& opened)
    : path_(std::move(path)), opened_(opened), descriptor_(descriptor) {
    std::lock_guard lock(open_files.lock);
    open_files.add(this);
}

SourceFile::~SourceFile() {
    // The guard is removed before the range it watches is unmapped.
    guard_.reset();
    if (!mapping_.empty()) ::munmap(const_cast<char*>(mapping_.data()), mapping_.size());
    std::lock_guard lock(open_files.lock);
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        open_files.open.erase(place_);
    }
}

int SourceFile::lease() const {
    std::lock_guard lock(open_files.lock);
    if (descriptor_ < 0) {
        // Once a reason is noted, a closed file is not reopened and the same reason is thrown
        // again.
        if (!trouble_.empty()) throw std::runtime_error(trouble_);
        open_files.make_room();
        int fd = open_for_reading(path_);
        if (fd < 0) {
            trouble_ = system_error_text(errno);
            throw std::runtime_error(trouble_);
        }
        struct stat now {};
        if (::fstat(fd, &now) != 0 || !same_file(now, opened_)) {
            ::close(fd);
            trouble_ = kReplaced;
            throw std::runtime_error(trouble_);
        }
        descriptor_ = fd;
        open_files.add(this);
    } else if (place_ != open_files.open.begin()) {
        // An already open file moves to the front as the most recently read.
        open_files.open.splice(open_files.open.begin(), open_files.open, place_);
    }
    // make_room skips this descriptor until give_back; the pread itself runs outside the lock.
    ++readers_;
    return descriptor_;
}

void SourceFile::give_back() const {
    std::lock_guard lock(open_files.lock);
    --readers_;
}

void SourceFile::note(const std::string& why) const {
    std::lock_guard lock(open_files.lock);
    // The first reason is kept and later ones are dropped.
    if (trouble_.empty()) trouble_ = why;
}

std::optional<std::string> SourceFile::noted() const {
    std::lock_guard lock(open_files.lock);
    if (trouble_.empty()) return std::nullopt;
    return "Failed to read " + path_ + ": " + trouble_;
}

void SourceFile::read_at(std::uint64_t offset, char* out, std::size_t size) const {
    const int fd = lease();
    std::string why;
    // pread may return fewer bytes than asked, so the loop advances and repeats, restarting on
    // EINTR. Zero bytes before size is done means the file ended early.
    while (size > 0) {
        ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = system_error_text(errno);
            break;
        }
        if (got == 0) {
            why = kShorter;
            break;
        }
        out += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    // give_back comes before the throw so readers_ stays balanced on failure.
    give_back();
    if (!why.empty()) {
        note(why);
        throw std::runtime_error(why);
    }
}

std::uint64_t SourceFile::content_digest() const {
    // Hashes the file in 1 MiB pieces: a 2.5 MiB file gives pieces at 0, 1 MiB and 2 MiB, the last
    // 0.5 MiB long. Each piece's hash is folded in by xor and multiply, then its offset is added.
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<char> piece(kPiece);
    std::uint64_t digest = 0;
    for (std::uint64_t at = 0; at < size(); at += kPiece) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size() - at));
        read_at(at, piece.data(), length);
        const std::size_t hash = std::hash<std::string_view>{}(std::string_view(piece.data(), length));
        digest = (digest ^ hash) * 0x100000001b3ULL + at;
    }
    return digest;
}

// Why a mapped page was lost: the system's reason for not reading it, or a
// file that became shorter or changed.
std::optional<std::string> SourceFile::mapping_loss() const {
    // A lost byte is read again through the descriptor. A failing read gives the system's reason
    // or the shortening, and a successful read means the bytes changed.
    std::optional<std::size_t> lost = guard_ ? guard_->first_loss() : std::nullopt;
    if (!lost) return std::nullopt;
    char byte = 0;
    try {
        read_at(*lost, &byte, 1);
    } catch (const std::exception& e) {
        return e.what();
    }
    return kChanged;
}

std::optional<std::string> SourceFile::change_since_opened() const {
    struct stat now {};
    const int fd = lease();
    const int status = ::fstat(fd, &now);
    // errno is saved before give_back, whose locking may change it.
    const int error = errno;
    give_back();
    if (status != 0) return system_error_text(error);
    if (!same_file(now, opened_)) return kReplaced;
    if (now.st_size < opened_.st_size) return kShorter;
    // Its links going (another file renamed over it) change the change time
    // alone; a write changes the modification time as well.
    const bool links_changed = now.st_nlink != opened_.st_nlink;
    if (now.st_size != opened_.st_size || !same_time(now.st_mtim, opened_.st_mtim) ||
        (!same_time(now.st_ctim, opened_.st_ctim) && !links_changed)) {
        return kChanged;
    }
    // A file stamped moments before opening is also compared by content, since its stamps may not
    // show a change.
    if (digest_ && content_digest() != *digest_) return kChanged;
    return std::nullopt;
}

Status SourceFile::intact() const {
    // A reason noted earlier is returned without checking again.
    if (auto trouble = noted()) return std::unexpected(std::move(*trouble));
    try {
        std::optional<std::string> why = mapping_loss();
        // stat and the digest are checked only when the mapping reports no loss.
        if (!why) why = change_since_opened();
        if (why) note(*why);
    } catch (const std::exception&) {
        // The reading noted why.
    }
    if (auto trouble = noted()) return std::unexpected(std::move(*trouble));
    return {};
}

}  // namespace sheafmill
