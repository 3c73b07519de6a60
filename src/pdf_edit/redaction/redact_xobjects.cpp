#include "pdf_edit/redaction/redact_xobjects.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <set>

#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redaction/redact_images.hpp"
#include "pdf_edit/redaction/scrub_fonts.hpp"

namespace sheafmill {

std::optional<std::string> stream_text(QPDFObjectHandle stream) { return decoded_or_stored(stream); }

namespace {

constexpr const char* copy_prefix = "SmRd";

std::optional<double> number_of(QPDFObjectHandle object) {
    if (object.isInteger()) return static_cast<double>(object.getIntValue());
    if (object.isReal()) return object.getNumericValue();
    return std::nullopt;
}

// Six numbers of an array as a matrix.
std::optional<Matrix> matrix_of(QPDF& qpdf, QPDFObjectHandle array) {
    array = resolve_object(qpdf, array);
    if (!array.isArray() || array.getArrayNItems() < 6) return std::nullopt;
    double v[6];
    for (int i = 0; i < 6; ++i) {
        std::optional<double> n = number_of(resolve_object(qpdf, array.getArrayItem(i)));
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// A resource that a content uses by name: an XObject ("Do") or a graphics
// state ("gs").
struct UsedResource {
    const char* category;  // "/XObject", "/ExtGState"
    const char* op;
    ContentValue name;
    QPDFObjectHandle original;  // the image or form that a copy replaces
};

// The operation uses the resource named as it was written.
bool uses(const ContentOperation& operation, const UsedResource& used) {
    return operation.op == used.op && !operation.operands.empty() &&
           operation.operands[0].kind == ContentOperand::Kind::raw && operation.operands[0].text == used.name.raw;
}

bool uses(const ParsedOperation& operation, const UsedResource& used) {
    return operation.op == used.op && !operation.operands.empty() && operation.operands[0].raw == used.name.raw;
}

// Whether the scrubbed content still uses the resource.
bool still_uses(const ScrubbedContent& scrubbed, const UsedResource& used) {
    for (const auto& piece : scrubbed.pieces) {
        if (const auto* added = std::get_if<ContentOperation>(&piece)) {
            if (uses(*added, used)) return true;
            continue;
        }
        const KeptOperations& kept = std::get<KeptOperations>(piece);
        for (std::size_t i = kept.begin; i < kept.end; ++i) {
            if (uses(scrubbed.input[i], used)) return true;
        }
    }
    return false;
}

class ContentScrub final : public ScrubHooks {
  public:
    ContentScrub(QPDF& qpdf, ContentResources resources, const std::vector<PdfRect>& regions,
                 std::optional<PdfRect> shown_page, std::vector<QPDFObjGen>& drawing, ScrubSession& session)
        : qpdf_(qpdf),
          resources_(std::move(resources)),
          regions_(regions),
          shown_page_(shown_page),
          drawing_(drawing),
          session_(session) {}

    Result<std::optional<std::vector<ContentOperation>>> xobject(const ParsedOperation& operation,
                                                                 const Matrix& ctm,
                                                                 const TextState& text) override {
        using Drawn = std::optional<std::vector<ContentOperation>>;
        if (operation.operands.empty() || operation.operands[0].kind != ContentValue::Kind::name) return Drawn();
        QPDFObjectHandle xobject = named_resource("/XObject", operation.operands[0].bytes);
        if (!xobject.isStream()) return Drawn();
        QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
        if (subtype.isNameAndEquals("/Form") && !xobject.getDict().hasKey("/Resources")) inheriting_forms_ = true;
        const UsedResource used{"/XObject", "Do", operation.operands[0], xobject};
        if (subtype.isNameAndEquals("/Image")) {
            Result<std::optional<QPDFObjectHandle>> black =
                session_.images().black_out(qpdf_, xobject, ctm, regions_, resources_.lookup, shown_page_);
            if (!black) return std::unexpected(black.error());
            if (!*black) return Drawn();
            return used_as(used, **black);
        }
        if (!subtype.isNameAndEquals("/Form")) return Drawn();
        Result<std::optional<QPDFObjectHandle>> copy = form_copy(xobject, ctm, text);
        if (!copy) return std::unexpected(copy.error());
        if (!*copy) return Drawn();
        if ((*copy)->isNull()) return Drawn(std::vector<ContentOperation>{});
        return used_as(used, **copy);
    }

    // A soft mask's group is drawn where the graphics state is set, as a
    // form: a copy of the state draws the group's scrubbed copy. A "Font"
    // entry sets the font.
    Result<GraphicsStateUse> graphics_state(const ParsedOperation& operation, const Matrix& ctm) override {
        GraphicsStateUse use;
        if (operation.operands.empty() || operation.operands[0].kind != ContentValue::Kind::name) return use;
        QPDFObjectHandle state = named_resource("/ExtGState", operation.operands[0].bytes);
        if (!state.isDictionary()) return use;
        QPDFObjectHandle font = resolve_object(qpdf_, state.getKey("/Font"));
        if (font.isArray() && font.getArrayNItems() >= 2) {
            if (std::optional<FontMetrics> metrics = session_.fonts().font(font.getArrayItem(0))) {
                use.font = &state_fonts_.emplace_back(std::move(*metrics));
            }
            use.size = number_of(resolve_object(qpdf_, font.getArrayItem(1)));
        }
        QPDFObjectHandle mask = resolve_object(qpdf_, state.getKey("/SMask"));
        QPDFObjectHandle group = mask.isDictionary() ? resolve_object(qpdf_, mask.getKey("/G")) : mask;
        if (!group.isStream() || !group.getDict().getKey("/Subtype").isNameAndEquals("/Form")) return use;
        if (!group.getDict().hasKey("/Resources")) inheriting_forms_ = true;
        Result<std::optional<QPDFObjectHandle>> copy = form_copy(group, ctm, TextState{});
        if (!copy) return std::unexpected(copy.error());
        if (!*copy || (*copy)->isNull()) return use;
        if (group.isIndirect()) session_.replaced(group.getObjGen(), (*copy)->getObjGen());
        QPDFObjectHandle mask_copy = mask.shallowCopy();
        mask_copy.replaceKey("/G", **copy);
        QPDFObjectHandle state_copy = state.shallowCopy();
        state_copy.replaceKey("/SMask", mask_copy);
        Result<std::optional<std::vector<ContentOperation>>> set =
            used_as({"/ExtGState", "gs", operation.operands[0], group}, state_copy);
        if (!set) return std::unexpected(set.error());
        use.replacement = std::move(**set);
        return use;
    }

    Result<std::optional<ContentOperation>> inline_image(const ParsedOperation& operation,
                                                         const Matrix& ctm) override {
        if (operation.operands.empty()) return std::optional<ContentOperation>();
        Result<std::optional<std::string>> black =
            black_out_inline_image(operation.operands[0].raw, ctm, regions_, qpdf_, resources_.lookup, shown_page_);
        if (!black) return std::unexpected(black.error());
        if (!*black) return std::optional<ContentOperation>();
        return std::optional<ContentOperation>(ContentOperation{"EI", {ContentOperand::raw(std::move(**black))}});
    }

    Result<bool> drop_named_replacement_text(const std::string& name) override {
        QPDFObjectHandle properties = named_resource("/Properties", name);
        if (!properties.isDictionary()) return false;
        QPDFObjectHandle cleaned = properties.shallowCopy();
        bool dropped = false;
        // Every text of the list but its language tag may repeat the removed
        // glyphs.
        for (const std::string& key : properties.getKeys()) {
            if (key == "/Lang" || !resolve_object(qpdf_, properties.getKey(key)).isString()) continue;
            cleaned.removeKey(key);
            dropped = true;
        }
        if (!dropped) return false;
        own_category("/Properties").replaceKey("/" + name, cleaned);
        return true;
    }

    QPDFObjectHandle named_resource(const char* category, const std::string& name) {
        if (!resources_.lookup.isDictionary()) return QPDFObjectHandle::newNull();
        QPDFObjectHandle dictionary = resolve_object(qpdf_, resources_.lookup.getKey(category));
        if (!dictionary.isDictionary()) return QPDFObjectHandle::newNull();
        return resolve_object(qpdf_, dictionary.getKey("/" + name));
    }

    // The category of the content's own resources, copied from what it had
    // the first time it is asked for.
    QPDFObjectHandle own_category(const std::string& category) {
        QPDFObjectHandle own = resources_.make_own();
        if (!owned_categories_.contains(category)) {
            QPDFObjectHandle current = resolve_object(qpdf_, own.getKey(category));
            own.replaceKey(category, current.isDictionary() ? current.shallowCopy() : QPDFObjectHandle::newDictionary());
            owned_categories_.insert(category);
        }
        return own.getKey(category);
    }

    // The XObjects that the content drew and now draws only as copies leave
    // its own resources, so that what they showed leaves the file unless
    // something else draws them. Forms that take their names from these
    // resources (having none of their own) keep them all.
    void forget_replaced(const ScrubbedContent& scrubbed) {
        if (inheriting_forms_) return;
        for (const UsedResource& used : replaced_) {
            if (!still_uses(scrubbed, used)) own_category(used.category).removeKey("/" + used.name.bytes);
        }
    }

    // The marked content of the forms drawn that lost glyphs or pixels.
    const std::vector<MarkedContentRef>& emptied_in_forms() const { return emptied_in_forms_; }

  private:
    // The operation using a copy, under a new name of the content's own
    // resources, in place of the resource. A copy used again keeps the name
    // it was given.
    Result<std::optional<std::vector<ContentOperation>>> used_as(const UsedResource& used, QPDFObjectHandle copy) {
        if (std::ranges::none_of(replaced_, [&](const UsedResource& r) {
                return r.op == std::string_view(used.op) && r.name.raw == used.name.raw;
            }))
            replaced_.push_back(used);
        if (used.original.isIndirect() && copy.isIndirect()) {
            session_.replaced(used.original.getObjGen(), copy.getObjGen());
        }
        auto named = copy_names_.find(copy.getObjGen());
        if (named == copy_names_.end()) {
            QPDFObjectHandle category = own_category(used.category);
            Result<std::string> name = allocate_resource_name(category, copy_prefix, used.category + 1);
            if (!name) return std::unexpected(name.error());
            category.replaceKey("/" + *name, copy);
            named = copy_names_.emplace(copy.getObjGen(), *name).first;
        }
        return std::optional<std::vector<ContentOperation>>(
            std::vector<ContentOperation>{{used.op, {ContentOperand::name(named->second)}}});
    }

    // The scrubbed copy of a form drawn with ctm and the text state: nothing
    // when no region touches it or nothing in it changed, a null object when
    // readers would not draw it (nested too deep, or inside itself).
    Result<std::optional<QPDFObjectHandle>> form_copy(QPDFObjectHandle xobject, const Matrix& ctm,
                                                      const TextState& text_state) {
        using Drawn = std::optional<QPDFObjectHandle>;
        QPDFObjectHandle dict = xobject.getDict();
        const Matrix drawn = multiply(matrix_of(qpdf_, dict.getKey("/Matrix")).value_or(Matrix{}), ctm);
        std::vector<double> box = box_numbers(qpdf_, resolve_object(qpdf_, dict.getKey("/BBox")));
        if (box.size() == 4 && !drawn_box_meets_any(drawn, std::min(box[0], box[2]), std::min(box[1], box[3]),
                                                    std::max(box[0], box[2]), std::max(box[1], box[3]), regions_)) {
            return Drawn();
        }
        // Readers draw neither a form inside itself nor one nested too deep.
        if (drawing_.size() >= static_cast<std::size_t>(max_form_depth) ||
            std::ranges::find(drawing_, xobject.getObjGen()) != drawing_.end()) {
            return Drawn(QPDFObjectHandle::newNull());
        }
        std::optional<std::string> text = stream_text(xobject);
        Result<std::vector<ParsedOperation>> operations = parse_content(text.value_or(""));
        if (!operations) return std::unexpected("decode XObject content: " + operations.error());

        // The copy this page will draw; it stays out of the file unless used.
        QPDFObjectHandle copy = qpdf_.newStream();
        copy.replaceDict(dict.shallowCopy());
        // The authoring program's private data may keep the original content.
        copy.getDict().removeKey("/PieceInfo");
        QPDFObjectHandle own_resources = resolve_object(qpdf_, dict.getKey("/Resources"));
        QPDFObjectHandle lookup = own_resources.isDictionary() ? own_resources : resources_.lookup;
        QPDFObjectHandle made;
        ContentResources inner{lookup, [copy, lookup, made]() mutable {
                                   if (made.isInitialized()) return made;
                                   made = lookup.isDictionary() ? lookup.shallowCopy()
                                                                : QPDFObjectHandle::newDictionary();
                                   copy.getDict().replaceKey("/Resources", made);
                                   return made;
                               }};

        drawing_.push_back(xobject.getObjGen());
        Result<ScrubbedContent> scrubbed =
            scrub_drawn_content(qpdf_, *operations, session_.fonts().resource_fonts(lookup), std::move(inner),
                                regions_, {drawn, text_state, xobject.getObjGen(), shown_page_}, drawing_, session_);
        drawing_.pop_back();
        if (!scrubbed) return std::unexpected(scrubbed.error());
        for (const MarkedContentRef& ref : scrubbed->emptied_marked_content) {
            if (std::ranges::find(emptied_in_forms_, ref) == emptied_in_forms_.end())
                emptied_in_forms_.push_back(ref);
        }
        if (!scrubbed->changed) return Drawn();
        Result<std::string> encoded = encode_scrubbed(*scrubbed);
        if (!encoded) return std::unexpected("encode scrubbed content: " + encoded.error());
        copy.getDict().removeKey("/DecodeParms");
        set_flate_data(copy, std::move(*encoded), session_.workers());
        return Drawn(copy);
    }

    QPDF& qpdf_;
    ContentResources resources_;
    const std::vector<PdfRect>& regions_;
    std::optional<PdfRect> shown_page_;
    std::vector<QPDFObjGen>& drawing_;
    ScrubSession& session_;
    std::set<std::string> owned_categories_;
    std::vector<UsedResource> replaced_;  // used as copies at least once
    std::map<QPDFObjGen, std::string> copy_names_;  // under which name each copy is used
    bool inheriting_forms_ = false;
    std::vector<MarkedContentRef> emptied_in_forms_;
    std::deque<FontMetrics> state_fonts_;  // of the graphics states set, for as long as the scrub runs
};

}  // namespace

Result<ScrubbedContent> scrub_drawn_content(QPDF& qpdf, const std::vector<ParsedOperation>& operations,
                                            const PageFontMetrics& fonts, ContentResources resources,
                                            const std::vector<PdfRect>& regions, const DrawnContent& drawn,
                                            std::vector<QPDFObjGen>& drawing, ScrubSession& session) {
    ContentScrub hooks(qpdf, std::move(resources), regions, drawn.shown_page, drawing, session);
    try {
        Result<ScrubbedContent> scrubbed = scrub_content(operations, fonts, regions, drawn, &hooks);
        if (!scrubbed) return scrubbed;
        hooks.forget_replaced(*scrubbed);
        std::vector<MarkedContentRef>& emptied = scrubbed->emptied_marked_content;
        for (const MarkedContentRef& ref : hooks.emptied_in_forms()) {
            if (std::ranges::find(emptied, ref) == emptied.end()) emptied.push_back(ref);
        }
        return scrubbed;
    } catch (const std::exception& e) {
        return std::unexpected("scrub drawn content: " + std::string(e.what()));
    }
}

}  // namespace sheafmill
