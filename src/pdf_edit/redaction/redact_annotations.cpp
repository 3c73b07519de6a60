#include "pdf_edit/redaction/redact_annotations.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "pdf_edit/annotations.hpp"
#include "pdf_edit/redaction/annotation_entries.hpp"
#include "pdf_edit/shared_annotations.hpp"

namespace sheafmill {
namespace {

// How far up and down a field tree is walked.
constexpr int max_field_depth = 32;

std::optional<double> direct_number(QPDFObjectHandle object) {
    if (object.isIndirect()) return std::nullopt;
    if (object.isInteger()) return static_cast<double>(object.getIntValue());
    if (object.isReal()) return static_cast<double>(static_cast<float>(object.getNumericValue()));
    return std::nullopt;
}

// The annotation's "Rect", read as it stands (a reference is not followed).
std::optional<PdfRect> annotation_rect(QPDFObjectHandle annotation) {
    QPDFObjectHandle rect = annotation.getKey("/Rect");
    if (rect.isIndirect() || !rect.isArray() || rect.getArrayNItems() < 4) return std::nullopt;
    double r[4];
    for (int i = 0; i < 4; ++i) {
        std::optional<double> n = direct_number(rect.getArrayItem(i));
        if (!n) return std::nullopt;
        r[i] = *n;
    }
    return PdfRect{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

// Strict: rectangles that only share an edge or a corner do not overlap.
bool overlaps(const PdfRect& region, const PdfRect& annotation) {
    return region.x1 > annotation.x0 && annotation.x1 > region.x0 && region.y1 > annotation.y0 &&
           annotation.y1 > region.y0;
}

// The field type, the dictionary's own or the nearest parent's; empty when
// there is none.
std::string field_type(QPDFObjectHandle field) {
    for (int depth = 0; depth < max_field_depth && field.isDictionary(); ++depth) {
        QPDFObjectHandle type = field.getKey("/FT");
        if (type.isName()) return type.getName();
        field = field.getKey("/Parent");
    }
    return "";
}

QPDFObjectHandle off() { return QPDFObjectHandle::newName("/Off"); }

// What a field dictionary (or a widget merged with its field) tells of its
// value: the value ("Off" for a button), the default, the rich text value,
// the options of a choice (a list box shows them all, a combo box the
// chosen one), the chosen items and the first one shown, the name shown for
// the field, and the scripts that run on it, which may quote any of these.
// A signature's value is its signature dictionary, noted in signatures for
// the validation data that serves it.
void empty_field_entries(QPDFObjectHandle field, AnnotationRedaction& state) {
    const std::string type = field_type(field);
    QPDFObjectHandle value = field.getKey("/V");
    if (type == "/Sig" && (value.isIndirect() || value.isDictionary())) state.signatures.push_back(value);
    if (field.hasKey("/V")) field.replaceKey("/V", type == "/Btn" ? off() : QPDFObjectHandle::newString(""));
    if (type == "/Ch" && field.hasKey("/Opt")) field.replaceKey("/Opt", QPDFObjectHandle::newArray());
    for (const char* key : {"/DV", "/RV", "/I", "/TI", "/TU", "/AA"}) field.removeKey(key);
}

// What the authoring program adds to an annotation goes with its texts: a
// viewer's private copy of the annotation holds them again, with the
// appearance.
void drop_undefined_entries(QPDFObjectHandle annotation) {
    QPDFObjectHandle subtype = annotation.getKey("/Subtype");
    const std::string kind = subtype.isName() ? subtype.getName() : "";
    for (const std::string& key : annotation.getKeys()) {
        if (!is_defined_annotation_entry(kind, key)) annotation.removeKey(key);
    }
}

void empty_texts(QPDFObjectHandle annotation) {
    if (!annotation.isDictionary()) return;
    if (annotation.hasKey("/Contents")) annotation.replaceKey("/Contents", QPDFObjectHandle::newString(""));
    annotation.removeKey("/RC");
    drop_undefined_entries(annotation);
}

// The widget's appearance characteristics that spell or draw what it
// showed: the captions and the icons (normal, rollover, down); "MK" may be
// shared, so the widget gets a copy without them.
void drop_captions_and_icons(QPDFObjectHandle annotation) {
    QPDFObjectHandle mk = annotation.getKey("/MK");
    if (!mk.isDictionary()) return;
    QPDFObjectHandle own = mk.isIndirect() ? mk.shallowCopy() : mk;
    for (const char* key : {"/CA", "/RC", "/AC", "/I", "/RI", "/IX"}) own.removeKey(key);
    annotation.replaceKey("/MK", own);
}

// The file an attachment embeds, and the files the annotation names as its
// own, go with it; they are kept in `files` for the lists that name them
// elsewhere.
void drop_files(QPDFObjectHandle annotation, std::vector<QPDFObjectHandle>& files) {
    for (const char* key : {"/FS", "/AF"}) {
        QPDFObjectHandle value = annotation.getKey(key);
        if (value.isArray()) {
            for (const QPDFObjectHandle& file : value.aitems()) files.push_back(file);
        } else if (!value.isNull()) {
            files.push_back(value);
        }
        annotation.removeKey(key);
    }
}

void empty_and_hide(QPDFObjectHandle annotation, AnnotationRedaction& state) {
    annotation.replaceKey("/Contents", QPDFObjectHandle::newString(""));
    annotation.removeKey("/RC");
    annotation.replaceKey("/F", QPDFObjectHandle::newInteger(2));
    annotation.removeKey("/AP");
    if (annotation.hasKey("/AS")) annotation.replaceKey("/AS", off());
    empty_field_entries(annotation, state);
    drop_captions_and_icons(annotation);
    // Actions: a link's address, and the scripts of a widget, which quote
    // the field's values and state names.
    for (const char* key : {"/A", "/AA", "/PA"}) annotation.removeKey(key);
    drop_files(annotation, state.files);
    empty_texts(annotation.getKey("/Popup"));
    // A popup shows the texts of the annotation it belongs to.
    if (annotation.getKey("/Subtype").isNameAndEquals("/Popup")) empty_texts(annotation.getKey("/Parent"));
    drop_undefined_entries(annotation);
}

bool is_widget(QPDFObjectHandle annotation) {
    return annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/Widget");
}

// Whether every widget below the field (itself included, when it is one) is
// hidden, and there is at least one.
bool all_widgets_hidden(QPDFObjectHandle field, const std::set<QPDFObjGen>& hidden, int depth, bool& any) {
    if (depth > max_field_depth || !field.isDictionary()) return true;
    if (is_widget(field)) {
        any = true;
        if (!field.isIndirect() || !hidden.contains(field.getObjGen())) return false;
    }
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (!kids.isArray()) return true;
    for (const QPDFObjectHandle& kid : kids.aitems()) {
        if (!all_widgets_hidden(kid, hidden, depth + 1, any)) return false;
    }
    return true;
}

// Shared annotations whose every listing was replaced by a copy: nothing
// shows them, but a field may still name them among its kids.
void hide_left_originals(QPDF& qpdf, const std::vector<QPDFObjGen>& pages, AnnotationRedaction& state) {
    if (state.copied.empty()) return;
    std::set<QPDFObjGen> listed;
    for (QPDFObjGen page : pages) {
        for (QPDFObjGen id : page_annotation_refs(qpdf, page)) {
            if (state.copied.contains(id)) listed.insert(id);
        }
    }
    for (QPDFObjGen id : state.copied) {
        if (listed.contains(id)) continue;
        try {
            QPDFObjectHandle original = qpdf.getObject(id);
            if (!original.isDictionary()) continue;
            empty_and_hide(original, state);
            if (is_widget(original)) state.hidden_widgets.insert(id);
        } catch (const std::exception&) {
        }
    }
}

// Gives whether any field lost its value.
bool empty_hidden_fields(QPDF& qpdf, AnnotationRedaction& state) {
    const std::set<QPDFObjGen>& hidden_widgets = state.hidden_widgets;
    std::set<QPDFObjGen> seen;
    bool emptied = false;
    for (QPDFObjGen widget : hidden_widgets) {
        try {
            // A widget that is its own field was emptied with the widget.
            if (qpdf.getObject(widget).hasKey("/FT")) emptied = true;
            QPDFObjectHandle field = qpdf.getObject(widget).getKey("/Parent");
            for (int depth = 0; depth < max_field_depth && field.isDictionary() && field.isIndirect(); ++depth) {
                if (!seen.insert(field.getObjGen()).second) break;
                bool any = false;
                if (all_widgets_hidden(field, hidden_widgets, 0, any) && any) {
                    empty_field_entries(field, state);
                    emptied = true;
                }
                field = field.getKey("/Parent");
            }
        } catch (const std::exception&) {
        }
    }
    return emptied;
}

}  // namespace

void neutralise_annotations(QPDF& qpdf, QPDFObjGen page, const std::vector<PdfRect>& regions,
                            AnnotationRedaction& state) {
    for (QPDFObjGen id : page_annotation_refs(qpdf, page)) {
        try {
            QPDFObjectHandle annotation = qpdf.getObject(id);
            if (!annotation.isDictionary()) continue;
            std::optional<PdfRect> area = annotation_rect(annotation);
            if (!area) continue;
            if (std::ranges::any_of(regions, [&](const PdfRect& r) { return overlaps(r, *area); })) {
                if (state.shared.contains(id)) {
                    std::optional<QPDFObjectHandle> own = page_own_annotation(qpdf, page, id);
                    if (!own) continue;
                    annotation = *own;
                    state.copied.insert(id);
                }
                empty_and_hide(annotation, state);
                state.covered.insert(annotation.getObjGen());
                if (is_widget(annotation)) state.hidden_widgets.insert(annotation.getObjGen());
            }
        } catch (const std::exception&) {
        }
    }
}

void finish_annotation_redaction(QPDF& qpdf, const std::vector<QPDFObjGen>& pages, AnnotationRedaction& state) {
    hide_left_originals(qpdf, pages, state);
    if (!empty_hidden_fields(qpdf, state)) return;
    try {
        QPDFObjectHandle form = qpdf.getRoot().getKey("/AcroForm");
        if (form.isDictionary()) form.removeKey("/XFA");
    } catch (const std::exception&) {
    }
}

}  // namespace sheafmill
