// CCITT fax data (Group 3 and Group 4) decoded to the samples a PDF
// reader takes from it, through libtiff.
#pragma once

#include <string>

#include "pdf_edit/redaction/image_grid.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The decode parameters of the fax filter, with their defaults.
struct CcittParameters {
    int k = 0;               // < 0 Group 4; 0 Group 3 one-dimensional; > 0 Group 3 mixed
    int columns = 1728;
    int rows = 0;            // 0: as many as the image is high
    bool black_is_1 = false;
    bool encoded_byte_align = false;
    bool end_of_line = false;
    bool end_of_block = true;
};

// One-bit samples, 1 for white unless black_is_1; `height` is used when the
// parameters give no rows. Fails with "CCITT fax data cannot be decoded: "
// and libtiff's message.
Result<DecodedImage> decode_ccitt(const std::string& data, const CcittParameters& parameters, int height);

}  // namespace sheafmill
