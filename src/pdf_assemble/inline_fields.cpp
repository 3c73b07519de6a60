#include "pdf_assemble/inline_fields.hpp"

#include <map>
#include <string>
#include <vector>

#include "pdf_assemble/field_tree.hpp"

namespace sheafmill {

namespace {

// The entries of a dictionary but "P", as text: copies of one field read
// the same.
std::string copy_text(QPDFObjectHandle dictionary) {
    QPDFObjectHandle entries = dictionary.shallowCopy();
    entries.removeKey("/P");
    return entries.unparse();
}

class InlineFields {
  public:
    explicit InlineFields(QPDF& qpdf) : qpdf_(qpdf) {}

    std::set<QPDFObjGen> run() {
        find_page_widgets();
        QPDFObjectHandle catalog = qpdf_.getTrailer().getKey("/Root");
        QPDFObjectHandle form = catalog.isDictionary() ? catalog.getKey("/AcroForm") : QPDFObjectHandle::newNull();
        QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : QPDFObjectHandle::newNull();
        if (!fields.isArray()) fields = QPDFObjectHandle::newArray();
        give_objects(fields, QPDFObjectHandle());
        try {
            walk_field_tree(QPDFObjectHandle::newArray(fields.getArrayAsVector()), [&](QPDFObjectHandle field, int) {
                QPDFObjectHandle kids = field.isDictionary() ? field.getKey("/Kids") : QPDFObjectHandle::newNull();
                if (kids.isArray()) give_objects(kids, field);
                return true;
            });
        } catch (const FieldTreeTooDeep&) {
            // Deeper fields are the form code's to refuse, when it reads them.
        }
        for (PageWidget& widget : widgets_) {
            if (!widget.made.isInitialized()) make_widget(widget);
        }
        return made_;
    }

  private:
    // A widget written inline in a page's annotations.
    struct PageWidget {
        QPDFObjectHandle page;
        QPDFObjectHandle annots;  // the array that holds it
        int position = 0;
        QPDFObjectHandle made;    // its object, once made
    };

    // Every page's inline widgets, by the text of their entries; every
    // other inline annotation gets its object at once. An annotation array
    // that several pages list counts for the first.
    void find_page_widgets() {
        std::set<QPDFObjGen> arrays;
        for (QPDFObjectHandle page : qpdf_.getAllPages()) {
            QPDFObjectHandle annots = page.getKey("/Annots");
            if (!annots.isArray() || (annots.isIndirect() && !arrays.insert(annots.getObjGen()).second)) continue;
            for (int i = 0; i < annots.getArrayNItems(); ++i) {
                QPDFObjectHandle annotation = annots.getArrayItem(i);
                if (annotation.isIndirect() || !annotation.isDictionary()) continue;
                if (!is_widget(annotation)) {
                    annots.setArrayItem(i, make(annotation));
                    continue;
                }
                unpaired_.emplace(copy_text(annotation), widgets_.size());
                widgets_.push_back({page, annots, i, {}});
            }
        }
    }

    QPDFObjectHandle make(QPDFObjectHandle dictionary) {
        QPDFObjectHandle object = qpdf_.makeIndirectObject(dictionary);
        made_.insert(object.getObjGen());
        return object;
    }

    QPDFObjectHandle make_widget(PageWidget& widget) {
        widget.made = make(widget.annots.getArrayItem(widget.position));
        widget.made.replaceKey("/P", widget.page);
        widget.annots.setArrayItem(widget.position, widget.made);
        return widget.made;
    }

    // The inline fields of a "Fields" or "Kids" array (of parent) become
    // objects: the page's widget that is a copy of one, else one of its own.
    void give_objects(QPDFObjectHandle fields, QPDFObjectHandle parent) {
        for (int i = 0; i < fields.getArrayNItems(); ++i) {
            QPDFObjectHandle field = fields.getArrayItem(i);
            if (field.isIndirect() || !field.isDictionary()) continue;
            QPDFObjectHandle object;
            if (auto copy = unpaired_.find(copy_text(field)); copy != unpaired_.end()) {
                object = make_widget(widgets_[copy->second]);
                unpaired_.erase(copy);
            } else {
                object = make(field);
            }
            if (parent.isInitialized() && !object.getKey("/Parent").isDictionary()) object.replaceKey("/Parent", parent);
            fields.setArrayItem(i, object);
        }
    }

    QPDF& qpdf_;
    std::vector<PageWidget> widgets_;
    std::multimap<std::string, std::size_t> unpaired_;  // widgets no field has taken yet
    std::set<QPDFObjGen> made_;
};

}  // namespace

std::set<QPDFObjGen> make_inline_fields_indirect(QPDF& qpdf) { return InlineFields(qpdf).run(); }

}  // namespace sheafmill
