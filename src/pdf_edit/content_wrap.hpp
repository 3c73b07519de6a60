// The page's own content, closed off so that what the edit stages draw after
// it starts from the page's initial graphics state: whatever matrix, clip,
// transparency or text state the content leaves behind stays inside it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_assemble/object_reader.hpp"
#include "records/result.hpp"

namespace sheafmill {

// What a content leaves open at its end, read token by token (strings and
// the data of inline images are no operators).
struct OpenContent {
    std::size_t saves = 0;  // "q" not closed by a "Q"
    bool text = false;      // a "BT" not closed by an "ET"
    // Where each "Q" stands that has no "q" to close: readers pass over it,
    // but after a "q" put in front of the content it would close that one.
    std::vector<std::size_t> unmatched_restores;
};

OpenContent open_content(std::string_view content);

// Puts the page's own content, all its streams as one content, between a
// new stream holding "q" and one holding what closes it again: an "ET" for
// an open text object, a "Q" for every open "q" and one for the "q" in
// front. The page's streams stay as they are and where they are (stand-ins
// of the fast road are read through `read`), unless the content has a "Q"
// with nothing to close: then the page draws one new stream with the
// content less those, which readers pass over anyway. A page without
// content is left as it is. Fails with "wrap page content: " and the object
// model's message.
Status wrap_page_content(QPDF& qpdf, QPDFObjGen page, const ObjectReader& read);

}  // namespace sheafmill
