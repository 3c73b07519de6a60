#include "pdf_edit/redaction/redact_associated_files.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <ranges>
#include <utility>

#include "pdf_edit/annotations.hpp"

namespace sheafmill {
namespace {

using Identities = std::set<ObjectIdentity>;

bool share_one(const Identities& a, const Identities& b) {
    return std::ranges::any_of(a, [&](const ObjectIdentity& id) { return b.contains(id); });
}

// The values an entry names as files: the items of an array ("AF"), else
// the entry itself ("FS", or an "AF" that holds one file alone).
std::vector<QPDFObjectHandle> files_of(QPDFObjectHandle holder, const char* key, const ObjectReader& read) {
    QPDFObjectHandle value = holder.getKey(key);
    QPDFObjectHandle resolved = read.resolve(value);
    if (resolved.isArray()) return resolved.getArrayAsVector();
    if (resolved.isDictionary()) return {value};
    return {};
}

bool is_content_reference(QPDFObjectHandle kid) {
    QPDFObjectHandle type = kid.getKey("/Type");
    return type.isNameAndEquals("/MCR") || type.isNameAndEquals("/OBJR");
}

// Which of the cleared elements' files go, and where the others name them.
class CoveredFiles {
  public:
    CoveredFiles(const ObjectReader& read, const std::vector<QPDFObjectHandle>& files) : read_(read) {
        for (const QPDFObjectHandle& file : files) covered_.merge(identities_of(file));
    }

    bool any() const { return !covered_.empty(); }

    // The file stays: content outside the regions names it.
    void keep_files_of(QPDFObjectHandle holder, const char* key) {
        for (const QPDFObjectHandle& file : files_of(holder, key, read_)) kept_.merge(identities_of(file));
    }

    bool goes(QPDFObjectHandle file) const {
        const Identities ids = identities_of(file);
        return share_one(ids, covered_) && !share_one(ids, kept_);
    }

    // Takes the files that go out of the entry of a document object.
    void drop_from(QPDFObjectHandle holder, const char* key) const {
        QPDFObjectHandle value = holder.getKey(key);
        if (value.isDictionary() && goes(value)) {
            holder.removeKey(key);
            return;
        }
        if (!value.isArray()) return;
        std::vector<QPDFObjectHandle> kept;
        for (const QPDFObjectHandle& file : value.aitems()) {
            if (!goes(file)) kept.push_back(file);
        }
        if (kept.empty()) {
            holder.removeKey(key);
        } else if (kept.size() != static_cast<std::size_t>(value.getArrayNItems())) {
            value.setArrayFromVector(kept);
        }
    }

  private:
    // What tells a file: its specification, when that is an object of its
    // own, and the embedded file streams it holds.
    Identities identities_of(QPDFObjectHandle file) const {
        Identities ids;
        auto add = [&](QPDFObjectHandle value) {
            if (std::optional<ObjectIdentity> id = read_.identity(value)) ids.insert(*id);
        };
        add(file);
        QPDFObjectHandle specification = read_.resolve(file);
        if (!specification.isDictionary()) return ids;
        QPDFObjectHandle streams = read_.resolve(specification.getKey("/EF"));
        if (!streams.isDictionary()) return ids;
        for (const auto& [key, stream] : streams.getDictAsMap()) add(stream);
        return ids;
    }

    const ObjectReader& read_;
    Identities covered_;
    Identities kept_;
};

// The structure elements other than the cleared ones name their files for
// content that kept its glyphs. The tree is walked down from its root with
// a stack; every element is looked at once.
void keep_files_of_other_elements(QPDF& qpdf, const std::set<QPDFObjGen>& cleared, const ObjectReader& read,
                                  CoveredFiles& files) {
    QPDFObjectHandle root = read.resolve(qpdf.getRoot().getKey("/StructTreeRoot"));
    if (!root.isDictionary()) return;
    Identities skipped;
    for (QPDFObjGen element : cleared) {
        if (std::optional<ObjectIdentity> id = read.identity(qpdf.getObject(element))) skipped.insert(*id);
    }
    Identities seen;
    std::vector<QPDFObjectHandle> pending{root.getKey("/K")};
    while (!pending.empty()) {
        QPDFObjectHandle value = pending.back();
        pending.pop_back();
        std::optional<ObjectIdentity> id = read.identity(value);
        if (id && !seen.insert(*id).second) continue;
        QPDFObjectHandle kid = read.resolve(value);
        if (kid.isArray()) {
            for (const QPDFObjectHandle& item : kid.aitems()) pending.push_back(item);
            continue;
        }
        if (!kid.isDictionary() || is_content_reference(kid)) continue;
        if (!id || !skipped.contains(*id)) files.keep_files_of(kid, "/AF");
        pending.push_back(kid.getKey("/K"));
    }
}

// Pages without regions, and annotations that were not covered, name their
// files for what is still shown.
void keep_files_of_shown_pages(QPDF& qpdf, const std::vector<QPDFObjGen>& pages,
                               const std::set<QPDFObjGen>& redacted_pages,
                               const std::set<QPDFObjGen>& covered_annotations, const ObjectReader& read,
                               CoveredFiles& files) {
    for (QPDFObjGen page : pages) {
        if (!redacted_pages.contains(page)) files.keep_files_of(read.object(page), "/AF");
        for (QPDFObjGen id : page_annotation_refs(qpdf, page)) {
            if (covered_annotations.contains(id)) continue;
            QPDFObjectHandle annotation = read.object(id);
            if (!annotation.isDictionary()) continue;
            files.keep_files_of(annotation, "/AF");
            files.keep_files_of(annotation, "/FS");
        }
    }
}

// A name tree's nodes, each once, every node before its kids: the leaves
// hold key and value pairs in "Names", the other nodes their kids in
// "Kids". Walked with a stack.
std::vector<QPDFObjectHandle> name_tree_nodes(QPDFObjectHandle tree) {
    std::vector<QPDFObjectHandle> nodes;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pending{tree};
    while (!pending.empty()) {
        QPDFObjectHandle node = pending.back();
        pending.pop_back();
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second)) continue;
        nodes.push_back(node);
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (kids.isArray()) {
            for (const QPDFObjectHandle& kid : kids.aitems()) pending.push_back(kid);
        }
    }
    return nodes;
}

// Gives whether the leaf lost pairs.
bool drop_from_leaf(QPDFObjectHandle node, const CoveredFiles& files) {
    QPDFObjectHandle names = node.getKey("/Names");
    if (!names.isArray()) return false;
    const std::vector<QPDFObjectHandle> pairs = names.getArrayAsVector();
    std::vector<QPDFObjectHandle> kept;
    bool dropped = false;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (files.goes(pairs[i + 1])) {
            dropped = true;
            continue;
        }
        kept.push_back(pairs[i]);
        kept.push_back(pairs[i + 1]);
    }
    if (dropped) names.setArrayFromVector(kept);
    return dropped;
}

bool is_empty_node(QPDFObjectHandle node) {
    if (!node.isDictionary()) return false;
    QPDFObjectHandle names = node.getKey("/Names");
    QPDFObjectHandle kids = node.getKey("/Kids");
    return (!names.isArray() || names.getArrayNItems() == 0) && (!kids.isArray() || kids.getArrayNItems() == 0);
}

// The first and last keys under a node, from its pairs or its kids' limits.
std::optional<std::pair<QPDFObjectHandle, QPDFObjectHandle>> keys_under(QPDFObjectHandle node) {
    QPDFObjectHandle names = node.getKey("/Names");
    if (names.isArray() && names.getArrayNItems() >= 2)
        return std::pair{names.getArrayItem(0), names.getArrayItem((names.getArrayNItems() / 2 - 1) * 2)};
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray() || kids.getArrayNItems() == 0) return std::nullopt;
    QPDFObjectHandle first = kids.getArrayItem(0).getKey("/Limits");
    QPDFObjectHandle last = kids.getArrayItem(kids.getArrayNItems() - 1).getKey("/Limits");
    if (!first.isArray() || !last.isArray() || first.getArrayNItems() < 2 || last.getArrayNItems() < 2)
        return std::nullopt;
    return std::pair{first.getArrayItem(0), last.getArrayItem(1)};
}

// Takes the files that go out of the leaves. A tree that lost some loses
// the nodes left empty, and its nodes get "Limits" of the keys they keep,
// kids before their parents: no limit names a file that went.
void drop_from_name_tree(QPDFObjectHandle tree, const CoveredFiles& files) {
    std::vector<QPDFObjectHandle> nodes = name_tree_nodes(tree);
    bool dropped = false;
    for (QPDFObjectHandle& node : nodes) dropped = drop_from_leaf(node, files) || dropped;
    if (!dropped) return;
    for (QPDFObjectHandle& node : std::views::reverse(nodes)) {
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (kids.isArray()) {
            std::vector<QPDFObjectHandle> kept = kids.getArrayAsVector();
            if (std::erase_if(kept, is_empty_node) != 0) kids.setArrayFromVector(kept);
        }
        if (!node.hasKey("/Limits")) continue;
        if (auto keys = keys_under(node))
            node.replaceKey("/Limits", QPDFObjectHandle::newArray({keys->first, keys->second}));
    }
}

}  // namespace

void drop_covered_files(QPDF& qpdf, const std::vector<QPDFObjGen>& pages, const ClearedStructure& cleared,
                        const std::set<QPDFObjGen>& redacted_pages, const std::set<QPDFObjGen>& covered_annotations,
                        const ObjectReader& read) {
    try {
        CoveredFiles files(read, cleared.files);
        if (!files.any()) return;
        keep_files_of_other_elements(qpdf, cleared.elements, read, files);
        keep_files_of_shown_pages(qpdf, pages, redacted_pages, covered_annotations, read, files);

        QPDFObjectHandle catalog = qpdf.getRoot();
        QPDFObjectHandle names = catalog.getKey("/Names");
        if (names.isDictionary()) drop_from_name_tree(names.getKey("/EmbeddedFiles"), files);
        files.drop_from(catalog, "/AF");
        for (QPDFObjGen page : redacted_pages) files.drop_from(qpdf.getObject(page), "/AF");
    } catch (const std::exception&) {
    }
}

}  // namespace sheafmill
