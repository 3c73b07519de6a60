// The CIDs of a CID-keyed CFF program's glyphs, read from its charset: a
// PDF draws the glyphs of such a program by their CIDs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheafmill {

class CffCharset {
  public:
    // The charset of the program's first font, nothing when the font is not
    // CID-keyed (its top dictionary has no ROS); an error when the bytes
    // cannot be read as a CFF program.
    static std::expected<std::optional<CffCharset>, std::string> read(std::string_view cff);

    // The glyph's CID; nothing for a glyph the program does not have.
    std::optional<std::uint32_t> cid(std::uint32_t glyph) const;

  private:
    std::vector<std::uint16_t> cids_;  // by glyph
};

}  // namespace sheafmill
