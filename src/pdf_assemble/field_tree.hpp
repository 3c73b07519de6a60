// Walking a form's field tree: the one depth limit every part of the form
// code keeps, and walks that hold their way in memory, not on the stack, so
// that no file can make them overflow it.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

// The deepest field tree the form code follows: a field, or a widget, this
// many levels below the form's top fields is an error.
inline constexpr int kMaxFieldTreeDepth = 256;

// What a walk throws past that depth; its text is the export's failure.
class FieldTreeTooDeep : public std::runtime_error {
  public:
    FieldTreeTooDeep();
};

// A dictionary whose "Subtype" is Widget.
bool is_widget(QPDFObjectHandle object);

// The object and the fields above it by "Parent", nearest first. A parent
// already met ends the list (a cycle); more than kMaxFieldTreeDepth parents
// throw FieldTreeTooDeep.
std::vector<QPDFObjectHandle> field_and_ancestors(QPDFObjectHandle object);

// The entry of the object or of the nearest field above it that has it; a
// null object when none has.
QPDFObjectHandle inherited_entry(QPDFObjectHandle object, const std::string& key);

// Visits, in pre-order, every indirect object that a "Fields" or "Kids"
// value leads to, through the direct arrays and the "Kids" of dictionaries,
// with its depth (0 for the objects of `top`); a reference to an array is
// visited as that object, not gone through. Each object is visited once, so a cycle ends the
// walk; `enter` answers whether to go on below the object. An object deeper
// than kMaxFieldTreeDepth throws FieldTreeTooDeep.
void walk_field_tree(QPDFObjectHandle top, const std::function<bool(QPDFObjectHandle, int depth)>& enter);

}  // namespace sheafmill
