#include "pdf_edit/redaction/redact_originals.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "pdf_edit/redaction/redact_xobjects.hpp"
#include "pdf_edit/redaction/scrub_content.hpp"

namespace sheafmill {
namespace {

// How far the page tree is walked up for inherited resources.
constexpr int max_tree_depth = 64;

// The page's resources, its own or the nearest page-tree node's, as the
// reference or value that holds them.
QPDFObjectHandle page_resources_entry(QPDFObjectHandle page) {
    QPDFObjectHandle node = page;
    for (int depth = 0; depth < max_tree_depth && node.isDictionary(); ++depth) {
        if (node.hasKey("/Resources")) return node.getKey("/Resources");
        node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

// The streams a page's "Contents" names.
std::vector<QPDFObjectHandle> content_streams(QPDFObjectHandle page, const ObjectReader& read) {
    QPDFObjectHandle contents = page.getKey("/Contents");
    QPDFObjectHandle resolved = read.resolve(contents);
    if (resolved.isArray()) return resolved.getArrayAsVector();
    if (contents.isNull()) return {};
    return {contents};
}

// A resource as content names it: its category ("/XObject" for "Do",
// "/ExtGState" for "gs") and its name.
using ResourceName = std::pair<std::string, std::string>;

constexpr const char* categories[] = {"/XObject", "/ExtGState"};

// The XObjects that content draws and the graphics states it sets; nothing
// when it cannot be read.
std::optional<std::set<ResourceName>> names_used(std::string_view content) {
    Result<std::vector<ParsedOperation>> operations = parse_content(content);
    if (!operations) return std::nullopt;
    std::set<ResourceName> names;
    for (const ParsedOperation& operation : *operations) {
        if (operation.operands.empty() || operation.operands[0].kind != ContentValue::Kind::name) continue;
        if (operation.op == "Do") names.insert({"/XObject", "/" + operation.operands[0].bytes});
        if (operation.op == "gs") names.insert({"/ExtGState", "/" + operation.operands[0].bytes});
    }
    return names;
}

// The soft mask's group of a graphics state, as the state holds it.
QPDFObjectHandle mask_group(const ObjectReader& read, QPDFObjectHandle state) {
    QPDFObjectHandle mask = read.resolve(read.resolve(state).getKey("/SMask"));
    return mask.isDictionary() ? mask.getKey("/G") : QPDFObjectHandle::newNull();
}

// What a page uses of its resources: the names its content uses and those
// used by the forms without resources of their own that it draws (directly
// or as a soft mask's group), deep as readers go. Nothing when a content
// cannot be read.
class UsedNames {
  public:
    UsedNames(const ObjectReader& read, QPDFObjectHandle resources) : read_(read), resources_(resources) {}

    std::optional<std::set<ResourceName>> of_page(QPDFObjectHandle page) {
        std::string joined;
        for (const QPDFObjectHandle& stream : content_streams(page, read_)) {
            std::optional<std::string> data = read_.stream_data(stream);
            if (!data) return std::nullopt;
            if (!joined.empty()) joined += '\n';
            joined += *data;
        }
        std::optional<std::set<ResourceName>> names = names_used(joined);
        if (!names || !add_inheriting_forms(*names, 0)) return std::nullopt;
        return names;
    }

  private:
    // The form that the resource draws, as its category holds it.
    QPDFObjectHandle form_of(const ResourceName& name) {
        QPDFObjectHandle category = read_.resolve(resources_.getKey(name.first));
        if (!category.isDictionary()) return QPDFObjectHandle::newNull();
        QPDFObjectHandle entry = category.getKey(name.second);
        return name.first == "/XObject" ? entry : mask_group(read_, entry);
    }

    bool add_inheriting_forms(std::set<ResourceName>& names, int depth) {
        if (depth >= max_form_depth || !resources_.isDictionary()) return true;
        std::set<ResourceName> found;
        for (const ResourceName& name : names) {
            if (!looked_into_.insert(name).second) continue;
            QPDFObjectHandle entry = form_of(name);
            QPDFObjectHandle form = read_.resolve(entry);
            QPDFObjectHandle dictionary = form.isStream() ? form.getDict() : form;
            if (!dictionary.isDictionary() || !dictionary.getKey("/Subtype").isNameAndEquals("/Form") ||
                dictionary.hasKey("/Resources")) {
                continue;
            }
            std::optional<std::string> data = read_.stream_data(entry);
            if (!data) return false;
            std::optional<std::set<ResourceName>> inner = names_used(*data);
            if (!inner) return false;
            found.insert(inner->begin(), inner->end());
        }
        const std::size_t before = names.size();
        names.insert(found.begin(), found.end());
        return names.size() == before || add_inheriting_forms(names, depth + 1);
    }

    const ObjectReader& read_;
    QPDFObjectHandle resources_;
    std::set<ResourceName> looked_into_;
};

// One category dictionary (XObjects or graphics states) that names
// originals, and what its pages make of those names.
struct Holder {
    QPDFObjectHandle dictionary;
    std::string category;
    std::set<std::string> originals;  // names that lead to replaced originals
    std::set<std::string> used;       // of those, the names some page uses
};

// The names of the category dictionary that lead to a replaced original:
// an XObject itself, or a graphics state's soft-mask group.
std::set<std::string> original_names(const ObjectReader& read, const std::string& category,
                                     QPDFObjectHandle dictionary, const std::map<QPDFObjGen, QPDFObjGen>& replaced) {
    std::set<std::string> names;
    for (const auto& [name, value] : dictionary.getDictAsMap()) {
        QPDFObjectHandle target = category == "/XObject" ? value : mask_group(read, value);
        if (target.isIndirect() && replaced.contains(target.getObjGen())) names.insert(name);
    }
    return names;
}

// The holder of that dictionary (the same object: several pages, and a
// page's own copy of shared resources, may hold one dictionary), a new one
// with the names of its originals when there is none yet.
Holder& holder_of(std::vector<Holder>& holders, QPDFObjectHandle dictionary, const std::string& category,
                  const ObjectReader& read, const std::map<QPDFObjGen, QPDFObjGen>& replaced) {
    for (Holder& holder : holders) {
        if (holder.dictionary.isSameObjectAs(dictionary)) return holder;
    }
    return holders.emplace_back(Holder{dictionary, category, original_names(read, category, dictionary, replaced), {}});
}

// The resources of the page-tree nodes above the pages. A node's resources
// name what the pages that inherit them draw; a page given resources of its
// own no longer uses them, yet the node keeps them in the file.
std::vector<QPDFObjectHandle> node_resources(QPDF& qpdf, const std::vector<QPDFObjGen>& pages) {
    std::vector<QPDFObjectHandle> found;
    std::set<QPDFObjGen> seen;
    for (QPDFObjGen id : pages) {
        QPDFObjectHandle node = qpdf.getObject(id).getKey("/Parent");
        for (int depth = 0; depth < max_tree_depth && node.isDictionary(); ++depth) {
            if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
            if (node.hasKey("/Resources")) found.push_back(node.getKey("/Resources"));
            node = node.getKey("/Parent");
        }
    }
    return found;
}

}  // namespace

void forget_unused_originals(QPDF& qpdf, const std::vector<QPDFObjGen>& pages,
                             const std::map<QPDFObjGen, QPDFObjGen>& replaced, const ObjectReader& read) {
    if (replaced.empty()) return;
    std::vector<Holder> holders;
    // Pages whose resources are written from their source's bytes, with
    // those resources: their category dictionaries may be holders.
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> copied_as_bytes;
    for (QPDFObjGen id : pages) {
        try {
            QPDFObjectHandle page = qpdf.getObject(id);
            QPDFObjectHandle resources_entry = page_resources_entry(page);
            QPDFObjectHandle resources = read.resolve(resources_entry);
            if (!resources.isDictionary()) continue;
            if (read.stand_in(resources_entry)) {
                copied_as_bytes.emplace_back(page, resources);
                continue;
            }
            std::optional<std::optional<std::set<ResourceName>>> used;  // read when first needed
            for (const char* category : categories) {
                QPDFObjectHandle entry = resources.getKey(category);
                if (read.stand_in(entry)) continue;
                QPDFObjectHandle dictionary = read.resolve(entry);
                if (!dictionary.isDictionary()) continue;
                Holder& holder = holder_of(holders, dictionary, category, read, replaced);
                if (holder.originals.empty()) continue;
                if (!used) used = UsedNames(read, resources).of_page(page);
                for (const std::string& name : holder.originals) {
                    if (!*used || (*used)->contains({category, name})) holder.used.insert(name);
                }
            }
        } catch (const std::exception&) {
            return;  // a page that cannot be read may use anything
        }
    }

    // The page-tree nodes' resources are holders too: the pages that inherit
    // them were looked at above, and a node whose pages all have resources
    // of their own uses none of its names.
    try {
        for (const QPDFObjectHandle& entry : node_resources(qpdf, pages)) {
            QPDFObjectHandle resources = read.resolve(entry);
            if (read.stand_in(entry) || !resources.isDictionary()) continue;
            for (const char* category : categories) {
                QPDFObjectHandle category_entry = resources.getKey(category);
                QPDFObjectHandle dictionary = read.resolve(category_entry);
                if (read.stand_in(category_entry) || !dictionary.isDictionary()) continue;
                holder_of(holders, dictionary, category, read, replaced);
            }
        }
    } catch (const std::exception&) {
        return;
    }

    // The names that some holder would lose.
    std::set<ResourceName> unused;
    for (const Holder& holder : holders) {
        for (const std::string& name : holder.originals) {
            if (!holder.used.contains(name)) unused.insert({holder.category, name});
        }
    }
    for (auto& [page, resources] : copied_as_bytes) {
        if (unused.empty()) break;
        try {
            const bool names_any = std::ranges::any_of(unused, [&](const ResourceName& name) {
                QPDFObjectHandle category = read.resolve(resources.getKey(name.first));
                return category.isDictionary() && category.hasKey(name.second);
            });
            if (!names_any) continue;
            std::optional<std::set<ResourceName>> used = UsedNames(read, resources).of_page(page);
            if (!used) return;
            for (const ResourceName& name : *used) unused.erase(name);
        } catch (const std::exception&) {
            return;
        }
    }
    for (Holder& holder : holders) {
        for (const std::string& name : holder.originals) {
            if (unused.contains({holder.category, name}) && !holder.used.contains(name)) {
                holder.dictionary.removeKey(name);
            }
        }
    }
}

}  // namespace sheafmill
