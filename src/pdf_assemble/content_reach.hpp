// What reading and rewriting a page's content looks into: its content
// streams, its resources, the form XObjects it draws (their content and
// resources in turn, also those that graphics states draw as soft masks),
// its images with their masks and colour spaces, and its colour spaces and
// property lists, and its graphics states with their soft masks. Fonts are
// only read, through their stand-ins (object_reader.hpp); they, shadings,
// patterns and whatever else the content only names stay out of the model.
#pragma once

#include <functional>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

struct ContentReachMarks {
    // One object (a reference), not what it refers to.
    std::function<void(QPDFObjectHandle)> object;
    // Every object a value refers to and everything those reach; a value
    // that is itself a marked reference reaches no further.
    std::function<void(QPDFObjectHandle)> reached;
};

// Marks what the page's content looks into: the streams of its Contents
// (with their filter parameters) and, as the header says, the resources of
// the page and of each of its page-tree nodes (names are looked up through
// all of them). The page itself and its page-tree nodes are not marked.
void mark_content_reach(QPDFObjectHandle page, const ContentReachMarks& marks);

// The resources entries of the page and of its page-tree nodes, nearest
// first.
std::vector<QPDFObjectHandle> resources_up_the_tree(QPDFObjectHandle page);

}  // namespace sheafmill
