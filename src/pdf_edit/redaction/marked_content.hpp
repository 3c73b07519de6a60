// Which marked-content sequence of a file is meant: the content stream it
// stands in and its "MCID", as a structure tree names it.
#pragma once

#include <cstdint>

#include <qpdf/QPDFObjGen.hh>

namespace sheafmill {

// A page's content (the page object) or a form XObject's (the stream as
// the file holds it), and the id of the sequence in it.
struct MarkedContentRef {
    QPDFObjGen content;
    std::int64_t mcid = 0;

    bool operator==(const MarkedContentRef&) const = default;
};

}  // namespace sheafmill
