// The export's fast road: a document whose qpdf object model holds only what
// the export reads or changes, while every other object is written from its
// source file's own bytes.
//
// The model document is a new qpdf document. It holds copies of the objects
// that some step looks into: the catalog, the page tree and the listed
// pages, their annotations, the forms, and for pages that carry edits
// what the edits read of them. A reference from a copy to an object that no
// step looks into leads to a stand-in (an empty dictionary, or an empty
// stream for a stream) that the writer replaces by the source's object,
// copied as bytes with its references renumbered.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/source_index.hpp"

namespace sheafmill {

// Which parts of the document the edit stages of one export look into.
struct ModelScope {
    // Every object through the object model (no object is copied as bytes).
    bool everything = false;
    // Output page numbers (from 1) whose pages the stages read and change
    // beyond their annotations: what such a page's content looks into
    // (content_reach.hpp) and everything its other entries reach stay in
    // the model.
    std::set<std::uint32_t> pages;
    // Output page numbers of pages that get new drawings: their resources
    // dictionary and its category dictionaries (Font, XObject, ...) stay in
    // the model, what those name does not.
    std::set<std::uint32_t> drawn_pages;
    // The form fields are filled: the forms and everything the annotations
    // of every page reach stay in the model.
    bool forms = false;

    static ModelScope all() { return {true, {}, {}, false}; }
};

// An object of a source: the source's place in first-use order and its id
// there.
struct SourceObject {
    std::uint32_t source = 0;
    QPDFObjGen og;
};

struct RawRoad {
    struct Source {
        std::shared_ptr<const SourceIndex> index;  // null: the source is read through qpdf alone
        SourceBytes bytes;                          // the file the index points into
        // By object number: the number of the object's copy in the model
        // document, 0 when it has none.
        std::vector<std::uint32_t> copies;
        // By object number: objects that are gone from the document (after
        // assembly, the pages, page-tree nodes, catalogs and outlines that
        // have no copy); references to them become null.
        std::vector<bool> gone;
    };
    std::vector<Source> sources;
    // By object number of the model document: the source object that a
    // copy or a stand-in stands for. Objects not listed are the model's own.
    std::unordered_map<std::uint32_t, SourceObject> origins;
};

}  // namespace sheafmill
