/*
 * Reads and filters page annotation arrays through qpdf object ids. page_annotation_refs turns a
 * page's /Annots into the ids of its indirect entries, and remove_annotations_by_subtype rebuilds
 * each page's array from those ids, dropping the ones whose /Subtype matches. Lookups of single
 * objects catch qpdf exceptions, so a broken page reads as having no annotations and a broken
 * annotation reads as not matching.
 */
#include "pdf_edit/annotations.hpp"

#include <exception>
#include <string>

namespace sheafmill {

std::vector<QPDFObjGen> page_annotation_refs(QPDF& qpdf, QPDFObjGen page) {
    std::vector<QPDFObjGen> refs;
    try {
        QPDFObjectHandle dictionary = qpdf.getObject(page);
        if (!dictionary.isDictionary()) return refs;
        QPDFObjectHandle annots = dictionary.getKey("/Annots");
        if (!annots.isArray()) return refs;
        for (const QPDFObjectHandle& item : annots.aitems()) {
            if (item.isIndirect()) refs.push_back(item.getObjGen());
        }
    } catch (const std::exception&) {
        // A failure partway through gives an empty list, never a partial one.
        refs.clear();
    }
    return refs;
}

namespace {

bool has_subtype(QPDF& qpdf, QPDFObjGen id, const std::string& name) {
    try {
        QPDFObjectHandle annotation = qpdf.getObject(id);
        if (!annotation.isDictionary()) return false;
        QPDFObjectHandle subtype = annotation.getKey("/Subtype");
        return subtype.isName() && subtype.getName() == name;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

Status remove_annotations_by_subtype(QPDF& qpdf, std::string_view subtype) {
    // qpdf names keep their leading slash, so "Ink" is compared as "/Ink".
    const std::string name = "/" + std::string(subtype);
    try {
        for (QPDFObjectHandle page : qpdf.getAllPages()) {
            std::vector<QPDFObjGen> refs = page_annotation_refs(qpdf, page.getObjGen());
            // Pages whose array holds only inline dictionaries are skipped and keep their array
            // unchanged.
            if (refs.empty()) continue;
            QPDFObjectHandle kept = QPDFObjectHandle::newArray();
            for (QPDFObjGen id : refs) {
                // An annotation that cannot be read does not match, so it is kept.
                if (!has_subtype(qpdf, id, name)) kept.appendItem(qpdf.getObject(id));
            }
            if (kept.getArrayNItems() > 0) {
                page.replaceKey("/Annots", kept);
            } else {
                page.removeKey("/Annots");
            }
        }
    } catch (const std::exception& e) {
        return std::unexpected("page dict mut: " + std::string(e.what()));
    }
    return {};
}

}  // namespace sheafmill
