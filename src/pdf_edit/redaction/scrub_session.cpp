/*
 * Keeps a two-way map between pages and the content streams their "Contents" names, so a scrub can
 * tell whether new bytes in a stream would also change another page. drawing() builds both maps
 * from every page on first use. contents_changed refreshes one page afterwards, and does nothing
 * while the maps are still unbuilt. note_page is the only writer of both maps and keeps them
 * mirrored.
 */
#include "pdf_edit/redaction/scrub_session.hpp"

#include "pdf_edit/page_helpers.hpp"

namespace sheafmill {
namespace {

// The streams that a page's "Contents" names: one reference, or the
// references of an array (directly or behind a reference).
std::set<QPDFObjGen> named_streams(QPDF& qpdf, QPDFObjectHandle page) {
    std::set<QPDFObjGen> streams;
    QPDFObjectHandle contents = page.getKey("/Contents");
    QPDFObjectHandle resolved = resolve_object(qpdf, contents);
    if (resolved.isArray()) {
        for (const QPDFObjectHandle& item : resolved.aitems()) {
            // Only indirect items have an object id to record; direct items in the array are
            // skipped.
            if (item.isIndirect()) streams.insert(item.getObjGen());
        }
    } else if (contents.isIndirect()) {
        streams.insert(contents.getObjGen());
    }
    return streams;
}

}  // namespace

bool ScrubSession::drawn_by_another_page(QPDFObjGen page, QPDFObjGen stream) {
    const Drawing& known = drawing();
    auto found = known.pages_of_stream.find(stream);
    if (found == known.pages_of_stream.end()) return false;
    for (QPDFObjGen other : found->second) {
        // The page itself, wherever it appears in the set, never counts.
        if (other != page) return true;
    }
    return false;
}

void ScrubSession::contents_changed(QPDFObjGen page) {
    if (!drawing_) return;  // read afresh when first asked
    // The page is dropped from the streams it drew before, so a stream it no longer names stops
    // counting it. Indexing with [] adds an empty entry for a page not yet seen.
    for (QPDFObjGen stream : drawing_->streams_of_page[page]) drawing_->pages_of_stream[stream].erase(page);
    note_page(*drawing_, qpdf_.getObject(page));
}

ScrubSession::Drawing& ScrubSession::drawing() {
    if (!drawing_) {
        drawing_.emplace();
        for (QPDFObjectHandle page : qpdf_.getAllPages()) note_page(*drawing_, page);
    }
    return *drawing_;
}

void ScrubSession::note_page(Drawing& drawing, QPDFObjectHandle page) {
    std::set<QPDFObjGen> streams = named_streams(qpdf_, page);
    for (QPDFObjGen stream : streams) drawing.pages_of_stream[stream].insert(page.getObjGen());
    drawing.streams_of_page[page.getObjGen()] = std::move(streams);
}

}  // namespace sheafmill
