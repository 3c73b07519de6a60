// Copies of one document's objects for another document: qpdf lets no object
// of one document into another, so every value is made anew.
#pragma once

#include <map>
#include <qpdf/QPDFObjectHandle.hh>
#include <stdexcept>
#include <string>
#include <vector>

namespace sheafmill {

template <typename TargetOf>
QPDFObjectHandle copy_for_document(QPDFObjectHandle value, bool top, TargetOf&& target_of);

// Adds the copy of a dictionary entry unless it is null (a null entry is an
// absent one). What an entry refers to is judged by its copy, so that an
// object the copy stands in for is not read.
template <typename TargetOf>
void copy_entry_into(std::map<std::string, QPDFObjectHandle>& entries, const std::string& key,
                     QPDFObjectHandle item, TargetOf&& target_of) {
    QPDFObjectHandle copy = copy_for_document(item, false, target_of);
    if (!copy.isNull()) entries[key] = copy;
}

// A copy of value made of new objects. Indirect objects inside it (and value
// itself unless top) become what target_of gives for them.
template <typename TargetOf>
QPDFObjectHandle copy_for_document(QPDFObjectHandle value, bool top, TargetOf&& target_of) {
    if (value.isIndirect() && !top) return target_of(value);
    switch (value.getTypeCode()) {
        case ::ot_array: {
            std::vector<QPDFObjectHandle> items;
            for (auto& item : value.getArrayAsVector()) items.push_back(copy_for_document(item, false, target_of));
            return QPDFObjectHandle::newArray(items);
        }
        case ::ot_dictionary: {
            std::map<std::string, QPDFObjectHandle> entries;
            for (auto& [key, item] : value.getDictAsMap()) copy_entry_into(entries, key, item, target_of);
            return QPDFObjectHandle::newDictionary(entries);
        }
        case ::ot_null:
            return QPDFObjectHandle::newNull();
        case ::ot_boolean:
            return QPDFObjectHandle::newBool(value.getBoolValue());
        case ::ot_integer:
            return QPDFObjectHandle::newInteger(value.getIntValue());
        case ::ot_real:
            return QPDFObjectHandle::newReal(value.getRealValue());
        case ::ot_string:
            return QPDFObjectHandle::newString(value.getStringValue());
        case ::ot_name:
            return QPDFObjectHandle::newName(value.getName());
        default:
            throw std::runtime_error(std::string("cannot copy an object of type ") + value.getTypeName());
    }
}

// Gives target (a new stream) a copy of source's dictionary. The data stays
// where it is and is read from the source stream, still filtered, whenever
// it is needed.
template <typename TargetOf>
void copy_stream_into(QPDFObjectHandle source, QPDFObjectHandle target, TargetOf&& target_of) {
    std::map<std::string, QPDFObjectHandle> entries;
    for (auto& [key, value] : source.getDict().getDictAsMap()) {
        if (key != "/Length") copy_entry_into(entries, key, value, target_of);
    }
    QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary(entries);
    target.replaceDict(dictionary);
    target.replaceStreamData(
        [source](Pipeline* pipeline, bool suppress_warnings, bool will_retry) mutable {
            return source.pipeStreamData(pipeline, nullptr, 0, qpdf_dl_none, suppress_warnings, will_retry);
        },
        dictionary.getKey("/Filter"), dictionary.getKey("/DecodeParms"));
}

}  // namespace sheafmill
