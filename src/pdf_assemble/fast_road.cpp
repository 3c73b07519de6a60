#include "pdf_assemble/fast_road.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "pdf_assemble/catalog_reach.hpp"
#include "pdf_assemble/content_reach.hpp"
#include "pdf_assemble/export_hook.hpp"
#include "pdf_assemble/inline_fields.hpp"
#include "pdf_assemble/structure_reach.hpp"
#include "pdf_assemble/object_copy.hpp"
#include "pdf_assemble/object_references.hpp"

namespace sheafmill {

namespace {

// As deep as readers look for what a page inherits.
constexpr int max_tree_depth = 64;

bool is_tree_type(RawType type) {
    return type == RawType::page || type == RawType::pages || type == RawType::catalog;
}

bool is_gone_after_assembly(RawType type) {
    return is_tree_type(type) || type == RawType::outline || type == RawType::outlines;
}

bool is_structure(RawType type) {
    return type == RawType::xref || type == RawType::objstm || type == RawType::linearized;
}

// Which objects of one indexed source stay in the model, by object number.
class ModelMarks {
  public:
    explicit ModelMarks(const UsedSource& source)
        : source_(source), index_(*source.index), marks_(index_.size(), false) {}

    // One object, not what it refers to.
    void add(QPDFObjectHandle reference) {
        if (!reference.isIndirect()) return;
        if (std::size_t number = number_of(reference.getObjGen()); number != 0) marks_[number] = true;
    }

    // Every object a value refers to, and everything those reach, up to the
    // page tree and the catalog (which are the model's in any case).
    void add_reached(QPDFObjectHandle value) {
        auto on_reference = [&](QPDFObjectHandle reference) { reach(reference.getObjGen()); };
        for_each_reference_in(value, on_reference);
    }

    // The page tree and the catalog themselves.
    void add_tree() {
        for (std::size_t n = 1; n < index_.size(); ++n) {
            if (is_tree_type(source_.types[n])) marks_[n] = true;
        }
    }

    // What the edit stages read of every listed page. A page looked into
    // deeply keeps what its content looks into (content_reach.hpp) and
    // everything its other entries reach; a page drawn on keeps its
    // resources (own or inherited) and their category dictionaries.
    void add_page(QPDFObjectHandle page, bool deep, bool drawn, bool forms) {
        if (deep) {
            looked_into_ = true;
            for (auto& [key, value] : page.getDictAsMap()) {
                if (key != "/Parent" && key != "/Resources" && key != "/Contents") add_reached(value);
            }
            if (has_struct_parents(page)) structure_owners_.push_back(page);
            mark_content_reach(page, {[&](QPDFObjectHandle object) {
                                          add(object);
                                          if (object.isStream() && has_struct_parents(object)) {
                                              structure_owners_.push_back(object);
                                          }
                                      },
                                      [&](QPDFObjectHandle value) { add_reached(value); }});
        }
        if (drawn) {
            for (QPDFObjectHandle& resources : resources_up_the_tree(page)) {
                add(resources);
                if (!resources.isDictionary()) continue;
                for (auto& [key, category] : resources.getDictAsMap()) add(category);
            }
        }
        QPDFObjectHandle annots = page.getKey("/Annots");
        add(annots);
        if (annots.isArray()) {
            for (const QPDFObjectHandle& annotation : annots.aitems()) {
                // Marked first, the annotation would stop the walk that
                // takes in what it reaches (its appearances, its field).
                if (forms) {
                    add_reached(annotation);
                } else {
                    add(annotation);
                }
                // A page redacted whole clears the elements of its annotations.
                if (deep && has_struct_parents(annotation)) structure_owners_.push_back(annotation);
            }
        }
        // A page's content array is read: new content goes after the
        // streams it lists (which their stand-ins tell as streams), and
        // another page's array tells a shared stream.
        QPDFObjectHandle contents = page.getKey("/Contents");
        if (contents.isIndirect()) {
            const RawObject* object = index_.find(contents.getObjGen());
            if (object != nullptr && !object->is_stream) add(contents);
        }
        // The stages place their drawings by the page's geometry, own or
        // inherited, and by the numbers it is made of.
        QPDFObjectHandle node = page;
        for (int depth = 0; depth < max_tree_depth && node.isDictionary(); ++depth) {
            for (const char* key : {"/MediaBox", "/CropBox", "/Rotate"}) add_reached(node.getKey(key));
            node = node.getKey("/Parent");
        }
    }

    void add_forms(QPDFObjectHandle catalog) {
        if (catalog.isDictionary()) add_reached(catalog.getKey("/AcroForm"));
    }

    // What the redaction reads and changes of the structure tree and the
    // catalog's lists for the pages looked into deeply (structure_reach.hpp,
    // catalog_reach.hpp).
    void add_structure(QPDFObjectHandle catalog) {
        auto mark = [&](QPDFObjectHandle object) { add(object); };
        mark_structure_reach(*source_.document.qpdf, catalog, structure_owners_, mark);
        if (looked_into_) mark_catalog_lists(catalog, mark);
    }

    std::vector<bool> take() { return std::move(marks_); }

  private:
    std::size_t number_of(QPDFObjGen og) const {
        return index_.find(og) != nullptr ? static_cast<std::size_t>(og.getObj()) : 0;
    }

    // What an object reaches, by the references the index noted in the
    // file; an object made while preparing the source (which the file does
    // not have) by those of its own entries.
    void reach(QPDFObjGen start) {
        std::vector<QPDFObjGen> pending{start};
        while (!pending.empty()) {
            QPDFObjGen og = pending.back();
            pending.pop_back();
            if (source_.made.count(og)) {
                if (reached_made_.insert(og).second) {
                    for_each_reference(source_.document.qpdf->getObject(og),
                                       [&](QPDFObjectHandle reference) { pending.push_back(reference.getObjGen()); });
                }
                continue;
            }
            std::size_t number = number_of(og);
            if (number == 0 || marks_[number] || is_tree_type(source_.types[number])) continue;
            marks_[number] = true;
            for (QPDFObjGen next : index_.references(index_.at(number))) pending.push_back(next);
        }
    }

    const UsedSource& source_;
    const SourceIndex& index_;
    std::vector<bool> marks_;
    std::set<QPDFObjGen> reached_made_;
    std::vector<QPDFObjectHandle> structure_owners_;  // of the pages looked into deeply
    bool looked_into_ = false;                        // some page is looked into deeply
};

// Builds the model document: copies of the objects in the model, stand-ins
// for the objects written from the sources' bytes, references between them
// as in the sources.
class ModelBuilder {
  public:
    ModelBuilder(std::vector<UsedSource>& sources, std::vector<std::vector<bool>> model, bool assembled)
        : sources_(sources), model_(std::move(model)), assembled_(assembled), target_(std::make_unique<QPDF>()) {
        target_->setSuppressWarnings(true);
        target_->emptyPDF();
    }

    // The object's copy takes content (a value of its source) instead.
    void replace(QPDFObjectHandle original, QPDFObjectHandle content) {
        PoolId id = pool_id(original);
        if (auto found = index_.find(id); found != index_.end()) {
            nodes_[found->second].content = content;
            return;
        }
        add_node(id, content, false);
    }

    // The objects a value refers to are part of the document.
    void reach(QPDFObjectHandle value) {
        auto on_reference = [&](QPDFObjectHandle reference) { resolve(reference); };
        for_each_reference_in(value, on_reference);
    }

    void copy() {
        while (!pending_.empty()) {
            QPDFObjectHandle content = nodes_[pending_.back()].content;
            pending_.pop_back();
            for_each_reference(content, [&](QPDFObjectHandle reference) { resolve(reference); });
        }
        std::vector<std::size_t> order(nodes_.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return nodes_[a].id < nodes_[b].id; });
        for (std::size_t i : order) {
            Node& node = nodes_[i];
            if (node.stand_in) {
                // Not null: a null entry would read as an absent one. A
                // stream's stand-in is an empty stream, so that it is still
                // told from other values (a page's content streams, say).
                node.target = stands_for_stream(node.id) ? target_->newStream()
                                                         : target_->makeIndirectObject(QPDFObjectHandle::newDictionary());
            } else if (node.content.isStream()) {
                node.target = target_->newStream();
            } else {
                node.target = QPDFObjectHandle::newReserved(target_.get());
            }
        }
        auto target_of = [&](QPDFObjectHandle reference) { return this->target_of(reference); };
        for (std::size_t i : order) {
            Node& node = nodes_[i];
            if (node.stand_in) continue;
            if (node.content.isStream()) {
                copy_stream_into(node.content, node.target, target_of);
            } else {
                target_->replaceReserved(node.target, copy_for_document(node.content, true, target_of));
            }
        }
    }

    QPDFObjectHandle copy_value(QPDFObjectHandle value) {
        return copy_for_document(value, false, [&](QPDFObjectHandle reference) { return target_of(reference); });
    }

    // The document, holding the sources for the objects it writes from them.
    PdfDocument finish(QPDFObjectHandle trailer_source) {
        auto road = std::make_shared<RawRoad>();
        road->sources.resize(sources_.size());
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            road->sources[i].index = sources_[i].index;
            road->sources[i].bytes = sources_[i].document.bytes;
            if (sources_[i].index) road->sources[i].copies.assign(sources_[i].index->size(), 0);
            if (assembled_ && sources_[i].index) {
                road->sources[i].gone.assign(sources_[i].index->size(), false);
                for (std::size_t n = 1; n < sources_[i].types.size(); ++n)
                    road->sources[i].gone[n] = is_gone_after_assembly(sources_[i].types[n]);
            }
        }
        SourceObjectIds ids{sources_.front().id, {}};
        for (const UsedSource& source : sources_) ids.by_source[source.id];
        for (const Node& node : nodes_) {
            auto target_number = static_cast<std::uint32_t>(node.target.getObjectID());
            road->origins[target_number] = {node.id.source, node.id.og};
            if (node.stand_in) continue;
            std::vector<std::uint32_t>& copies = road->sources[node.id.source].copies;
            auto number = static_cast<std::size_t>(node.id.og.getObj());
            if (copies.size() <= number) copies.resize(number + 1, 0);
            copies[number] = target_number;
            ids.by_source[sources_[node.id.source].id].emplace(node.id.og, node.target.getObjGen());
        }

        QPDFObjectHandle trailer = target_->getTrailer();
        for (const std::string& key : trailer.getKeys()) trailer.removeKey(key);
        for (auto& [key, value] : trailer_source.getDictAsMap()) {
            if (!value.isNull()) trailer.replaceKey(key, copy_value(value));
        }
        forget_copied_originals();

        PdfDocument document;
        document.qpdf = std::move(target_);
        for (UsedSource& source : sources_) document.sources.push_back(std::move(source.document));
        document.source_ids = std::move(ids);
        document.raw_road = std::move(road);
        return document;
    }

  private:
    static constexpr std::size_t kNull = std::numeric_limits<std::size_t>::max();

    // qpdf keeps every object of a source it has read. Once copied, the
    // dictionaries and arrays of the indexed sources are of no further use
    // and go; streams stay, as their copies read their data from them.
    void forget_copied_originals() {
        for (const Node& node : nodes_) {
            const UsedSource& source = sources_[node.id.source];
            if (node.stand_in || !source.index) continue;
            QPDF& qpdf = *source.document.qpdf;
            QPDFObjectHandle original = qpdf.getObject(node.id.og);
            if (original.isArray() || original.isDictionary()) qpdf.replaceObject(node.id.og, QPDFObjectHandle::newNull());
        }
    }

    struct Node {
        PoolId id;
        QPDFObjectHandle content;  // the source's object, or its replacement
        QPDFObjectHandle target;   // where it lives in the model document
        bool stand_in = false;     // written from the source's bytes
    };

    PoolId pool_id(QPDFObjectHandle object) const { return pool_id_of(sources_, object); }

    // Stand-ins are of indexed sources only.
    bool stands_for_stream(const PoolId& id) const {
        const RawObject* object = sources_[id.source].index->find(id.og);
        return object != nullptr && object->is_stream;
    }

    std::size_t add_node(const PoolId& id, QPDFObjectHandle content, bool stand_in) {
        std::size_t index = nodes_.size();
        index_[id] = index;
        nodes_.push_back({id, content, {}, stand_in});
        if (!stand_in) pending_.push_back(index);
        return index;
    }

    std::size_t resolve(QPDFObjectHandle reference) {
        PoolId id = pool_id(reference);
        if (auto found = index_.find(id); found != index_.end()) return found->second;
        const UsedSource& source = sources_[id.source];
        bool gone;
        bool stand_in = false;
        if (source.made.count(id.og)) {
            gone = false;  // the file does not have it: a copy in the model
        } else if (source.index) {
            const RawObject* object = source.index->find(id.og);
            auto number = static_cast<std::size_t>(id.og.getObj());
            gone = object == nullptr || object->is_null || is_structure(object->type) ||
                   (assembled_ && is_gone_after_assembly(source.types[number]));
            stand_in = !gone && !model_[id.source][number];
        } else {
            std::string type = object_type_name(reference);
            gone = reference.isNull() || reference.getTypeCode() == ::ot_reserved ||
                   (assembled_ && is_replaced_type(type)) || is_structure_type(type);
        }
        if (gone) {
            index_[id] = kNull;
            return kNull;
        }
        return add_node(id, reference, stand_in);
    }

    QPDFObjectHandle target_of(QPDFObjectHandle reference) {
        auto found = index_.find(pool_id(reference));
        if (found == index_.end() || found->second == kNull) return QPDFObjectHandle::newNull();
        return nodes_[found->second].target;
    }

    std::vector<UsedSource>& sources_;
    std::vector<std::vector<bool>> model_;
    bool assembled_;
    std::unique_ptr<QPDF> target_;
    std::unordered_map<PoolId, std::size_t, PoolIdHash> index_;
    std::vector<Node> nodes_;
    std::vector<std::size_t> pending_;
};

}  // namespace

std::shared_ptr<const SourceIndex> index_for_fast_road(const PdfDocument& document) {
    if (!document.bytes || !document.qpdf) return nullptr;
    auto index = SourceIndex::build(document.bytes, *document.qpdf);
    if (!index) return nullptr;
    return std::make_shared<const SourceIndex>(std::move(*index));
}

void index_sources_for_fast_road(std::vector<UsedSource>& sources) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < sources.size(); i = next++) {
            // A source that cannot be indexed goes the road through qpdf.
            try {
                sources[i].index = index_for_fast_road(sources[i].document);
            } catch (const std::exception&) {
                sources[i].index = nullptr;
            }
        }
    };
    // This thread works too, with up to one more for each further source
    // and core.
    const std::size_t threads_in_all = std::min<std::size_t>(sources.size(), std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    // A thread the system will not start leaves its share to the others.
    try {
        for (std::size_t t = 1; t < threads_in_all; ++t) threads.emplace_back(work);
    } catch (const std::exception&) {
    }
    work();
    for (std::thread& thread : threads) thread.join();
}

void prepare_indexed_source(UsedSource& source) {
    QPDF& qpdf = *source.document.qpdf;
    const SourceIndex& index = *source.index;
    type_trailer_root(qpdf);
    source.made = make_inline_fields_indirect(qpdf);
    source.pages = qpdf.getAllPages();

    source.types.assign(index.size(), RawType::none);
    for (std::size_t n = 1; n < index.size(); ++n) source.types[n] = index.at(n).type;
    // qpdf's reading of the page tree may have typed what the file left
    // untyped; its view counts, as on the road through qpdf alone.
    auto note = [&](QPDFObjectHandle object) {
        if (!object.isIndirect()) return;
        auto number = static_cast<std::size_t>(object.getObjectID());
        if (number < index.size() && index.find(object.getObjGen()) != nullptr)
            source.types[number] = raw_type_of(object_type_name(object));
    };
    QPDFObjectHandle catalog = qpdf.getTrailer().getKey("/Root");
    note(catalog);
    std::vector<QPDFObjectHandle> pending;
    if (catalog.isDictionary()) pending.push_back(catalog.getKey("/Pages"));
    std::set<QPDFObjGen> seen;
    while (!pending.empty()) {
        QPDFObjectHandle node = pending.back();
        pending.pop_back();
        if (!node.isIndirect() || !seen.insert(node.getObjGen()).second) continue;
        note(node);
        if (object_type_name(node) != "Pages" || !node.isDictionary()) continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (kids.isArray()) {
            for (const QPDFObjectHandle& kid : kids.aitems()) pending.push_back(kid);
        }
    }

    for (std::size_t n = 1; n < index.size(); ++n) {
        if (source.types[n] != RawType::pages && source.types[n] != RawType::catalog) continue;
        QPDFObjectHandle object = qpdf.getObject(static_cast<int>(n), index.at(n).generation);
        if (source.types[n] == RawType::catalog) source.catalogs.push_back(object);
        if (source.types[n] == RawType::pages && object.isDictionary()) source.page_tree_nodes.push_back(object);
    }
}

PdfDocument assemble_on_fast_road(std::vector<UsedSource>& sources, const std::vector<PageChoice>& choices,
                                  const std::vector<AssemblePageRef>& pages, const ModelScope& scope) {
    Replacements replacements = assembled_replacements(sources, choices, true);

    // The replaced pages by their originals, and the output pages that the
    // edits look into.
    using SourcePage = std::pair<QPDF*, QPDFObjGen>;
    auto source_pages = [&](const std::set<std::uint32_t>& numbers) {
        std::set<SourcePage> found;
        for (std::uint32_t number : numbers) {
            if (number < 1 || number > pages.size()) continue;
            const QPDFObjectHandle& page = choices[number - 1].page;
            found.insert({page.getOwningQPDF(), page.getObjGen()});
        }
        return found;
    };
    std::set<SourcePage> listed;
    for (const PageChoice& choice : choices) listed.insert({choice.page.getOwningQPDF(), choice.page.getObjGen()});
    std::set<SourcePage> deep = source_pages(scope.pages);
    std::set<SourcePage> drawn = source_pages(scope.drawn_pages);

    std::vector<std::vector<bool>> model(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        UsedSource& source = sources[i];
        if (!source.index) continue;
        ModelMarks marks(source);
        QPDF* qpdf = source.document.qpdf.get();
        for (auto& [original, content] : replacements.objects) {
            if (original.getOwningQPDF() != qpdf || !listed.count({qpdf, original.getObjGen()})) continue;
            SourcePage page{qpdf, original.getObjGen()};
            marks.add_page(content, deep.count(page) > 0, drawn.count(page) > 0, scope.forms);
        }
        for (QPDFObjectHandle& catalog : source.catalogs) {
            marks.add_forms(catalog);
            marks.add_structure(catalog);
        }
        model[i] = marks.take();
    }

    ModelBuilder builder(sources, std::move(model), true);
    for (auto& [original, content] : replacements.objects) builder.replace(original, content);
    builder.copy();
    QPDFObjectHandle trailer = QPDFObjectHandle::newDictionary();
    trailer.replaceKey("/Root", replacements.catalog);
    PdfDocument document = builder.finish(trailer);
    note_own_field_names(replacements, *document.source_ids);
    document.xref_kind = XrefKind::stream;
    document.version = "1.5";
    return document;
}

namespace {

// The source as it is, but for its inline fields (inline_fields.hpp).
Result<PdfDocument> whole_source_through_qpdf(PdfDocument parsed) {
    try {
        make_inline_fields_indirect(*parsed.qpdf);
    } catch (const std::exception& e) {
        return std::unexpected("Failed to parse PDF: " + std::string(e.what()));
    }
    return parsed;
}

}  // namespace

Result<PdfDocument> whole_source_on_fast_road(PdfDocument parsed, const ModelScope& scope) {
    if (scope.everything) return whole_source_through_qpdf(std::move(parsed));
    std::shared_ptr<const SourceIndex> index = index_for_fast_road(parsed);
    reach(ExportPoint::sources_indexed);
    if (!index) return whole_source_through_qpdf(std::move(parsed));
    try {
        XrefKind kind = parsed.xref_kind;
        std::string version = parsed.version;
        std::vector<UsedSource> sources(1);
        UsedSource& source = sources.front();
        source.document = std::move(parsed);
        source.index = index;
        prepare_indexed_source(source);

        ModelMarks marks(source);
        marks.add_tree();
        for (std::size_t k = 0; k < source.pages.size(); ++k) {
            auto number = static_cast<std::uint32_t>(k + 1);
            marks.add_page(source.pages[k], scope.pages.count(number) > 0, scope.drawn_pages.count(number) > 0,
                           scope.forms);
        }
        for (QPDFObjectHandle& catalog : source.catalogs) {
            marks.add_forms(catalog);
            marks.add_structure(catalog);
        }
        std::vector<std::vector<bool>> model;
        model.push_back(marks.take());

        QPDFObjectHandle trailer = source.document.qpdf->getTrailer();
        ModelBuilder builder(sources, std::move(model), false);
        builder.reach(trailer);
        builder.copy();
        PdfDocument document = builder.finish(trailer);
        document.xref_kind = kind;
        document.version = version;
        return document;
    } catch (const std::exception& e) {
        return std::unexpected("Failed to parse PDF: " + std::string(e.what()));
    }
}

}  // namespace sheafmill
