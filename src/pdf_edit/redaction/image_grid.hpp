// The samples of an image as an image dictionary lays them out: rows from
// the top, each padded to a whole byte, components interleaved.
#pragma once

#include <cstddef>
#include <string>

namespace sheafmill {

struct ImageGrid {
    int width = 0, height = 0, bits = 8, components = 1;
    std::size_t row_bytes() const {
        return (static_cast<std::size_t>(width) * components * bits + 7) / 8;
    }
    std::size_t data_bytes() const { return row_bytes() * static_cast<std::size_t>(height); }
};

struct DecodedImage {
    ImageGrid grid;
    std::string samples;  // grid.data_bytes() long
};

// Larger images are refused rather than decoded: 256 Mi samples.
inline constexpr double max_image_samples = 256.0 * 1024 * 1024;

inline bool too_many_samples(double width, double height, double components) {
    return width * height * components > max_image_samples;
}

}  // namespace sheafmill
