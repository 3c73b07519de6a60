#include "pdf_assemble/repeated_pages.hpp"

#include <map>
#include <set>
#include <string>
#include <utility>

#include "pdf_assemble/assembly_parts.hpp"
#include "pdf_assemble/field_tree.hpp"

namespace sheafmill {

namespace {

// The positions of the page list by the source page they list.
std::map<std::pair<std::string, std::uint32_t>, std::vector<std::size_t>> listings_of(
    const std::vector<AssemblePageRef>& pages) {
    std::map<std::pair<std::string, std::uint32_t>, std::vector<std::size_t>> listings;
    for (std::size_t i = 0; i < pages.size(); ++i) listings[{pages[i].sourceId, pages[i].sourcePage}].push_back(i);
    return listings;
}

// The entries of a widget that belong to the annotation rather than to its
// field.
bool is_annotation_key(const std::string& key) {
    static const std::set<std::string> keys = {
        "/Type", "/Subtype", "/Rect", "/Contents", "/P", "/NM", "/M", "/F", "/AP", "/AS", "/Border", "/C",
        "/StructParent", "/OC", "/AF", "/ca", "/CA", "/BM", "/Lang", "/H", "/MK", "/A", "/BS"};
    return keys.count(key) > 0;
}

// A widget that is its own field becomes a field with that widget as its
// kid, so that more widgets can join it: the new kid takes the annotation's
// entries and its place in the page's annotations.
QPDFObjectHandle split_field_widget(QPDF& qpdf, QPDFObjectHandle field) {
    QPDFObjectHandle widget = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    for (const std::string& key : field.getKeys()) {
        if (!is_annotation_key(key)) continue;
        widget.replaceKey(key, field.getKey(key));
        field.removeKey(key);
    }
    widget.replaceKey("/Parent", field);
    field.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{widget}));
    return widget;
}

// The page's annotations as a list of its own: a widget that is also its
// field gives way to its new kid (split_field_widget, once per field).
QPDFObjectHandle own_annotations(QPDF& qpdf, QPDFObjectHandle page, std::map<QPDFObjGen, QPDFObjectHandle>& kid_of) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    if (!annots.isArray()) return list;
    for (QPDFObjectHandle annotation : annots.aitems()) {
        if (annotation.isIndirect() && annotation.isDictionary() && is_widget(annotation) &&
            (annotation.hasKey("/T") || !annotation.getKey("/Parent").isDictionary())) {
            auto found = kid_of.find(annotation.getObjGen());
            if (found == kid_of.end()) found = kid_of.emplace(annotation.getObjGen(), split_field_widget(qpdf, annotation)).first;
            annotation = found->second;
        }
        list.appendItem(annotation);
    }
    return list;
}

// Copies of a page's annotations for another listing of it: each names that
// page, a widget joins its field's kids, and the copies refer to each other
// where the originals did.
QPDFObjectHandle copied_annotations(QPDF& qpdf, QPDFObjectHandle annotations, QPDFObjectHandle page) {
    std::map<QPDFObjGen, QPDFObjectHandle> copies;
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle annotation : annotations.aitems()) {
        if (!annotation.isIndirect() || !annotation.isDictionary()) {
            list.appendItem(annotation);
            continue;
        }
        QPDFObjectHandle copy = qpdf.makeIndirectObject(annotation.shallowCopy());
        copy.replaceKey("/P", page);
        copies.emplace(annotation.getObjGen(), copy);
        list.appendItem(copy);
    }
    for (auto& [original, copy] : copies) {
        QPDFObjectHandle parent = copy.getKey("/Parent");
        if (is_widget(copy) && parent.isDictionary()) {
            QPDFObjectHandle kids = parent.getKey("/Kids");
            if (!kids.isArray()) parent.replaceKey("/Kids", kids = QPDFObjectHandle::newArray());
            kids.appendItem(copy);
            continue;
        }
        for (const char* key : {"/Parent", "/Popup", "/IRT"}) {
            QPDFObjectHandle target = copy.getKey(key);
            if (!target.isIndirect()) continue;
            if (auto found = copies.find(target.getObjGen()); found != copies.end()) copy.replaceKey(key, found->second);
        }
    }
    return list;
}

long long own_rotation(QPDFObjectHandle page) {
    QPDFObjectHandle own = page.getKey("/Rotate");
    return own.isInteger() ? ((own.getIntValue() % 360) + 360) % 360 : 0;
}

}  // namespace

void turn_repeated_listings(QPDF& qpdf, const std::vector<AssemblePageRef>& pages) {
    std::vector<QPDFObjectHandle> listed = qpdf.getAllPages();
    if (listed.size() != pages.size()) return;
    for (const auto& [page, positions] : listings_of(pages)) {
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

void give_repeated_listings_own_annotations(QPDF& qpdf, const std::vector<AssemblePageRef>& pages) {
    std::vector<QPDFObjectHandle> listed = qpdf.getAllPages();
    if (listed.size() != pages.size()) return;
    std::map<QPDFObjGen, QPDFObjectHandle> kid_of;
    for (const auto& [page, positions] : listings_of(pages)) {
        if (positions.size() < 2) continue;
        QPDFObjectHandle first = listed[positions.front()];
        if (!first.getKey("/Annots").isArray()) continue;
        QPDFObjectHandle annotations = own_annotations(qpdf, first, kid_of);
        first.replaceKey("/Annots", annotations);
        for (std::size_t i = 1; i < positions.size(); ++i) {
            QPDFObjectHandle copy = listed[positions[i]];
            copy.replaceKey("/Annots", copied_annotations(qpdf, annotations, copy));
        }
    }
}

}  // namespace sheafmill
