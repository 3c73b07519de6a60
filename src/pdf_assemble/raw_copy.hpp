// Writes an object's text from its source file's bytes with its references
// renumbered for the output file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf_assemble/raw_syntax.hpp"

namespace sheafmill {

// Appends body (one value, scanned into scan) to out with the i-th
// reference written as numbers[i] "0 R", or as null when numbers[i] is 0.
// Names that are not in the writer's form are written in it, and white space
// that holds vertical tabs is written with blanks. For a stream's
// dictionary (stream_length given) the Length entry is replaced by the
// length of the data written. Everything else stays byte for byte.
void append_renumbered(std::string& out, std::string_view body, const raw::ValueScan& scan,
                       std::span<const std::uint32_t> numbers, std::optional<std::uint64_t> stream_length);

// The places in an object's text that the source index noted when it read
// the object (SourceIndex::reference_positions, RawObject::length_begin).
struct NotedBody {
    // Where each reference begins; those in a stream's Length are not listed.
    std::span<const std::uint32_t> references;
    // A stream dictionary's Length entry, key and value.
    std::size_t length_begin = 0;
    std::size_t length_end = 0;
};

// The same for a body (one whole value) without odd names, from what the
// index noted, so that the text need not be scanned again: the i-th noted
// reference is written as numbers[i]. A stream's dictionary ends in ">>".
void append_renumbered(std::string& out, std::string_view body, const NotedBody& noted,
                       std::span<const std::uint32_t> numbers, std::optional<std::uint64_t> stream_length);

}  // namespace sheafmill
