#include "commands/system_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace sheafmill {

namespace {

// Reads until end of file or a failure; returns the bytes read so far, or -1
// with errno set.
ssize_t read_fully(int fd, char* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = ::read(fd, out + done, length - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

Result<std::string> read_open_file(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(system_error_text(errno));

    // Read the size the metadata announces in one go, then keep reading in
    // case the file grew since. One byte more than announced is asked for, so
    // the usual short read ends it there: growing past the announced size
    // would copy the whole file and leave the string holding twice its size.
    std::string data;
    size_t filled = 0;
    size_t chunk = info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 0;
    constexpr size_t kGrowth = 64 * 1024;
    for (;;) {
        if (chunk == 0) chunk = kGrowth;
        // The room is read into as it is made, not filled with zeros first.
        ssize_t got = 0;
        int error = 0;
        data.resize_and_overwrite(filled + chunk, [&](char* bytes, size_t) {
            got = read_fully(fd, bytes + filled, chunk);
            if (got < 0) error = errno;
            return got < 0 ? filled : filled + static_cast<size_t>(got);
        });
        if (got < 0) return std::unexpected(system_error_text(error));
        filled += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < chunk) break;
        chunk = kGrowth;
    }
    return data;
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    Result<std::string> data;
    try {
        data = read_open_file(fd);
    } catch (const std::bad_alloc&) {
        data = std::unexpected(system_error_text(ENOMEM));
    }
    ::close(fd);
    return data;
}

}  // namespace sheafmill
