// JPEG data decoded to samples and samples encoded as JPEG, through libjpeg.
#pragma once

#include <optional>
#include <string>

#include "pdf_edit/redaction/image_grid.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Decodes a JPEG to 8-bit samples of its one, three or four components, as
// a PDF reader takes them. `color_transform` is the filter's parameter:
// whether three components (four: the first three of them) were stored as
// YCC; without it, or when the data carries an Adobe marker, the data's own
// markers tell. Fails with "JPEG data cannot be decoded: " and libjpeg's
// message.
Result<DecodedImage> decode_jpeg(const std::string& data, std::optional<bool> color_transform);

// Encodes 8-bit samples of one (gray) or three (RGB) components as a JPEG.
Result<std::string> encode_jpeg(const std::string& samples, int width, int height, int components);

}  // namespace sheafmill
