#include "pdf_edit/jpeg.hpp"

#include <cstddef>

namespace sheafmill {

namespace {

std::uint32_t big_endian_16(std::string_view d, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(d[at])} << 8) | static_cast<unsigned char>(d[at + 1]);
}

// Markers that stand alone, without a length: TEM, the restart markers and
// start of image.
bool is_standalone_marker(unsigned char m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD8); }

// C0 to CF are frame headers, except DHT (C4), JPG (C8) and DAC (CC).
bool is_start_of_frame(unsigned char m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

Result<std::pair<std::uint32_t, std::uint32_t>> jpeg_dimensions(std::string_view d) {
    const std::size_t n = d.size();
    if (!(n > 2 && d.starts_with("\xFF\xD8\xFF"))) return std::unexpected("Not a JPEG file");

    std::size_t p = 2;
    while (p + 8 < n) {
        if (static_cast<unsigned char>(d[p]) != 0xFF) {
            ++p;  // bytes between segments
            continue;
        }
        const auto m = static_cast<unsigned char>(d[p + 1]);
        if (m == 0xFF) {
            ++p;  // a fill byte: the next FF may begin the marker
            continue;
        }
        if (is_standalone_marker(m)) {
            p += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA) break;  // end of image, start of scan

        const std::uint32_t length = big_endian_16(d, p + 2);
        if (length < 2) break;
        const std::size_t segment_end = p + 2 + length;
        if (segment_end > n) break;
        if (is_start_of_frame(m)) {
            const std::uint32_t height = big_endian_16(d, p + 5);
            const std::uint32_t width = big_endian_16(d, p + 7);
            if (width != 0 && height != 0) return std::pair{width, height};
        }
        p = segment_end;
    }
    return std::unexpected("Could not read JPEG dimensions");
}

}  // namespace sheafmill
