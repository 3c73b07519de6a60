/*
 * Clears and hides annotations whose rectangle overlaps a redaction region, then blanks the value
 * of form fields whose widgets have all been hidden. neutralise_annotations works on one page at a
 * time. It reads each annotation's Rect as written, strips the text and appearance entries, and
 * adds the ids of hidden widgets to a set the caller owns. An annotation marked as shared is first
 * swapped for the page's own copy, and that copy is changed instead. empty_hidden_fields must run
 * after the pages are neutralised, since it only sees widgets already in that set. It climbs from
 * each widget through its Parent chain and empties V on fields that qualify. A failure on one
 * annotation or widget is swallowed so the rest are still processed.
 */
#include "pdf_edit/redact_annotations.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "pdf_edit/annotations.hpp"
#include "pdf_edit/shared_annotations.hpp"

namespace sheafmill {
namespace {

// How far up and down a field tree is walked.
constexpr int max_field_depth = 32;

// Accepts only a direct integer or real; a reference gives nullopt. A real is narrowed to float
// and widened back, so 150.1 becomes about 150.100006.
std::optional<double> direct_number(QPDFObjectHandle object) {
    if (object.isIndirect()) return std::nullopt;
    if (object.isInteger()) return static_cast<double>(object.getIntValue());
    if (object.isReal()) return static_cast<double>(static_cast<float>(object.getNumericValue()));
    return std::nullopt;
}

// The annotation's "Rect", read as it stands (a reference is not followed).
std::optional<PdfRect> annotation_rect(QPDFObjectHandle annotation) {
    QPDFObjectHandle rect = annotation.getKey("/Rect");
    // The array must be direct and hold at least four items; items past the fourth are ignored,
    // and any non-number among the first four rejects the whole rectangle.
    if (rect.isIndirect() || !rect.isArray() || rect.getArrayNItems() < 4) return std::nullopt;
    double r[4];
    for (int i = 0; i < 4; ++i) {
        std::optional<double> n = direct_number(rect.getArrayItem(i));
        if (!n) return std::nullopt;
        r[i] = *n;
    }
    // Corners are normalised so that x0 <= x1 and y0 <= y1: [250 250 150 150] becomes {150, 150,
    // 250, 250}.
    return PdfRect{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

// Strict: rectangles that only share an edge or a corner do not overlap.
bool overlaps(const PdfRect& region, const PdfRect& annotation) {
    // With region {100,100,200,200}, an annotation at {200,120,300,140} fails region.x1 >
    // annotation.x0 (200 > 200), so an annotation touching only the right edge is left alone.
    return region.x1 > annotation.x0 && annotation.x1 > region.x0 && region.y1 > annotation.y0 &&
           annotation.y1 > region.y0;
}

// Replacing F with 2 sets the Hidden flag and clears every other flag bit. Removing AP leaves no
// stored appearance that could still show the old text.
void empty_and_hide(QPDFObjectHandle annotation) {
    annotation.replaceKey("/Contents", QPDFObjectHandle::newString(""));
    annotation.removeKey("/RC");
    annotation.replaceKey("/F", QPDFObjectHandle::newInteger(2));
    annotation.removeKey("/AP");
    // V is only overwritten when present, so annotations without a value gain no V key.
    if (annotation.hasKey("/V")) annotation.replaceKey("/V", QPDFObjectHandle::newString(""));
    QPDFObjectHandle popup = annotation.getKey("/Popup");
    if (popup.isDictionary()) {
        // The popup's Contents is emptied only when it exists, while RC is removed
        // unconditionally.
        if (popup.hasKey("/Contents")) popup.replaceKey("/Contents", QPDFObjectHandle::newString(""));
        popup.removeKey("/RC");
    }
}

bool is_widget(QPDFObjectHandle annotation) {
    return annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/Widget");
}

// Whether every widget below the field (itself included, when it is one) is
// hidden, and there is at least one.
bool all_widgets_hidden(QPDFObjectHandle field, const std::set<QPDFObjGen>& hidden, int depth, bool& any) {
    // A non-dictionary node, or one deeper than max_field_depth, counts as hidden so it cannot
    // block the result; it does not set any.
    if (depth > max_field_depth || !field.isDictionary()) return true;
    if (is_widget(field)) {
        any = true;
        // A direct widget has no object id, so it can never be in hidden and always counts as
        // still shown.
        if (!field.isIndirect() || !hidden.contains(field.getObjGen())) return false;
    }
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (!kids.isArray()) return true;
    for (const QPDFObjectHandle& kid : kids.aitems()) {
        // The first shown widget found anywhere in the subtree ends the whole walk with false.
        if (!all_widgets_hidden(kid, hidden, depth + 1, any)) return false;
    }
    return true;
}

}  // namespace

void neutralise_annotations(QPDF& qpdf, QPDFObjGen page, const std::vector<PdfRect>& regions,
                            const std::set<QPDFObjGen>& shared, std::set<QPDFObjGen>& hidden_widgets) {
    // Each annotation is handled inside its own try, so one unreadable annotation does not stop
    // the rest of the page.
    for (QPDFObjGen id : page_annotation_refs(qpdf, page)) {
        try {
            QPDFObjectHandle annotation = qpdf.getObject(id);
            if (!annotation.isDictionary()) continue;
            std::optional<PdfRect> area = annotation_rect(annotation);
            if (!area) continue;
            // One overlapping region is enough.
            if (std::ranges::any_of(regions, [&](const PdfRect& r) { return overlaps(r, *area); })) {
                if (shared.contains(id)) {
                    std::optional<QPDFObjectHandle> own = page_own_annotation(qpdf, page, id);
                    // If the page has no own copy, the shared annotation is skipped rather than
                    // changed for every page that lists it.
                    if (!own) continue;
                    annotation = *own;
                }
                empty_and_hide(annotation);
                // For a shared widget, the id recorded is the copy's, because annotation now
                // refers to the copy.
                if (is_widget(annotation)) hidden_widgets.insert(annotation.getObjGen());
            }
        } catch (const std::exception&) {
        }
    }
}

void empty_hidden_fields(QPDF& qpdf, const std::set<QPDFObjGen>& hidden_widgets) {
    // seen makes each field evaluated once per call, even when several hidden widgets share it or
    // a Parent chain loops back on itself.
    std::set<QPDFObjGen> seen;
    for (QPDFObjGen widget : hidden_widgets) {
        try {
            QPDFObjectHandle field = qpdf.getObject(widget).getKey("/Parent");
            // Only indirect dictionaries are climbed, and at most max_field_depth levels per
            // widget.
            for (int depth = 0; depth < max_field_depth && field.isDictionary() && field.isIndirect(); ++depth) {
                // A field already seen had its ancestors handled on that earlier climb, so
                // climbing stops here.
                if (!seen.insert(field.getObjGen()).second) break;
                bool any = false;
                // Requiring any keeps a field that has no widgets at all from being blanked. V
                // becomes an empty string whatever type it held.
                if (field.hasKey("/V") && all_widgets_hidden(field, hidden_widgets, 0, any) && any) {
                    field.replaceKey("/V", QPDFObjectHandle::newString(""));
                }
                // The climb continues past a field that was left alone, because an ancestor
                // holding its own V is judged separately.
                field = field.getKey("/Parent");
            }
        } catch (const std::exception&) {
        }
    }
}

}  // namespace sheafmill
