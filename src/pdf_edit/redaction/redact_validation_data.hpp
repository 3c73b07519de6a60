// The catalog's long-term validation data ("DSS") keeps, for the document's
// signatures, the certificates of their signers and issuers, the responses
// and revocation lists that vouch for them, and per signature a "VRI" entry
// (keyed by the signature's digest) naming those it uses. A signature the
// redaction removed takes the data that only it uses along: its signer's
// name, organisation and address are in its certificate.
#pragma once

#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_assemble/object_reader.hpp"

namespace sheafmill {

// Drops from the catalog's "DSS" the "VRI" entries of the `removed`
// signature dictionaries, and the certificates, responses and revocation
// lists that those entries list or (certificates) that the removed
// signatures carry, unless a signature still in the form's fields uses them
// too the same ways. With no signature left, the "DSS" goes whole, and so
// do the catalog's "Perms" entries that name a removed signature. Objects
// are read through `read`; what cannot be read is passed over.
void drop_removed_validation_data(QPDF& qpdf, const std::vector<QPDFObjectHandle>& removed,
                                  const ObjectReader& read);

}  // namespace sheafmill
