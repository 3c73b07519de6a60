/*
 * Walks a form's field tree in loops rather than by recursion, so a deep or cyclic tree costs
 * memory, not stack. field_and_ancestors climbs "Parent" links and inherited_entry searches that
 * same chain, while walk_field_tree goes down "Kids" with a stack of its own. All three stop
 * repeats by object number and throw FieldTreeTooDeep past kMaxFieldTreeDepth.
 */
#include "pdf_assemble/field_tree.hpp"

#include <set>
#include <utility>

namespace sheafmill {

FieldTreeTooDeep::FieldTreeTooDeep()
    : std::runtime_error("The form's field tree is deeper than " + std::to_string(kMaxFieldTreeDepth) + " levels") {}

bool is_widget(QPDFObjectHandle object) {
    if (!object.isDictionary()) return false;
    QPDFObjectHandle subtype = object.getKey("/Subtype");
    return subtype.isName() && subtype.getName() == "/Widget";
}

std::vector<QPDFObjectHandle> field_and_ancestors(QPDFObjectHandle object) {
    std::vector<QPDFObjectHandle> chain;
    std::set<QPDFObjGen> seen;
    while (object.isDictionary()) {
        // Only indirect objects can be told apart by number, so a cycle through direct
        // dictionaries is not caught here; the depth check below still ends it.
        if (object.isIndirect() && !seen.insert(object.getObjGen()).second) break;
        // The check comes before the push, so the object and up to 256 ancestors fit (257
        // entries); a 258th dictionary throws.
        if (static_cast<int>(chain.size()) > kMaxFieldTreeDepth) throw FieldTreeTooDeep();
        chain.push_back(object);
        object = object.getKey("/Parent");
    }
    return chain;
}

QPDFObjectHandle inherited_entry(QPDFObjectHandle object, const std::string& key) {
    for (QPDFObjectHandle field : field_and_ancestors(object)) {
        if (field.hasKey(key)) return field.getKey(key);
    }
    return QPDFObjectHandle::newNull();
}

void walk_field_tree(QPDFObjectHandle top, const std::function<bool(QPDFObjectHandle, int)>& enter) {
    // The values still to visit, the next one last: an object, or an array
    // whose items are the kids of a field at the given depth.
    std::vector<std::pair<QPDFObjectHandle, int>> pending{{top, 0}};
    std::set<QPDFObjGen> visited;
    while (!pending.empty()) {
        auto [object, depth] = std::move(pending.back());
        pending.pop_back();
        // Direct arrays are opened in reverse, so their first item is popped next and the order
        // stays pre-order. A direct dictionary is skipped, not visited.
        if (!object.isIndirect()) {
            if (!object.isArray()) continue;
            std::vector<QPDFObjectHandle> items = object.getArrayAsVector();
            for (auto item = items.rbegin(); item != items.rend(); ++item) pending.emplace_back(*item, depth);
            continue;
        }
        // A repeat is skipped before the depth check, so meeting an object again never throws.
        if (!visited.insert(object.getObjGen()).second) continue;
        if (depth > kMaxFieldTreeDepth) throw FieldTreeTooDeep();
        if (!enter(object, depth) || !object.isDictionary()) continue;
        QPDFObjectHandle kids = object.getKey("/Kids");
        // An indirect "Kids" array is pushed as it is, so it is later visited as an object at
        // depth + 1 and not gone into.
        if (kids.isArray()) pending.emplace_back(kids, depth + 1);
    }
}

}  // namespace sheafmill
