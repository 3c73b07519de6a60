#include "pdf_edit/forms.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QUtil.hh>

#include "pdf_assemble/field_tree.hpp"
#include "pdf_edit/annotations.hpp"
#include "pdf_edit/field_appearance.hpp"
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

bool has_type(QPDFObjectHandle field, const char* type) {
    QPDFObjectHandle kind = inherited_entry(field, "/FT");
    return kind.isName() && kind.getName() == type;
}

// A check box or a radio button: a button that is no push button.
bool is_state_button(QPDFObjectHandle field) {
    if (!has_type(field, "/Btn")) return false;
    constexpr long long push_button = 1 << 16;
    QPDFObjectHandle flags = inherited_entry(field, "/Ff");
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

// What one call has written: the text and choice fields whose widgets want
// new appearances, and the widgets matched by id in the widget pass.
struct Filling {
    std::set<QPDFObjGen> drawn;
    std::set<QPDFObjGen> matched;
    bool wrote = false;
};

// A widget's own "V" would hide its field's through inheritance.
void remove_widget_values(QPDFObjectHandle field) {
    for (QPDFObjectHandle widget : widgets_of(field)) {
        if (widget.getObjGen() != field.getObjGen() && !widget.hasKey("/T")) widget.removeKey("/V");
    }
}

std::vector<std::string> texts_of(const Json& value) {
    std::vector<std::string> texts;
    if (value.is_array()) {
        for (const Json& item : value) texts.push_back(form_value_text(item));
    } else {
        texts.push_back(form_value_text(value));
    }
    return texts;
}

// A choice field's value: the chosen options of a list box with multiple
// selection as an array (one option as a text), any other choice as one
// text. "I" follows the options chosen, or goes when one is no option.
void set_choice(QPDFObjectHandle field, const Json& value) {
    constexpr long long multiple_selection = 1 << 21;
    QPDFObjectHandle flags = inherited_entry(field, "/Ff");
    const bool multiple = flags.isInteger() && (flags.getIntValue() & multiple_selection) != 0;
    std::vector<std::string> chosen = texts_of(value);
    if (!multiple && chosen.size() != 1) chosen = {form_value_text(value)};
    if (chosen.size() == 1) {
        field.replaceKey("/V", QPDFObjectHandle::newString(utf16be_text_string(chosen.front())));
    } else {
        QPDFObjectHandle list = QPDFObjectHandle::newArray();
        for (const std::string& text : chosen) list.appendItem(QPDFObjectHandle::newString(utf16be_text_string(text)));
        field.replaceKey("/V", list);
    }

    std::vector<ChoiceOption> options = choice_options(field);
    std::set<long long> indices;
    bool all_options = chosen != std::vector<std::string>{""};  // an empty text chooses nothing
    for (const std::string& text : chosen) {
        auto found = std::find_if(options.begin(), options.end(), [&](auto& option) { return option.value == text; });
        if (found == options.end()) all_options = false;
        if (found != options.end()) indices.insert(found - options.begin());
    }
    if (all_options && (multiple || field.hasKey("/I"))) {
        QPDFObjectHandle list = QPDFObjectHandle::newArray();
        for (long long index : indices) list.appendItem(QPDFObjectHandle::newInteger(index));
        field.replaceKey("/I", list);
    } else {
        field.removeKey("/I");
    }
}

std::string field_label(QPDFObjectHandle field, QPDFObjGen id) {
    std::optional<std::string> name = field_name(field);
    return name ? "'" + *name + "'" : object_id_text(id);
}

// Writes one value into a terminal field, given through one of its widgets
// or by the field's name. A signature field takes no value.
Status write_value(QPDF& qpdf, QPDFObjGen id, std::optional<QPDFObjectHandle> widget, const Json& value,
                   Filling& filling) {
    try {
        QPDFObjectHandle field = qpdf.getObject(id);
        if (!field.isDictionary()) return std::unexpected(std::string("field is not a dictionary"));
        if (has_type(field, "/Sig")) {
            return std::unexpected("The form value for the signature field " + field_label(field, id) +
                                   " was not written: a signature field takes no value");
        }
        filling.wrote = true;
        if (is_state_button(field)) {
            set_button(field, widget, value);
        } else if (has_type(field, "/Ch")) {
            set_choice(field, value);
        } else if (auto filled = fill_form_field(qpdf, id, form_value_text(value)); !filled) {
            return filled;
        }
        remove_widget_values(field);
        if (has_type(field, "/Tx") || has_type(field, "/Ch")) filling.drawn.insert(id);
    } catch (const FieldTreeTooDeep&) {
        throw;
    } catch (const std::exception& e) {
        return std::unexpected("field " + object_id_text(id) + ": " + e.what());
    }
    return {};
}

Status fill_widgets(QPDF& qpdf, const FormValueIndex& index, Filling& filling) {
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
            filling.matched.insert(annotation);
            if (auto filled = write_value(qpdf, terminal_field(widget).getObjGen(), widget, *value, filling); !filled) {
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

// The form pass: terminal fields by name, and fields (or widgets) that no
// page lists by id. A value that cannot be written is passed over, but for
// a signature field's.
Status fill_fields(QPDF& qpdf, const FormValueIndex& index, QPDFObjectHandle form, Filling& filling) {
    std::vector<QPDFObjGen> ids;
    if (form.hasKey("/Fields")) collect_field_ids(qpdf, form.getKey("/Fields"), ids);
    for (QPDFObjGen id : ids) {
        QPDFObjectHandle field = qpdf.getObject(id);
        if (!field.isDictionary() || !is_terminal(field)) continue;
        std::optional<QPDFObjectHandle> widget;
        QPDFObjGen target = id;
        const Json* value = nullptr;
        if (auto found = index.by_id.find(id); found != index.by_id.end() && !filling.matched.count(id)) {
            value = found->second;
            target = terminal_field(field).getObjGen();
            if (is_widget(field)) widget = field;
        } else {
            value = value_by_name(index, id, field);
        }
        if (value == nullptr) continue;
        Status written = write_value(qpdf, target, widget, *value, filling);
        if (!written && has_type(qpdf.getObject(target), "/Sig")) return written;
    }
    return {};
}

// Tells the log of each character of the values that no installed font
// has, which the appearances draw as a missing-glyph box.
void log_missing_characters(const std::set<char32_t>& missing) {
    for (char32_t c : missing) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        const std::string line = "[sheafmill] form value: no installed font draws " + std::string(code) +
                                 ", drawn as a missing-glyph box\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

// New appearances for the widgets of every text and choice field written.
Status draw_appearances(QPDF& qpdf, const Filling& filling, std::optional<QPDFObjectHandle> form) {
    FieldAppearances appearances(qpdf, form ? *form : QPDFObjectHandle::newNull());
    for (QPDFObjGen id : filling.drawn) {
        QPDFObjectHandle field = qpdf.getObject(id);
        for (QPDFObjectHandle widget : widgets_of(field)) appearances.draw(field, widget);
    }
    log_missing_characters(appearances.missing());
    return appearances.finish();
}

// Viewers that read the XFA form show its data before the fields' values;
// with a value written, the XFA no longer tells the form's data.
void drop_xfa(QPDF& qpdf, QPDFObjectHandle form) {
    if (!form.hasKey("/XFA")) return;
    form.removeKey("/XFA");
    QPDFObjectHandle catalog = qpdf.getTrailer().getKey("/Root");
    if (catalog.isDictionary()) catalog.removeKey("/NeedsRendering");
}

}  // namespace

std::string text_string_utf8(const std::string& bytes) {
    if (QUtil::is_utf16(bytes)) return QUtil::utf16_to_utf8(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(std::string_view(bytes).substr(3));
    return QUtil::pdf_doc_to_utf8(bytes);
}

std::string utf16be_text_string(const std::string& utf8) { return QUtil::utf8_to_utf16(utf8); }

namespace {

// Compact JSON text, members in ascending key order. Written from a list of
// what is left to write rather than by recursion, since the page's request
// sets how deep a value is nested.
std::string compact_json(const Json& value) {
    std::string text;
    std::vector<std::variant<const Json*, std::string>> pending{&value};
    while (!pending.empty()) {
        auto piece = std::move(pending.back());
        pending.pop_back();
        if (std::string* literal = std::get_if<std::string>(&piece)) {
            text += *literal;
            continue;
        }
        const Json& item = *std::get<const Json*>(piece);
        if (!item.is_structured()) {
            text += item.dump(-1, ' ', false, Json::error_handler_t::replace);
            continue;
        }
        const bool array = item.is_array();
        pending.emplace_back(std::string(array ? "]" : "}"));
        std::vector<std::pair<std::string, const Json*>> members;
        for (auto member = item.begin(); member != item.end(); ++member) {
            std::string head = members.empty() ? "" : ",";
            if (!array) head += Json(member.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ":";
            members.emplace_back(std::move(head), &member.value());
        }
        for (auto member = members.rbegin(); member != members.rend(); ++member) {
            pending.emplace_back(member->second);
            pending.emplace_back(std::move(member->first));
        }
        pending.emplace_back(std::string(array ? "[" : "{"));
    }
    return text;
}

}  // namespace

std::string form_value_text(const Json& value) {
    std::string text;
    // What is left to write, the next piece last: a value or a separator.
    std::vector<std::variant<const Json*, const char*>> pending{&value};
    while (!pending.empty()) {
        auto piece = pending.back();
        pending.pop_back();
        if (const char* const* separator = std::get_if<const char*>(&piece)) {
            text += *separator;
            continue;
        }
        const Json& item = *std::get<const Json*>(piece);
        switch (item.type()) {
            case Json::value_t::null: break;
            case Json::value_t::boolean: text += item.get<bool>() ? "Yes" : "Off"; break;
            case Json::value_t::string: text += item.get_ref<const std::string&>(); break;
            case Json::value_t::array:
                for (std::size_t i = item.size(); i-- > 0;) {
                    pending.emplace_back(&item[i]);
                    if (i > 0) pending.emplace_back(", ");
                }
                break;
            case Json::value_t::object:
                if (auto member = item.find("value"); member != item.end()) {
                    pending.emplace_back(&*member);
                } else {
                    text += compact_json(item);
                }
                break;
            default:  // numbers
                text += item.dump();
        }
    }
    return text;
}

std::optional<QPDFObjGen> parse_form_field_ref(const std::string& id) {
    const std::u32string points = decode_utf8(id);
    std::u32string_view t = trim_white_space(points);
    constexpr std::uint64_t max_object = 0xFFFFFFFFu, max_generation = 0xFFFFu;
    auto object_id = [](std::uint64_t number, std::uint64_t generation) {
        return QPDFObjGen(static_cast<int>(static_cast<std::uint32_t>(number)), static_cast<int>(generation));
    };
    // The viewer's form for a generation other than 0: "20R3".
    if (std::size_t r = t.find(U'R'); r != std::u32string_view::npos && r + 1 < t.size()) {
        std::optional<std::uint64_t> number = unsigned_number(t.substr(0, r), max_object);
        std::optional<std::uint64_t> generation = unsigned_number(t.substr(r + 1), max_generation);
        if (number && generation && t[r + 1] != U'+') return object_id(*number, *generation);
        return std::nullopt;
    }
    if (t.empty() || t.back() != U'R') return std::nullopt;
    std::u32string_view s = trim_white_space(t.substr(0, t.size() - 1));

    if (auto number = unsigned_number(s, max_object)) return object_id(*number, 0);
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
    return object_id(*number, generation);
}

std::vector<ChoiceOption> choice_options(QPDFObjectHandle field) {
    auto text = [](QPDFObjectHandle value) {
        return value.isString() ? text_string_utf8(value.getStringValue()) : std::string();
    };
    std::vector<ChoiceOption> options;
    QPDFObjectHandle list = inherited_entry(field, "/Opt");
    if (!list.isArray()) return options;
    for (QPDFObjectHandle item : list.aitems()) {
        if (item.isArray() && item.getArrayNItems() >= 2) {
            options.push_back({text(item.getArrayItem(0)), text(item.getArrayItem(1))});
        } else {
            options.push_back({text(item), text(item)});
        }
    }
    return options;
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

void collect_field_ids(QPDF&, QPDFObjectHandle object, std::vector<QPDFObjGen>& ids) {
    const std::set<QPDFObjGen> listed(ids.begin(), ids.end());
    walk_field_tree(object, [&](QPDFObjectHandle field, int) {
        if (listed.count(field.getObjGen())) return false;
        ids.push_back(field.getObjGen());
        return true;
    });
}

Status fill_form_values(QPDF& qpdf, const std::vector<FormValue>& forms, const SourceObjectIds* sources) {
    const FormValueIndex index = build_index(forms, sources);
    Filling filling;
    try {
        if (auto filled = fill_widgets(qpdf, index, filling); !filled) return filled;
        std::optional<QPDFObjectHandle> form = acro_form(qpdf);
        if (form) {
            try {
                if (auto filled = fill_fields(qpdf, index, *form, filling); !filled) return filled;
            } catch (const FieldTreeTooDeep&) {
                throw;
            } catch (const std::exception&) {
                // A form that cannot be read gets no form pass; the widgets are written.
            }
        }
        if (auto drawn = draw_appearances(qpdf, filling, form); !drawn) return drawn;
        if (form) {
            if (filling.wrote) drop_xfa(qpdf, *form);
            form->replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
        }
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

}  // namespace sheafmill
