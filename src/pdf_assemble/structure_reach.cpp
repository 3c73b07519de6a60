/*
 * Marks through the callback the parts of a structure tree that some owners reach through
 * StructParents or StructParent: the StructTreeRoot, the parent tree's nodes and, for each owner's
 * parent-tree entry, the elements it names and each element's chain of parents by P. The parent
 * tree is followed along Kids only, and chains are cut at fixed depths. Anything thrown ends the
 * marking quietly, keeping what was already marked.
 */
#include "pdf_assemble/structure_reach.hpp"

#include <exception>
#include <set>
#include <vector>

#include <qpdf/QPDFNumberTreeObjectHelper.hh>

namespace sheafmill {
namespace {

// How deep the parent tree's nodes, and an element's parents, are followed.
constexpr int max_tree_depth = 64;
// The seen set stops loops through indirect elements; this bound stops a chain of direct ones.
constexpr int max_structure_depth = 256;

QPDFObjectHandle dictionary_of(QPDFObjectHandle object) { return object.isStream() ? object.getDict() : object; }

// Marks the node and its Kids value, whatever that holds, then each kid, stopping past depth 64 or
// at a node that is not a dictionary.
void mark_number_tree_nodes(QPDFObjectHandle node, int depth,
                            const std::function<void(QPDFObjectHandle)>& mark_object) {
    if (depth > max_tree_depth || !node.isDictionary()) return;
    mark_object(node);
    QPDFObjectHandle kids = node.getKey("/Kids");
    mark_object(kids);
    if (!kids.isArray()) return;
    for (const QPDFObjectHandle& kid : kids.getArrayAsVector()) mark_number_tree_nodes(kid, depth + 1, mark_object);
}

}  // namespace

// Looks in an object's own dictionary or a stream's; anything thrown while reading gives false.
bool has_struct_parents(QPDFObjectHandle object) {
    try {
        QPDFObjectHandle dictionary = dictionary_of(object);
        return dictionary.isDictionary() &&
               (dictionary.getKey("/StructParents").isInteger() || dictionary.getKey("/StructParent").isInteger());
    } catch (const std::exception&) {
        return false;
    }
}

void mark_structure_reach(QPDF& qpdf, QPDFObjectHandle catalog, const std::vector<QPDFObjectHandle>& owners,
                          const std::function<void(QPDFObjectHandle)>& mark_object) {
    if (owners.empty() || !catalog.isDictionary()) return;
    try {
        QPDFObjectHandle root = catalog.getKey("/StructTreeRoot");
        if (!root.isDictionary()) return;
        mark_object(root);
        QPDFObjectHandle parent_tree = root.getKey("/ParentTree");
        if (!parent_tree.isDictionary()) return;
        mark_number_tree_nodes(parent_tree, 0, mark_object);
        QPDFNumberTreeObjectHelper parents(parent_tree, qpdf, false);
        std::set<QPDFObjGen> seen;
        auto mark_up_the_tree = [&](QPDFObjectHandle element) {
            for (int depth = 0; depth < max_structure_depth && element.isDictionary(); ++depth) {
                // An element already met was climbed from then, so meeting it again ends this
                // climb.
                if (element.isIndirect() && !seen.insert(element.getObjGen()).second) return;
                mark_object(element);
                element = element.getKey("/P");
            }
        };
        for (const QPDFObjectHandle& owner : owners) {
            // A content's marked content has an array of elements, an
            // object one element.
            for (const char* key : {"/StructParents", "/StructParent"}) {
                QPDFObjectHandle number = dictionary_of(owner).getKey(key);
                QPDFObjectHandle entry;
                // An owner whose number the parent tree lacks marks nothing here.
                if (!number.isInteger() || !parents.findObject(number.getIntValue(), entry)) continue;
                mark_object(entry);
                if (!entry.isArray()) {
                    mark_up_the_tree(entry);
                    continue;
                }
                for (const QPDFObjectHandle& element : entry.getArrayAsVector()) mark_up_the_tree(element);
            }
        }
    } catch (const std::exception&) {
    }
}

}  // namespace sheafmill
