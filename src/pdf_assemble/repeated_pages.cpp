#include "pdf_assemble/repeated_pages.hpp"

#include <map>
#include <string>
#include <utility>

#include "pdf_assemble/assembly_parts.hpp"

namespace sheafmill {

namespace {

long long own_rotation(QPDFObjectHandle page) {
    QPDFObjectHandle own = page.getKey("/Rotate");
    return own.isInteger() ? ((own.getIntValue() % 360) + 360) % 360 : 0;
}

}  // namespace

void turn_repeated_listings(QPDF& qpdf, const std::vector<AssemblePageRef>& pages) {
    std::vector<QPDFObjectHandle> listed = qpdf.getAllPages();
    if (listed.size() != pages.size()) return;
    std::map<std::pair<std::string, std::uint32_t>, std::vector<std::size_t>> listings;
    for (std::size_t i = 0; i < pages.size(); ++i) listings[{pages[i].sourceId, pages[i].sourcePage}].push_back(i);

    for (const auto& [page, positions] : listings) {
        if (positions.size() < 2) continue;
        // Every copy carries what the last listing made of the page.
        const long long last_quarter = requested_quarter(pages[positions.back()].rotate);
        const long long before = (own_rotation(listed[positions.back()]) - last_quarter + 360) % 360;
        for (std::size_t i : positions) {
            const long long quarter = requested_quarter(pages[i].rotate);
            if (quarter == last_quarter) continue;
            listed[i].replaceKey("/Rotate", QPDFObjectHandle::newInteger((before + quarter) % 360));
        }
    }
}

}  // namespace sheafmill
