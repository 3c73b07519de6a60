#include "pdf_assemble/assemble.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <stdexcept>
#include <unordered_map>

#include "pdf_assemble/assembly_parts.hpp"
#include "pdf_assemble/export_hook.hpp"
#include "pdf_assemble/fast_road.hpp"
#include "pdf_assemble/field_tree.hpp"
#include "pdf_assemble/inline_fields.hpp"
#include "pdf_assemble/merged_form.hpp"
#include "pdf_assemble/object_copy.hpp"
#include "pdf_assemble/object_references.hpp"
#include "pdf_assemble/pdf_writer.hpp"
#include "pdf_assemble/repeated_pages.hpp"

namespace sheafmill {

namespace {

bool is_page_tree_key(const std::string& key) {
    return key == "/Type" || key == "/Kids" || key == "/Count" || key == "/Parent" || key == "/Resources" ||
           key == "/MediaBox" || key == "/CropBox" || key == "/Rotate";
}

}  // namespace

bool is_replaced_type(const std::string& type) {
    return type == "Page" || type == "Pages" || type == "Catalog" || type == "Outline" || type == "Outlines";
}

bool is_structure_type(const std::string& type) {
    return type == "XRef" || type == "ObjStm" || type == "Linearized";
}

void type_trailer_root(QPDF& qpdf) {
    QPDFObjectHandle root = qpdf.getTrailer().getKey("/Root");
    if (root.isDictionary() && object_type_name(root) != "Catalog")
        root.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
}

long long requested_quarter(std::uint32_t rotate) {
    std::uint32_t r = rotate % 360;
    if (r >= 45 && r < 135) return 90;
    if (r >= 135 && r < 225) return 180;
    if (r >= 225 && r < 315) return 270;
    return 0;
}

void apply_rotation(QPDFObjectHandle page, std::uint32_t rotate) {
    const long long quarter = requested_quarter(rotate);
    if (quarter == 0) return;
    long long base = 0;
    QPDFObjectHandle own = page.getKey("/Rotate");
    if (own.isInteger()) base = ((own.getIntValue() % 360) + 360) % 360;
    long long result = base + quarter;
    if (result >= 360) result -= 360;
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(result));
}

namespace {

// Whether the dictionary has the entry, a null one counting as none. A
// reference into an indexed source is told from the index, which leaves
// the object behind it unread.
bool has_entry(const UsedSource& source, QPDFObjectHandle dictionary, const char* key) {
    QPDFObjectHandle value = dictionary.getKey(key);
    if (source.index && value.isIndirect()) {
        const RawObject* object = source.index->find(value.getObjGen());
        return object != nullptr && !object->is_null;
    }
    return !value.isNull();
}

}  // namespace

void push_inherited_attributes(const UsedSource& source, QPDFObjectHandle source_page, QPDFObjectHandle page) {
    for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
        if (has_entry(source, page, key)) continue;
        QPDFObjectHandle node = source_page.getKey("/Parent");
        std::set<QPDFObjGen> seen;
        while (node.isDictionary() && seen.insert(node.getObjGen()).second) {
            if (has_entry(source, node, key)) {
                page.replaceKey(key, node.getKey(key));
                break;
            }
            node = node.getKey("/Parent");
        }
    }
}

namespace {

// The catalog's form is made of the forms of all used sources.
void add_merged_form(std::vector<UsedSource>& sources, const std::vector<PageChoice>& choices,
                     QPDFObjectHandle catalog, Replacements& result) {
    std::vector<FormSource> forms;
    for (UsedSource& source : sources) forms.push_back({source.document.qpdf.get(), {}});
    for (const PageChoice& choice : choices) forms[pool_id_of(sources, choice.page).source].pages.push_back(choice.page);
    MergedForm form = merge_forms(forms);
    result.objects.insert(result.objects.end(), form.replaced.begin(), form.replaced.end());
    for (auto& [field, name] : form.renamed)
        result.renamed_fields.push_back({sources[pool_id_of(sources, field).source].id, field.getObjGen(), name});
    if (form.acro_form.isInitialized()) {
        catalog.replaceKey("/AcroForm", form.acro_form);
    } else {
        catalog.removeKey("/AcroForm");
    }
}

}  // namespace

void note_own_field_names(const Replacements& replacements, SourceObjectIds& ids) {
    for (const Replacements::RenamedField& field : replacements.renamed_fields) {
        auto source = ids.by_source.find(field.source);
        if (source == ids.by_source.end()) continue;
        if (auto found = source->second.find(field.og); found != source->second.end())
            ids.own_field_names[found->second] = field.name;
    }
}

Replacements assembled_replacements(std::vector<UsedSource>& sources, const std::vector<PageChoice>& choices,
                                    bool push_inherited) {
    Replacements result;
    QPDFObjectHandle root;  // the first page-tree node in pool order: the root's id
    QPDFObjectHandle merged = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle first_catalog;
    QPDFObjectHandle last_catalog;
    for (UsedSource& source : sources) {
        for (QPDFObjectHandle& node : source.page_tree_nodes) {
            if (!root.isInitialized()) root = node;
            // Earlier nodes' entries win; the inheritable ones were pushed
            // down to the pages and do not belong in the new root.
            for (auto& [key, value] : node.getDictAsMap()) {
                if (!is_page_tree_key(key) && !value.isNull() && !merged.hasKey(key))
                    merged.replaceKey(key, value);
            }
        }
        for (QPDFObjectHandle& catalog : source.catalogs) {
            if (!first_catalog.isInitialized()) first_catalog = catalog;
            last_catalog = catalog;
        }
    }

    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (const PageChoice& choice : choices) {
        QPDFObjectHandle original = choice.page;
        kids.appendItem(original);
        if (!original.isDictionary()) continue;
        QPDFObjectHandle page = original.unsafeShallowCopy();
        if (push_inherited) push_inherited_attributes(sources[pool_id_of(sources, original).source], original, page);
        page.replaceKey("/Parent", root);
        apply_rotation(page, choice.rotate);
        result.objects.emplace_back(original, page);
    }

    merged.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    merged.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(choices.size())));
    merged.replaceKey("/Kids", kids);
    result.objects.emplace_back(root, merged);

    QPDFObjectHandle catalog;
    if (last_catalog.isDictionary()) {
        catalog = last_catalog.unsafeShallowCopy();
        catalog.removeKey("/Outlines");
        catalog.removeKey("/PageMode");
    } else {
        catalog = QPDFObjectHandle::newDictionary();
    }
    catalog.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
    catalog.replaceKey("/Pages", root);
    add_merged_form(sources, choices, catalog, result);
    result.objects.emplace_back(first_catalog, catalog);
    result.catalog = first_catalog;
    return result;
}

namespace {

// Gives inline fields and widgets objects of their own (inline_fields.hpp)
// and each page its inherited attributes as its own entries, reads the page
// map and finds the page-tree nodes and catalogs among all objects.
void prepare_source(UsedSource& source) {
    QPDF& qpdf = *source.document.qpdf;
    type_trailer_root(qpdf);
    make_inline_fields_indirect(qpdf);
    QPDFPageDocumentHelper(qpdf).pushInheritedAttributesToPage();
    source.pages = qpdf.getAllPages();

    std::vector<QPDFObjectHandle> objects = qpdf.getAllObjects();
    std::sort(objects.begin(), objects.end(),
              [](QPDFObjectHandle& a, QPDFObjectHandle& b) { return a.getObjGen() < b.getObjGen(); });
    for (QPDFObjectHandle& object : objects) {
        std::string type = object_type_name(object);
        if (type == "Pages" && object.isDictionary()) source.page_tree_nodes.push_back(object);
        if (type == "Catalog") source.catalogs.push_back(object);
        if (is_replaced_type(type)) source.replaceable.push_back(object);
    }
}

// Builds the new document in the first used source's own qpdf object, which
// keeps its objects and their numbers: its pages, page-tree nodes, catalogs
// and outlines are replaced by the assembled root, catalog and listed pages,
// or by null. The objects of the other sources that the new document reaches
// are copied in after it, numbered in pool order. So the objects stand in
// pool order, as if every source had been renumbered apart and pooled, and
// what no listed page, the root or the catalog reaches is left behind.
class PoolBuilder {
  public:
    PoolBuilder(std::vector<UsedSource>& sources, const std::vector<PageChoice>& choices)
        : sources_(sources), choices_(choices), target_(*sources.front().document.qpdf) {}

    PdfDocument build() {
        SourceObjectIds ids{sources_.front().id, {{sources_.front().id, ids_of_first_source()}}};
        define_replacements();
        collect_reachable();
        copy_reached_objects();
        install_replacements();
        for (const Node& node : nodes_) {
            if (node.id.source != 0)
                ids.by_source[sources_[node.id.source].id][node.id.og] = node.target.getObjGen();
        }
        note_own_field_names(assembled_, ids);
        PdfDocument document = finish_document();
        document.source_ids = std::move(ids);
        return document;
    }

  private:
    static constexpr std::size_t kNull = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t kInPlace = kNull - 1;

    struct Node {
        PoolId id;
        QPDFObjectHandle content;  // the source's object, or the assembled replacement
        QPDFObjectHandle target;   // where it lives in the new document
    };

    void define_replacements() {
        assembled_ = assembled_replacements(sources_, choices_);
        for (auto& [original, content] : assembled_.objects) replacements_[pool_id(original)] = content;
        catalog_ = assembled_.catalog;
    }

    // The first source's objects keep their ids; the objects copied in later
    // take ids that the first source's file does not have.
    std::map<QPDFObjGen, QPDFObjGen> ids_of_first_source() {
        std::map<QPDFObjGen, QPDFObjGen> ids;
        for (QPDFObjectHandle& object : target_.getAllObjects()) ids.emplace(object.getObjGen(), object.getObjGen());
        return ids;
    }

    // Walks the replacements and the other sources' objects they reach. The
    // first source's own objects refer only to each other, so its objects are
    // not walked.
    void collect_reachable() {
        for (auto& [id, content] : replacements_) add_node(id, content);
        while (!pending_.empty()) {
            QPDFObjectHandle content = nodes_[pending_.back()].content;
            pending_.pop_back();
            for_each_reference(content, [&](QPDFObjectHandle reference) { resolve(reference); });
        }
    }

    PoolId pool_id(QPDFObjectHandle object) const { return pool_id_of(sources_, object); }

    std::size_t add_node(const PoolId& id, QPDFObjectHandle content) {
        std::size_t index = nodes_.size();
        index_[id] = index;
        nodes_.push_back({id, content, {}});
        pending_.push_back(index);
        return index;
    }

    // What a reference leads to in the new document: a node, the first
    // source's object itself (kInPlace), or nothing (kNull).
    std::size_t resolve(QPDFObjectHandle reference) {
        PoolId id = pool_id(reference);
        if (auto found = index_.find(id); found != index_.end()) return found->second;
        std::size_t result;
        std::string type = object_type_name(reference);
        if (reference.isNull() || reference.getTypeCode() == ::ot_reserved || is_replaced_type(type) ||
            is_structure_type(type)) {
            result = kNull;
        } else if (id.source == 0) {
            result = kInPlace;
        } else {
            return add_node(id, reference);
        }
        index_[id] = result;
        return result;
    }

    // The other sources' objects get new numbers after the first source's, in
    // pool order, before any is filled, so references can be made in any order.
    void copy_reached_objects() {
        std::vector<std::size_t> order(nodes_.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return nodes_[a].id < nodes_[b].id; });
        for (std::size_t i : order) {
            Node& node = nodes_[i];
            if (node.id.source == 0) {
                node.target = target_.getObject(node.id.og);
            } else if (node.content.isStream()) {
                node.target = target_.newStream();
            } else {
                node.target = QPDFObjectHandle::newReserved(&target_);
            }
        }
        for (std::size_t i : order) {
            Node& node = nodes_[i];
            if (node.id.source == 0) continue;
            if (node.content.isStream()) {
                copy_stream(node.content, node.target);
            } else {
                target_.replaceReserved(node.target, copy_value(node.content, true));
            }
        }
    }

    // The first source's replaced objects take their new content; the others
    // of the replaced types become null, so references to them lead nowhere.
    void install_replacements() {
        for (Node& node : nodes_) {
            if (node.id.source == 0) target_.replaceObject(node.id.og, copy_value(node.content, true));
        }
        for (QPDFObjectHandle& object : sources_.front().replaceable) {
            if (!replacements_.count(pool_id(object)))
                target_.replaceObject(object.getObjGen(), QPDFObjectHandle::newNull());
        }
    }

    PdfDocument finish_document() {
        QPDFObjectHandle trailer = target_.getTrailer();
        for (const std::string& key : trailer.getKeys()) trailer.removeKey(key);
        trailer.replaceKey("/Root", nodes_[index_.at(pool_id(catalog_))].target);

        PdfDocument document = std::move(sources_.front().document);
        document.xref_kind = XrefKind::stream;
        document.version = "1.5";
        for (std::size_t i = 1; i < sources_.size(); ++i)
            document.sources.push_back(std::move(sources_[i].document));
        return document;
    }

    void copy_stream(QPDFObjectHandle source, QPDFObjectHandle target) {
        copy_stream_into(source, target, [&](QPDFObjectHandle reference) { return target_of(reference); });
    }

    QPDFObjectHandle copy_value(QPDFObjectHandle value, bool top) {
        return copy_for_document(value, top, [&](QPDFObjectHandle reference) { return target_of(reference); });
    }

    // What a reference to another object becomes in the new document.
    QPDFObjectHandle target_of(QPDFObjectHandle reference) {
        auto found = index_.find(pool_id(reference));
        if (found == index_.end() || found->second == kNull) return QPDFObjectHandle::newNull();
        if (found->second == kInPlace) return reference;
        return nodes_[found->second].target;
    }

    std::vector<UsedSource>& sources_;
    const std::vector<PageChoice>& choices_;
    QPDF& target_;
    Replacements assembled_;
    std::map<PoolId, QPDFObjectHandle> replacements_;  // the assembled objects by the ids they take
    QPDFObjectHandle catalog_;
    std::unordered_map<PoolId, std::size_t, PoolIdHash> index_;
    std::vector<Node> nodes_;
    std::vector<std::size_t> pending_;
};

}  // namespace

Result<std::uint32_t> count_pdf_pages(std::string_view bytes) {
    auto qpdf = parse_pdf_view(bytes);
    if (!qpdf) return std::unexpected("Failed to parse PDF: " + qpdf.error());
    try {
        return static_cast<std::uint32_t>((*qpdf)->getAllPages().size());
    } catch (const std::exception& e) {
        return std::unexpected("Failed to parse PDF: " + std::string(e.what()));
    }
}

namespace {

// The assembled document; qpdf's page list of it is not yet brought up to date.
Result<PdfDocument> build_assembled(const AssembleInput& input, const ModelScope& scope) {
    if (input.pages.empty()) return std::unexpected("Cannot assemble a PDF with no pages");
    if (input.sources.empty()) return std::unexpected("No source PDFs provided");

    // Every listed source is parsed; a later source with the same id wins.
    std::vector<std::pair<std::string, PdfDocument>> parsed;
    for (const LoadedSource& source : input.sources) {
        auto document = parse_pdf(source.bytes);
        if (!document)
            return std::unexpected("Failed to parse source '" + source.id + "': " + document.error());
        auto held =
            std::find_if(parsed.begin(), parsed.end(), [&](auto& entry) { return entry.first == source.id; });
        if (held != parsed.end()) {
            held->second = std::move(*document);
        } else {
            parsed.emplace_back(source.id, std::move(*document));
        }
    }

    // The used sources, in order of first use.
    std::vector<UsedSource> used;
    auto used_index = [&](const std::string& id) -> std::optional<std::uint32_t> {
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (used[i].id == id) return static_cast<std::uint32_t>(i);
        }
        return std::nullopt;
    };
    for (const AssemblePageRef& ref : input.pages) {
        if (used_index(ref.sourceId)) continue;
        auto held = std::find_if(parsed.begin(), parsed.end(),
                                 [&](auto& entry) { return entry.first == ref.sourceId; });
        if (held == parsed.end()) return std::unexpected("Unknown source id '" + ref.sourceId + "'");
        used.push_back({ref.sourceId, std::move(held->second), {}, {}, {}, {}, {}, {}, {}});
    }
    if (!scope.everything) index_sources_for_fast_road(used);
    reach(ExportPoint::sources_indexed);
    const bool fast = std::any_of(used.begin(), used.end(), [](const UsedSource& s) { return s.index != nullptr; });
    for (UsedSource& source : used) {
        try {
            if (source.index) {
                prepare_indexed_source(source);
            } else {
                prepare_source(source);
            }
        } catch (const std::exception& e) {
            return std::unexpected("Failed to parse source '" + source.id + "': " + e.what());
        }
    }

    std::vector<PageChoice> choices;
    for (const AssemblePageRef& ref : input.pages) {
        std::uint32_t source = *used_index(ref.sourceId);
        const std::vector<QPDFObjectHandle>& pages = used[source].pages;
        if (ref.sourcePage == 0 || ref.sourcePage > pages.size()) {
            return std::unexpected("Source '" + ref.sourceId + "' has no page " +
                                   std::to_string(ref.sourcePage));
        }
        try {
            QPDFObjectHandle page = pages[ref.sourcePage - 1];
            // A page object that a damaged file left unreadable would be
            // written as null in the new page tree.
            if (!page.isDictionary()) {
                return std::unexpected("Failed to parse source '" + ref.sourceId + "': " +
                                       not_a_page_text(ref.sourcePage));
            }
            choices.push_back({page, ref.rotate});
        } catch (const std::exception& e) {
            return std::unexpected("page object: " + std::string(e.what()));
        }
    }

    bool has_root = std::any_of(used.begin(), used.end(), [](auto& s) { return !s.page_tree_nodes.empty(); });
    if (!has_root) return std::unexpected("Pages root not found in sources");
    bool has_catalog = std::any_of(used.begin(), used.end(), [](auto& s) { return !s.catalogs.empty(); });
    if (!has_catalog) return std::unexpected("Catalog root not found in sources");

    try {
        if (fast) return assemble_on_fast_road(used, choices, input.pages, scope);
        return PoolBuilder(used, choices).build();
    } catch (const FieldTreeTooDeep& e) {
        return std::unexpected(std::string(e.what()));
    } catch (const std::exception& e) {
        return std::unexpected("Failed to serialize assembled PDF: " + std::string(e.what()));
    }
}

}  // namespace

Result<PdfDocument> assemble_document(const AssembleInput& input, const ModelScope& scope) {
    auto document = build_assembled(input, scope);
    if (!document) return document;
    try {
        // Reading the new page tree, qpdf turns a page listed more than once
        // into copies of that page, as it does when the edit step reads the
        // page tree of the written and parsed file; each copy then takes its
        // own listing's rotation.
        document->qpdf->updateAllPagesCache();
        turn_repeated_listings(*document->qpdf, input.pages);
        give_repeated_listings_own_annotations(*document->qpdf, input.pages);
    } catch (const std::exception& e) {
        return std::unexpected("Failed to serialize assembled PDF: " + std::string(e.what()));
    }
    return document;
}

Result<std::string> assemble_pdf(const AssembleInput& input, const ModelScope& scope) {
    auto document = assemble_document(input, scope);
    if (!document) return std::unexpected(std::move(document.error()));
    auto bytes = write_pdf(*document);
    if (!bytes) return std::unexpected("Failed to serialize assembled PDF: " + bytes.error());
    return bytes;
}

}  // namespace sheafmill
