// The pieces of page assembly that both roads share: the used sources, the
// chosen pages and the objects that replace the sources' page trees and
// catalogs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/source_index.hpp"

namespace sheafmill {

// The id of an object in the pool of all used sources: the source's place in
// first-use order, then its id in that source. Ordering pool ids orders the
// objects as if every source had been renumbered apart, in first-use order.
struct PoolId {
    std::uint32_t source = 0;
    QPDFObjGen og;

    friend bool operator<(const PoolId& a, const PoolId& b) {
        return a.source != b.source ? a.source < b.source : a.og < b.og;
    }
    friend bool operator==(const PoolId& a, const PoolId& b) { return a.source == b.source && a.og == b.og; }
};

struct PoolIdHash {
    std::size_t operator()(const PoolId& id) const noexcept {
        std::uint64_t value = (static_cast<std::uint64_t>(id.og.getObj()) << 16) ^
                              static_cast<std::uint16_t>(id.og.getGen()) ^
                              (static_cast<std::uint64_t>(id.source) << 48);
        return std::hash<std::uint64_t>()(value);
    }
};

struct UsedSource {
    std::string id;
    PdfDocument document;
    std::vector<QPDFObjectHandle> pages;            // the page map, page 1 first
    std::vector<QPDFObjectHandle> page_tree_nodes;  // "Pages" dictionaries, ascending id
    std::vector<QPDFObjectHandle> catalogs;         // "Catalog" objects, ascending id
    std::vector<QPDFObjectHandle> replaceable;      // objects of the types below, ascending id
    // On the fast road: where the source's objects stand in its file, and
    // the type of each (by object number), as qpdf sees it for the catalog
    // and the page tree it has read.
    std::shared_ptr<const SourceIndex> index;
    std::vector<RawType> types;
    // Objects made while the source was prepared, which its file does not
    // have (inline_fields.hpp): they stay in the model.
    std::set<QPDFObjGen> made;
};

// Which used source an object of the pool belongs to, with its id there.
inline PoolId pool_id_of(const std::vector<UsedSource>& sources, QPDFObjectHandle object) {
    QPDF* owner = object.getOwningQPDF();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].document.qpdf.get() == owner) return {static_cast<std::uint32_t>(i), object.getObjGen()};
    }
    throw std::logic_error("object " + object.getObjGen().unparse(' ') + " belongs to no source");
}

// Pages, page-tree nodes and catalogs are replaced by the assembled ones, and
// outlines go: the new document holds no object of these types but its own.
bool is_replaced_type(const std::string& type);

// File structure that is never written.
bool is_structure_type(const std::string& type);

// Readers take the trailer's Root for the catalog, typed or not: an
// untyped one is given the type "Catalog" here (in the parsed source only),
// so that the assembly finds and replaces it as it does a typed one.
void type_trailer_root(QPDF& qpdf);

// The quarter turn a requested rotation snaps to: 0, 90, 180 or 270.
long long requested_quarter(std::uint32_t rotate);

// The requested quarter turn added to the page's own rotation. After the
// inherited attributes are pushed down, the own entry is the effective one.
void apply_rotation(QPDFObjectHandle page, std::uint32_t rotate);

struct PageChoice {
    QPDFObjectHandle page;  // the page object in its source
    std::uint32_t rotate = 0;
};

// The page-tree root, the catalog and the listed pages, as direct
// dictionaries that still refer to the sources' objects: each replaces the
// object `original` (its id is kept). The catalog keeps the id of the first
// catalog. With push_inherited, each page first takes the attributes it
// inherits from its page-tree nodes as its own entries.
struct Replacements {
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> objects;  // original, content
    QPDFObjectHandle catalog;
    // The form's fields that take a new name: their source's page id, their
    // id there and their own "T" (as the string's bytes).
    struct RenamedField {
        std::string source;
        QPDFObjGen og;
        std::string name;
    };
    std::vector<RenamedField> renamed_fields;
};
Replacements assembled_replacements(std::vector<UsedSource>& sources, const std::vector<PageChoice>& choices,
                                    bool push_inherited = false);

// Notes the renamed fields' own names in the document's ids, once its
// objects have their ids.
void note_own_field_names(const Replacements& replacements, SourceObjectIds& ids);

// The values a page of the source inherits from its page-tree nodes
// (Resources, MediaBox, CropBox, Rotate) that it lacks itself, set as its own
// entries.
void push_inherited_attributes(const UsedSource& source, QPDFObjectHandle source_page, QPDFObjectHandle page);

}  // namespace sheafmill
