// Follows the text state through a page's operations and takes out every
// glyph that lies inside a region, leaving the glyphs that stay where they
// were, and the line art inside the regions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <qpdf/QPDFObjGen.hh>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redaction/marked_content.hpp"
#include "pdf_edit/redaction/redact_geometry.hpp"
#include "pdf_edit/redaction/scrub_content.hpp"
#include "pdf_edit/redaction/scrub_fonts.hpp"
#include "pdf_edit/redaction/scrub_paths.hpp"

namespace sheafmill {

// The first six operands as a matrix, when there are six and all are numbers.
std::optional<Matrix> operands_as_matrix(const std::vector<ContentValue>& operands);

// The text state that "q" saves and that a form XObject takes over from
// the content drawing it: the font (none: every code 500, one byte long),
// its size and the spacing, scaling, leading and rise.
struct TextState {
    const FontMetrics* font = nullptr;
    double size = 12;
    double char_spacing = 0;  // Tc
    double word_spacing = 0;  // Tw
    double horizontal = 1;    // Th, a factor
    double leading = 0;       // TL
    double rise = 0;          // Ts
};

// How one content is drawn: the matrix and text state it starts with, the
// content stream it is (the page's, or a form XObject's as the file holds
// it), which names its marked content, and the page as readers show it, in
// the page's user space (none: glyphs are judged by their centres alone).
struct DrawnContent {
    Matrix ctm;
    TextState text;
    QPDFObjGen content;
    std::optional<PdfRect> shown_page = std::nullopt;
};

// What a graphics state set by "gs" means to the scrub: the font and size
// of its "Font" entry, and the operations to write in place of the "gs"
// (its soft mask's group lost glyphs or pixels), or nothing to keep it.
struct GraphicsStateUse {
    const FontMetrics* font = nullptr;  // must outlive the scrub
    std::optional<double> size;
    std::optional<std::vector<ContentOperation>> replacement;
};

// What the scrub of one content asks of its surroundings: the XObjects and
// inline images it draws, and the named property lists of its marked
// content, which live in its resources.
class ScrubHooks {
  public:
    virtual ~ScrubHooks() = default;
    // A "Do" drawn with the matrix: the operations to write in its place, or
    // nothing to keep it as it is.
    // A form XObject takes over the text state.
    virtual Result<std::optional<std::vector<ContentOperation>>> xobject(const ParsedOperation& operation,
                                                                         const Matrix& ctm,
                                                                         const TextState& text) = 0;
    // A "gs" with the matrix it is set with.
    virtual Result<GraphicsStateUse> graphics_state(const ParsedOperation& operation, const Matrix& ctm) = 0;
    // An inline image ("EI", see parse_content) drawn with the matrix.
    virtual Result<std::optional<ContentOperation>> inline_image(const ParsedOperation& operation,
                                                                 const Matrix& ctm) = 0;
    // A marked-content sequence whose properties are the named property list
    // lost glyphs: the list's text entries ("ActualText", "Alt", "E",
    // "Contents" and the like) are to go. Gives whether anything changed.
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
    // The marked-content sequences with an "MCID" (in their inline
    // properties) around a removed glyph or a replaced XObject or inline
    // image, each once, in the order they were found; those of the form
    // XObjects drawn are added by whoever scrubs those.
    std::vector<MarkedContentRef> emptied_marked_content;
};

// The operations with every glyph removed whose drawn box has its centre in
// one of the regions: the box runs along its advance (without the character
// and word spacing after it) and over the font's height (a Type3 glyph's
// own, when it gives one), with rise, scaling, the text matrix and the
// matrix of the drawing applied; for vertical writing it runs over its
// width and its vertical advance. A glyph whose centre lies off the shown
// page goes too when the regions cover all of its box that lies on the page. Only text-showing operations that lose glyphs change:
// they become "TJ" arrays whose numbers carry the removed advance, so the
// text after them keeps its place ("'" and the double-quote operator keep
// their line move and spacing as separate operations). Text shown outside
// BT ... ET is judged with the text matrix as it stands. A font set by "gs"
// is used as one set by "Tf". Vertical fonts
// advance downwards. Every other operation is written as it was read, except
// what the hooks replace. A marked-content sequence ("BDC") that lost glyphs
// also loses the text entries of its inline properties ("ActualText",
// "Alt", "E", "Contents" and the like), which would repeat the removed text,
// or asks the hooks to drop those of its named property list; so does one
// around an XObject or inline image that the hooks replace, and one around
// line art cut at a region (see PathScrub: paths painted under a region lose
// what lies inside it; shadings painted there are clipped out of it). Fails
// with the hooks' messages, and with "cut line art: " and the reason for
// coordinates too large to compute with. The result refers to `operations`
// (see ScrubbedContent).
Result<ScrubbedContent> scrub_content(const std::vector<ParsedOperation>& operations, const PageFontMetrics& fonts,
                                      const std::vector<PdfRect>& regions, const DrawnContent& drawn,
                                      ScrubHooks* hooks);
// A result referring to operations about to be destroyed would be of no use.
Result<ScrubbedContent> scrub_content(std::vector<ParsedOperation>&& operations, const PageFontMetrics& fonts,
                                      const std::vector<PdfRect>& regions, const DrawnContent& drawn,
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
