// Follows the text state through a page's operations and takes out every
// glyph that lies inside a region, leaving the glyphs that stay where they
// were.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redact_geometry.hpp"
#include "pdf_edit/scrub_content.hpp"
#include "pdf_edit/scrub_fonts.hpp"

namespace sheafmill {

// The first six operands as a matrix, when there are six and all are numbers.
std::optional<Matrix> operands_as_matrix(const std::vector<ContentValue>& operands);

// One glyph of a shown string: its code and the one or two bytes it came from.
struct GlyphCode {
    std::uint32_t code = 0;
    std::string bytes;
};

// One glyph per byte.
std::vector<GlyphCode> single_byte_codes(const std::string& bytes);

// Byte pairs for two-byte fonts (an odd last byte a glyph of its own),
// otherwise one glyph per byte.
std::vector<GlyphCode> glyph_codes(const std::string& bytes, bool two_byte);

// What the scrub of one content asks of its surroundings: the XObjects and
// inline images it draws, and the named property lists of its marked
// content, which live in its resources.
class ScrubHooks {
  public:
    virtual ~ScrubHooks() = default;
    // A "Do" drawn with the matrix: the operations to write in its place, or
    // nothing to keep it as it is.
    virtual Result<std::optional<std::vector<ContentOperation>>> xobject(const ParsedOperation& operation,
                                                                         const Matrix& ctm) = 0;
    // An inline image ("EI", see parse_content) drawn with the matrix.
    virtual Result<std::optional<ContentOperation>> inline_image(const ParsedOperation& operation,
                                                                 const Matrix& ctm) = 0;
    // A marked-content sequence whose properties are the named property list
    // lost glyphs: the list's "ActualText", "Alt" and "E" are to go. Gives
    // whether anything changed.
    virtual Result<bool> drop_named_replacement_text(const std::string& name) = 0;
};

// Input operations [begin, end) of a scrub, passed through as they were read.
struct KeptOperations {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The operations a scrub writes, in order: stretches of its input kept as
// they were read, and operations written in place of others.
//
// A scrubbed content refers to the parsed operations it was made from
// instead of copying the ones it keeps: they must stay alive and unchanged
// for as long as the scrubbed content is encoded or read.
struct ScrubbedContent {
    std::span<const ParsedOperation> input;
    std::vector<std::variant<KeptOperations, ContentOperation>> pieces;
    bool changed = false;  // a glyph, an XObject, an image or a property list
};

// The operations with every glyph whose drawn box (its width and the font's
// height, with rise, spacing, the text matrix and ctm applied) meets one of
// the regions removed. Only text-showing operations that lose glyphs change:
// they become "TJ" arrays whose numbers carry the removed advance, so the
// text after them keeps its place ("'" and the double-quote operator keep
// their line move and spacing as separate operations). Text shown outside
// BT ... ET is judged with the text matrix as it stands. Vertical fonts
// advance downwards. Every other operation is written as it was read, except
// what the hooks replace. A marked-content sequence ("BDC") that lost glyphs
// also loses the "ActualText", "Alt" and "E" entries of its inline
// properties, which would repeat the removed text, or asks the hooks to drop
// those of its named property list. Fails with the hooks' messages. The
// result refers to `operations` (see ScrubbedContent).
Result<ScrubbedContent> scrub_content(const std::vector<ParsedOperation>& operations, const PageFontMetrics& fonts,
                                      const std::vector<PdfRect>& regions, const Matrix& ctm, ScrubHooks* hooks);
// A result referring to operations about to be destroyed would be of no use.
Result<ScrubbedContent> scrub_content(std::vector<ParsedOperation>&& operations, const PageFontMetrics& fonts,
                                      const std::vector<PdfRect>& regions, const Matrix& ctm,
                                      ScrubHooks* hooks) = delete;

// The scrubbed content as content-stream text: the same text as
// encode_content(owned_operations(content)), with kept operations written
// straight from their operand texts. Fails as encode_content does.
Result<std::string> encode_scrubbed(const ScrubbedContent& content);

// Every operation of the scrubbed content as its own ContentOperation, kept
// ones as unchanged_operation gives them.
std::vector<ContentOperation> owned_operations(const ScrubbedContent& content);

// scrub_content of page content without hooks: XObjects, inline images and
// named property lists stay as they are.
std::vector<ContentOperation> scrub_operations(const std::vector<ParsedOperation>& operations,
                                               const PageFontMetrics& fonts,
                                               const std::vector<PdfRect>& regions);

}  // namespace sheafmill
