// The base64 codec: decoding any text either fails with a text or gives bytes
// that encode back to that very text; encoding any bytes decodes back to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf_edit/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    auto decoded = sheafmill::base64_decode(input);
    if (decoded) {
        // Only canonical, padded text decodes, so it is the encoding of its bytes.
        if (sheafmill::base64_encode(*decoded) != input) std::abort();
    } else if (decoded.error().empty()) {
        std::abort();
    }

    std::string encoded = sheafmill::base64_encode(input);
    if (encoded.size() % 4 != 0) std::abort();
    auto back = sheafmill::base64_decode(encoded);
    if (!back || *back != input) std::abort();
    return 0;
}
