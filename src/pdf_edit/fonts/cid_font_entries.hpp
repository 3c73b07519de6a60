// Entries of composite fonts that redaction and form appearances both read:
// numbers as readers take them, the CMap of a font's "Encoding", and the
// arrays of per-CID values ("W", "W2").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_edit/fonts/font_cmap.hpp"

namespace sheafmill {

// A number as readers hold it (reals in single precision); nothing for
// other objects.
std::optional<double> number_of(QPDFObjectHandle object);

// A number as a code: 0 for negative numbers, at most the largest code.
std::uint32_t as_code(double value);

// Whether the dictionary's entry is the name as it stands there; a
// reference is not followed (as readers take a font's "Subtype").
bool has_direct_name(QPDFObjectHandle dictionary, const char* key, const char* name);

// The CMap a Type0 font's "Encoding" names or embeds (with the CMap it
// uses); nothing when it cannot be read.
std::optional<FontCMap> read_cmap(const ObjectReader& read, QPDFObjectHandle encoding, int depth = 0);

// Walks a CIDFont "W" (groups of one number) or "W2" (groups of three)
// array: "c [g1 g2 ...]" gives codes c, c+1, ... one group each;
// "c_first c_last g" gives the whole range one group. A list's incomplete
// last group is dropped; the walk stops at the first malformed entry.
// Each code given is passed with its group of values.
void walk_cid_array(const ObjectReader& read, QPDFObjectHandle array, int group,
                    const std::function<void(std::uint32_t, const std::vector<double>&)>& set);

}  // namespace sheafmill
