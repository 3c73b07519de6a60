// The text of a "ToUnicode" CMap, which tells readers the characters that
// each code of a composite font stands for, so that text can be copied and
// searched.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace sheafmill {

// The text that each code of a "ToUnicode" CMap's text stands for, by the
// code's bytes ("bfchar" and "bfrange" entries; destinations in UTF-16BE).
std::map<std::string, std::u32string> read_to_unicode(std::string_view cmap);

// Two-byte codes and the text (one or more characters, a ligature's or a
// cluster's) that each stands for.
std::string to_unicode_cmap(const std::map<std::uint16_t, std::u32string>& texts);

}  // namespace sheafmill
