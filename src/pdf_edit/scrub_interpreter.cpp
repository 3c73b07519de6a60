/*
 * Replays a page's parsed operations while tracking the transformation matrix, the text state and
 * the text matrices, and rewrites each text-showing operation whose glyphs fall in a region. A
 * text operation goes through shown_elements and scrub_run, which measure each glyph with the
 * current font's metrics and give the kept elements plus the advance of the run. Every other
 * operation is copied to output_ unless a hook replaces it. Only after the last operation does
 * drop_replacement_texts edit, by output index, the BDC operations whose sequences lost glyphs.
 */
#include "pdf_edit/scrub_interpreter.hpp"

#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

namespace sheafmill {

// Operands past the sixth are ignored. If any of the first six is not a number, the result is
// nothing and callers leave their matrix unchanged.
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
    // The code is the unsigned byte value, so byte 0xE9 gives 233 and not a negative number.
    for (char byte : bytes) glyphs.push_back({static_cast<unsigned char>(byte), std::string(1, byte)});
    return glyphs;
}

// For example, the bytes 01 02 03 read two-byte give code 258 from the first pair and code 3 from
// the lone last byte.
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

// Below this size, a removed advance, the font size or the horizontal scaling is treated as zero.
constexpr double tiny = 1e-9;

// What "q" saves and "Q" restores.
struct TextStateSnapshot {
    Matrix ctm;
    std::string font_name;
    // These defaults apply to text shown before any Tf or spacing operator.
    double size = 12;
    double char_spacing = 0;  // Tc
    double word_spacing = 0;  // Tw
    double horizontal = 1;    // Th, a factor
    double leading = 0;       // TL
    double rise = 0;          // Ts
};

Matrix translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

// A non-numeric Td operand counts as 0.
double number_or_zero(const ContentValue& value) { return object_as_number(value).value_or(0); }

// The new elements of one text-showing operation.
struct ScrubbedRun {
    std::vector<ContentOperand> elements;
    bool changed = false;
    double advance = 0;  // of the whole run, removed glyphs and numbers included
};

// Holds references to the fonts and regions, which must outlive it. hooks_ may be null, in which
// case XObjects, images and named property lists pass through.
class ScrubInterpreter {
  public:
    ScrubInterpreter(const PageFontMetrics& fonts, const std::vector<PdfRect>& regions, const Matrix& ctm,
                     ScrubHooks* hooks)
        : fonts_(fonts), regions_(regions), hooks_(hooks) {
        state_.ctm = ctm;
    }

    // The first failing step ends the run with its error. Replacement texts are dropped only after
    // every step, because which sequences lost glyphs is known only then.
    Result<ScrubbedContent> run(const std::vector<ParsedOperation>& operations) {
        for (const ParsedOperation& operation : operations) {
            if (Status stepped = step(operation); !stepped) return std::unexpected(stepped.error());
        }
        if (Status dropped = drop_replacement_texts(); !dropped) return std::unexpected(dropped.error());
        return ScrubbedContent{std::move(output_), changed_};
    }

  private:
    Status step(const ParsedOperation& operation) {
        const std::string& op = operation.op;
        const std::vector<ContentValue>& operands = operation.operands;
        // Text operations are written by show_text, so they return before the unchanged copy at
        // the end of this method.
        if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            show_text(operation);
            return {};
        }
        if (hooks_ != nullptr && op == "Do") {
            Result<std::optional<std::vector<ContentOperation>>> drawn = hooks_->xobject(operation, state_.ctm);
            if (!drawn) return std::unexpected(drawn.error());
            // A hook that gives nothing falls through, and the operation is copied unchanged
            // below.
            if (*drawn) {
                changed_ = true;
                for (ContentOperation& replacement : **drawn) output_.push_back(std::move(replacement));
                return {};
            }
        }
        if (hooks_ != nullptr && op == "EI") {
            Result<std::optional<ContentOperation>> image = hooks_->inline_image(operation, state_.ctm);
            if (!image) return std::unexpected(image.error());
            if (*image) {
                changed_ = true;
                output_.push_back(std::move(**image));
                return {};
            }
        }
        if (op == "q") {
            saved_.push_back(state_);
        } else if (op == "Q") {
            // A Q with no matching q leaves the state as it is.
            if (!saved_.empty()) {
                state_ = std::move(saved_.back());
                saved_.pop_back();
            }
        } else if (op == "cm") {
            // The operand matrix is multiplied in front of the old ctm.
            if (auto m = operands_as_matrix(operands)) state_.ctm = multiply(*m, state_.ctm);
        } else if (op == "BT") {
            tm_ = tlm_ = Matrix{};
        } else if (op == "Tm") {
            if (auto m = operands_as_matrix(operands)) tm_ = tlm_ = *m;
        } else if (op == "Td" || op == "TD") {
            if (operands.size() >= 2) {
                const double tx = number_or_zero(operands[0]);
                const double ty = number_or_zero(operands[1]);
                // For example, TD 0 -14 sets the leading to 14, so a later T* moves down 14 units.
                if (op == "TD") state_.leading = -ty;
                tlm_ = multiply(translation(tx, ty), tlm_);
                tm_ = tlm_;
            }
        } else if (op == "T*") {
            next_line();
        } else if (op == "TL" || op == "Tc" || op == "Tw" || op == "Tz" || op == "Ts") {
            if (auto n = first_number(operands)) {
                if (op == "TL") state_.leading = *n;
                if (op == "Ts") state_.rise = *n;
                if (op == "Tc") state_.char_spacing = *n;
                if (op == "Tw") state_.word_spacing = *n;
                if (op == "Tz") state_.horizontal = *n / 100;
            }
        } else if (op == "BMC") {
            marked_.push_back(std::nullopt);
        } else if (op == "BDC") {
            if (carries_replacement_text(operands) ||
                (operands.size() >= 2 && operands[1].kind == ContentValue::Kind::name)) {
                // output_.size() is the index this BDC takes when it is copied at the end of this
                // step.
                marked_.push_back(output_.size());
                // Points into the caller's operations, which stay alive for the whole run.
                marked_properties_[output_.size()] = &operands[1];
            } else {
                marked_.push_back(std::nullopt);
            }
        } else if (op == "EMC") {
            if (!marked_.empty()) marked_.pop_back();
        } else if (op == "Tf") {
            if (operands.size() >= 2) {
                // The font name changes only for a name operand and the size only for a number, so
                // either can change alone.
                if (operands[0].kind == ContentValue::Kind::name) state_.font_name = operands[0].bytes;
                if (auto n = object_as_number(operands[1])) state_.size = *n;
            }
        }
        output_.push_back(unchanged_operation(operation));
        return {};
    }

    static std::optional<double> first_number(const std::vector<ContentValue>& operands) {
        if (operands.empty()) return std::nullopt;
        return object_as_number(operands[0]);
    }

    void next_line() {
        // With a leading of 14, the line matrix moves 14 units down in text space.
        tlm_ = multiply(translation(0, -state_.leading), tlm_);
        tm_ = tlm_;
    }

    void show_text(const ParsedOperation& operation) {
        const std::string& op = operation.op;
        const std::vector<ContentValue>& operands = operation.operands;

        if (op == "'") next_line();
        // The double-quote operator sets Tw and Tc before the line move, so both already apply to
        // the glyphs it shows.
        if (op == "\"") {
            if (operands.size() >= 3) {
                if (auto n = object_as_number(operands[0])) state_.word_spacing = *n;
                if (auto n = object_as_number(operands[1])) state_.char_spacing = *n;
            }
            next_line();
        }
        // Text shown outside BT ... ET is drawn by readers all the same,
        // with the text matrix as it stands.
        ScrubbedRun run = scrub_run(shown_elements(operation));
        const bool vertical = current_metrics().vertical;
        // The text matrix moves by the run's original advance, removed glyphs included, because
        // the rewritten TJ keeps that advance through its numbers.
        tm_ = multiply(vertical ? translation(0, run.advance) : translation(run.advance, 0), tm_);
        if (!run.changed) {
            output_.push_back(unchanged_operation(operation));
            return;
        }
        changed_ = true;
        // Every open sequence, not only the innermost, is marked as having lost glyphs.
        for (const std::optional<std::size_t>& sequence : marked_) {
            if (sequence) emptied_sequences_.insert(*sequence);
        }
        // The line move and spacing become separate operations, so the TJ shows the run from the
        // new line.
        if (op == "'") output_.push_back({"T*", {}});
        if (op == "\"") {
            output_.push_back({"Tw", {unchanged_operand(operands[0])}});
            output_.push_back({"Tc", {unchanged_operand(operands[1])}});
            output_.push_back({"T*", {}});
        }
        output_.push_back({"TJ", {ContentOperand::array(std::move(run.elements))}});
    }

    // TJ shows its array items, the double-quote operator shows its third operand, and Tj and '
    // show their first.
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

    // The glyphs of one text-showing operation. Positions run along the
    // writing direction in text space: x for horizontal fonts, y (downwards)
    // for vertical ones.
    ScrubbedRun scrub_run(const std::vector<const ContentValue*>& elements) const {
        // Boxes are tested in text space through tm_ × ctm. Each glyph's advance adds to at
        // whether the glyph is kept or removed.
        const FontMetrics& metrics = current_metrics();
        const Matrix m = multiply(tm_, state_.ctm);
        const bool vertical = metrics.vertical;
        const double size = state_.size;
        const double th = state_.horizontal;
        const double rise = state_.rise;
        // A number of a "TJ" array moves by n / -1000 of this.
        const double k = vertical ? size : size * th;
        // Folding divides by k, so a zero size, or a zero scaling for a horizontal font, would
        // leave nothing to divide by.
        const bool can_fold = std::abs(size) > tiny && (vertical || std::abs(th) > tiny);
        // Ascent and descent are in thousandths and are scaled by the size. min and max keep low
        // below high even if the two are stored in the other order.
        const double low = std::min(metrics.descent, metrics.ascent) / 1000 * size;
        const double high = std::max(metrics.descent, metrics.ascent) / 1000 * size;

        ScrubbedRun run;
        double at = 0;
        double removed = 0;
        // A removed stretch becomes one number in front of what follows it;
        // without a usable size or scaling it cannot be expressed and is dropped.
        auto adjust = [&] {
            if (std::abs(removed) <= tiny) return;
            // For example, a removed advance of 5 with k = 10 becomes the number -500.
            if (can_fold) run.elements.push_back(ContentOperand::real(removed * -1000 / k));
            removed = 0;
        };
        // The glyph's drawn box in text space meets a region.
        auto meets = [&](double x0, double y0, double x1, double y1) {
            // The corners are put in order first, since vertical boxes or negative sizes can give
            // them reversed.
            return drawn_box_meets_any(m, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                                       std::max(y0, y1), regions_);
        };

        for (const ContentValue* element : elements) {
            if (element->kind == ContentValue::Kind::string) {
                std::string kept;
                for (const GlyphCode& glyph : glyph_codes(element->bytes, metrics.two_byte)) {
                    const double w = metrics.width_of(glyph.code);
                    // Word spacing applies only to byte 32 of single-byte fonts.
                    const double ws = (!metrics.two_byte && glyph.code == 32) ? state_.word_spacing : 0;
                    const double width = w / 1000 * size * th;
                    double adv = 0;
                    bool inside = false;
                    if (vertical) {
                        const VerticalMetric& v = metrics.vertical_of(glyph.code);
                        // A missing vx defaults to half the glyph width. Both the box and the
                        // origin are shifted from the glyph origin by vx and vy.
                        const double vx = v.vx.value_or(w / 2) / 1000 * size * th;
                        const double origin_y = at + rise - v.vy / 1000 * size;
                        adv = v.w1y / 1000 * size + state_.char_spacing + ws;
                        inside = meets(-vx, origin_y + low, width - vx, origin_y + high);
                    } else {
                        // For example, w = 500, size 10, Tc 0 and Th 1 give an advance of 5.
                        adv = ((w / 1000) * size + state_.char_spacing + ws) * th;
                        inside = meets(at, rise + low, at + width, rise + high);
                    }
                    if (inside) {
                        // Kept bytes before a removed glyph are closed off as a string built by
                        // string_in_form_of from the original element.
                        if (!kept.empty())
                            run.elements.push_back(string_in_form_of(*element, std::move(kept)));
                        kept.clear();
                        removed += adv;
                        run.changed = true;
                    } else {
                        // Any pending removed advance goes in front of the kept glyph, so the
                        // glyph keeps its place.
                        adjust();
                        kept += glyph.bytes;
                    }
                    at += adv;
                }
                if (!kept.empty()) run.elements.push_back(string_in_form_of(*element, std::move(kept)));
            } else if (element->is_number()) {
                // For example, -250 with k = 10 moves at forward by 2.5.
                at += (element->number / -1000) * k;
                adjust();
                run.elements.push_back(unchanged_operand(*element));
            } else {
                adjust();
                run.elements.push_back(unchanged_operand(*element));
            }
        }
        // A trailing removed stretch still needs its number, or text after the TJ would shift
        // back.
        if (can_fold && std::abs(removed) > tiny)
            run.elements.push_back(ContentOperand::real(removed * -1000 / k));
        run.advance = at;
        return run;
    }

    // A marked-content sequence may carry the text of its glyphs a second
    // time, for readers that extract text ("ActualText", "Alt", "E").
    static bool is_replacement_text_key(const ContentValue& key) {
        // The key is compared without a slash.
        return key.kind == ContentValue::Kind::name &&
               (key.bytes == "ActualText" || key.bytes == "Alt" || key.bytes == "E");
    }

    static bool carries_replacement_text(const std::vector<ContentValue>& operands) {
        if (operands.size() < 2 || operands[1].kind != ContentValue::Kind::dictionary) return false;
        const std::vector<ContentValue>& items = operands[1].items;
        // Dictionary items alternate key and value, so only even positions are keys.
        for (std::size_t i = 0; i < items.size(); i += 2) {
            if (is_replacement_text_key(items[i])) return true;
        }
        return false;
    }

    // The sequences that lost glyphs lose the texts that repeat them, so the
    // removed text cannot be extracted from there either.
    Status drop_replacement_texts() {
        // Indexes come out in ascending order, one per sequence even if several of its text
        // operations lost glyphs.
        for (std::size_t index : emptied_sequences_) {
            const ContentValue& properties = *marked_properties_.at(index);
            if (properties.kind == ContentValue::Kind::name) {
                // Without hooks, named property lists are left as they are.
                if (hooks_ == nullptr) continue;
                Result<bool> dropped = hooks_->drop_named_replacement_text(properties.bytes);
                if (!dropped) return std::unexpected(dropped.error());
                changed_ = changed_ || *dropped;
                continue;
            }
            std::vector<ContentOperand> kept;
            // Only name keys other than the replacement-text ones are kept. An unpaired last key
            // is dropped.
            for (std::size_t i = 0; i + 1 < properties.items.size(); i += 2) {
                if (is_replacement_text_key(properties.items[i])) continue;
                if (properties.items[i].kind != ContentValue::Kind::name) continue;
                kept.push_back(ContentOperand::name(properties.items[i].bytes));
                kept.push_back(unchanged_operand(properties.items[i + 1]));
            }
            // Replaces the properties of the BDC already in output_, leaving its tag operand as it
            // was.
            output_[index].operands[1] = ContentOperand::dictionary(std::move(kept));
        }
        return {};
    }

    const FontMetrics& current_metrics() const {
        auto found = fonts_.find(state_.font_name);
        // A font name the page does not define is measured with fallback_.
        return found == fonts_.end() ? fallback_ : found->second;
    }

    const PageFontMetrics& fonts_;
    const std::vector<PdfRect>& regions_;
    ScrubHooks* hooks_;
    bool changed_ = false;
    const FontMetrics fallback_ = fallback_metrics();
    TextStateSnapshot state_;
    std::vector<TextStateSnapshot> saved_;
    // Starts as Matrix{}, the same value BT sets.
    Matrix tm_;
    Matrix tlm_;
    std::vector<ContentOperation> output_;
    // Open marked-content sequences, innermost last: the output index of a
    // "BDC" whose properties repeat text or are named, else nothing.
    std::vector<std::optional<std::size_t>> marked_;
    // Maps an output index of a recorded BDC to its properties operand, the dictionary or the
    // name.
    std::unordered_map<std::size_t, const ContentValue*> marked_properties_;
    // Output indexes of recorded sequences that lost glyphs.
    std::set<std::size_t> emptied_sequences_;
};

}  // namespace

Result<ScrubbedContent> scrub_content(const std::vector<ParsedOperation>& operations, const PageFontMetrics& fonts,
                                      const std::vector<PdfRect>& regions, const Matrix& ctm, ScrubHooks* hooks) {
    // Each call uses a fresh interpreter, so no state carries over between contents.
    return ScrubInterpreter(fonts, regions, ctm, hooks).run(operations);
}

std::vector<ContentOperation> scrub_operations(const std::vector<ParsedOperation>& operations,
                                               const PageFontMetrics& fonts,
                                               const std::vector<PdfRect>& regions) {
    // With no hooks no step can fail, since only hook results produce errors, so the result is
    // read without checking.
    return std::move(scrub_content(operations, fonts, regions, Matrix{}, nullptr)->operations);
}

}  // namespace sheafmill
