/*
 * Copies one object's body into the output while renumbering its references and, for a stream,
 * replacing its /Length with the length of the data written. The first overload works from a
 * raw::ValueScan: it gathers every stretch to rewrite (references, names to re-escape, odd white
 * space, the old Length entry, and the point where the new Length goes) into one sorted list and
 * copies the body between them. The second works from a NotedBody that holds only reference
 * offsets and the Length span. A number of 0 writes null in place of a reference.
 */
#include "pdf_assemble/raw_copy.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "pdf_assemble/pdf_writer.hpp"

namespace sheafmill {

namespace {

// 24 bytes hold any uint64 value, whose largest has 20 digits, so to_chars always has room.
void append_decimal(std::string& out, std::uint64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_reference(std::string& out, std::uint32_t number) {
    // A reference whose new number is 0 is written as null, not as "0 0 R".
    if (number == 0) {
        out += "null";
    } else {
        append_decimal(out, number);
        out += " 0 R";
    }
}

// A blank on each side keeps the entry apart from the tokens it is put between.
void append_length(std::string& out, std::uint64_t length) {
    out += " /Length ";
    append_decimal(out, length);
    out += ' ';
}

// One stretch of the body written otherwise than as it stands.
struct Change {
    std::size_t begin;
    std::size_t end;
    enum class Kind { reference, name, space, drop, length } kind;
    std::size_t item = 0;  // the reference's or the name's place in the scan
};

}  // namespace

void append_renumbered(std::string& out, std::string_view body, const raw::ValueScan& scan,
                       std::span<const std::uint32_t> numbers, std::optional<std::uint64_t> stream_length) {
    std::vector<Change> changes;
    // The old Length is dropped only when a new one is written and the scan found a non-empty
    // entry.
    bool drop_length = stream_length && scan.length_end > scan.length_begin;
    auto inside_length = [&](std::size_t begin, std::size_t end) {
        return drop_length && begin >= scan.length_begin && end <= scan.length_end;
    };
    for (std::size_t i = 0; i < scan.references.size(); ++i) {
        const raw::Reference& r = scan.references[i];
        // A reference inside the dropped Length entry, as in /Length 8 0 R, goes with it.
        if (!inside_length(r.begin, r.end)) changes.push_back({r.begin, r.end, Change::Kind::reference, i});
    }
    for (std::size_t i = 0; i < scan.odd_names.size(); ++i) {
        const raw::Token& t = scan.odd_names[i];
        if (!inside_length(t.begin, t.end)) changes.push_back({t.begin, t.end, Change::Kind::name, i});
    }
    for (const raw::Token& t : scan.odd_spaces) changes.push_back({t.begin, t.end, Change::Kind::space});
    if (drop_length) changes.push_back({scan.length_begin, scan.length_end, Change::Kind::drop});
    // This change has zero width at scan.close, so the new Length is inserted there without
    // removing anything.
    if (stream_length) changes.push_back({scan.close, scan.close, Change::Kind::length});
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.begin < b.begin; });

    std::size_t copied = scan.begin;
    for (const Change& change : changes) {
        // White space before the value, or inside the Length entry left out.
        if (change.begin < copied) continue;
        out.append(body.substr(copied, change.begin - copied));
        switch (change.kind) {
            case Change::Kind::reference:
                append_reference(out, numbers[change.item]);
                break;
            case Change::Kind::name: {
                const raw::Token& t = scan.odd_names[change.item];
                // decode_name turns the escapes back into bytes, and append_name escapes them
                // again in this writer's form.
                append_name(out, raw::decode_name(body.substr(t.begin, t.end - t.begin)));
                break;
            }
            case Change::Kind::space:
                // Written as a blank, which every reader takes for white space.
                for (char c : body.substr(change.begin, change.end - change.begin)) out += c == '\v' ? ' ' : c;
                break;
            case Change::Kind::drop:
                break;
            case Change::Kind::length:
                append_length(out, *stream_length);
                break;
        }
        copied = change.end;
    }
    // The tail after the last change, up to scan.end, is copied as it stands.
    out.append(body.substr(copied, scan.end - copied));
}

// The body is copied up to each place it changes: the references, the
// Length entry that is left out, and the end of a stream's dictionary, where
// the new Length goes.
void append_renumbered(std::string& out, std::string_view body, const NotedBody& noted,
                       std::span<const std::uint32_t> numbers, std::optional<std::uint64_t> stream_length) {
    bool drop_length = stream_length && noted.length_end > noted.length_begin;
    std::size_t copied = 0;
    auto copy_to = [&](std::size_t pos) { out.append(body.substr(copied, pos - copied)); };
    auto drop_length_before = [&](std::size_t pos) {
        // The Length entry is cut only when it lies between what is already copied and the next
        // place to write.
        if (drop_length && copied <= noted.length_begin && noted.length_begin < pos) {
            copy_to(noted.length_begin);
            copied = noted.length_end;
        }
    };
    for (std::size_t i = 0; i < noted.references.size(); ++i) {
        std::size_t begin = noted.references[i];
        drop_length_before(begin);
        copy_to(begin);
        append_reference(out, numbers[i]);
        // reference_end finds where the original "n g R" text stops, so that text is skipped, not
        // copied.
        copied = raw::reference_end(body, begin);
    }
    if (stream_length) {
        // The last two bytes are the close of the stream's dictionary; the new Length goes before
        // them, and they are copied with the rest.
        std::size_t close = body.size() - 2;
        drop_length_before(close);
        copy_to(close);
        append_length(out, *stream_length);
        copied = close;
    }
    copy_to(body.size());
}

}  // namespace sheafmill
