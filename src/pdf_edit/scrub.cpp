#include "pdf_edit/scrub.hpp"

#include <exception>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <string>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/scrub_content.hpp"
#include "pdf_edit/scrub_fonts.hpp"
#include "pdf_edit/scrub_interpreter.hpp"

namespace sheafmill {
namespace {

std::string buffer_text(const std::shared_ptr<Buffer>& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// The streams that the page's "Contents" names, in order: one stream, or an
// array of them (directly or behind a reference). Entries that are not
// streams are left out.
std::vector<QPDFObjectHandle> content_streams(QPDF& qpdf, QPDFObjectHandle page) {
    QPDFObjectHandle contents = resolve_object(qpdf, page.getKey("/Contents"));
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
        for (const QPDFObjectHandle& item : contents.aitems()) {
            QPDFObjectHandle stream = resolve_object(qpdf, item);
            if (stream.isStream()) streams.push_back(stream);
        }
    } else if (contents.isStream()) {
        streams.push_back(contents);
    }
    return streams;
}

// The stream decoded by its filters, else its stored bytes as they are.
std::optional<std::string> stream_text(QPDFObjectHandle stream) {
    try {
        return buffer_text(stream.getStreamData(qpdf_dl_specialized));
    } catch (const std::exception&) {
    }
    try {
        return buffer_text(stream.getRawStreamData());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// All content streams joined, one line feed between pieces.
std::string gather_content(QPDF& qpdf, QPDFObjectHandle page) {
    std::string joined;
    for (const QPDFObjectHandle& stream : content_streams(qpdf, page)) {
        std::optional<std::string> text = stream_text(stream);
        if (!text) continue;
        if (!joined.empty()) joined += '\n';
        joined += *text;
    }
    return joined;
}

bool names_stream(QPDF& qpdf, QPDFObjectHandle contents, QPDFObjGen stream) {
    contents = resolve_object(qpdf, contents);
    if (contents.isArray()) {
        for (const QPDFObjectHandle& item : contents.aitems()) {
            if (item.isIndirect() && item.getObjGen() == stream) return true;
        }
        return false;
    }
    return contents.isIndirect() && contents.getObjGen() == stream;
}

// Whether a page other than this one draws the same stream: new bytes in it
// would change that page too.
bool drawn_by_another_page(QPDF& qpdf, QPDFObjGen page, QPDFObjGen stream) {
    for (QPDFObjectHandle other : qpdf.getAllPages()) {
        if (other.getObjGen() == page) continue;
        if (names_stream(qpdf, other.getKey("/Contents"), stream)) return true;
    }
    return false;
}

void set_compressed_data(QPDFObjectHandle stream, const std::string& bytes) {
    Pl_Buffer buffer("scrubbed content");
    Pl_Flate deflate("scrubbed content", &buffer, Pl_Flate::a_deflate);
    deflate.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    deflate.finish();
    stream.replaceStreamData(buffer_text(buffer.getBufferSharedPointer()),
                             QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
}

void use_new_stream(QPDF& qpdf, QPDFObjectHandle page, const std::string& bytes) {
    QPDFObjectHandle stream = qpdf.newStream();
    set_compressed_data(stream, bytes);
    page.replaceKey("/Contents", stream);
}

// The one stream that "Contents" names (a reference, or an array holding
// exactly one reference), when there is one.
std::optional<QPDFObjectHandle> sole_stream_reference(QPDF& qpdf, QPDFObjectHandle contents) {
    if (contents.isIndirect() && !contents.isArray()) return contents;
    QPDFObjectHandle array = resolve_object(qpdf, contents);
    if (array.isArray() && array.getArrayNItems() == 1 && array.getArrayItem(0).isIndirect()) {
        return array.getArrayItem(0);
    }
    return std::nullopt;
}

// A single stream takes the new bytes itself; several streams (or none)
// give way to one new stream. The streams left behind are no longer
// reachable from the page, and the writer leaves out whatever nothing else
// refers to. A page without "Contents" draws nothing and keeps it so.
void replace_content(QPDF& qpdf, QPDFObjGen page_id, const std::string& bytes) {
    QPDFObjectHandle page = qpdf.getObject(page_id);
    if (!page.hasKey("/Contents")) return;
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (std::optional<QPDFObjectHandle> sole = sole_stream_reference(qpdf, contents)) {
        QPDFObjectHandle stream = resolve_object(qpdf, *sole);
        if (!stream.isStream()) return;
        if (drawn_by_another_page(qpdf, page_id, stream.getObjGen())) {
            use_new_stream(qpdf, page, bytes);
        } else {
            set_compressed_data(stream, bytes);
        }
        return;
    }
    if (resolve_object(qpdf, contents).isArray()) use_new_stream(qpdf, page, bytes);
}

}  // namespace

Status scrub_redacted_text(QPDF& qpdf, QPDFObjGen page, const std::vector<PdfRect>& regions) {
    Result<std::vector<ParsedOperation>> operations;
    try {
        operations = parse_content(gather_content(qpdf, qpdf.getObject(page)));
    } catch (const std::exception& e) {
        return std::unexpected("decode page content: " + std::string(e.what()));
    }
    if (!operations) return std::unexpected("decode page content: " + operations.error());

    PageFontMetrics fonts = page_font_metrics(qpdf, page);
    Result<std::string> encoded = encode_content(scrub_operations(*operations, fonts, regions));
    if (!encoded) return std::unexpected("encode scrubbed content: " + encoded.error());

    try {
        replace_content(qpdf, page, *encoded);
    } catch (const std::exception& e) {
        return std::unexpected("change page content: " + std::string(e.what()));
    }
    return {};
}

}  // namespace sheafmill
