// What a redaction changes among the catalog's lists when it takes covered
// files out of them: the catalog's "AF" and the nodes of the
// "EmbeddedFiles" name tree with their arrays (not the files they name).
#pragma once

#include <functional>

#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

// Calls mark_object with each of those objects (references) of the catalog.
void mark_catalog_lists(QPDFObjectHandle catalog, const std::function<void(QPDFObjectHandle)>& mark_object);

}  // namespace sheafmill
