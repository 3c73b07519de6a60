// The references objects hold, for the walks that find what a document
// reaches from its trailer.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

// Calls on_reference with value when it is an indirect object, or else with
// every indirect object inside it, following direct arrays and dictionaries.
template <typename OnReference>
void for_each_reference_in(QPDFObjectHandle value, OnReference& on_reference) {
    if (value.isIndirect()) {
        on_reference(value);
    } else if (value.isArray()) {
        for (auto& item : value.getArrayAsVector()) for_each_reference_in(item, on_reference);
    } else if (value.isDictionary()) {
        for (auto& [key, item] : value.getDictAsMap()) for_each_reference_in(item, on_reference);
    }
}

// Calls on_reference with every indirect object that an object's contents
// refer to: an array's items, a dictionary's values, and a stream
// dictionary's values except its Length (the writer sets the length itself).
template <typename OnReference>
void for_each_reference(QPDFObjectHandle object, OnReference&& on_reference) {
    if (object.isStream()) {
        for (auto& [key, value] : object.getDict().getDictAsMap()) {
            if (key != "/Length") for_each_reference_in(value, on_reference);
        }
    } else if (object.isArray()) {
        for (auto& item : object.getArrayAsVector()) for_each_reference_in(item, on_reference);
    } else if (object.isDictionary()) {
        for (auto& [key, value] : object.getDictAsMap()) for_each_reference_in(value, on_reference);
    }
}

}  // namespace sheafmill
