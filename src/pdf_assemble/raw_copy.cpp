#include "pdf_assemble/raw_copy.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "pdf_assemble/pdf_writer.hpp"

namespace sheafmill {

namespace {

void append_decimal(std::string& out, std::uint64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// One stretch of the body written otherwise than as it stands.
struct Change {
    std::size_t begin;
    std::size_t end;
    enum class Kind { reference, name, drop, length } kind;
    std::size_t item = 0;  // the reference's or the name's place in the scan
};

}  // namespace

void append_renumbered(std::string& out, std::string_view body, const raw::ValueScan& scan,
                       std::span<const std::uint32_t> numbers, std::optional<std::uint64_t> stream_length) {
    std::vector<Change> changes;
    bool drop_length = stream_length && scan.length_end > scan.length_begin;
    auto inside_length = [&](std::size_t begin, std::size_t end) {
        return drop_length && begin >= scan.length_begin && end <= scan.length_end;
    };
    for (std::size_t i = 0; i < scan.references.size(); ++i) {
        const raw::Reference& r = scan.references[i];
        if (!inside_length(r.begin, r.end)) changes.push_back({r.begin, r.end, Change::Kind::reference, i});
    }
    for (std::size_t i = 0; i < scan.odd_names.size(); ++i) {
        const raw::Token& t = scan.odd_names[i];
        if (!inside_length(t.begin, t.end)) changes.push_back({t.begin, t.end, Change::Kind::name, i});
    }
    if (drop_length) changes.push_back({scan.length_begin, scan.length_end, Change::Kind::drop});
    if (stream_length) changes.push_back({scan.close, scan.close, Change::Kind::length});
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.begin < b.begin; });

    std::size_t copied = scan.begin;
    for (const Change& change : changes) {
        out.append(body.substr(copied, change.begin - copied));
        switch (change.kind) {
            case Change::Kind::reference:
                if (numbers[change.item] == 0) {
                    out += "null";
                } else {
                    append_decimal(out, numbers[change.item]);
                    out += " 0 R";
                }
                break;
            case Change::Kind::name: {
                const raw::Token& t = scan.odd_names[change.item];
                append_name(out, raw::decode_name(body.substr(t.begin, t.end - t.begin)));
                break;
            }
            case Change::Kind::drop:
                break;
            case Change::Kind::length:
                out += " /Length ";
                append_decimal(out, *stream_length);
                out += ' ';
                break;
        }
        copied = change.end;
    }
    out.append(body.substr(copied, scan.end - copied));
}

}  // namespace sheafmill
