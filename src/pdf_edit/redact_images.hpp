// Images under redaction regions: the pixels a region covers become black in
// the image's own data, and opaque in its soft mask and stencil mask, so no
// covered pixel stays in the file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/redact_geometry.hpp"
#include "records/result.hpp"

namespace sheafmill {

// An image XObject drawn with the matrix: nothing when no region meets it,
// else a new image stream (the original stays for whoever else draws it)
// with every pixel that meets a region black, its "SMask" and "Mask" streams
// copied and made opaque there. The data is decoded with every filter the
// object model knows (DCT included) and stored again with Flate, or as a
// JPEG when it was one (one or three components). Fails for an image whose
// filter cannot be decoded here (JBIG2, JPX, CCITT fax) or whose data or
// layout cannot be read. Colour space names are looked up in resources.
Result<std::optional<QPDFObjectHandle>> black_out_image(QPDF& qpdf, QPDFObjectHandle image, const Matrix& ctm,
                                                        const std::vector<PdfRect>& regions,
                                                        QPDFObjectHandle resources);

// An inline image, "BI" up to its data as parse_content keeps it, drawn with
// the matrix: nothing when no region meets it, else the same text with the
// covered pixels black, its data stored as hexadecimal Flate (or JPEG).
// Fails as black_out_image does.
Result<std::optional<std::string>> black_out_inline_image(const std::string& image, const Matrix& ctm,
                                                          const std::vector<PdfRect>& regions,
                                                          QPDF& qpdf, QPDFObjectHandle resources);

// The bytes compressed with Flate.
std::string deflate_bytes(const std::string& bytes);

// Encodes 8-bit samples of one (gray) or three (RGB) components as a JPEG.
Result<std::string> encode_jpeg(const std::string& samples, int width, int height, int components);

}  // namespace sheafmill
