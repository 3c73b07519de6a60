// The JPEG header reader: any bytes give a size or one of its two texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdf_edit/jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto dimensions = sheafmill::jpeg_dimensions(input);
    if (dimensions) {
        if (dimensions->first == 0 || dimensions->second == 0) std::abort();
    } else if (dimensions.error() != "Not a JPEG file" && dimensions.error() != "Could not read JPEG dimensions") {
        std::abort();
    }
    return 0;
}
