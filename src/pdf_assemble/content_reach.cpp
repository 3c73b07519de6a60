#include "pdf_assemble/content_reach.hpp"

#include <set>
#include <string>
#include <vector>

namespace sheafmill {
namespace {

// How far up the page tree resources are looked for.
constexpr int max_tree_depth = 64;

// Walks dictionaries through getDictAsMap, which leaves the entries'
// objects unread (ditems would read each to leave out null ones).
class ContentWalk {
  public:
    explicit ContentWalk(const ContentReachMarks& marks) : marks_(marks) {}

    void contents(QPDFObjectHandle contents) {
        marks_.object(contents);
        if (contents.isArray()) {
            for (const QPDFObjectHandle& item : contents.getArrayAsVector()) stream_with_filters(item);
        } else {
            stream_with_filters(contents);
        }
    }

    // The resources and, through the forms they name, every resources
    // dictionary that the content's forms draw with.
    void resources(QPDFObjectHandle first) {
        pending_.push_back(first);
        while (!pending_.empty()) {
            QPDFObjectHandle next = pending_.back();
            pending_.pop_back();
            one_resources(next);
        }
    }

  private:
    bool first_visit(QPDFObjectHandle object) {
        return !object.isIndirect() || visited_.insert(object.getObjGen()).second;
    }

    // A stream with what decoding it reads: its filters and their
    // parameters (the writer sets the length itself).
    void stream_with_filters(QPDFObjectHandle stream) {
        marks_.object(stream);
        if (!stream.isStream()) return;
        QPDFObjectHandle dict = stream.getDict();
        marks_.reached(dict.getKey("/Filter"));
        marks_.reached(dict.getKey("/DecodeParms"));
    }

    // What the entries of a marked dictionary refer to (marking the
    // dictionary again would reach no further).
    void reach_entries(QPDFObjectHandle dictionary) {
        for (auto& [key, value] : dictionary.getDictAsMap()) {
            if (key != "/Length") marks_.reached(value);
        }
    }

    void one_resources(QPDFObjectHandle resources) {
        if (!first_visit(resources)) return;
        marks_.object(resources);
        if (!resources.isDictionary()) return;
        for (auto& [key, category] : resources.getDictAsMap()) {
            marks_.object(category);
            if (!category.isDictionary()) continue;
            if (key == "/XObject") {
                for (auto& [name, xobject_value] : category.getDictAsMap()) xobject(xobject_value);
            } else if (key == "/ExtGState") {
                for (auto& [name, state] : category.getDictAsMap()) soft_mask_group(state);
            } else if (key == "/ColorSpace" || key == "/Properties") {
                reach_entries(category);
            }
        }
    }

    // A graphics state whose soft mask draws a group: the group is drawn
    // as a form where the state is set.
    void soft_mask_group(QPDFObjectHandle state) {
        if (!first_visit(state)) return;
        marks_.object(state);
        if (!state.isDictionary()) return;
        QPDFObjectHandle mask = state.getKey("/SMask");
        marks_.object(mask);
        if (mask.isDictionary()) xobject(mask.getKey("/G"));
    }

    // An image with its masks and colour spaces; a form with its filters,
    // placement and resources.
    void xobject(QPDFObjectHandle xobject) {
        if (!first_visit(xobject)) return;
        marks_.object(xobject);
        if (!xobject.isStream()) return;
        QPDFObjectHandle dict = xobject.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (subtype.isNameAndEquals("/Image")) {
            reach_entries(dict);
        } else if (subtype.isNameAndEquals("/Form")) {
            stream_with_filters(xobject);
            for (const char* key : {"/Subtype", "/Matrix", "/BBox"}) marks_.reached(dict.getKey(key));
            if (dict.hasKey("/Resources")) pending_.push_back(dict.getKey("/Resources"));
        }
    }

    const ContentReachMarks& marks_;
    std::set<QPDFObjGen> visited_;
    std::vector<QPDFObjectHandle> pending_;
};

}  // namespace

std::vector<QPDFObjectHandle> resources_up_the_tree(QPDFObjectHandle page) {
    std::vector<QPDFObjectHandle> found;
    QPDFObjectHandle node = page;
    for (int depth = 0; depth < max_tree_depth && node.isDictionary(); ++depth) {
        if (node.hasKey("/Resources")) found.push_back(node.getKey("/Resources"));
        node = node.getKey("/Parent");
    }
    return found;
}

void mark_content_reach(QPDFObjectHandle page, const ContentReachMarks& marks) {
    ContentWalk walk(marks);
    walk.contents(page.getKey("/Contents"));
    for (QPDFObjectHandle& resources : resources_up_the_tree(page)) walk.resources(resources);
}

}  // namespace sheafmill
