// Decoders of the records exchanged with the page, from JSON, and the encoder of
// ImageFileInfo.
//
// One generic mechanism does all the decoding: every record has a table of
// its fields (wire key, required or defaulted, and a function that decodes a
// JSON value into that member), and one object-form decoder, one array-form
// decoder, one record decoder (choosing the form by the JSON kind) and one
// list decoder work from those tables. The field decoders are chosen by the
// member's C++ type. The named functions of records.hpp are thin wrappers.
#include "records/records.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sheafmill {

namespace {

constexpr char kBackquote = '`';

// Wraps text in backquotes, the way values and field names are set off in error messages.
std::string backquoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += kBackquote;
    out += text;
    out += kBackquote;
    return out;
}

// ---------------------------------------------------------------------------
// Value descriptions D.

// The shortest decimal form that reads back to the same double, never in
// exponent notation, with ".0" added when it has no decimal point: the
// shortest significant digits, placed by the exponent and padded with zeros
// (1.5e300 is "15" and 299 zeros, not the exact binary value's digits, which
// std::chars_format::fixed would give for large numbers).
std::string describe_float(double number) {
    // NaN and infinities have no digits to place, so they are named directly.
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
    std::array<char, 64> buffer{};
    // Without a precision, scientific to_chars gives the shortest digits that read back to the
    // same double.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                         std::chars_format::scientific);
    if (ec != std::errc{}) return "0.0";
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    // text is [-]d[.ddd]e(+|-)dd
    const std::size_t e_at = text.find('e');
    std::string_view mantissa = text.substr(0, e_at);
    int exponent = 0;
    // from_chars does not accept a leading plus, so the start skips it; a minus is parsed along
    // with the number.
    std::from_chars(text.data() + e_at + (text[e_at + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    std::string out;
    if (!mantissa.empty() && mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    // The mantissa's digits with the point removed; the exponent alone now places the point.
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits += c;
    }
    // Number of digits before the decimal point.
    const long point = static_cast<long>(exponent) + 1;
    const long count = static_cast<long>(digits.size());
    // The point lies before all the digits, so zeros fill the gap after "0.".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
        out += ".0";
    } else {
        // The point falls inside the digits and is simply inserted.
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

void append_hex_escape(std::string& out, std::uint32_t code_point) {
    // A 32-bit value needs at most 8 hex digits.
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, code_point, 16);
    (void)ec;
    out += "\\u{";
    out.append(digits, end);
    out += '}';
}

// The text in double quotes, escaped in the manner of a Debug string:
// double quote, backslash and the control characters (U+0000 to U+001F,
// U+007F, U+0080 to U+009F) get a backslash; \0 \t \r \n have short forms,
// the other control characters are written \u{hex}.
std::string quote_debug(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // Works on bytes, not code points: bytes of 0x80 and up pass unchanged unless they form a C1
    // control.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\0': out += "\\0"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            append_hex_escape(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls, encoded as C2 80 to C2 9F.
            append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
            // Both bytes of the C1 control are consumed by the one escape.
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
    return out;
}

// Wrong kind of JSON value, e.g. invalid type: string "a", expected u32.
std::string invalid_type(const Json& value, std::string_view expected) {
    std::string out = "invalid type: ";
    out += describe_json_value(value);
    out += ", expected ";
    out += expected;
    return out;
}

// Right kind but out of range, e.g. 4294967296 for a u32, whose message shows the number in
// backquotes.
std::string invalid_value(const Json& value, std::string_view expected) {
    std::string out = "invalid value: ";
    out += describe_json_value(value);
    out += ", expected ";
    out += expected;
    return out;
}

// Message for an array with the wrong number of elements.
std::string invalid_length(std::size_t length, std::string_view expected) {
    std::string out = "invalid length ";
    out += std::to_string(length);
    out += ", expected ";
    out += expected;
    return out;
}

// ---------------------------------------------------------------------------
// Field types other than records and lists.

Result<std::uint32_t> decode_u32(const Json& value) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    switch (value.type()) {
        // The reader stores non-negative integers as unsigned, so this branch only has to check
        // the upper limit.
        case Json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            if (number > kMax) return std::unexpected(invalid_value(value, "u32"));
            return static_cast<std::uint32_t>(number);
        }
        // Signed values, from a negative literal or a value built in code, must lie in 0 to
        // 4294967295.
        case Json::value_t::number_integer: {
            const auto number = value.get<std::int64_t>();
            if (number < 0 || number > static_cast<std::int64_t>(kMax)) {
                return std::unexpected(invalid_value(value, "u32"));
            }
            return static_cast<std::uint32_t>(number);
        }
        default:
            // An integer too wide for 64 bits is still an integer, so it is reported as an
            // out-of-range value rather than a wrong type, and describe_json_value shows its
            // digits.
            if (wide_integer_digits(value)) return std::unexpected(invalid_value(value, "u32"));
            return std::unexpected(invalid_type(value, "u32"));
    }
}

Result<double> decode_f64(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_unsigned:
            return static_cast<double>(value.get<std::uint64_t>());
        case Json::value_t::number_integer:
            return static_cast<double>(value.get<std::int64_t>());
        case Json::value_t::number_float:
            return value.get<double>();
        default:
            // plain_json turns the kept digits into the nearest double.
            if (wide_integer_digits(value)) return plain_json(value).get<double>();
            return std::unexpected(invalid_type(value, "f64"));
    }
}

// ---------------------------------------------------------------------------
// The field tables.

template <class R>
struct Field {
    // Compared byte for byte with each object key. It is unused in the array form, where the table
    // order stands in for it.
    std::string_view key;
    bool required = true;
    // Decodes the JSON value into the member of the record; nothing is
    // stored on failure.
    Status (*decode)(const Json&, R&) = nullptr;
};

// The table of each record: its name and its fields in declaration order.
template <class R>
struct RecordTraits;

template <class T>
struct IsVector : std::false_type {};
// Marks std::vector members, which decode_value sends to the list decoder.
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
Result<T> decode_value(const Json& value);

template <class M>
struct MemberOf;
// Splits a pointer-to-member type into its record and member type, so one template argument picks
// both the table a field belongs to and its decoder.
template <class C, class T>
struct MemberOf<T C::*> {
    using Record = C;
    using Type = T;
};

// Stored in a Field as a plain function pointer, one instantiation per member.
template <auto Member>
Status decode_member(const Json& value, typename MemberOf<decltype(Member)>::Record& record) {
    // The decoder follows the member's declared type, so changing a member's type changes what
    // JSON it accepts.
    auto decoded = decode_value<typename MemberOf<decltype(Member)>::Type>(value);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    record.*Member = std::move(*decoded);
    return {};
}

// A Field whose key must be present in object form and whose element must be present in array
// form.
template <auto Member>
constexpr Field<typename MemberOf<decltype(Member)>::Record> required(std::string_view key) {
    return {key, true, &decode_member<Member>};
}

// A field that may be absent; it then keeps the struct's initialiser.
template <auto Member>
constexpr Field<typename MemberOf<decltype(Member)>::Record> defaulted(std::string_view key) {
    return {key, false, &decode_member<Member>};
}

// The five head fields of a placed edit followed by the record's own.
template <class R, std::size_t N>
constexpr std::array<Field<R>, 5 + N> placed_edit(const std::array<Field<R>, N>& rest) {
    // The five head fields come first, so in array form elements 0 to 4 are pageNumber, x, y, w
    // and h, and the record's own fields follow from index 5.
    std::array<Field<R>, 5 + N> all{
        required<&R::pageNumber>("pageNumber"),
        required<&R::x>("x"),
        required<&R::y>("y"),
        required<&R::w>("w"),
        required<&R::h>("h"),
    };
    for (std::size_t i = 0; i < N; ++i) all[5 + i] = rest[i];
    return all;
}

template <class R>
constexpr std::array<Field<R>, 5> placed_edit() {
    // For a record with only the head fields, such as RegionEdit.
    return placed_edit<R, 0>(std::array<Field<R>, 0>{});
}

template <>
struct RecordTraits<SourcePathRef> {
    using R = SourcePathRef;
    static constexpr std::string_view name = "SourcePathRef";
    // Table order is also the element order of the array form, e.g. [id, path].
    static constexpr std::array fields{
        required<&R::id>("id"),
        required<&R::path>("path"),
    };
};

template <>
struct RecordTraits<AssemblePageRef> {
    using R = AssemblePageRef;
    static constexpr std::string_view name = "AssemblePageRef";
    // As an array it takes two or three elements, since rotate may be left off the end.
    static constexpr std::array fields{
        required<&R::sourceId>("sourceId"),
        required<&R::sourcePage>("sourcePage"),
        defaulted<&R::rotate>("rotate"),
    };
};

template <>
struct RecordTraits<FormValue> {
    using R = FormValue;
    static constexpr std::string_view name = "FormValue";
    static constexpr std::array fields{
        required<&R::id>("id"),
        required<&R::value>("value"),
        defaulted<&R::sourceId>("sourceId"),
    };
};

template <>
struct RecordTraits<NormRect> {
    using R = NormRect;
    static constexpr std::string_view name = "NormRect";
    static constexpr std::array fields{
        required<&R::x>("x"),
        required<&R::y>("y"),
        required<&R::w>("w"),
        required<&R::h>("h"),
    };
};

template <>
struct RecordTraits<InkPoint> {
    using R = InkPoint;
    static constexpr std::string_view name = "InkPoint";
    static constexpr std::array fields{
        required<&R::x>("x"),
        required<&R::y>("y"),
    };
};

template <>
struct RecordTraits<TextBoxEdit> {
    using R = TextBoxEdit;
    static constexpr std::string_view name = "TextBoxEdit";
    // Array form is [pageNumber, x, y, w, h, text, fontSize, color, background]: 7 to 9 elements,
    // as only the last two may be missing.
    static constexpr auto fields = placed_edit(std::array{
        required<&R::text>("text"),
        required<&R::fontSize>("fontSize"),
        defaulted<&R::color>("color"),
        defaulted<&R::background>("background"),
    });
};

template <>
struct RecordTraits<HighlightEdit> {
    using R = HighlightEdit;
    static constexpr std::string_view name = "HighlightEdit";
    // Every field of its own is defaulted, so five elements already make a HighlightEdit.
    static constexpr auto fields = placed_edit(std::array{
        defaulted<&R::color>("color"),
        defaulted<&R::rects>("rects"),
    });
};

template <>
struct RecordTraits<RegionEdit> {
    using R = RegionEdit;
    static constexpr std::string_view name = "RegionEdit";
    static constexpr auto fields = placed_edit<R>();
};

template <>
struct RecordTraits<SignatureEdit> {
    using R = SignatureEdit;
    static constexpr std::string_view name = "SignatureEdit";
    static constexpr auto fields = placed_edit(std::array{
        defaulted<&R::strokeWidth>("strokeWidth"),
        defaulted<&R::strokes>("strokes"),
    });
};

template <>
struct RecordTraits<ImageEdit> {
    using R = ImageEdit;
    static constexpr std::string_view name = "ImageEdit";
    static constexpr auto fields = placed_edit(std::array{
        required<&R::mime>("mime"),
        required<&R::dataBase64>("dataBase64"),
    });
};

template <>
struct RecordTraits<PdfEdits> {
    using R = PdfEdits;
    static constexpr std::string_view name = "PdfEdits";
    // Every field is defaulted, so {} and [] both decode to empty edits.
    static constexpr std::array fields{
        defaulted<&R::forms>("forms"),
        defaulted<&R::textBoxes>("textBoxes"),
        defaulted<&R::highlights>("highlights"),
        defaulted<&R::redactions>("redactions"),
        defaulted<&R::signatures>("signatures"),
        defaulted<&R::images>("images"),
    };
};

// ---------------------------------------------------------------------------
// The generic decoders.

template <class R>
std::string expected_struct() {
    std::string out = "struct ";
    out += RecordTraits<R>::name;
    return out;
}

template <class R>
Result<R> decode_object(const Json& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, expected_struct<R>()));
    constexpr auto& fields = RecordTraits<R>::fields;
    // R{} fills defaulted members with the struct's initialisers before any field is read.
    R record{};
    std::array<bool, fields.size()> seen{};
    // nlohmann's object keeps its members sorted by key in byte order.
    for (const auto& [key, member] : value.items()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Keys that match no field are ignored.
            if (fields[i].key != key) continue;
            // The first field error ends the decode with the field's own message, with no key
            // prefixed.
            if (auto status = fields[i].decode(member, record); !status) {
                return std::unexpected(std::move(status.error()));
            }
            seen[i] = true;
            break;
        }
    }
    // Missing fields are checked only after every present key has decoded, so a bad value is
    // reported before a missing one, and the first missing field in table order is named.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen[i]) {
            return std::unexpected("missing field " + backquoted(fields[i].key));
        }
    }
    return record;
}

template <class R>
Result<R> decode_array(const Json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, expected_struct<R>()));
    constexpr auto& fields = RecordTraits<R>::fields;
    const std::size_t length = value.size();
    R record{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Only trailing fields may be left off. NormRect [1,2,3] gives invalid length 3, expected
        // struct NormRect with 4 elements; the count is the table size even when some fields are
        // defaulted.
        if (i >= length) {
            if (fields[i].required) {
                return std::unexpected(invalid_length(
                    length, expected_struct<R>() + " with " + std::to_string(fields.size()) +
                                " elements"));
            }
            continue;  // defaulted: keeps the struct's initialiser
        }
        if (auto status = fields[i].decode(value[i], record); !status) {
            return std::unexpected(std::move(status.error()));
        }
    }
    // Extra elements are checked last, so a bad value among the first ones is reported instead of
    // the length.
    if (length > fields.size()) {
        return std::unexpected(invalid_length(length, "fewer elements in array"));
    }
    return record;
}

template <class R>
Result<R> decode_record(const Json& value) {
    // Nested records pass through here, so each accepts either form whatever form its parent used.
    if (value.is_object()) return decode_object<R>(value);
    if (value.is_array()) return decode_array<R>(value);
    return std::unexpected(invalid_type(value, expected_struct<R>()));
}

template <class T>
Result<std::vector<T>> decode_list(const Json& value) {
    // Elements go through decode_value, so records in a list may mix both forms. The first bad
    // element ends the list, and its index is not reported.
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> list;
    list.reserve(value.size());
    for (const auto& element : value) {
        auto decoded = decode_value<T>(element);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        list.push_back(std::move(*decoded));
    }
    return list;
}

// The decoder of a field by its C++ type.
template <class T>
Result<T> decode_value(const Json& value) {
    // The order of these tests decides the decoder. Any member type that is not listed and not a
    // record falls to decode_record and fails to compile, since RecordTraits has no table for it.
    if constexpr (std::is_same_v<T, std::string>) {
        return decode_string(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return decode_u32(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return decode_f64(value);
    } else if constexpr (std::is_same_v<T, Json>) {
        // A Json member is stored with wide integers already made doubles.
        return plain_json(value);
    } else if constexpr (IsVector<T>::value) {
        return decode_list<typename T::value_type>(value);
    } else {
        return decode_record<T>(value);
    }
}

// ---------------------------------------------------------------------------
// JSON text of the encoder.

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    // Bytes of 0x80 and up, and 0x7F, are copied as they are, so input that is not UTF-8 passes
    // through unchanged.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

// ---------------------------------------------------------------------------
// The named functions.

std::string describe_json_value(const Json& value) {
    // Shapes a value for the error messages above; an object or array is named by kind only,
    // without its contents.
    switch (value.type()) {
        case Json::value_t::null:
        // A discarded value, which is what a failed parse gives, reads as null.
        case Json::value_t::discarded:
            return "null";
        case Json::value_t::boolean:
            return "boolean " + backquoted(value.get<bool>() ? "true" : "false");
        case Json::value_t::number_integer:
            // Signed and unsigned integers read the same in messages.
            return "integer " + backquoted(std::to_string(value.get<std::int64_t>()));
        case Json::value_t::number_unsigned:
            return "integer " + backquoted(std::to_string(value.get<std::uint64_t>()));
        case Json::value_t::number_float:
            // Floats go through describe_float, so even 1e300 prints as digits and zeros, never
            // with an exponent.
            return "floating point " + backquoted(describe_float(value.get<double>()));
        case Json::value_t::string:
            return "string " + quote_debug(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            // A wide integer shows its digits, so it reads like any other integer in a message.
            if (std::optional<std::string_view> digits = wide_integer_digits(value)) {
                return "integer " + backquoted(*digits);
            }
            return "byte array";
    }
    return "null";
}

Result<std::string> decode_string(const Json& value) {
    // Only a JSON string is accepted; a number is not turned into text.
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

// Each record has an object-only and an array-only entry point; fields nested inside still accept
// either form.
Result<SourcePathRef> decode_source_path_ref_object(const Json& value) {
    return decode_object<SourcePathRef>(value);
}
Result<SourcePathRef> decode_source_path_ref_array(const Json& value) {
    return decode_array<SourcePathRef>(value);
}
Result<std::vector<SourcePathRef>> decode_source_path_refs(const Json& value) {
    return decode_list<SourcePathRef>(value);
}

Result<AssemblePageRef> decode_assemble_page_ref_object(const Json& value) {
    return decode_object<AssemblePageRef>(value);
}
Result<AssemblePageRef> decode_assemble_page_ref_array(const Json& value) {
    return decode_array<AssemblePageRef>(value);
}
Result<std::vector<AssemblePageRef>> decode_assemble_page_refs(const Json& value) {
    return decode_list<AssemblePageRef>(value);
}

Result<FormValue> decode_form_value_object(const Json& value) {
    return decode_object<FormValue>(value);
}
Result<FormValue> decode_form_value_array(const Json& value) {
    return decode_array<FormValue>(value);
}
Result<std::vector<FormValue>> decode_form_values(const Json& value) {
    return decode_list<FormValue>(value);
}

Result<NormRect> decode_norm_rect_object(const Json& value) {
    return decode_object<NormRect>(value);
}
Result<NormRect> decode_norm_rect_array(const Json& value) {
    return decode_array<NormRect>(value);
}
Result<std::vector<NormRect>> decode_norm_rects(const Json& value) {
    return decode_list<NormRect>(value);
}

Result<InkPoint> decode_ink_point_object(const Json& value) {
    return decode_object<InkPoint>(value);
}
Result<InkPoint> decode_ink_point_array(const Json& value) {
    return decode_array<InkPoint>(value);
}
Result<std::vector<InkPoint>> decode_ink_points(const Json& value) {
    return decode_list<InkPoint>(value);
}
Result<std::vector<Stroke>> decode_strokes(const Json& value) {
    return decode_list<Stroke>(value);
}

Result<TextBoxEdit> decode_text_box_edit_object(const Json& value) {
    return decode_object<TextBoxEdit>(value);
}
Result<TextBoxEdit> decode_text_box_edit_array(const Json& value) {
    return decode_array<TextBoxEdit>(value);
}
Result<std::vector<TextBoxEdit>> decode_text_box_edits(const Json& value) {
    return decode_list<TextBoxEdit>(value);
}

Result<HighlightEdit> decode_highlight_edit_object(const Json& value) {
    return decode_object<HighlightEdit>(value);
}
Result<HighlightEdit> decode_highlight_edit_array(const Json& value) {
    return decode_array<HighlightEdit>(value);
}
Result<std::vector<HighlightEdit>> decode_highlight_edits(const Json& value) {
    return decode_list<HighlightEdit>(value);
}

Result<RegionEdit> decode_region_edit_object(const Json& value) {
    return decode_object<RegionEdit>(value);
}
Result<RegionEdit> decode_region_edit_array(const Json& value) {
    return decode_array<RegionEdit>(value);
}
Result<std::vector<RegionEdit>> decode_region_edits(const Json& value) {
    return decode_list<RegionEdit>(value);
}

Result<SignatureEdit> decode_signature_edit_object(const Json& value) {
    return decode_object<SignatureEdit>(value);
}
Result<SignatureEdit> decode_signature_edit_array(const Json& value) {
    return decode_array<SignatureEdit>(value);
}
Result<std::vector<SignatureEdit>> decode_signature_edits(const Json& value) {
    return decode_list<SignatureEdit>(value);
}

Result<ImageEdit> decode_image_edit_object(const Json& value) {
    return decode_object<ImageEdit>(value);
}
Result<ImageEdit> decode_image_edit_array(const Json& value) {
    return decode_array<ImageEdit>(value);
}
Result<std::vector<ImageEdit>> decode_image_edits(const Json& value) {
    return decode_list<ImageEdit>(value);
}

Result<PdfEdits> decode_pdf_edits_object(const Json& value) {
    return decode_object<PdfEdits>(value);
}
Result<PdfEdits> decode_pdf_edits_array(const Json& value) {
    return decode_array<PdfEdits>(value);
}
// Unlike the two above, this accepts either form.
Result<PdfEdits> decode_pdf_edits(const Json& value) {
    return decode_record<PdfEdits>(value);
}

std::string encode_image_file_info(const ImageFileInfo& info) {
    std::string out;
    // The reserve is only a size hint: room for the fixed keys and numbers added to the two
    // strings' lengths.
    out.reserve(info.mime.size() + info.dataBase64.size() + 64);
    // Keys are written in this fixed order, and only the two strings need escaping.
    out += "{\"mime\":";
    append_json_string(out, info.mime);
    out += ",\"dataBase64\":";
    append_json_string(out, info.dataBase64);
    out += ",\"width\":";
    out += std::to_string(info.width);
    out += ",\"height\":";
    out += std::to_string(info.height);
    out += '}';
    return out;
}

}  // namespace sheafmill
