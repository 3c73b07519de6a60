#include "pdf_edit/redaction/scrub_interpreter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace sheafmill {

std::optional<Matrix> operands_as_matrix(const std::vector<ContentValue>& operands) {
    if (operands.size() < 6) return std::nullopt;
    double v[6];
    for (int i = 0; i < 6; ++i) {
        std::optional<double> n = object_as_number(operands[i]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

namespace {

constexpr double tiny = 1e-9;

// The operators the scrub follows; every other one is "other".
enum class Operator {
    show_text,                // Tj
    show_array,               // TJ
    next_line_show,           // '
    spaced_show,              // the double quote
    draw_xobject,             // Do
    graphics_state,           // gs
    inline_image,             // EI
    save,                     // q
    restore,                  // Q
    concat,                   // cm
    begin_text,               // BT
    text_matrix,              // Tm
    move,                     // Td
    move_leading,             // TD
    next_line,                // T*
    leading,                  // TL
    char_spacing,             // Tc
    word_spacing,             // Tw
    scaling,                  // Tz
    rise,                     // Ts
    font,                     // Tf
    begin_marked,             // BMC
    begin_marked_properties,  // BDC
    end_marked,               // EMC
    build_path,               // m l c v y h re
    clip_path,                // W W*
    paint_path,               // S s f F f* B B* b b* n
    shading,                  // sh
    dash,                     // d
    other,
};

// An operator of up to three bytes as one number, its length in the top
// byte so that no two operators share one; longer operators, which the scrub
// does not follow, all give the same number.
constexpr std::uint32_t packed(std::string_view op) {
    if (op.size() > 3) return UINT32_MAX;
    std::uint32_t value = static_cast<std::uint32_t>(op.size());
    for (char c : op) value = value << 8 | static_cast<unsigned char>(c);
    return value << 8 * (3 - op.size());
}

Operator operator_of(std::string_view op) {
    switch (packed(op)) {
        case packed("Tj"): return Operator::show_text;
        case packed("TJ"): return Operator::show_array;
        case packed("'"): return Operator::next_line_show;
        case packed("\""): return Operator::spaced_show;
        case packed("Do"): return Operator::draw_xobject;
        case packed("gs"): return Operator::graphics_state;
        case packed("EI"): return Operator::inline_image;
        case packed("q"): return Operator::save;
        case packed("Q"): return Operator::restore;
        case packed("cm"): return Operator::concat;
        case packed("BT"): return Operator::begin_text;
        case packed("Tm"): return Operator::text_matrix;
        case packed("Td"): return Operator::move;
        case packed("TD"): return Operator::move_leading;
        case packed("T*"): return Operator::next_line;
        case packed("TL"): return Operator::leading;
        case packed("Tc"): return Operator::char_spacing;
        case packed("Tw"): return Operator::word_spacing;
        case packed("Tz"): return Operator::scaling;
        case packed("Ts"): return Operator::rise;
        case packed("Tf"): return Operator::font;
        case packed("BMC"): return Operator::begin_marked;
        case packed("BDC"): return Operator::begin_marked_properties;
        case packed("EMC"): return Operator::end_marked;
        case packed("m"):
        case packed("l"):
        case packed("c"):
        case packed("v"):
        case packed("y"):
        case packed("h"):
        case packed("re"): return Operator::build_path;
        case packed("W"):
        case packed("W*"): return Operator::clip_path;
        case packed("S"):
        case packed("s"):
        case packed("f"):
        case packed("F"):
        case packed("f*"):
        case packed("B"):
        case packed("B*"):
        case packed("b"):
        case packed("b*"):
        case packed("n"): return Operator::paint_path;
        case packed("sh"): return Operator::shading;
        case packed("d"): return Operator::dash;
        default: return Operator::other;
    }
}

// What "q" saves and "Q" restores. The clip is known by the box around it
// on the page, when a path has set one.
struct GraphicsState {
    Matrix ctm;
    TextState text;
    std::optional<PdfRect> clip_bounds;
    DashPattern dash;
};

// The pattern that "d" sets: an array of numbers and a phase.
std::optional<DashPattern> dash_of(const std::vector<ContentValue>& operands) {
    if (operands.size() < 2 || operands[0].kind != ContentValue::Kind::array) return std::nullopt;
    DashPattern dash;
    for (const ContentValue& item : operands[0].items) {
        std::optional<double> length = object_as_number(item);
        if (!length || *length < 0) return std::nullopt;
        dash.lengths.push_back(*length);
    }
    std::optional<double> phase = object_as_number(operands[1]);
    if (!phase) return std::nullopt;
    dash.phase = *phase;
    return dash;
}

// Where a shading reaches when no clip bounds it: farther than any page.
constexpr PdfRect everywhere{-1e5, -1e5, 1e5, 1e5};

PdfRect intersection(const PdfRect& a, const PdfRect& b) {
    const double x0 = std::max(a.x0, b.x0), y0 = std::max(a.y0, b.y0);
    return {x0, y0, std::max(x0, std::min(a.x1, b.x1)), std::max(y0, std::min(a.y1, b.y1))};
}

Matrix translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

double number_or_zero(const ContentValue& value) { return object_as_number(value).value_or(0); }

// The new elements of one text-showing operation.
struct ScrubbedRun {
    std::vector<ContentOperand> elements;
    bool changed = false;
    double advance = 0;  // of the whole run, removed glyphs and numbers included
};

class ScrubInterpreter {
  public:
    ScrubInterpreter(const PageFontMetrics& fonts, const std::vector<PdfRect>& regions, const DrawnContent& drawn,
                     ScrubHooks* hooks)
        : fonts_(fonts),
          regions_(regions),
          shown_page_(drawn.shown_page),
          hooks_(hooks),
          content_(drawn.content),
          paths_(regions) {
        state_.ctm = drawn.ctm;
        state_.text = drawn.text;
        if (state_.text.font == nullptr) state_.text.font = &fallback_;
    }
    // The state points at the interpreter's own fallback metrics.
    ScrubInterpreter(const ScrubInterpreter&) = delete;
    ScrubInterpreter& operator=(const ScrubInterpreter&) = delete;

    Result<ScrubbedContent> run(const std::vector<ParsedOperation>& operations) {
        input_ = operations;
        for (std::size_t index = 0; index < operations.size(); ++index) {
            Status stepped = step(operations[index], index);
            if (!stepped) return std::unexpected(stepped.error());
        }
        if (paths_.building()) keep_all(paths_.give_up(), operations.size());
        if (Status dropped = drop_replacement_texts(); !dropped) return std::unexpected(dropped.error());
        return ScrubbedContent{operations, std::move(pieces_), changed_, std::move(emptied_marked_content_)};
    }

  private:
    // Input operation `index` goes to the output as it was read.
    void keep(std::size_t index) {
        auto* kept = pieces_.empty() ? nullptr : std::get_if<KeptOperations>(&pieces_.back());
        if (kept != nullptr && kept->end == index) {
            kept->end = index + 1;
            return;
        }
        pieces_.emplace_back(KeptOperations{index, index + 1});
    }

    // Input operations [begin, end) go to the output as they were read.
    void keep_all(std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) keep(i);
    }

    void add(ContentOperation operation) { pieces_.emplace_back(std::move(operation)); }

    Status step(const ParsedOperation& operation, std::size_t index) {
        const Operator op = operator_of(operation.op);
        const std::vector<ContentValue>& operands = operation.operands;
        // A path is built by path operators alone up to its painting; one
        // that something else interrupts is passed through as it was read.
        if (paths_.building() && op != Operator::build_path && op != Operator::clip_path &&
            op != Operator::paint_path)
            keep_all(paths_.give_up(), index);
        switch (op) {
            case Operator::build_path:
                paths_.build(operation, index);
                return {};
            case Operator::clip_path:
                if (!paths_.building()) break;
                paths_.clip();
                return {};
            case Operator::paint_path:
                if (!paths_.building()) break;
                return paint_path(index);
            case Operator::shading:
                return paint_shading(operation, index);
            case Operator::dash:
                if (std::optional<DashPattern> dash = dash_of(operands)) state_.dash = std::move(*dash);
                break;
            case Operator::show_text:
            case Operator::show_array:
            case Operator::next_line_show:
            case Operator::spaced_show:
                show_text(operation, op, index);
                return {};
            case Operator::draw_xobject:
                if (hooks_ == nullptr) break;
                return draw_xobject(operation, index);
            case Operator::inline_image:
                if (hooks_ == nullptr) break;
                return draw_inline_image(operation, index);
            case Operator::graphics_state:
                if (hooks_ == nullptr) break;
                return set_graphics_state(operation, index);
            case Operator::save:
                saved_.push_back(state_);
                break;
            case Operator::restore:
                if (!saved_.empty()) {
                    state_ = saved_.back();
                    saved_.pop_back();
                }
                break;
            case Operator::concat:
                if (auto m = operands_as_matrix(operands)) state_.ctm = multiply(*m, state_.ctm);
                break;
            case Operator::begin_text:
                tm_ = tlm_ = Matrix{};
                break;
            case Operator::text_matrix:
                if (auto m = operands_as_matrix(operands)) tm_ = tlm_ = *m;
                break;
            case Operator::move:
            case Operator::move_leading:
                if (operands.size() >= 2) {
                    const double tx = number_or_zero(operands[0]);
                    const double ty = number_or_zero(operands[1]);
                    if (op == Operator::move_leading) state_.text.leading = -ty;
                    tlm_ = multiply(translation(tx, ty), tlm_);
                    tm_ = tlm_;
                }
                break;
            case Operator::next_line:
                next_line();
                break;
            case Operator::leading:
            case Operator::char_spacing:
            case Operator::word_spacing:
            case Operator::scaling:
            case Operator::rise:
                if (auto n = first_number(operands)) set_text_parameter(op, *n);
                break;
            case Operator::begin_marked:
                marked_.push_back({});
                break;
            case Operator::begin_marked_properties:
                if (carries_text(operands) ||
                    (operands.size() >= 2 && operands[1].kind == ContentValue::Kind::name)) {
                    // Kept as an operation of its own, so that its properties
                    // can change once the glyphs inside are known.
                    marked_.push_back({pieces_.size(), marked_content_id(operands)});
                    marked_properties_[pieces_.size()] = &operands[1];
                    add(unchanged_operation(operation));
                    return {};
                }
                marked_.push_back({std::nullopt, marked_content_id(operands)});
                break;
            case Operator::end_marked:
                if (!marked_.empty()) marked_.pop_back();
                break;
            case Operator::font:
                if (operands.size() >= 2) {
                    if (operands[0].kind == ContentValue::Kind::name) {
                        state_.text.font = &metrics_named(operands[0].bytes);
                    }
                    if (auto n = object_as_number(operands[1])) state_.text.size = *n;
                }
                break;
            case Operator::other:
                break;
        }
        keep(index);
        return {};
    }

    Status paint_path(std::size_t index) {
        Result<PaintedPath> painted = paths_.paint(input_, index, state_.ctm, state_.dash);
        if (!painted) return std::unexpected("cut line art: " + painted.error());
        if (painted->clip_bounds) {
            state_.clip_bounds = intersection(state_.clip_bounds.value_or(everywhere), *painted->clip_bounds);
        }
        if (painted->replacement) {
            replace(std::move(*painted->replacement));
        } else {
            keep_all(painted->begin, index + 1);
        }
        return {};
    }

    Status paint_shading(const ParsedOperation& operation, std::size_t index) {
        Result<std::optional<std::vector<ContentOperation>>> drawn =
            shading_outside(operation, state_.ctm, state_.clip_bounds.value_or(everywhere), regions_);
        if (!drawn) return std::unexpected("cut line art: " + drawn.error());
        return keep_or_replace(index, std::move(*drawn));
    }

    Status draw_xobject(const ParsedOperation& operation, std::size_t index) {
        Result<std::optional<std::vector<ContentOperation>>> drawn =
            hooks_->xobject(operation, state_.ctm, state_.text);
        if (!drawn) return std::unexpected(drawn.error());
        return keep_or_replace(index, std::move(*drawn));
    }

    // Operation `index` is kept as it was read, or these operations, which
    // leave out some of what it drew, are written in its place.
    Status keep_or_replace(std::size_t index, std::optional<std::vector<ContentOperation>> drawn) {
        if (drawn) {
            replace(std::move(*drawn));
        } else {
            keep(index);
        }
        return {};
    }

    void replace(std::vector<ContentOperation> operations) {
        lost_content();
        for (ContentOperation& operation : operations) add(std::move(operation));
    }

    Status set_graphics_state(const ParsedOperation& operation, std::size_t index) {
        Result<GraphicsStateUse> use = hooks_->graphics_state(operation, state_.ctm);
        if (!use) return std::unexpected(use.error());
        if (use->font != nullptr) state_.text.font = use->font;
        if (use->size) state_.text.size = *use->size;
        if (!use->replacement) {
            keep(index);
            return {};
        }
        lost_content();
        for (ContentOperation& replacement : *use->replacement) add(std::move(replacement));
        return {};
    }

    Status draw_inline_image(const ParsedOperation& operation, std::size_t index) {
        Result<std::optional<ContentOperation>> image = hooks_->inline_image(operation, state_.ctm);
        if (!image) return std::unexpected(image.error());
        if (!*image) {
            keep(index);
            return {};
        }
        lost_content();
        add(std::move(**image));
        return {};
    }

    void set_text_parameter(Operator op, double n) {
        switch (op) {
            case Operator::leading: state_.text.leading = n; break;
            case Operator::rise: state_.text.rise = n; break;
            case Operator::char_spacing: state_.text.char_spacing = n; break;
            case Operator::word_spacing: state_.text.word_spacing = n; break;
            case Operator::scaling: state_.text.horizontal = n / 100; break;
            default: break;
        }
    }

    static std::optional<double> first_number(const std::vector<ContentValue>& operands) {
        if (operands.empty()) return std::nullopt;
        return object_as_number(operands[0]);
    }

    void next_line() {
        tlm_ = multiply(translation(0, -state_.text.leading), tlm_);
        tm_ = tlm_;
    }

    void show_text(const ParsedOperation& operation, Operator op, std::size_t index) {
        const std::vector<ContentValue>& operands = operation.operands;

        if (op == Operator::next_line_show) next_line();
        if (op == Operator::spaced_show) {
            if (operands.size() >= 3) {
                if (auto n = object_as_number(operands[0])) state_.text.word_spacing = *n;
                if (auto n = object_as_number(operands[1])) state_.text.char_spacing = *n;
            }
            next_line();
        }
        // Text shown outside BT ... ET is drawn by readers all the same,
        // with the text matrix as it stands.
        ScrubbedRun run = scrub_run(shown_elements(operation, op));
        const bool vertical = current_metrics().vertical;
        tm_ = multiply(vertical ? translation(0, run.advance) : translation(run.advance, 0), tm_);
        if (!run.changed) {
            keep(index);
            return;
        }
        lost_content();
        if (op == Operator::next_line_show) add({"T*", {}});
        if (op == Operator::spaced_show) {
            add({"Tw", {unchanged_operand(operands[0])}});
            add({"Tc", {unchanged_operand(operands[1])}});
            add({"T*", {}});
        }
        add({"TJ", {ContentOperand::array(std::move(run.elements))}});
    }

    static std::vector<const ContentValue*> shown_elements(const ParsedOperation& operation, Operator op) {
        const std::vector<ContentValue>& operands = operation.operands;
        std::vector<const ContentValue*> elements;
        if (op == Operator::show_array) {
            if (!operands.empty() && operands[0].kind == ContentValue::Kind::array) {
                elements.reserve(operands[0].items.size());
                for (const ContentValue& item : operands[0].items) elements.push_back(&item);
            }
        } else if (op == Operator::spaced_show) {
            if (operands.size() >= 3) elements.push_back(&operands[2]);
        } else if (!operands.empty()) {
            elements.push_back(&operands[0]);
        }
        return elements;
    }

    // The glyphs of one text-showing operation. Positions run along the
    // writing direction in text space: x for horizontal fonts, y (downwards)
    // for vertical ones.
    ScrubbedRun scrub_run(const std::vector<const ContentValue*>& elements) const {
        const FontMetrics& metrics = current_metrics();
        const TextState& text = state_.text;
        const Matrix m = multiply(tm_, state_.ctm);
        const bool vertical = metrics.vertical;
        const double size = text.size;
        const double th = text.horizontal;
        // A number of a "TJ" array moves by n / -1000 of this.
        const double k = vertical ? size : size * th;
        const bool can_fold = std::abs(size) > tiny && (vertical || std::abs(th) > tiny);

        ScrubbedRun run;
        double at = 0;
        double removed = 0;
        // A removed stretch becomes one number in front of what follows it;
        // without a usable size or scaling it cannot be expressed and is dropped.
        auto adjust = [&] {
            if (std::abs(removed) <= tiny) return;
            if (can_fold) run.elements.push_back(ContentOperand::real(removed * -1000 / k));
            removed = 0;
        };

        for (const ContentValue* element : elements) {
            if (element->kind == ContentValue::Kind::string) {
                std::string kept;
                for (const GlyphCode& glyph : metrics.codes_of(element->bytes)) {
                    const double w = metrics.width_of(glyph);
                    const double ws = metrics.is_word_space(glyph) ? text.word_spacing : 0;
                    const double width = w / 1000 * size * th;
                    double adv = 0;
                    PdfRect box;  // in text space
                    if (vertical) {
                        const VerticalMetric& v = metrics.vertical_of(glyph);
                        const double vx = v.vx.value_or(w / 2) / 1000 * size * th;
                        const double glyph_advance = v.w1y / 1000 * size;
                        adv = glyph_advance + text.char_spacing + ws;
                        const double top = at + text.rise;
                        box = spanning({-vx, top}, {width - vx, top + glyph_advance});
                    } else {
                        adv = ((w / 1000) * size + text.char_spacing + ws) * th;
                        const GlyphHeight height = metrics.height_of(glyph);
                        box = spanning({at, text.rise + height.descent / 1000 * size},
                                       {at + width, text.rise + height.ascent / 1000 * size});
                    }
                    if (covered(m, box)) {
                        if (!kept.empty())
                            run.elements.push_back(string_in_form_of(*element, std::move(kept)));
                        kept.clear();
                        removed += adv;
                        run.changed = true;
                    } else {
                        adjust();
                        kept += glyph.bytes;
                    }
                    at += adv;
                }
                if (!kept.empty()) run.elements.push_back(string_in_form_of(*element, std::move(kept)));
            } else if (element->is_number()) {
                at += (element->number / -1000) * k;
                adjust();
                run.elements.push_back(unchanged_operand(*element));
            } else {
                adjust();
                run.elements.push_back(unchanged_operand(*element));
            }
        }
        if (can_fold && std::abs(removed) > tiny)
            run.elements.push_back(ContentOperand::real(removed * -1000 / k));
        run.advance = at;
        return run;
    }

    // Whether the glyph whose box (in the space m maps from) is drawn
    // through m is covered: the regions cover the box's centre, edges
    // included, or the centre lies off the shown page and the regions cover
    // all of the box that lies on it.
    bool covered(const Matrix& m, const PdfRect& box) const {
        const Point centre = apply(m, Point{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2});
        if (std::ranges::any_of(regions_, [&](const PdfRect& r) { return contains(r, centre); })) return true;
        if (!shown_page_ || contains(*shown_page_, centre)) return false;
        return drawn_part_covered(m, box, *shown_page_, regions_);
    }

    // Something drawn inside the open marked-content sequences was taken
    // out: their replacement texts are to go, and their ids are reported.
    void lost_content() {
        changed_ = true;
        for (const OpenSequence& sequence : marked_) {
            if (sequence.properties_piece) emptied_sequences_.insert(*sequence.properties_piece);
            if (!sequence.mcid) continue;
            const MarkedContentRef ref{content_, *sequence.mcid};
            if (std::ranges::find(emptied_marked_content_, ref) == emptied_marked_content_.end())
                emptied_marked_content_.push_back(ref);
        }
    }

    // The "MCID" of a "BDC" with inline properties.
    static std::optional<std::int64_t> marked_content_id(const std::vector<ContentValue>& operands) {
        if (operands.size() < 2 || operands[1].kind != ContentValue::Kind::dictionary) return std::nullopt;
        const std::vector<ContentValue>& items = operands[1].items;
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            if (items[i].kind == ContentValue::Kind::name && items[i].bytes == "MCID" &&
                items[i + 1].kind == ContentValue::Kind::integer)
                return static_cast<std::int64_t>(items[i + 1].number);
        }
        return std::nullopt;
    }

    // A marked-content sequence may carry the text of its glyphs a second
    // time in its properties: for readers that extract text ("ActualText",
    // "Alt", "E"), or as what a header or footer says ("Contents" of a
    // pagination artifact). Every text entry of them but the language tag
    // is such a copy.
    static bool is_text_entry(const ContentValue& key, const ContentValue& value) {
        return key.kind == ContentValue::Kind::name && key.bytes != "Lang" && value.kind == ContentValue::Kind::string;
    }

    static bool carries_text(const std::vector<ContentValue>& operands) {
        if (operands.size() < 2 || operands[1].kind != ContentValue::Kind::dictionary) return false;
        const std::vector<ContentValue>& items = operands[1].items;
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            if (is_text_entry(items[i], items[i + 1])) return true;
        }
        return false;
    }

    // The sequences that lost glyphs lose the texts that repeat them, so the
    // removed text cannot be extracted from there either.
    Status drop_replacement_texts() {
        for (std::size_t index : emptied_sequences_) {
            const ContentValue& properties = *marked_properties_.at(index);
            if (properties.kind == ContentValue::Kind::name) {
                if (hooks_ == nullptr) continue;
                Result<bool> dropped = hooks_->drop_named_replacement_text(properties.bytes);
                if (!dropped) return std::unexpected(dropped.error());
                changed_ = changed_ || *dropped;
                continue;
            }
            std::vector<ContentOperand> kept;
            for (std::size_t i = 0; i + 1 < properties.items.size(); i += 2) {
                if (properties.items[i].kind != ContentValue::Kind::name) continue;
                if (is_text_entry(properties.items[i], properties.items[i + 1])) continue;
                kept.push_back(ContentOperand::name(properties.items[i].bytes));
                kept.push_back(unchanged_operand(properties.items[i + 1]));
            }
            ContentOperation& marked = std::get<ContentOperation>(pieces_[index]);
            marked.operands[1] = ContentOperand::dictionary(std::move(kept));
        }
        return {};
    }

    const FontMetrics& metrics_named(const std::string& name) const {
        auto found = fonts_.find(name);
        return found == fonts_.end() ? fallback_ : found->second;
    }

    const FontMetrics& current_metrics() const { return *state_.text.font; }

    // An open marked-content sequence: the piece of its "BDC" when its
    // properties repeat text or are named, and its id.
    struct OpenSequence {
        std::optional<std::size_t> properties_piece;
        std::optional<std::int64_t> mcid;
    };

    const PageFontMetrics& fonts_;
    const std::vector<PdfRect>& regions_;
    std::optional<PdfRect> shown_page_;
    ScrubHooks* hooks_;
    QPDFObjGen content_;
    bool changed_ = false;
    const FontMetrics fallback_ = fallback_metrics();
    GraphicsState state_;
    std::vector<GraphicsState> saved_;
    Matrix tm_;
    Matrix tlm_;
    std::vector<std::variant<KeptOperations, ContentOperation>> pieces_;
    std::span<const ParsedOperation> input_;
    PathScrub paths_;
    std::vector<OpenSequence> marked_;  // innermost last
    std::unordered_map<std::size_t, const ContentValue*> marked_properties_;
    std::set<std::size_t> emptied_sequences_;
    std::vector<MarkedContentRef> emptied_marked_content_;
};

}  // namespace

Result<ScrubbedContent> scrub_content(const std::vector<ParsedOperation>& operations, const PageFontMetrics& fonts,
                                      const std::vector<PdfRect>& regions, const DrawnContent& drawn,
                                      ScrubHooks* hooks) {
    return ScrubInterpreter(fonts, regions, drawn, hooks).run(operations);
}

namespace {

// An operation kept as it was read, written as encode_content writes its
// unchanged_operation: every operand's text and a blank, then the operator.
Status append_unchanged(std::string& out, const ParsedOperation& operation) {
    for (const ContentValue& operand : operation.operands) {
        out += operand.raw;
        out += ' ';
    }
    return append_operator(out, operation.op);
}

// The line feed in front of every operation but the first. Every operation
// written ends in its operator, which is never empty, so the text is empty
// only before the first.
void start_line(std::string& out) {
    if (!out.empty()) out += '\n';
}

Status append_piece(std::string& out, std::span<const ParsedOperation> input,
                    const std::variant<KeptOperations, ContentOperation>& piece) {
    if (const auto* operation = std::get_if<ContentOperation>(&piece)) {
        start_line(out);
        return append_operation(out, *operation);
    }
    const KeptOperations& kept = std::get<KeptOperations>(piece);
    for (std::size_t i = kept.begin; i < kept.end; ++i) {
        start_line(out);
        if (Status s = append_unchanged(out, input[i]); !s) return s;
    }
    return {};
}

}  // namespace

Result<std::string> encode_scrubbed(const ScrubbedContent& content) {
    std::string out;
    for (const auto& piece : content.pieces) {
        if (Status s = append_piece(out, content.input, piece); !s) return std::unexpected(s.error());
    }
    return out;
}

std::vector<ContentOperation> owned_operations(const ScrubbedContent& content) {
    std::size_t count = 0;
    for (const auto& piece : content.pieces) {
        const auto* kept = std::get_if<KeptOperations>(&piece);
        count += kept == nullptr ? 1 : kept->end - kept->begin;
    }
    std::vector<ContentOperation> operations;
    operations.reserve(count);
    for (const auto& piece : content.pieces) {
        if (const auto* operation = std::get_if<ContentOperation>(&piece)) {
            operations.push_back(*operation);
            continue;
        }
        const KeptOperations& kept = std::get<KeptOperations>(piece);
        for (std::size_t i = kept.begin; i < kept.end; ++i) {
            operations.push_back(unchanged_operation(content.input[i]));
        }
    }
    return operations;
}

std::vector<ContentOperation> scrub_operations(const std::vector<ParsedOperation>& operations,
                                               const PageFontMetrics& fonts,
                                               const std::vector<PdfRect>& regions) {
    return owned_operations(*scrub_content(operations, fonts, regions, {}, nullptr));
}

}  // namespace sheafmill
