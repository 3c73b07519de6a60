// What the scrubs of one redaction stage share: how fonts are read (each
// font once), the workers that compress the streams they write, which pages
// draw which content streams, which originals were replaced by copies, and
// the blacked-out copies of images.
#pragma once

#include <map>
#include <optional>
#include <set>

#include <qpdf/QPDF.hh>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_edit/redaction/flate_workers.hpp"
#include "pdf_edit/redaction/redact_images.hpp"
#include "pdf_edit/redaction/scrub_fonts.hpp"

namespace sheafmill {

class ScrubSession {
  public:
    // Fonts are read through read; without workers, new streams are
    // compressed at once. Both must outlive the session.
    ScrubSession(QPDF& qpdf, const ObjectReader& read, FlateWorkers* workers)
        : qpdf_(qpdf), fonts_(read), workers_(workers) {}

    FontMetricsReader& fonts() { return fonts_; }
    FlateWorkers* workers() const { return workers_; }
    BlackedOutImages& images() { return images_; }

    // Whether a page other than this one draws the stream: new bytes in it
    // would change that page too.
    bool drawn_by_another_page(QPDFObjGen page, QPDFObjGen stream);

    // The page's "Contents" changed: it draws what that now names.
    void contents_changed(QPDFObjGen page);

    // An image or form that a scrubbed content draws as a copy instead; the
    // first copy made of each original is kept.
    void replaced(QPDFObjGen original, QPDFObjGen copy) { replaced_.try_emplace(original, copy); }
    const std::map<QPDFObjGen, QPDFObjGen>& replaced_originals() const { return replaced_; }

  private:
    // Which pages draw which streams, read from every page when first asked.
    struct Drawing {
        std::map<QPDFObjGen, std::set<QPDFObjGen>> streams_of_page;
        std::map<QPDFObjGen, std::set<QPDFObjGen>> pages_of_stream;
    };
    Drawing& drawing();
    void note_page(Drawing& drawing, QPDFObjectHandle page);

    QPDF& qpdf_;
    FontMetricsReader fonts_;
    FlateWorkers* workers_;
    std::optional<Drawing> drawing_;
    std::map<QPDFObjGen, QPDFObjGen> replaced_;
    BlackedOutImages images_;
};

}  // namespace sheafmill
