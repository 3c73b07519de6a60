// Images under redaction regions: the pixels a region covers become black in
// the image's own data, and opaque in its soft mask and stencil mask, so no
// covered pixel stays in the file.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/page_helpers.hpp"
#include "records/result.hpp"

namespace sheafmill {

struct Matrix;

// An image XObject drawn with the matrix: nothing when the regions cover
// none of its pixels, else a new image stream (the original stays for
// whoever else draws it) with every pixel they cover black, its "SMask"
// and "Mask" streams copied and made opaque there (a JPEG 2000 image's own
// opacity becomes such a soft mask). The data is decoded through its whole filter chain,
// whatever the parameters (JPEG, JPEG 2000, JBIG2 and CCITT fax included),
// and stored again with Flate, or as a JPEG when it was a JPEG or a JPEG
// 2000 image of one or three 8-bit components. Fails for data that no
// decoder can read, or whose layout cannot be read. Colour space names are
// looked up in resources. A pixel is covered when it lies wholly under a
// region, or when the regions cover more than half of it as drawn, the part
// of it off the shown page (in the page's space; none: the page is taken as
// endless) counted as covered: a large pixel whose larger part shows keeps
// its colour, and the region's black fill hides the rest of it.
Result<std::optional<QPDFObjectHandle>> black_out_image(QPDF& qpdf, QPDFObjectHandle image, const Matrix& ctm,
                                                        const std::vector<PdfRect>& regions,
                                                        QPDFObjectHandle resources,
                                                        const std::optional<PdfRect>& shown_page = std::nullopt);

// An inline image, "BI" up to its data as parse_content keeps it, drawn with
// the matrix: nothing when the regions cover none of its pixels, else the
// same text with the covered pixels black, its data stored as hexadecimal
// Flate (or JPEG). Fails as black_out_image does.
Result<std::optional<std::string>> black_out_inline_image(const std::string& image, const Matrix& ctm,
                                                          const std::vector<PdfRect>& regions,
                                                          QPDF& qpdf, QPDFObjectHandle resources,
                                                          const std::optional<PdfRect>& shown_page = std::nullopt);

// The copies that black_out_image makes, for one redaction stage: an image
// drawn again with the same pixels of it and of its masks covered is drawn
// as the same copy, and an image is decoded once for all its drawings (while
// the decoded images fit in a budget).
class BlackedOutImages {
  public:
    BlackedOutImages();
    ~BlackedOutImages();
    BlackedOutImages(const BlackedOutImages&) = delete;
    BlackedOutImages& operator=(const BlackedOutImages&) = delete;

    // black_out_image, with what earlier calls made.
    Result<std::optional<QPDFObjectHandle>> black_out(QPDF& qpdf, QPDFObjectHandle image, const Matrix& ctm,
                                                      const std::vector<PdfRect>& regions,
                                                      QPDFObjectHandle resources,
                                                      const std::optional<PdfRect>& shown_page = std::nullopt);

    struct Decoded;

  private:
    std::unique_ptr<Decoded> decoded_;
    std::map<std::pair<QPDFObjGen, std::string>, std::optional<QPDFObjectHandle>> copies_;
};

// The bytes compressed with Flate.
std::string deflate_bytes(const std::string& bytes);

}  // namespace sheafmill
