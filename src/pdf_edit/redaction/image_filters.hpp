// The stored data of an image stream decoded through its whole filter
// chain, whatever parameters the filters carry: the general filters by the
// object model, and an image filter ending the chain (DCT, JPEG 2000,
// JBIG2, CCITT fax) by the library made for it.
#pragma once

#include <optional>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/redaction/decode_jpx.hpp"
#include "pdf_edit/redaction/image_grid.hpp"
#include "records/result.hpp"

namespace sheafmill {

struct StoredImage {
    std::string codec;               // the image filter that ended the chain ("/DCTDecode", ...), else empty
    std::string samples;             // the decoded data
    std::optional<ImageGrid> grid;   // the layout an image filter gave the samples
    std::optional<DecodedImage> alpha;          // a JPEG 2000 image's opacity channel
    JpxSpace own_space = JpxSpace::unspecified;  // a JPEG 2000 image's colour space
    std::string icc_profile;                    // and the profile it carries
};

// The stream's filter names, abbreviations already spelled out.
std::vector<std::string> filter_names(QPDF& qpdf, QPDFObjectHandle filter);

// Decodes the stream's data (expected_size long, when the filters end
// without an image filter). The stream belongs to qpdf; a JBIG2 globals
// stream is looked up there. Fails with the object model's or the image
// library's message, "the stream's filters cannot be decoded" or "an image
// filter is followed by another".
Result<StoredImage> decode_image_stream(QPDF& qpdf, QPDFObjectHandle stream, std::size_t expected_size = 0);

}  // namespace sheafmill
