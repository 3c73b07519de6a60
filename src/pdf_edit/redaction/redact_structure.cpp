#include "pdf_edit/redaction/redact_structure.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include <qpdf/QPDFNumberTreeObjectHelper.hh>

#include "pdf_edit/annotations.hpp"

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

// The page an element's marked content is on where its kids do not say:
// its own "Pg", else the nearest ancestor's.
QPDFObjectHandle element_page(QPDFObjectHandle element) {
    for (int depth = 0; depth < max_structure_depth && element.isDictionary(); ++depth) {
        if (element.hasKey("/Pg")) return element.getKey("/Pg");
        if (element.getKey("/Type").isNameAndEquals("/StructTreeRoot")) break;
        element = element.getKey("/P");
    }
    return QPDFObjectHandle::newNull();
}

// What one kid of an element stands for on a page: a marked-content
// sequence of the page's content or of a form's ("Stm"), or an object.
struct KidContent {
    std::optional<QPDFObjGen> page;
    std::optional<QPDFObjGen> stream;
    std::optional<std::int64_t> mcid;
};

std::optional<QPDFObjGen> id_of(QPDFObjectHandle reference) {
    if (!reference.isIndirect()) return std::nullopt;
    return reference.getObjGen();
}

// The content the element's own kids name: an integer is a sequence of the
// element's page, a marked-content reference ("MCR") or an object reference
// ("OBJR") says where it is; kids that are elements are passed over.
std::vector<KidContent> kid_contents(QPDFObjectHandle element, const ObjectReader& read) {
    std::vector<KidContent> contents;
    if (!element.isDictionary()) return contents;
    const std::optional<QPDFObjGen> page = id_of(element_page(element));
    QPDFObjectHandle kids = read.resolve(element.getKey("/K"));
    std::vector<QPDFObjectHandle> items = kids.isArray() ? kids.getArrayAsVector() : std::vector{kids};
    for (const QPDFObjectHandle& item : items) {
        QPDFObjectHandle kid = read.resolve(item);
        if (kid.isInteger()) {
            contents.push_back({page, std::nullopt, kid.getIntValue()});
            continue;
        }
        if (!kid.isDictionary()) continue;
        QPDFObjectHandle type = kid.getKey("/Type");
        const bool marked = type.isNameAndEquals("/MCR");
        if (!marked && !type.isNameAndEquals("/OBJR")) continue;
        KidContent content{kid.hasKey("/Pg") ? id_of(kid.getKey("/Pg")) : page, id_of(kid.getKey("/Stm")), {}};
        QPDFObjectHandle mcid = kid.getKey("/MCID");
        if (marked && mcid.isInteger()) content.mcid = mcid.getIntValue();
        contents.push_back(content);
    }
    return contents;
}

// Whether the element's kids name one of the sequences `ids` of the content
// (a page's, or a form's).
bool owns_any(QPDFObjectHandle element, QPDFObjGen content, const std::set<std::int64_t>& ids,
              const ObjectReader& read) {
    return std::ranges::any_of(kid_contents(element, read), [&](const KidContent& kid) {
        const std::optional<QPDFObjGen> holder = kid.stream ? kid.stream : kid.page;
        return kid.mcid && holder == content && ids.contains(*kid.mcid);
    });
}

bool has_content_on(QPDFObjectHandle element, QPDFObjGen page, const ObjectReader& read) {
    return std::ranges::any_of(kid_contents(element, read), [&](const KidContent& kid) { return kid.page == page; });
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
                                       const std::set<QPDFObjGen>& covered_pages, const ObjectReader& read) {
    ClearedStructure cleared;
    if (lost.empty() && covered_pages.empty()) return cleared;
    try {
        std::optional<QPDFNumberTreeObjectHelper> parents = parent_tree(qpdf);
        if (!parents) return cleared;
        std::map<QPDFObjGen, std::set<std::int64_t>> lost_ids;
        for (const MarkedContentRef& ref : lost) lost_ids[ref.content].insert(ref.mcid);
        for (const auto& [content, ids] : lost_ids) {
            QPDFObjectHandle elements = entry_for(*parents, qpdf.getObject(content), "/StructParents");
            if (!elements.isArray()) continue;
            for (const QPDFObjectHandle& element : elements.aitems()) {
                if (owns_any(element, content, ids, read)) clear_up_the_tree(element, cleared, read);
            }
        }
        for (QPDFObjGen page : covered_pages) {
            QPDFObjectHandle elements = entry_for(*parents, qpdf.getObject(page), "/StructParents");
            if (elements.isArray()) {
                for (const QPDFObjectHandle& element : elements.aitems()) {
                    if (has_content_on(element, page, read)) clear_up_the_tree(element, cleared, read);
                }
            }
            for (QPDFObjGen annotation : page_annotation_refs(qpdf, page)) {
                clear_up_the_tree(entry_for(*parents, qpdf.getObject(annotation), "/StructParent"), cleared, read);
            }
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
