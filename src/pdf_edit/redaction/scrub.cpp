#include "pdf_edit/redaction/scrub.hpp"

#include <exception>
#include <string>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/redaction/redact_xobjects.hpp"
#include "pdf_edit/redaction/scrub_content.hpp"
#include "pdf_edit/redaction/scrub_fonts.hpp"
#include "pdf_edit/redaction/scrub_interpreter.hpp"

namespace sheafmill {
namespace {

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

void use_new_stream(QPDF& qpdf, QPDFObjectHandle page, std::string bytes, FlateWorkers* workers) {
    QPDFObjectHandle stream = qpdf.newStream();
    set_flate_data(stream, std::move(bytes), workers);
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
void replace_content(QPDF& qpdf, QPDFObjGen page_id, std::string bytes, ScrubSession& session) {
    QPDFObjectHandle page = qpdf.getObject(page_id);
    if (!page.hasKey("/Contents")) return;
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (std::optional<QPDFObjectHandle> sole = sole_stream_reference(qpdf, contents)) {
        QPDFObjectHandle stream = resolve_object(qpdf, *sole);
        if (!stream.isStream()) return;
        if (session.drawn_by_another_page(page_id, stream.getObjGen())) {
            use_new_stream(qpdf, page, std::move(bytes), session.workers());
            session.contents_changed(page_id);
        } else {
            set_flate_data(stream, std::move(bytes), session.workers());
        }
        return;
    }
    if (resolve_object(qpdf, contents).isArray()) {
        use_new_stream(qpdf, page, std::move(bytes), session.workers());
        session.contents_changed(page_id);
    }
}

// The page's resources as the page tree gives them, and a way to give the
// page a copy of its own (other pages keep the dictionary they share).
ContentResources page_resources(QPDF& qpdf, QPDFObjectHandle page) {
    QPDFObjectHandle lookup;
    QPDFObjectHandle node = page;
    for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
        QPDFObjectHandle resources = resolve_object(qpdf, node.getKey("/Resources"));
        if (resources.isDictionary()) {
            lookup = resources;
            break;
        }
        QPDFObjectHandle parent = node.getKey("/Parent");
        if (!parent.isIndirect()) break;
        node = parent;
    }
    QPDFObjectHandle made;
    return {lookup, [&qpdf, page, lookup, made]() mutable {
                if (made.isInitialized()) return made;
                made = qpdf.makeIndirectObject(lookup.isInitialized() && lookup.isDictionary()
                                                   ? lookup.shallowCopy()
                                                   : QPDFObjectHandle::newDictionary());
                QPDFObjectHandle(page).replaceKey("/Resources", made);
                return made;
            }};
}

}  // namespace

Result<std::vector<MarkedContentRef>> scrub_redacted_text(QPDF& qpdf, QPDFObjGen page,
                                                          const std::vector<PdfRect>& regions) {
    const ObjectReader read(qpdf);
    ScrubSession session(qpdf, read, nullptr);
    return scrub_redacted_text(qpdf, page, regions, session);
}

Result<std::vector<MarkedContentRef>> scrub_redacted_text(QPDF& qpdf, QPDFObjGen page,
                                                          const std::vector<PdfRect>& regions, ScrubSession& session) {
    Result<std::vector<ParsedOperation>> operations;
    try {
        operations = parse_content(gather_content(qpdf, qpdf.getObject(page)));
    } catch (const std::exception& e) {
        return std::unexpected("decode page content: " + std::string(e.what()));
    }
    if (!operations) return std::unexpected("decode page content: " + operations.error());

    PageFontMetrics fonts = session.fonts().page_fonts(page);
    Result<PageBoxes> boxes = page_boxes(qpdf, page);
    const DrawnContent drawn{Matrix{}, {}, page, boxes ? std::optional(boxes->shown) : std::nullopt};
    std::vector<QPDFObjGen> drawing;
    Result<ScrubbedContent> scrubbed;
    try {
        scrubbed = scrub_drawn_content(qpdf, *operations, fonts, page_resources(qpdf, qpdf.getObject(page)),
                                       regions, drawn, drawing, session);
    } catch (const std::exception& e) {
        return std::unexpected("change page content: " + std::string(e.what()));
    }
    if (!scrubbed) return std::unexpected(scrubbed.error());
    Result<std::string> encoded = encode_scrubbed(*scrubbed);
    if (!encoded) return std::unexpected("encode scrubbed content: " + encoded.error());

    try {
        replace_content(qpdf, page, std::move(*encoded), session);
    } catch (const std::exception& e) {
        return std::unexpected("change page content: " + std::string(e.what()));
    }
    return std::move(scrubbed->emptied_marked_content);
}

}  // namespace sheafmill
