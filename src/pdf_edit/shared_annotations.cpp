/*
 * Finds the annotations that more than one of a set of pages lists, and replaces one of them on
 * one page with a copy that belongs to that page alone. annotations_on_several_pages counts each
 * annotation id once per page that lists it. page_own_annotation first gives the page a shallow
 * copy of its "Annots" array. It then makes an indirect shallow copy of the annotation and of any
 * indirect popup, and links the two copies to each other and to the page. Finally it swaps them
 * into that array through replace_in_annots.
 */
#include "pdf_edit/shared_annotations.hpp"

#include <exception>
#include <map>

#include "pdf_edit/annotations.hpp"

namespace sheafmill {

std::set<QPDFObjGen> annotations_on_several_pages(QPDF& qpdf, const std::vector<QPDFObjGen>& pages) {
    // Counts distinct pages per annotation id, not array entries.
    std::map<QPDFObjGen, int> listings;
    for (QPDFObjGen page : pages) {
        // A page that lists an annotation twice still shares it with nobody.
        std::set<QPDFObjGen> own;
        for (QPDFObjGen id : page_annotation_refs(qpdf, page)) {
            // Counts only the first time this page lists the id. If page one lists a, a, b and
            // page two lists b, a counts 1 and b counts 2, so only b is shared.
            if (own.insert(id).second) ++listings[id];
        }
    }
    std::set<QPDFObjGen> shared;
    for (const auto& [id, count] : listings) {
        if (count > 1) shared.insert(id);
    }
    return shared;
}

namespace {

// Puts `copy` wherever the page's "Annots" lists `original`.
void replace_in_annots(QPDFObjectHandle annots, QPDFObjGen original, QPDFObjectHandle copy) {
    // Replaces every matching entry, so a page that lists the annotation twice points at the one
    // copy both times. Direct items have no id and are left alone.
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle item = annots.getArrayItem(i);
        if (item.isIndirect() && item.getObjGen() == original) annots.setArrayItem(i, copy);
    }
}

}  // namespace

std::optional<QPDFObjectHandle> page_own_annotation(QPDF& qpdf, QPDFObjGen page_id, QPDFObjGen annotation) {
    try {
        QPDFObjectHandle page = qpdf.getObject(page_id);
        QPDFObjectHandle original = qpdf.getObject(annotation);
        // Nothing on the page changes when either object is not a dictionary.
        if (!page.isDictionary() || !original.isDictionary()) return std::nullopt;
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray()) return std::nullopt;
        // The page's own array: another page may list the same array object.
        annots = annots.shallowCopy();
        // From here on, edits to the array reach this page only.
        page.replaceKey("/Annots", annots);

        // The copy is one level deep: indirect objects under its keys, such as appearance streams,
        // stay shared with the original.
        QPDFObjectHandle copy = qpdf.makeIndirectObject(original.shallowCopy());
        // Sets "/P" only when the original has it; the copy never gains a "/P" it lacked.
        if (copy.hasKey("/P")) copy.replaceKey("/P", page);
        replace_in_annots(annots, annotation, copy);
        // This is still the original's popup, because the copy was taken from it.
        QPDFObjectHandle popup = copy.getKey("/Popup");
        if (popup.isIndirect() && popup.isDictionary()) {
            QPDFObjectHandle popup_copy = qpdf.makeIndirectObject(popup.shallowCopy());
            // Points the popup copy back at the annotation copy, so the pair refers only to each
            // other and not to the originals.
            popup_copy.replaceKey("/Parent", copy);
            if (popup_copy.hasKey("/P")) popup_copy.replaceKey("/P", page);
            copy.replaceKey("/Popup", popup_copy);
            replace_in_annots(annots, popup.getObjGen(), popup_copy);
        }
        return copy;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace sheafmill
