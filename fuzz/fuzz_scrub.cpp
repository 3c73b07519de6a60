// The content scrubber on random page content and random regions. The page
// has fonts of every kind the scrub measures: a standard font without
// widths, a simple font with widths, a two-byte Type0 font and a Type3 font.
//
// Input: one byte of settings, four bytes per region (as many as the settings
// ask for, up to three), then the content. Settings bit 2 splits the content
// into two streams; bit 3 runs the whole black-out stage instead of the scrub
// alone. Whatever the scrub writes back must read again as content, and the
// scrubbed operations written straight must read as their owned copies do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/redaction/redaction.hpp"
#include "pdf_edit/redaction/scrub.hpp"
#include "pdf_edit/redaction/scrub_content.hpp"
#include "pdf_edit/redaction/scrub_interpreter.hpp"

namespace {

using sheafmill::PdfRect;

const char* kFonts =
    "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    "   /F2 << /Type /Font /Subtype /Type1 /BaseFont /Custom /FirstChar 32 /LastChar 40"
    "          /Widths [250 300 350 400 450 500 550 600 650] >>"
    "   /F3 << /Type /Font /Subtype /Type0 /BaseFont /CID /Encoding /Identity-H"
    "          /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CID /DW 700"
    "          /W [1 [500 600] 10 20 300 65535 [900]] >>] >>"
    "   /F4 << /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 /LastChar 66"
    "          /Widths [700 800] /CharProcs << >> /FontBBox [0 0 1000 1000] /Encoding << /Differences [65 /a /b] >> >>"
    ">>";

std::unique_ptr<QPDF> page_document(const std::vector<std::string>& contents, QPDFObjectHandle& page) {
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    qpdf->emptyPDF();
    QPDFObjectHandle streams = QPDFObjectHandle::newArray();
    for (const std::string& content : contents) streams.appendItem(qpdf->newStream(content));
    page = qpdf->makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font " + std::string(kFonts) + " >> >>"));
    page.replaceKey("/Contents", contents.size() == 1 ? streams.getArrayItem(0) : streams);
    QPDFObjectHandle pages = qpdf->getRoot().getKey("/Pages");
    page.replaceKey("/Parent", pages);
    pages.replaceKey("/Kids", QPDFObjectHandle::newArray({page}));
    pages.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    qpdf->updateAllPagesCache();
    return qpdf;
}

std::string content_of(QPDF& qpdf, QPDFObjectHandle page) {
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isArray()) contents = contents.getArrayItem(0);
    std::shared_ptr<Buffer> data = contents.getStreamData(qpdf_dl_all);
    (void)qpdf;
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// Metrics of the kinds the scrub measures, without a document: F1 one byte
// per glyph, F2 two bytes, F3 two bytes written downwards.
sheafmill::PageFontMetrics direct_fonts() {
    sheafmill::FontMetrics composite;
    composite.two_byte = true;
    composite.widths = {{1, 500}, {2, 600}};
    sheafmill::FontMetrics vertical = composite;
    vertical.vertical = true;
    return {{"F1", sheafmill::FontMetrics{}}, {"F2", composite}, {"F3", vertical}};
}

// The scrubbed content written straight from the parsed operations it keeps
// gives the text, or the failure, of its owned copies.
void check_direct_encoding(const std::vector<sheafmill::ParsedOperation>& operations,
                           const std::vector<PdfRect>& regions) {
    static const sheafmill::PageFontMetrics fonts = direct_fonts();
    sheafmill::Result<sheafmill::ScrubbedContent> scrubbed =
        sheafmill::scrub_content(operations, fonts, regions, {}, nullptr);
    if (!scrubbed) {
        // Only hooks, and line art too far out to cut, make a scrub fail.
        if (!scrubbed.error().starts_with("cut line art: ")) std::abort();
        return;
    }
    sheafmill::Result<std::string> direct = sheafmill::encode_scrubbed(*scrubbed);
    sheafmill::Result<std::string> owned = sheafmill::encode_content(sheafmill::owned_operations(*scrubbed));
    if (direct.has_value() != owned.has_value()) std::abort();
    if (direct ? *direct != *owned : direct.error() != owned.error()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t settings = data[0];
    std::size_t count = settings & 3;
    if (size < 1 + 4 * count) return 0;
    std::vector<PdfRect> regions;
    std::vector<sheafmill::RegionEdit> region_edits;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* r = data + 1 + 4 * i;
        // A byte step of three points covers the whole page and a little beyond.
        double x0 = r[0] * 3.0 - 60, y0 = r[1] * 3.0 - 60, x1 = x0 + r[2] * 3.0, y1 = y0 + r[3] * 3.0;
        regions.push_back({x0, y0, x1, y1});
        region_edits.push_back({1, x0 / 612, 1 - y1 / 792, (x1 - x0) / 612, (y1 - y0) / 792});
    }
    std::string_view content(reinterpret_cast<const char*>(data + 1 + 4 * count), size - 1 - 4 * count);

    sheafmill::Result<std::vector<sheafmill::ParsedOperation>> parsed = sheafmill::parse_content(content);

    std::vector<std::string> pieces;
    if (settings & 4) {
        pieces = {std::string(content.substr(0, content.size() / 2)), std::string(content.substr(content.size() / 2))};
    } else {
        pieces = {std::string(content)};
    }
    try {
        if (parsed) check_direct_encoding(*parsed, regions);
        QPDFObjectHandle page;
        std::unique_ptr<QPDF> qpdf = page_document(pieces, page);
        const bool done = (settings & 8)
                              ? sheafmill::apply_redactions(*qpdf, region_edits).has_value()
                              : sheafmill::scrub_redacted_text(*qpdf, page.getObjGen(), regions).has_value();
        if (done && !(settings & 8)) {
            // The scrub's own output is content that reads again.
            if (!sheafmill::parse_content(content_of(*qpdf, page))) std::abort();
        }
    } catch (const std::exception&) {
        // The stages report their failures as texts; an exception escaping
        // them is a fault.
        std::abort();
    }
    return 0;
}
