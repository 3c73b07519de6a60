// The bodies of the two read commands, and the measuring of image files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "commands/path_guard.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The largest image that may be placed (itself accepted).
inline constexpr std::uint64_t MAX_IMAGE_BYTES = 41943040;
inline constexpr std::string_view PNG_MAGIC{"\x89PNG\r\n\x1a\n", 8};
inline constexpr std::string_view JPEG_MAGIC{"\xFF\xD8\xFF", 3};
inline constexpr std::string_view PNG_MIME = "image/png";
inline constexpr std::string_view JPEG_MIME = "image/jpeg";

// Every byte of a checked PDF file; its canonical path joins the allowlist
// once the read has succeeded, and only then.
Result<std::string> read_pdf_file(PdfAllowlist& allowlist, const std::string& path);

// A PNG or JPEG file as the page places it: the type found in its content,
// the whole file in base64 and its pixel size. The allowlist is not touched.
Result<ImageFileInfo> read_image_file(const std::string& path);

// (width, height) of a PNG ("image/png", from its header chunks) or, for any
// other mime, of a JPEG (from its start-of-frame segment).
Result<std::pair<std::uint32_t, std::uint32_t>> image_dimensions(std::string_view mime,
                                                                 std::string_view data);

}  // namespace sheafmill
