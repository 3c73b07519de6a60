// JBIG2 data as a PDF stores it (embedded segments, with an optional
// stream of global segments) decoded to the samples a PDF reader takes
// from it, through jbig2dec.
#pragma once

#include <string>

#include "pdf_edit/redaction/image_grid.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The first page of the data as one-bit samples, 0 for black. Fails with
// "JBIG2 data cannot be decoded: " and jbig2dec's message.
Result<DecodedImage> decode_jbig2(const std::string& data, const std::string& globals);

}  // namespace sheafmill
