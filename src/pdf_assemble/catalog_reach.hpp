// What a redaction changes among the catalog's lists when it takes covered
// files and signatures out of them: the catalog's "AF", the nodes of the
// "EmbeddedFiles" name tree with their arrays (not the files they name),
// and the long-term validation data ("DSS": its lists of certificates,
// responses and revocation lists, and its per-signature "VRI" entries with
// their lists; not the data those name), and the permissions ("Perms"),
// which may name a removed signature.
#pragma once

#include <functional>

#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

// Calls mark_object with each of those objects (references) of the catalog.
void mark_catalog_lists(QPDFObjectHandle catalog, const std::function<void(QPDFObjectHandle)>& mark_object);

}  // namespace sheafmill
