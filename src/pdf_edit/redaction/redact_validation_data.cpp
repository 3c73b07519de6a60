#include "pdf_edit/redaction/redact_validation_data.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace sheafmill {
namespace {

// How far down the form's field tree signatures are looked for.
constexpr int max_field_depth = 32;

using Identities = std::set<ObjectIdentity>;

std::string upper_hex_sha1(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr) != 1) return "";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// The encoded signature without the zero bytes that fill the rest of the
// space reserved for it: as long as its outer DER length says.
std::string_view without_padding(std::string_view value) {
    if (value.size() < 2 || static_cast<unsigned char>(value[0]) != 0x30) return value;
    const auto first = static_cast<unsigned char>(value[1]);
    std::size_t header = 2;
    std::size_t length = first;
    if (first >= 0x80) {
        const std::size_t digits = first & 0x7f;
        if (digits == 0 || digits > 4 || value.size() < 2 + digits) return value;
        length = 0;
        for (std::size_t i = 0; i < digits; ++i) length = length * 256 + static_cast<unsigned char>(value[2 + i]);
        header += digits;
    }
    return header + length <= value.size() ? value.substr(0, header + length) : value;
}

// A signature as its validation data knows it: its encoded value, and the
// keys its "VRI" entry may have (the digest of the value as stored, or
// without its padding).
struct Signature {
    std::optional<ObjectIdentity> identity;
    std::string value;
    std::set<std::string> keys;
};

std::optional<Signature> read_signature(QPDFObjectHandle reference, const ObjectReader& read) {
    QPDFObjectHandle dictionary = read.resolve(reference);
    if (!dictionary.isDictionary()) return std::nullopt;
    QPDFObjectHandle contents = read.resolve(dictionary.getKey("/Contents"));
    if (!contents.isString()) return std::nullopt;
    Signature signature{read.identity(reference), contents.getStringValue(), {}};
    signature.keys.insert(upper_hex_sha1(signature.value));
    signature.keys.insert(upper_hex_sha1(without_padding(signature.value)));
    return signature;
}

// The signature dictionaries that the form's fields still hold. The tree is
// walked with a stack; each field carries the type it inherits.
std::vector<QPDFObjectHandle> signatures_in_fields(QPDF& qpdf, const ObjectReader& read) {
    std::vector<QPDFObjectHandle> found;
    QPDFObjectHandle form = read.resolve(qpdf.getRoot().getKey("/AcroForm"));
    if (!form.isDictionary()) return found;
    QPDFObjectHandle fields = read.resolve(form.getKey("/Fields"));
    if (!fields.isArray()) return found;
    struct Pending {
        QPDFObjectHandle field;
        std::string type;
        int depth;
    };
    std::vector<Pending> pending;
    for (const QPDFObjectHandle& field : fields.aitems()) pending.push_back({field, "", 0});
    Identities seen;
    while (!pending.empty()) {
        Pending next = pending.back();
        pending.pop_back();
        std::optional<ObjectIdentity> id = read.identity(next.field);
        if (next.depth > max_field_depth || (id && !seen.insert(*id).second)) continue;
        QPDFObjectHandle field = read.resolve(next.field);
        if (!field.isDictionary()) continue;
        QPDFObjectHandle type = field.getKey("/FT");
        const std::string field_type = type.isName() ? type.getName() : next.type;
        if (field_type == "/Sig" && read.resolve(field.getKey("/V")).isDictionary()) found.push_back(field.getKey("/V"));
        QPDFObjectHandle kids = read.resolve(field.getKey("/Kids"));
        if (!kids.isArray()) continue;
        for (const QPDFObjectHandle& kid : kids.aitems()) pending.push_back({kid, field_type, next.depth + 1});
    }
    return found;
}

bool is_among(const Identities& ids, const ObjectReader& read, QPDFObjectHandle value) {
    std::optional<ObjectIdentity> id = read.identity(value);
    return id && ids.contains(*id);
}

// Entries of the dictionary that name a removed signature go ("DocMDP" of
// "Perms", say); a dictionary left empty goes from its holder.
void drop_entries_naming(QPDFObjectHandle holder, const char* key, const Identities& removed,
                         const ObjectReader& read) {
    QPDFObjectHandle dictionary = holder.getKey(key);
    if (!dictionary.isDictionary() || read.stand_in(dictionary)) return;
    for (const std::string& name : dictionary.getKeys()) {
        if (is_among(removed, read, dictionary.getKey(name))) dictionary.removeKey(name);
    }
    if (dictionary.getKeys().empty()) holder.removeKey(key);
}

// Which of the validation data the removed signatures use, and which the
// others still use.
struct Uses {
    Identities removed;
    Identities kept;
};

void note_listed(QPDFObjectHandle entry, Identities& ids, const ObjectReader& read) {
    for (const char* key : {"/Cert", "/OCSP", "/CRL", "/TS"}) {
        QPDFObjectHandle value = entry.getKey(key);
        QPDFObjectHandle list = read.resolve(value);
        std::vector<QPDFObjectHandle> items = list.isArray() ? list.getArrayAsVector() : std::vector{value};
        for (const QPDFObjectHandle& item : items) {
            if (std::optional<ObjectIdentity> id = read.identity(item)) ids.insert(*id);
        }
    }
}

bool has_key(const std::vector<Signature>& signatures, const std::string& key) {
    return std::ranges::any_of(signatures, [&](const Signature& s) { return s.keys.contains(key); });
}

// The "VRI" entries of removed signatures go; what every entry lists is
// noted as used by its signature (an entry of a signature the form does not
// hold counts as kept).
void drop_removed_entries(QPDFObjectHandle dss, const std::vector<Signature>& removed, const ObjectReader& read,
                          Uses& uses) {
    QPDFObjectHandle vri = dss.getKey("/VRI");
    if (!vri.isDictionary() || read.stand_in(vri)) return;
    for (const std::string& name : vri.getKeys()) {
        std::string key = name.substr(1);
        std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        QPDFObjectHandle entry = read.resolve(vri.getKey(name));
        const bool of_removed = has_key(removed, key);
        if (entry.isDictionary()) note_listed(entry, of_removed ? uses.removed : uses.kept, read);
        if (of_removed) vri.removeKey(name);
    }
    if (vri.getKeys().empty()) dss.removeKey("/VRI");
}

bool carried_by(const std::vector<Signature>& signatures, const std::string& certificate) {
    return std::ranges::any_of(signatures,
                               [&](const Signature& s) { return s.value.find(certificate) != std::string::npos; });
}

// Takes the data only removed signatures use out of the document-wide
// lists; a certificate is used by the signatures whose value carries it.
void drop_from_lists(QPDFObjectHandle dss, const std::vector<Signature>& removed, const std::vector<Signature>& kept,
                     const ObjectReader& read, Uses& uses) {
    for (const char* key : {"/Certs", "/OCSPs", "/CRLs"}) {
        QPDFObjectHandle list = dss.getKey(key);
        if (!list.isArray() || read.stand_in(list)) continue;
        std::vector<QPDFObjectHandle> items;
        for (const QPDFObjectHandle& item : list.aitems()) {
            std::optional<ObjectIdentity> id = read.identity(item);
            bool of_removed = id && uses.removed.contains(*id);
            bool of_kept = id && uses.kept.contains(*id);
            if (std::string_view(key) == "/Certs") {
                std::optional<std::string> certificate = read.stream_data(item);
                if (certificate && !certificate->empty()) {
                    of_removed = of_removed || carried_by(removed, *certificate);
                    of_kept = of_kept || carried_by(kept, *certificate);
                }
            }
            if (!of_removed || of_kept) items.push_back(item);
        }
        if (items.empty()) {
            dss.removeKey(key);
        } else if (items.size() != static_cast<std::size_t>(list.getArrayNItems())) {
            list.setArrayFromVector(items);
        }
    }
}

}  // namespace

void drop_removed_validation_data(QPDF& qpdf, const std::vector<QPDFObjectHandle>& removed,
                                  const ObjectReader& read) {
    if (removed.empty()) return;
    try {
        QPDFObjectHandle catalog = qpdf.getRoot();
        std::vector<Signature> gone;
        Identities gone_ids;
        for (const QPDFObjectHandle& reference : removed) {
            std::optional<Signature> signature = read_signature(reference, read);
            if (!signature) continue;
            if (signature->identity) gone_ids.insert(*signature->identity);
            gone.push_back(std::move(*signature));
        }
        std::vector<Signature> kept;
        for (const QPDFObjectHandle& reference : signatures_in_fields(qpdf, read)) {
            if (is_among(gone_ids, read, reference)) continue;
            if (std::optional<Signature> signature = read_signature(reference, read))
                kept.push_back(std::move(*signature));
        }
        drop_entries_naming(catalog, "/Perms", gone_ids, read);
        if (gone.empty() || !catalog.hasKey("/DSS")) return;
        if (kept.empty()) {
            catalog.removeKey("/DSS");
            return;
        }
        QPDFObjectHandle dss = catalog.getKey("/DSS");
        if (!dss.isDictionary() || read.stand_in(dss)) return;
        Uses uses;
        drop_removed_entries(dss, gone, read, uses);
        drop_from_lists(dss, gone, kept, read, uses);
    } catch (const std::exception&) {
    }
}

}  // namespace sheafmill
