#include "pdf_edit/forms.hpp"

#include <cstdint>
#include <exception>
#include <set>
#include <string_view>
#include <unordered_map>

#include <qpdf/QPDFObjectHandle.hh>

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

// The values of one call: by object id (of the document being edited) and
// by field name.
struct FormValueIndex {
    std::unordered_map<QPDFObjGen, std::string, ObjGenHash> by_id;
    std::unordered_map<std::string, std::string> by_name;
};

FormValueIndex build_index(const std::vector<FormValue>& forms, const FormIdMap* id_map) {
    FormValueIndex index;
    for (const FormValue& form : forms) {
        std::string text = form_value_text(form.value);
        if (std::optional<QPDFObjGen> id = parse_form_field_ref(form.id)) {
            if (id_map == nullptr) {
                index.by_id[*id] = text;
            } else if (auto found = id_map->find(*id); found != id_map->end()) {
                index.by_id[found->second] = text;
            }
        }
        index.by_name[form.id] = std::move(text);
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
    return utf8_lossy(t.getStringValue());
}

std::optional<std::string> value_by_name(const FormValueIndex& index, QPDFObjectHandle object) {
    std::optional<std::string> name = field_name(object);
    if (!name) return std::nullopt;
    auto found = index.by_name.find(*name);
    if (found == index.by_name.end()) return std::nullopt;
    return found->second;
}

bool is_widget(QPDFObjectHandle object) {
    if (!object.isDictionary()) return false;
    QPDFObjectHandle subtype = object.getKey("/Subtype");
    return subtype.isName() && subtype.getName() == "/Widget";
}

Status fill_widgets(QPDF& qpdf, const FormValueIndex& index) {
    for (const QPDFObjectHandle& page : qpdf.getAllPages()) {
        for (QPDFObjGen annotation : page_annotation_refs(qpdf, page.getObjGen())) {
            std::optional<std::string> text;
            if (auto found = index.by_id.find(annotation); found != index.by_id.end()) {
                text = found->second;
            } else {
                text = value_by_name(index, qpdf.getObject(annotation));
            }
            if (!text) continue;
            QPDFObjectHandle widget = qpdf.getObject(annotation);
            if (!is_widget(widget)) continue;
            if (auto filled = fill_form_field(qpdf, annotation, *text); !filled) return filled;
            QPDFObjectHandle parent = qpdf.getObject(annotation).getKey("/Parent");
            if (parent.isIndirect()) (void)fill_form_field(qpdf, parent.getObjGen(), *text);
        }
    }
    return {};
}

// The interactive form dictionary, when the catalog refers to one.
std::optional<QPDFObjectHandle> acro_form(QPDF& qpdf) {
    QPDFObjectHandle root = qpdf.getTrailer().getKey("/Root");
    if (!root.isIndirect()) return std::nullopt;
    QPDFObjectHandle catalog = qpdf.getObject(root.getObjGen());
    if (!catalog.isDictionary()) return std::nullopt;
    QPDFObjectHandle form = catalog.getKey("/AcroForm");
    if (!form.isIndirect()) return std::nullopt;  // a form written inline in the catalog is left alone
    QPDFObjectHandle dictionary = qpdf.getObject(form.getObjGen());
    if (!dictionary.isDictionary()) return std::nullopt;
    return dictionary;
}

void fill_fields(QPDF& qpdf, const FormValueIndex& index) {
    std::optional<QPDFObjectHandle> form = acro_form(qpdf);
    if (!form) return;
    std::vector<QPDFObjGen> ids;
    if (form->hasKey("/Fields")) collect_field_ids(qpdf, form->getKey("/Fields"), ids);
    for (QPDFObjGen id : ids) {
        if (std::optional<std::string> text = value_by_name(index, qpdf.getObject(id))) {
            (void)fill_form_field(qpdf, id, *text);
        }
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
        return std::unexpected("field (" + std::to_string(static_cast<std::uint32_t>(id.getObj())) + ", " +
                               std::to_string(id.getGen()) + "): " + e.what());
    }
    return {};
}

void collect_field_ids(QPDF& qpdf, QPDFObjectHandle object, std::vector<QPDFObjGen>& ids) {
    std::set<QPDFObjGen> visited(ids.begin(), ids.end());
    collect_field_ids_once(qpdf, object, ids, visited);
}

Status fill_form_values(QPDF& qpdf, const std::vector<FormValue>& forms, const FormIdMap* id_map) {
    const FormValueIndex index = build_index(forms, id_map);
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
