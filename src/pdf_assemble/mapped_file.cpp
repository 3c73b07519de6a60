/*
 * Returns a source file's bytes: its mapping when it has one, otherwise a copy read in full into
 * shared memory, with any failure turned into error text.
 */
#include "pdf_assemble/mapped_file.hpp"

#include <cerrno>
#include <exception>
#include <memory>
#include <new>

#include "pdf_assemble/source_file.hpp"
#include "records/system_error_text.hpp"

namespace sheafmill {

Result<SourceBytes> map_whole_file(const std::string& path) {
    auto file = SourceFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    // An empty file has an empty mapping as well, so size zero takes this path instead of reading
    // nothing into a string.
    if (!(*file)->mapping().empty() || (*file)->size() == 0) {
        std::string_view view = (*file)->mapping();
        return SourceBytes(*file, view, true, *file);
    }
    try {
        auto text = std::make_shared<std::string>();
        // The buffer is filled in place by read_at; a throw from it reaches the handlers below.
        text->resize_and_overwrite(static_cast<std::size_t>((*file)->size()), [&](char* out, std::size_t size) {
            (*file)->read_at(0, out, size);
            return size;
        });
        return SourceBytes(std::shared_ptr<const std::string>(std::move(text)));
    } catch (const std::bad_alloc&) {
        return std::unexpected(system_error_text(ENOMEM));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace sheafmill
