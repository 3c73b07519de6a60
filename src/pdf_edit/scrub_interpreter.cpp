#include "pdf_edit/scrub_interpreter.hpp"

#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

namespace sheafmill {

Matrix multiply(const Matrix& m, const Matrix& n) {
    return {
        m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
        m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f,
    };
}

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

std::vector<GlyphCode> single_byte_codes(const std::string& bytes) {
    std::vector<GlyphCode> glyphs;
    glyphs.reserve(bytes.size());
    for (char byte : bytes) glyphs.push_back({static_cast<unsigned char>(byte), std::string(1, byte)});
    return glyphs;
}

std::vector<GlyphCode> glyph_codes(const std::string& bytes, bool two_byte) {
    if (!two_byte) return single_byte_codes(bytes);
    std::vector<GlyphCode> glyphs;
    glyphs.reserve((bytes.size() + 1) / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto high = static_cast<unsigned char>(bytes[i]);
        if (i + 1 == bytes.size()) {
            glyphs.push_back({high, bytes.substr(i, 1)});
        } else {
            const auto low = static_cast<unsigned char>(bytes[i + 1]);
            glyphs.push_back({high * 256u + low, bytes.substr(i, 2)});
        }
    }
    return glyphs;
}

namespace {

constexpr double tiny = 1e-9;

// What "q" saves and "Q" restores.
struct TextStateSnapshot {
    Matrix ctm;
    std::string font_name;
    double size = 12;
    double char_spacing = 0;  // Tc
    double word_spacing = 0;  // Tw
    double horizontal = 1;    // Th, a factor
    double leading = 0;       // TL
};

Matrix translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

double number_or_zero(const ContentValue& value) { return object_as_number(value).value_or(0); }

bool inside_any(const std::vector<PdfRect>& regions, double x, double y) {
    for (const PdfRect& r : regions) {
        if (r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1) return true;
    }
    return false;
}

// The new elements of one text-showing operation.
struct ScrubbedRun {
    std::vector<ContentOperand> elements;
    bool changed = false;
    double advance = 0;  // of the whole run, removed glyphs and numbers included
};

class ScrubInterpreter {
  public:
    ScrubInterpreter(const PageFontMetrics& fonts, const std::vector<PdfRect>& regions)
        : fonts_(fonts), regions_(regions) {}

    std::vector<ContentOperation> run(const std::vector<ParsedOperation>& operations) {
        for (const ParsedOperation& operation : operations) step(operation);
        drop_replacement_texts();
        return std::move(output_);
    }

  private:
    void step(const ParsedOperation& operation) {
        const std::string& op = operation.op;
        const std::vector<ContentValue>& operands = operation.operands;
        if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            show_text(operation);
            return;
        }
        if (op == "q") {
            saved_.push_back(state_);
        } else if (op == "Q") {
            if (!saved_.empty()) {
                state_ = std::move(saved_.back());
                saved_.pop_back();
            }
        } else if (op == "cm") {
            if (auto m = operands_as_matrix(operands)) state_.ctm = multiply(*m, state_.ctm);
        } else if (op == "BT") {
            in_text_ = true;
            tm_ = tlm_ = Matrix{};
        } else if (op == "ET") {
            in_text_ = false;
        } else if (op == "Tm") {
            if (auto m = operands_as_matrix(operands)) tm_ = tlm_ = *m;
        } else if (op == "Td" || op == "TD") {
            if (operands.size() >= 2) {
                const double tx = number_or_zero(operands[0]);
                const double ty = number_or_zero(operands[1]);
                if (op == "TD") state_.leading = -ty;
                tlm_ = multiply(translation(tx, ty), tlm_);
                tm_ = tlm_;
            }
        } else if (op == "T*") {
            next_line();
        } else if (op == "TL" || op == "Tc" || op == "Tw" || op == "Tz") {
            if (auto n = first_number(operands)) {
                if (op == "TL") state_.leading = *n;
                if (op == "Tc") state_.char_spacing = *n;
                if (op == "Tw") state_.word_spacing = *n;
                if (op == "Tz") state_.horizontal = *n / 100;
            }
        } else if (op == "BMC") {
            marked_.push_back(std::nullopt);
        } else if (op == "BDC") {
            if (carries_replacement_text(operands)) {
                marked_.push_back(output_.size());
                marked_properties_[output_.size()] = &operands[1];
            } else {
                marked_.push_back(std::nullopt);
            }
        } else if (op == "EMC") {
            if (!marked_.empty()) marked_.pop_back();
        } else if (op == "Tf") {
            if (operands.size() >= 2) {
                if (operands[0].kind == ContentValue::Kind::name) state_.font_name = operands[0].bytes;
                if (auto n = object_as_number(operands[1])) state_.size = *n;
            }
        }
        output_.push_back(unchanged_operation(operation));
    }

    static std::optional<double> first_number(const std::vector<ContentValue>& operands) {
        if (operands.empty()) return std::nullopt;
        return object_as_number(operands[0]);
    }

    void next_line() {
        tlm_ = multiply(translation(0, -state_.leading), tlm_);
        tm_ = tlm_;
    }

    void show_text(const ParsedOperation& operation) {
        const std::string& op = operation.op;
        const std::vector<ContentValue>& operands = operation.operands;

        if (op == "'") next_line();
        if (op == "\"") {
            if (operands.size() >= 3) {
                if (auto n = object_as_number(operands[0])) state_.word_spacing = *n;
                if (auto n = object_as_number(operands[1])) state_.char_spacing = *n;
            }
            next_line();
        }
        if (!in_text_) {
            output_.push_back(unchanged_operation(operation));
            return;
        }

        ScrubbedRun run = scrub_run(shown_elements(operation));
        tm_ = multiply(translation(run.advance, 0), tm_);
        if (!run.changed) {
            output_.push_back(unchanged_operation(operation));
            return;
        }
        for (const std::optional<std::size_t>& sequence : marked_) {
            if (sequence) emptied_sequences_.insert(*sequence);
        }
        if (op == "'") output_.push_back({"T*", {}});
        if (op == "\"") {
            output_.push_back({"Tw", {unchanged_operand(operands[0])}});
            output_.push_back({"Tc", {unchanged_operand(operands[1])}});
            output_.push_back({"T*", {}});
        }
        output_.push_back({"TJ", {ContentOperand::array(std::move(run.elements))}});
    }

    static std::vector<const ContentValue*> shown_elements(const ParsedOperation& operation) {
        const std::vector<ContentValue>& operands = operation.operands;
        std::vector<const ContentValue*> elements;
        if (operation.op == "TJ") {
            if (!operands.empty() && operands[0].kind == ContentValue::Kind::array) {
                for (const ContentValue& item : operands[0].items) elements.push_back(&item);
            }
        } else if (operation.op == "\"") {
            if (operands.size() >= 3) elements.push_back(&operands[2]);
        } else if (!operands.empty()) {
            elements.push_back(&operands[0]);
        }
        return elements;
    }

    ScrubbedRun scrub_run(const std::vector<const ContentValue*>& elements) const {
        const FontMetrics& metrics = current_metrics();
        const Matrix m = multiply(tm_, state_.ctm);
        const double size = state_.size;
        const double th = state_.horizontal;
        const double s = std::abs(size);
        const double h = std::abs(th);
        const double k = size * th;
        const double p1 = 0.05 * s;
        const double p2 = 0.45 * s;
        const bool can_fold = s > tiny && h > tiny;

        ScrubbedRun run;
        double x = 0;
        double removed = 0;
        // A removed stretch becomes one number in front of what follows it;
        // without a usable size or scaling it cannot be expressed and is dropped.
        auto adjust = [&] {
            if (std::abs(removed) <= tiny) return;
            if (can_fold) run.elements.push_back(ContentOperand::real(removed * -1000 / k));
            removed = 0;
        };
        auto probe_inside = [&](double tx) {
            return inside_any(regions_, m.a * tx + m.c * p1 + m.e, m.b * tx + m.d * p1 + m.f) ||
                   inside_any(regions_, m.a * tx + m.c * p2 + m.e, m.b * tx + m.d * p2 + m.f);
        };

        for (const ContentValue* element : elements) {
            if (element->kind == ContentValue::Kind::string) {
                std::string kept;
                for (const GlyphCode& glyph : glyph_codes(element->bytes, metrics.two_byte)) {
                    const double w = metrics.width_of(glyph.code);
                    const double ws = (!metrics.two_byte && glyph.code == 32) ? state_.word_spacing : 0;
                    const double adv = ((w / 1000) * size + state_.char_spacing + ws) * th;
                    if (!regions_.empty() && probe_inside(x + adv / 2)) {
                        if (!kept.empty())
                            run.elements.push_back(string_in_form_of(*element, std::move(kept)));
                        kept.clear();
                        removed += adv;
                        run.changed = true;
                    } else {
                        adjust();
                        kept += glyph.bytes;
                    }
                    x += adv;
                }
                if (!kept.empty()) run.elements.push_back(string_in_form_of(*element, std::move(kept)));
            } else if (element->is_number()) {
                x += (element->number / -1000) * size * th;
                adjust();
                run.elements.push_back(unchanged_operand(*element));
            } else {
                adjust();
                run.elements.push_back(unchanged_operand(*element));
            }
        }
        if (can_fold && std::abs(removed) > tiny)
            run.elements.push_back(ContentOperand::real(removed * -1000 / k));
        run.advance = x;
        return run;
    }

    // A marked-content sequence may carry the text of its glyphs a second
    // time, for readers that extract text ("ActualText", "Alt", "E").
    static bool is_replacement_text_key(const ContentValue& key) {
        return key.kind == ContentValue::Kind::name &&
               (key.bytes == "ActualText" || key.bytes == "Alt" || key.bytes == "E");
    }

    static bool carries_replacement_text(const std::vector<ContentValue>& operands) {
        if (operands.size() < 2 || operands[1].kind != ContentValue::Kind::dictionary) return false;
        const std::vector<ContentValue>& items = operands[1].items;
        for (std::size_t i = 0; i < items.size(); i += 2) {
            if (is_replacement_text_key(items[i])) return true;
        }
        return false;
    }

    // The sequences that lost glyphs lose the texts that repeat them, so the
    // removed text cannot be extracted from there either.
    void drop_replacement_texts() {
        for (std::size_t index : emptied_sequences_) {
            const ContentValue& properties = *marked_properties_.at(index);
            std::vector<ContentOperand> kept;
            for (std::size_t i = 0; i + 1 < properties.items.size(); i += 2) {
                if (is_replacement_text_key(properties.items[i])) continue;
                if (properties.items[i].kind != ContentValue::Kind::name) continue;
                kept.push_back(ContentOperand::name(properties.items[i].bytes));
                kept.push_back(unchanged_operand(properties.items[i + 1]));
            }
            output_[index].operands[1] = ContentOperand::dictionary(std::move(kept));
        }
    }

    const FontMetrics& current_metrics() const {
        auto found = fonts_.find(state_.font_name);
        return found == fonts_.end() ? fallback_ : found->second;
    }

    const PageFontMetrics& fonts_;
    const std::vector<PdfRect>& regions_;
    const FontMetrics fallback_ = fallback_metrics();
    TextStateSnapshot state_;
    std::vector<TextStateSnapshot> saved_;
    bool in_text_ = false;
    Matrix tm_;
    Matrix tlm_;
    std::vector<ContentOperation> output_;
    // Open marked-content sequences, innermost last: the output index of a
    // "BDC" whose properties repeat text, else nothing.
    std::vector<std::optional<std::size_t>> marked_;
    std::unordered_map<std::size_t, const ContentValue*> marked_properties_;
    std::set<std::size_t> emptied_sequences_;
};

}  // namespace

std::vector<ContentOperation> scrub_operations(const std::vector<ParsedOperation>& operations,
                                               const PageFontMetrics& fonts,
                                               const std::vector<PdfRect>& regions) {
    return ScrubInterpreter(fonts, regions).run(operations);
}

}  // namespace sheafmill
