#include "pdf_edit/forms.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QUtil.hh>

#include "pdf_edit/annotations.hpp"
#include "pdf_edit/utf8.hpp"

namespace sheafmill {

namespace {

struct ObjGenHash {
    std::size_t operator()(QPDFObjGen id) const {
        return std::hash<std::uint64_t>{}((std::uint64_t{static_cast<std::uint32_t>(id.getObj())} << 16) ^
                                          static_cast<std::uint64_t>(id.getGen()));
    }
};

// The values of one call: by object id (of the document being edited) and by
// the source and name of a field. With sources, every object the document
// took from a source knows that source; without, all are of one source, "".
struct FormValueIndex {
    std::unordered_map<QPDFObjGen, const Json*, ObjGenHash> by_id;
    std::map<std::pair<std::string, std::string>, const Json*> by_name;
    std::unordered_map<QPDFObjGen, std::string, ObjGenHash> owner;
    const std::map<QPDFObjGen, std::string>* own_names = nullptr;  // of fields the assembly renamed
    bool scoped = false;

    std::optional<std::string> source_of(QPDFObjGen id) const {
        if (!scoped) return std::string();
        auto found = owner.find(id);
        if (found == owner.end()) return std::nullopt;
        return found->second;
    }
};

FormValueIndex build_index(const std::vector<FormValue>& forms, const SourceObjectIds* sources) {
    FormValueIndex index;
    index.scoped = sources != nullptr;
    if (sources != nullptr) {
        index.own_names = &sources->own_field_names;
        for (const auto& [source, ids] : sources->by_source) {
            for (const auto& [from, to] : ids) index.owner[to] = source;
        }
    }
    for (const FormValue& form : forms) {
        std::string source;
        const ObjectIdMap* ids = nullptr;
        if (sources != nullptr) {
            source = form.sourceId.empty() ? sources->first_source : form.sourceId;
            auto found = sources->by_source.find(source);
            if (found == sources->by_source.end()) continue;  // not a source of this document
            ids = &found->second;
        }
        if (std::optional<QPDFObjGen> id = parse_form_field_ref(form.id)) {
            if (ids == nullptr) {
                index.by_id[*id] = &form.value;
            } else if (auto found = ids->find(*id); found != ids->end()) {
                index.by_id[found->second] = &form.value;
            }
        }
        index.by_name[{source, form.id}] = &form.value;
    }
    return index;
}

std::vector<std::u32string_view> split_white_space(std::u32string_view s) {
    std::vector<std::u32string_view> pieces;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_unicode_white_space(s[i])) ++i;
        std::size_t start = i;
        while (i < s.size() && !is_unicode_white_space(s[i])) ++i;
        if (i > start) pieces.push_back(s.substr(start, i - start));
    }
    return pieces;
}

// An optional "+" and one or more digits, at most max.
std::optional<std::uint64_t> unsigned_number(std::u32string_view s, std::uint64_t max) {
    if (!s.empty() && s.front() == U'+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char32_t c : s) {
        if (c < U'0' || c > U'9') return std::nullopt;
        value = value * 10 + (c - U'0');
        if (value > max) return std::nullopt;
    }
    return value;
}

// ---- reading the document -------------------------------------------------

// The "T" of a dictionary as text, when it is a string.
std::optional<std::string> field_name(QPDFObjectHandle object) {
    if (!object.isDictionary()) return std::nullopt;
    QPDFObjectHandle t = object.getKey("/T");
    if (!t.isString()) return std::nullopt;
    return text_string_utf8(t.getStringValue());
}

const Json* value_by_name(const FormValueIndex& index, QPDFObjGen id, QPDFObjectHandle object) {
    std::optional<std::string> name = field_name(object);
    if (index.own_names != nullptr) {
        auto renamed = index.own_names->find(id);
        if (renamed != index.own_names->end()) name = text_string_utf8(renamed->second);
    }
    if (!name) return nullptr;
    std::optional<std::string> source = index.source_of(id);
    if (!source) return nullptr;
    auto found = index.by_name.find({*source, *name});
    return found == index.by_name.end() ? nullptr : found->second;
}

bool is_widget(QPDFObjectHandle object) {
    if (!object.isDictionary()) return false;
    QPDFObjectHandle subtype = object.getKey("/Subtype");
    return subtype.isName() && subtype.getName() == "/Widget";
}

// An entry of the field or of the fields above it.
QPDFObjectHandle inherited(QPDFObjectHandle field, const std::string& key) {
    for (int depth = 0; depth < 64 && field.isDictionary(); ++depth) {
        if (field.hasKey(key)) return field.getKey(key);
        field = field.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

// A check box or a radio button: a button that is no push button.
bool is_state_button(QPDFObjectHandle field) {
    QPDFObjectHandle type = inherited(field, "/FT");
    if (!type.isName() || type.getName() != "/Btn") return false;
    constexpr long long push_button = 1 << 16;
    QPDFObjectHandle flags = inherited(field, "/Ff");
    return !(flags.isInteger() && (flags.getIntValue() & push_button) != 0);
}

// The field a widget belongs to: itself when it holds a name, else its parent.
QPDFObjectHandle terminal_field(QPDFObjectHandle widget) {
    if (widget.hasKey("/T")) return widget;
    QPDFObjectHandle parent = widget.getKey("/Parent");
    if (parent.isIndirect() && parent.isDictionary()) return parent;
    return widget;
}

// A field none of whose kids is a field of its own.
bool is_terminal(QPDFObjectHandle field) {
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (!kids.isArray()) return true;
    for (QPDFObjectHandle kid : kids.aitems()) {
        if (kid.isDictionary() && kid.hasKey("/T")) return false;
    }
    return true;
}

// The widgets of a terminal field: its kids, or the field itself.
std::vector<QPDFObjectHandle> widgets_of(QPDFObjectHandle field) {
    std::vector<QPDFObjectHandle> widgets;
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (kids.isArray()) {
        for (QPDFObjectHandle kid : kids.aitems()) {
            if (kid.isDictionary()) widgets.push_back(kid);
        }
    }
    if (widgets.empty() && is_widget(field)) widgets.push_back(field);
    return widgets;
}

// The name of the state in which a button widget is on: the first state of
// its normal appearance (else of its down appearance) that is not Off; Yes
// when it has none.
std::string on_state(QPDFObjectHandle widget) {
    QPDFObjectHandle appearance = widget.getKey("/AP");
    if (appearance.isDictionary()) {
        for (const char* kind : {"/N", "/D"}) {
            QPDFObjectHandle states = appearance.getKey(kind);
            if (!states.isDictionary()) continue;
            for (const std::string& state : states.getKeys()) {
                if (state != "/Off") return state;
            }
        }
    }
    return "/Yes";
}

// Turns a check box or radio button on or off. The state chosen is the
// widget's own on-state when the value is true, else the state the value
// names, else the on-state of the widget (or of the field's first widget).
// The field's "V" becomes that state and each widget's "AS" that state when
// it has it, else Off. An off value given through one widget turns that
// widget's state off, and the field's only when the field was in it.
void set_button(QPDFObjectHandle field, std::optional<QPDFObjectHandle> widget, const Json& value) {
    std::vector<QPDFObjectHandle> widgets = widgets_of(field);
    if (widget && std::none_of(widgets.begin(), widgets.end(),
                               [&](auto& w) { return w.getObjGen() == widget->getObjGen(); })) {
        widgets.push_back(*widget);
    }
    const QPDFObjectHandle off = QPDFObjectHandle::newName("/Off");
    const std::string text = form_value_text(value);
    if (text.empty() || text == "Off") {
        QPDFObjectHandle current = field.getKey("/V");
        std::optional<std::string> state;
        if (widget) state = on_state(*widget);
        if (widget && current.isName() && current.getName() != *state) {
            widget->replaceKey("/AS", off);  // the field is in another widget's state
            return;
        }
        field.replaceKey("/V", off);
        for (QPDFObjectHandle& w : widgets) {
            if (!state || on_state(w) == *state) w.replaceKey("/AS", off);
        }
        return;
    }
    std::string state;
    if (widget && value.is_boolean()) {
        state = on_state(*widget);
    } else {
        const std::string named = QPDFObjectHandle::newName("/" + text).getName();
        for (QPDFObjectHandle& w : widgets) {
            if (on_state(w) == named) state = named;
        }
        if (state.empty()) state = widget ? on_state(*widget) : widgets.empty() ? named : on_state(widgets.front());
    }
    field.replaceKey("/V", QPDFObjectHandle::newName(state));
    for (QPDFObjectHandle& w : widgets) w.replaceKey("/AS", on_state(w) == state ? field.getKey("/V") : off);
}

std::string object_id_text(QPDFObjGen id) {
    return "(" + std::to_string(static_cast<std::uint32_t>(id.getObj())) + ", " + std::to_string(id.getGen()) + ")";
}

// Writes one value into a terminal field, given through one of its widgets
// or by the field's name.
Status write_value(QPDF& qpdf, QPDFObjGen id, std::optional<QPDFObjectHandle> widget, const Json& value) {
    try {
        QPDFObjectHandle field = qpdf.getObject(id);
        if (!field.isDictionary()) return std::unexpected(std::string("field is not a dictionary"));
        if (!is_state_button(field)) return fill_form_field(qpdf, id, form_value_text(value));
        set_button(field, widget, value);
    } catch (const std::exception& e) {
        return std::unexpected("field " + object_id_text(id) + ": " + e.what());
    }
    return {};
}

Status fill_widgets(QPDF& qpdf, const FormValueIndex& index) {
    for (const QPDFObjectHandle& page : qpdf.getAllPages()) {
        for (QPDFObjGen annotation : page_annotation_refs(qpdf, page.getObjGen())) {
            QPDFObjectHandle widget = qpdf.getObject(annotation);
            const Json* value = nullptr;
            if (auto found = index.by_id.find(annotation); found != index.by_id.end()) {
                value = found->second;
            } else {
                value = value_by_name(index, annotation, widget);
            }
            if (value == nullptr || !is_widget(widget)) continue;
            if (auto filled = write_value(qpdf, terminal_field(widget).getObjGen(), widget, *value); !filled) {
                return filled;
            }
        }
    }
    return {};
}

// The interactive form dictionary of the catalog, by reference or written in
// the catalog itself.
std::optional<QPDFObjectHandle> acro_form(QPDF& qpdf) {
    QPDFObjectHandle catalog = qpdf.getTrailer().getKey("/Root");
    if (!catalog.isDictionary()) return std::nullopt;
    QPDFObjectHandle form = catalog.getKey("/AcroForm");
    if (!form.isDictionary()) return std::nullopt;
    return form;
}

void fill_fields(QPDF& qpdf, const FormValueIndex& index) {
    std::optional<QPDFObjectHandle> form = acro_form(qpdf);
    if (!form) return;
    std::vector<QPDFObjGen> ids;
    if (form->hasKey("/Fields")) collect_field_ids(qpdf, form->getKey("/Fields"), ids);
    for (QPDFObjGen id : ids) {
        QPDFObjectHandle field = qpdf.getObject(id);
        if (!field.isDictionary() || !is_terminal(field)) continue;
        if (const Json* value = value_by_name(index, id, field)) (void)write_value(qpdf, id, std::nullopt, *value);
    }
    form->replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
}

void collect_field_ids_once(QPDF& qpdf, QPDFObjectHandle object, std::vector<QPDFObjGen>& ids,
                            std::set<QPDFObjGen>& visited) {
    if (object.isIndirect()) {
        const QPDFObjGen id = object.getObjGen();
        if (!visited.insert(id).second) return;
        ids.push_back(id);
        QPDFObjectHandle field = qpdf.getObject(id);
        if (field.isDictionary() && field.hasKey("/Kids")) {
            collect_field_ids_once(qpdf, field.getKey("/Kids"), ids, visited);
        }
    } else if (object.isArray()) {
        for (const QPDFObjectHandle& item : object.aitems()) collect_field_ids_once(qpdf, item, ids, visited);
    }
}

}  // namespace

std::string text_string_utf8(const std::string& bytes) {
    if (QUtil::is_utf16(bytes)) return QUtil::utf16_to_utf8(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(std::string_view(bytes).substr(3));
    return utf8_lossy(bytes);
}

std::string utf16be_text_string(const std::string& utf8) {
    std::string out = "\xFE\xFF";
    auto unit = [&](char32_t u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    };
    for (char32_t c : decode_utf8(utf8)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

std::string form_value_text(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "";
        case Json::value_t::boolean: return value.get<bool>() ? "Yes" : "Off";
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::array: {
            std::string text;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i > 0) text += ", ";
                text += form_value_text(value[i]);
            }
            return text;
        }
        case Json::value_t::object:
            if (value.contains("value")) return form_value_text(value["value"]);
            return value.dump(-1, ' ', false, Json::error_handler_t::replace);
        default:  // numbers
            return value.dump();
    }
}

std::optional<QPDFObjGen> parse_form_field_ref(const std::string& id) {
    const std::u32string points = decode_utf8(id);
    std::u32string_view t = trim_white_space(points);
    if (t.empty() || t.back() != U'R') return std::nullopt;
    std::u32string_view s = trim_white_space(t.substr(0, t.size() - 1));

    constexpr std::uint64_t max_object = 0xFFFFFFFFu, max_generation = 0xFFFFu;
    if (auto number = unsigned_number(s, max_object)) {
        return QPDFObjGen(static_cast<int>(static_cast<std::uint32_t>(*number)), 0);
    }
    std::vector<std::u32string_view> pieces = split_white_space(s);
    if (pieces.empty()) return std::nullopt;
    std::optional<std::uint64_t> number = unsigned_number(pieces[0], max_object);
    if (!number) return std::nullopt;
    std::uint64_t generation = 0;
    if (pieces.size() > 1) {
        std::optional<std::uint64_t> g = unsigned_number(pieces[1], max_generation);
        if (!g) return std::nullopt;
        generation = *g;
    }
    return QPDFObjGen(static_cast<int>(static_cast<std::uint32_t>(*number)), static_cast<int>(generation));
}

Status fill_form_field(QPDF& qpdf, QPDFObjGen id, const std::string& value_text) {
    QPDFObjectHandle field;
    try {
        field = qpdf.getObject(id);
        if (!field.isDictionary()) return std::unexpected(std::string("field is not a dictionary"));
        field.replaceKey("/V", QPDFObjectHandle::newString(utf16be_text_string(value_text)));
    } catch (const std::exception& e) {
        return std::unexpected("field " + object_id_text(id) + ": " + e.what());
    }
    return {};
}

void collect_field_ids(QPDF& qpdf, QPDFObjectHandle object, std::vector<QPDFObjGen>& ids) {
    std::set<QPDFObjGen> visited(ids.begin(), ids.end());
    collect_field_ids_once(qpdf, object, ids, visited);
}

Status fill_form_values(QPDF& qpdf, const std::vector<FormValue>& forms, const SourceObjectIds* sources) {
    const FormValueIndex index = build_index(forms, sources);
    try {
        if (auto filled = fill_widgets(qpdf, index); !filled) return filled;
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    try {
        fill_fields(qpdf, index);
    } catch (const std::exception&) {
        // A form that cannot be read gets no form pass; the widgets are written.
    }
    return {};
}

}  // namespace sheafmill
