/*
 * Hands mark_object the catalog lists a redaction may change: AF, the Names dictionary and each
 * EmbeddedFiles name-tree node with its Names, Limits and Kids, the DSS and its arrays, each VRI
 * entry and its arrays, and Perms. What those lists name is not walked. An exception from a
 * damaged catalog ends the marking, keeping what was already marked.
 */
#include "pdf_assemble/catalog_reach.hpp"

#include <exception>
#include <set>
#include <vector>

namespace sheafmill {
namespace {

// The catalog's "AF", and the "EmbeddedFiles" name tree with the arrays of
// its nodes, walked with a stack, each node once.
void mark_file_lists(QPDFObjectHandle catalog, const std::function<void(QPDFObjectHandle)>& mark_object) {
    // mark_object gets whatever the key holds, possibly null or a direct value, so it must ignore
    // what is not a reference.
    mark_object(catalog.getKey("/AF"));
    QPDFObjectHandle names = catalog.getKey("/Names");
    mark_object(names);
    if (!names.isDictionary()) return;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pending{names.getKey("/EmbeddedFiles")};
    while (!pending.empty()) {
        QPDFObjectHandle node = pending.back();
        pending.pop_back();
        // A cycle in Kids has to pass through an indirect node, so skipping indirect nodes already
        // seen ends the walk; absent or broken nodes are skipped.
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second)) continue;
        mark_object(node);
        for (const char* key : {"/Names", "/Limits"}) mark_object(node.getKey(key));
        QPDFObjectHandle kids = node.getKey("/Kids");
        mark_object(kids);
        if (kids.isArray()) {
            for (const QPDFObjectHandle& kid : kids.aitems()) pending.push_back(kid);
        }
    }
}

// A dictionary of lists, and the lists.
void mark_lists(QPDFObjectHandle holder, const std::function<void(QPDFObjectHandle)>& mark_object) {
    mark_object(holder);
    if (!holder.isDictionary()) return;
    // Only array entries are marked; dictionary or stream entries of the holder are not.
    for (auto& [key, value] : holder.getDictAsMap()) {
        if (value.isArray()) mark_object(value);
    }
}

void mark_validation_data(QPDFObjectHandle catalog, const std::function<void(QPDFObjectHandle)>& mark_object) {
    QPDFObjectHandle dss = catalog.getKey("/DSS");
    mark_lists(dss, mark_object);
    if (!dss.isDictionary()) return;
    QPDFObjectHandle vri = dss.getKey("/VRI");
    mark_object(vri);
    if (!vri.isDictionary()) return;
    for (auto& [key, entry] : vri.getDictAsMap()) mark_lists(entry, mark_object);
}

}  // namespace

void mark_catalog_lists(QPDFObjectHandle catalog, const std::function<void(QPDFObjectHandle)>& mark_object) {
    if (!catalog.isDictionary()) return;
    try {
        mark_file_lists(catalog, mark_object);
        mark_validation_data(catalog, mark_object);
        mark_object(catalog.getKey("/Perms"));
    } catch (const std::exception&) {
    }
}

}  // namespace sheafmill
