#include "pdf_edit/redact_originals.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "pdf_edit/scrub_content.hpp"
#include "pdf_edit/redact_xobjects.hpp"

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

// The names of the XObjects that content draws with "Do"; nothing when it
// cannot be read.
std::optional<std::set<std::string>> names_drawn(std::string_view content) {
    Result<std::vector<ParsedOperation>> operations = parse_content(content);
    if (!operations) return std::nullopt;
    std::set<std::string> names;
    for (const ParsedOperation& operation : *operations) {
        if (operation.op == "Do" && !operation.operands.empty() &&
            operation.operands[0].kind == ContentValue::Kind::name) {
            names.insert("/" + operation.operands[0].bytes);
        }
    }
    return names;
}

// What a page draws through its XObject dictionary: the names its content
// draws and those drawn by the forms without resources of their own that it
// draws, deep as readers go. Nothing when a content cannot be read.
class DrawnNames {
  public:
    DrawnNames(const ObjectReader& read, QPDFObjectHandle xobjects) : read_(read), xobjects_(xobjects) {}

    std::optional<std::set<std::string>> of_page(QPDFObjectHandle page) {
        std::string joined;
        for (const QPDFObjectHandle& stream : content_streams(page, read_)) {
            std::optional<std::string> data = read_.stream_data(stream);
            if (!data) return std::nullopt;
            if (!joined.empty()) joined += '\n';
            joined += *data;
        }
        std::optional<std::set<std::string>> names = names_drawn(joined);
        if (!names) return std::nullopt;
        if (!add_inheriting_forms(*names, 0)) return std::nullopt;
        return names;
    }

  private:
    bool add_inheriting_forms(std::set<std::string>& names, int depth) {
        if (depth >= max_form_depth) return true;
        std::set<std::string> found;
        for (const std::string& name : names) {
            if (!looked_into_.insert(name).second || !xobjects_.isDictionary()) continue;
            QPDFObjectHandle entry = xobjects_.getKey(name);
            QPDFObjectHandle form = read_.resolve(entry);
            QPDFObjectHandle dictionary = form.isStream() ? form.getDict() : form;
            if (!dictionary.isDictionary() || !dictionary.getKey("/Subtype").isNameAndEquals("/Form") ||
                dictionary.hasKey("/Resources")) {
                continue;
            }
            std::optional<std::string> data = read_.stream_data(entry);
            if (!data) return false;
            std::optional<std::set<std::string>> inner = names_drawn(*data);
            if (!inner) return false;
            found.insert(inner->begin(), inner->end());
        }
        if (found.empty()) return true;
        const std::size_t before = names.size();
        names.insert(found.begin(), found.end());
        return names.size() == before || add_inheriting_forms(names, depth + 1);
    }

    const ObjectReader& read_;
    QPDFObjectHandle xobjects_;
    std::set<std::string> looked_into_;
};

// One XObject dictionary that names originals, and what its pages make of
// those names.
struct Holder {
    QPDFObjectHandle xobjects;
    std::set<std::string> originals;  // names of replaced originals
    std::set<std::string> drawn;      // of those, the names some page draws
};

// The names of the dictionary that lead to a replaced original.
std::set<std::string> original_names(QPDFObjectHandle xobjects, const std::map<QPDFObjGen, QPDFObjGen>& replaced) {
    std::set<std::string> names;
    for (const auto& [name, value] : xobjects.getDictAsMap()) {
        if (value.isIndirect() && replaced.contains(value.getObjGen())) names.insert(name);
    }
    return names;
}

// The holder of that dictionary (the same object: several pages, and a
// page's own copy of shared resources, may hold one dictionary), a new one
// when there is none yet.
Holder& holder_of(std::vector<Holder>& holders, QPDFObjectHandle xobjects) {
    for (Holder& holder : holders) {
        if (holder.xobjects.isSameObjectAs(xobjects)) return holder;
    }
    return holders.emplace_back(Holder{xobjects, {}, {}});
}

}  // namespace

void forget_unused_originals(QPDF& qpdf, const std::vector<QPDFObjGen>& pages,
                             const std::map<QPDFObjGen, QPDFObjGen>& replaced, const ObjectReader& read) {
    if (replaced.empty()) return;
    std::vector<Holder> holders;
    // Pages whose resources are written from their source's bytes, with the
    // XObject dictionary they name: it may be one of the holders.
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> copied_as_bytes;
    for (QPDFObjGen id : pages) {
        try {
            QPDFObjectHandle page = qpdf.getObject(id);
            QPDFObjectHandle resources_entry = page_resources_entry(page);
            if (read.stand_in(resources_entry)) {
                QPDFObjectHandle xobjects_entry = read.resolve(resources_entry).getKey("/XObject");
                if (xobjects_entry.isIndirect()) copied_as_bytes.emplace_back(page, read.resolve(xobjects_entry));
                continue;
            }
            QPDFObjectHandle resources = read.resolve(resources_entry);
            if (!resources.isDictionary()) continue;
            QPDFObjectHandle xobjects_entry = resources.getKey("/XObject");
            if (read.stand_in(xobjects_entry)) continue;
            QPDFObjectHandle xobjects = read.resolve(xobjects_entry);
            if (!xobjects.isDictionary()) continue;
            std::set<std::string> originals = original_names(xobjects, replaced);
            if (originals.empty()) continue;
            Holder& holder = holder_of(holders, xobjects);
            holder.originals.insert(originals.begin(), originals.end());
            std::optional<std::set<std::string>> names = DrawnNames(read, xobjects).of_page(page);
            for (const std::string& name : originals) {
                if (!names || names->contains(name)) holder.drawn.insert(name);
            }
        } catch (const std::exception&) {
            return;  // a page that cannot be read may draw anything
        }
    }

    // The names that some holder would lose.
    std::set<std::string> unused;
    for (const Holder& holder : holders) {
        for (const std::string& name : holder.originals) {
            if (!holder.drawn.contains(name)) unused.insert(name);
        }
    }
    for (auto& [page, xobjects] : copied_as_bytes) {
        if (unused.empty()) break;
        try {
            if (!xobjects.isDictionary() ||
                std::ranges::none_of(unused, [&](const std::string& name) { return xobjects.hasKey(name); })) {
                continue;
            }
            std::optional<std::set<std::string>> names = DrawnNames(read, xobjects).of_page(page);
            if (!names) return;
            for (const std::string& name : *names) unused.erase(name);
        } catch (const std::exception&) {
            return;
        }
    }
    for (Holder& holder : holders) {
        for (const std::string& name : holder.originals) {
            if (unused.contains(name) && !holder.drawn.contains(name)) holder.xobjects.removeKey(name);
        }
    }
}

}  // namespace sheafmill
