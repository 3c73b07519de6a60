#include "lib/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "lib/system_error.hpp"
#include "pdf_assemble/file_input.hpp"

namespace sheafmill {

Result<SourceBytes> map_whole_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    struct stat info {};
    void* mapped = MAP_FAILED;
    std::size_t size = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        size = static_cast<std::size_t>(info.st_size);
        // Not populated: pages come in as they are read, and the export
        // lets those it has copied go again (SourceBytes::release_before).
        mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    // Kept open for qpdf, which reads the file rather than the mapping.
    auto file = std::make_shared<const OpenFile>(fd);
    if (mapped == MAP_FAILED) {
        auto bytes = read_whole_file(path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return SourceBytes(std::make_shared<const std::string>(std::move(*bytes)));
    }
    std::shared_ptr<const void> owner(mapped, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    return SourceBytes(std::move(owner), std::string_view(static_cast<const char*>(mapped), size), true,
                       std::move(file));
}

}  // namespace sheafmill
