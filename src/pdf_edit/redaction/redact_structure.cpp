#include "pdf_edit/redaction/redact_structure.hpp"

#include <exception>
#include <optional>
#include <vector>

#include <qpdf/QPDFNumberTreeObjectHelper.hh>

namespace sheafmill {
namespace {

// How far an element's parents are followed.
constexpr int max_structure_depth = 256;

void clear_texts(QPDFObjectHandle element, ClearedStructure& cleared, const ObjectReader& read) {
    QPDFObjectHandle files = read.resolve(element.getKey("/AF"));
    if (files.isArray()) {
        for (const QPDFObjectHandle& file : files.aitems()) cleared.files.push_back(file);
    } else if (files.isDictionary()) {
        cleared.files.push_back(element.getKey("/AF"));
    }
    for (const char* key : {"/Alt", "/ActualText", "/E", "/T", "/AF"}) element.removeKey(key);
}

// The element and every element above it, up to the root.
void clear_up_the_tree(QPDFObjectHandle element, ClearedStructure& cleared, const ObjectReader& read) {
    for (int depth = 0; depth < max_structure_depth && element.isDictionary(); ++depth) {
        if (element.getKey("/Type").isNameAndEquals("/StructTreeRoot")) return;
        if (element.isIndirect() && !cleared.elements.insert(element.getObjGen()).second) return;
        clear_texts(element, cleared, read);
        element = element.getKey("/P");
    }
}

// The parent tree of the document's structure tree, when it has one.
std::optional<QPDFNumberTreeObjectHelper> parent_tree(QPDF& qpdf) {
    QPDFObjectHandle root = qpdf.getRoot().getKey("/StructTreeRoot");
    if (!root.isDictionary()) return std::nullopt;
    QPDFObjectHandle tree = root.getKey("/ParentTree");
    if (!tree.isDictionary()) return std::nullopt;
    return QPDFNumberTreeObjectHelper(tree, qpdf, false);
}

// The parent tree's entry for the key of a page's or form's content
// ("StructParents": an array of elements by marked-content id) or of an
// object ("StructParent": one element); null when there is none.
QPDFObjectHandle entry_for(QPDFNumberTreeObjectHelper& parents, QPDFObjectHandle owner, const char* key) {
    QPDFObjectHandle dictionary = owner.isStream() ? owner.getDict() : owner;
    if (!dictionary.isDictionary()) return QPDFObjectHandle::newNull();
    QPDFObjectHandle number = dictionary.getKey(key);
    QPDFObjectHandle entry;
    if (!number.isInteger() || !parents.findObject(number.getIntValue(), entry)) return QPDFObjectHandle::newNull();
    return entry;
}

// An element's kids that are references into the original take the copy.
void point_kids_at(QPDFObjectHandle element, QPDFObjGen original, QPDFObjectHandle copy) {
    if (!element.isDictionary()) return;
    QPDFObjectHandle kids = element.getKey("/K");
    std::vector<QPDFObjectHandle> items = kids.isArray() ? kids.getArrayAsVector() : std::vector{kids};
    for (QPDFObjectHandle& kid : items) {
        if (!kid.isDictionary()) continue;
        for (const char* key : {"/Stm", "/Obj"}) {
            QPDFObjectHandle target = kid.getKey(key);
            if (target.isIndirect() && target.getObjGen() == original) kid.replaceKey(key, copy);
        }
    }
}

}  // namespace

ClearedStructure clear_structure_texts(QPDF& qpdf, const std::vector<MarkedContentRef>& lost,
                                       const ObjectReader& read) {
    ClearedStructure cleared;
    if (lost.empty()) return cleared;
    try {
        std::optional<QPDFNumberTreeObjectHelper> parents = parent_tree(qpdf);
        if (!parents) return cleared;
        for (const MarkedContentRef& ref : lost) {
            QPDFObjectHandle elements = entry_for(*parents, qpdf.getObject(ref.content), "/StructParents");
            if (!elements.isArray() || ref.mcid < 0 || ref.mcid >= elements.getArrayNItems()) continue;
            clear_up_the_tree(elements.getArrayItem(static_cast<int>(ref.mcid)), cleared, read);
        }
    } catch (const std::exception&) {
    }
    return cleared;
}

void point_structure_at_copies(QPDF& qpdf, const std::map<QPDFObjGen, QPDFObjGen>& copies) {
    if (copies.empty()) return;
    try {
        std::optional<QPDFNumberTreeObjectHelper> parents = parent_tree(qpdf);
        if (!parents) return;
        for (const auto& [original, copy_id] : copies) {
            QPDFObjectHandle copy = qpdf.getObject(copy_id);
            QPDFObjectHandle elements = entry_for(*parents, copy, "/StructParents");
            if (elements.isArray()) {
                for (const QPDFObjectHandle& element : elements.getArrayAsVector())
                    point_kids_at(element, original, copy);
            }
            point_kids_at(entry_for(*parents, copy, "/StructParent"), original, copy);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace sheafmill
