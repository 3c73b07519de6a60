// JPEG 2000 data (a JP2 file or a bare codestream) decoded through
// OpenJPEG to interleaved samples, with its opacity channel apart and the
// colour space it names for itself.
#pragma once

#include <optional>
#include <string>

#include "pdf_edit/redaction/image_grid.hpp"
#include "records/result.hpp"

namespace sheafmill {

enum class JpxSpace { unspecified, gray, rgb, cmyk };

struct JpxImage {
    DecodedImage colour;                // its colour channels, 8 bits each, or 16 when finer
    std::optional<DecodedImage> alpha;  // the opacity channel, one component of the same size
    JpxSpace space = JpxSpace::unspecified;
    std::string icc_profile;  // of a JP2 file that carries one
};

// Components drawn at a coarser resolution are spread over the image's
// grid; YCC data is turned into RGB. Fails with "JPEG 2000 data cannot be
// decoded: " and OpenJPEG's message.
Result<JpxImage> decode_jpx(const std::string& data);

}  // namespace sheafmill
