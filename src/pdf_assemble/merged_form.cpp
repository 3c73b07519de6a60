#include "pdf_assemble/merged_form.hpp"

#include "pdf_assemble/field_tree.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace sheafmill {

namespace {

// Copies of source objects with some entries changed, one copy per object.
class FieldEdits {
  public:
    QPDFObjectHandle of(QPDFObjectHandle object) {
        auto key = std::make_pair(object.getOwningQPDF(), object.getObjGen());
        if (auto found = index_.find(key); found != index_.end()) return list_[found->second].second;
        index_[key] = list_.size();
        list_.emplace_back(object, object.unsafeShallowCopy());
        return list_.back().second;
    }
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> take() { return std::move(list_); }

  private:
    std::map<std::pair<QPDF*, QPDFObjGen>, std::size_t> index_;
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> list_;
};

std::optional<std::string> field_name(QPDFObjectHandle field) {
    QPDFObjectHandle t = field.getKey("/T");
    if (!t.isString()) return std::nullopt;
    return t.getUTF8Value();
}

long long integer_or(QPDFObjectHandle value, long long fallback) {
    return value.isInteger() ? value.getIntValue() : fallback;
}

// The form of one source, and what of it reaches the output.
struct SourceForm {
    QPDF* qpdf = nullptr;
    QPDFObjectHandle form;
    std::set<QPDFObjGen> kept;            // fields and widgets that a widget of the output leads up to
    std::vector<QPDFObjectHandle> tops;   // the form's fields among them, in "Fields" order
    std::vector<QPDFObjectHandle> nodes;  // every kept field and widget below them
};

QPDFObjectHandle form_of(QPDF& qpdf) {
    QPDFObjectHandle catalog = qpdf.getTrailer().getKey("/Root");
    if (!catalog.isDictionary()) return {};
    QPDFObjectHandle form = catalog.getKey("/AcroForm");
    return form.isDictionary() ? form : QPDFObjectHandle();
}

std::set<QPDFObjGen> kept_nodes(const std::vector<QPDFObjectHandle>& pages) {
    std::set<QPDFObjGen> kept;
    for (QPDFObjectHandle page : pages) {
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray()) continue;
        for (QPDFObjectHandle annotation : annots.aitems()) {
            if (!annotation.isIndirect() || !is_widget(annotation)) continue;
            for (QPDFObjectHandle node : field_and_ancestors(annotation)) {
                if (!node.isIndirect() || !kept.insert(node.getObjGen()).second) break;
            }
        }
    }
    return kept;
}

// Walks the kept part of the form's tree from its kept top fields: collects
// its nodes and leaves the kids that lead to no kept widget out of their
// parent's "Kids".
void walk_kept(SourceForm& source, FieldEdits& edits) {
    walk_field_tree(QPDFObjectHandle::newArray(source.tops), [&](QPDFObjectHandle node, int) {
        if (!source.kept.count(node.getObjGen())) return false;
        source.nodes.push_back(node);
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) return true;
        std::vector<QPDFObjectHandle> kept_kids;
        for (QPDFObjectHandle kid : kids.aitems()) {
            if (!kid.isIndirect() || source.kept.count(kid.getObjGen())) kept_kids.push_back(kid);
        }
        if (static_cast<int>(kept_kids.size()) != kids.getArrayNItems())
            edits.of(node).replaceKey("/Kids", QPDFObjectHandle::newArray(kept_kids));
        return true;
    });
}

std::optional<SourceForm> source_form(const FormSource& source, FieldEdits& edits) {
    QPDFObjectHandle form = form_of(*source.qpdf);
    if (!form.isInitialized()) return std::nullopt;
    SourceForm out{source.qpdf, form, kept_nodes(source.pages), {}, {}};
    QPDFObjectHandle fields = form.getKey("/Fields");
    std::set<QPDFObjGen> listed;
    if (fields.isArray()) {
        for (QPDFObjectHandle field : fields.aitems()) {
            if (field.isIndirect() && out.kept.count(field.getObjGen()) && listed.insert(field.getObjGen()).second)
                out.tops.push_back(field);
        }
    }
    walk_kept(out, edits);
    return out;
}

// The kept fields that begin fully qualified names: the named top fields
// and, below top fields without a name, the first named fields.
std::vector<QPDFObjectHandle> first_named_fields(const SourceForm& source) {
    std::vector<QPDFObjectHandle> named;
    walk_field_tree(QPDFObjectHandle::newArray(source.tops), [&](QPDFObjectHandle node, int) {
        if (!source.kept.count(node.getObjGen()) || !node.isDictionary()) return false;
        if (!node.hasKey("/T")) return true;
        named.push_back(node);
        return false;
    });
    return named;
}

bool has_signature_field(const SourceForm& source) {
    return std::any_of(source.nodes.begin(), source.nodes.end(), [](QPDFObjectHandle node) {
        QPDFObjectHandle type = node.getKey("/FT");
        return type.isName() && type.getName() == "/Sig";
    });
}

// Whether two resources are the same: one object, or equal values (streams
// only as one object).
bool same_resource(QPDFObjectHandle a, QPDFObjectHandle b, int depth = 0) {
    if (a.isIndirect() && b.isIndirect() && a.getOwningQPDF() == b.getOwningQPDF() && a.getObjGen() == b.getObjGen())
        return true;
    if (depth > 8 || a.getTypeCode() != b.getTypeCode() || a.isStream()) return false;
    if (a.isDictionary()) {
        if (a.getKeys() != b.getKeys()) return false;
        for (const std::string& key : a.getKeys()) {
            if (!same_resource(a.getKey(key), b.getKey(key), depth + 1)) return false;
        }
        return true;
    }
    if (a.isArray()) {
        if (a.getArrayNItems() != b.getArrayNItems()) return false;
        for (int i = 0; i < a.getArrayNItems(); ++i) {
            if (!same_resource(a.getArrayItem(i), b.getArrayItem(i), depth + 1)) return false;
        }
        return true;
    }
    return a.unparse() == b.unparse();
}

// Adds a form's default resources to the merged ones. A name already given
// to another resource gets the first free name made of it and a number; the
// renamed fonts are given back, old name to new.
std::map<std::string, std::string> merge_resources(QPDFObjectHandle merged, QPDFObjectHandle resources) {
    std::map<std::string, std::string> font_renames;
    if (!resources.isDictionary()) return font_renames;
    for (const std::string& kind : resources.getKeys()) {
        QPDFObjectHandle entries = resources.getKey(kind);
        if (!merged.hasKey(kind)) {
            merged.replaceKey(kind, entries.isDictionary() ? entries.unsafeShallowCopy() : entries);
            continue;
        }
        QPDFObjectHandle target = merged.getKey(kind);
        if (!entries.isDictionary() || !target.isDictionary()) continue;
        for (const std::string& name : entries.getKeys()) {
            QPDFObjectHandle resource = entries.getKey(name);
            if (!target.hasKey(name)) {
                target.replaceKey(name, resource);
                continue;
            }
            if (same_resource(target.getKey(name), resource)) continue;
            std::string free;
            for (int n = 2; free.empty() || target.hasKey(free) || entries.hasKey(free); ++n)
                free = name + std::to_string(n);
            target.replaceKey(free, resource);
            if (kind == "/Font") font_renames[name] = free;
        }
    }
    return font_renames;
}

bool ends_name(char c) {
    return std::string_view(" \t\r\n\f\v()<>[]{}/%").find(c) != std::string_view::npos || c == '\0';
}

// A name as written in content, its # escapes decoded.
std::string name_of_token(const std::string& token) {
    try {
        QPDFObjectHandle name = QPDFObjectHandle::parse(token);
        if (name.isName()) return name.getName();
    } catch (const std::exception&) {
    }
    return token;
}

// A default appearance string with its renamed font names replaced.
std::string rename_fonts(const std::string& appearance, const std::map<std::string, std::string>& renames) {
    std::string out;
    for (std::size_t i = 0; i < appearance.size();) {
        if (appearance[i] != '/') {
            out += appearance[i++];
            continue;
        }
        std::size_t end = i + 1;
        while (end < appearance.size() && !ends_name(appearance[end])) ++end;
        std::string token = appearance.substr(i, end - i);
        std::string name = name_of_token(token);
        auto found = renames.find(name);
        out += found != renames.end() ? QPDFObjectHandle::newName(found->second).unparse() : token;
        i = end;
    }
    return out;
}

void rename_appearance_fonts(const SourceForm& source, const std::map<std::string, std::string>& renames,
                             FieldEdits& edits) {
    if (renames.empty()) return;
    for (QPDFObjectHandle node : source.nodes) {
        QPDFObjectHandle appearance = node.getKey("/DA");
        if (!appearance.isString()) continue;
        std::string renamed = rename_fonts(appearance.getStringValue(), renames);
        if (renamed != appearance.getStringValue()) edits.of(node).replaceKey("/DA", QPDFObjectHandle::newString(renamed));
    }
}

// A later form's default appearance and quadding, where they differ from the
// merged form's, go to its top fields that have none of their own.
void give_defaults_to_tops(const SourceForm& source, QPDFObjectHandle merged,
                           const std::map<std::string, std::string>& renames, FieldEdits& edits) {
    QPDFObjectHandle appearance = QPDFObjectHandle(source.form).getKey("/DA");
    std::optional<std::string> own_appearance;
    if (appearance.isString()) {
        std::string renamed = rename_fonts(appearance.getStringValue(), renames);
        QPDFObjectHandle merged_appearance = merged.getKey("/DA");
        if (!merged_appearance.isString() || merged_appearance.getStringValue() != renamed) own_appearance = renamed;
    }
    long long quadding = integer_or(QPDFObjectHandle(source.form).getKey("/Q"), 0);
    bool own_quadding = quadding != integer_or(merged.getKey("/Q"), 0);
    for (QPDFObjectHandle top : source.tops) {
        if (own_appearance && !top.hasKey("/DA"))
            edits.of(top).replaceKey("/DA", QPDFObjectHandle::newString(*own_appearance));
        if (own_quadding && !top.hasKey("/Q")) edits.of(top).replaceKey("/Q", QPDFObjectHandle::newInteger(quadding));
    }
}

// Gives the form's fields that begin fully qualified names (its named top
// fields, or the first named fields below a top field without a name) whose
// names an earlier form uses the first free name made of the name, "_" and
// a number, so that no two forms share a fully qualified name.
void rename_clashing_fields(const SourceForm& source, std::set<std::string>& used, FieldEdits& edits,
                            std::vector<std::pair<QPDFObjectHandle, std::string>>& renamed) {
    std::vector<QPDFObjectHandle> firsts = first_named_fields(source);
    std::set<std::string> own;
    for (QPDFObjectHandle field : firsts) {
        if (std::optional<std::string> name = field_name(field)) own.insert(*name);
    }
    std::set<std::string> taken = used;
    taken.insert(own.begin(), own.end());
    for (QPDFObjectHandle field : firsts) {
        std::optional<std::string> name = field_name(field);
        if (!name || !used.count(*name)) continue;
        std::string free;
        for (int n = 2; free.empty() || taken.count(free); ++n) free = *name + "_" + std::to_string(n);
        taken.insert(free);
        own.insert(free);
        edits.of(field).replaceKey("/T", QPDFObjectHandle::newUnicodeString(free));
        renamed.emplace_back(field, field.getKey("/T").getStringValue());
    }
    used.insert(own.begin(), own.end());
}

}  // namespace

MergedForm merge_forms(const std::vector<FormSource>& sources) {
    FieldEdits edits;
    std::vector<SourceForm> forms;
    for (const FormSource& source : sources) {
        if (std::optional<SourceForm> form = source_form(source, edits)) forms.push_back(std::move(*form));
    }
    MergedForm result;
    if (forms.empty()) return result;

    // A form none of whose fields reach the output adds nothing; with no
    // fields at all, the first form's dictionary stays, with none.
    auto without_fields = [](const SourceForm& form) { return form.tops.empty(); };
    if (!std::all_of(forms.begin(), forms.end(), without_fields)) std::erase_if(forms, without_fields);

    QPDFObjectHandle merged = forms.front().form.unsafeShallowCopy();
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    std::vector<QPDFObjectHandle> fields, calculated;
    std::set<std::string> used;
    bool need_appearances = false;
    long long signature_flags = 0;
    bool signature_fields = false;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const SourceForm& form = forms[i];
        QPDFObjectHandle own_resources = QPDFObjectHandle(form.form).getKey("/DR");
        std::map<std::string, std::string> renames = merge_resources(resources, own_resources);
        rename_appearance_fonts(form, renames, edits);
        if (i > 0) give_defaults_to_tops(form, merged, renames, edits);
        rename_clashing_fields(form, used, edits, result.renamed);
        signature_fields = signature_fields || has_signature_field(form);
        fields.insert(fields.end(), form.tops.begin(), form.tops.end());

        QPDFObjectHandle need = QPDFObjectHandle(form.form).getKey("/NeedAppearances");
        need_appearances = need_appearances || (need.isBool() && need.getBoolValue());
        signature_flags |= integer_or(QPDFObjectHandle(form.form).getKey("/SigFlags"), 0);
        QPDFObjectHandle order = QPDFObjectHandle(form.form).getKey("/CO");
        if (order.isArray()) {
            for (QPDFObjectHandle field : order.aitems()) {
                if (field.isIndirect() && form.kept.count(field.getObjGen())) calculated.push_back(field);
            }
        }
    }

    merged.replaceKey("/Fields", QPDFObjectHandle::newArray(fields));
    if (resources.getKeys().empty()) {
        merged.removeKey("/DR");
    } else {
        merged.replaceKey("/DR", resources);
    }
    if (need_appearances) merged.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    if (signature_flags != 0 && signature_fields) {
        merged.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(signature_flags));
    } else {
        merged.removeKey("/SigFlags");
    }
    if (calculated.empty()) {
        merged.removeKey("/CO");
    } else {
        merged.replaceKey("/CO", QPDFObjectHandle::newArray(calculated));
    }
    if (forms.size() > 1) merged.removeKey("/XFA");
    result.acro_form = merged;
    result.replaced = edits.take();
    return result;
}

}  // namespace sheafmill
