// Where a line of text may break, and in what order and runs it is drawn,
// by ICU's implementations of the Unicode algorithms: the bidirectional
// algorithm for the visual order of a line, script runs so that each run is
// shaped with its own script, the line breaker for the places a line may
// end, and grapheme clusters for breaking inside a word wider than its room.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sheafmill {

// A run of one direction and one script.
struct TextRun {
    std::size_t start = 0, length = 0;  // in the line's characters
    bool right_to_left = false;
    // Its ISO 15924 code ("Latn", "Arab", "Hani", ...); "Zyyy" for a run of
    // characters common to all scripts (digits, punctuation) alone.
    std::string script = "Zyyy";
};

// The line's runs in the order they are drawn from left to right. The line
// takes the direction of its first strong character. Characters common to
// several scripts and combining marks belong to the script around them; a
// left-to-right run (the digits inside Arabic text) is never in a
// right-to-left script.
std::vector<TextRun> visual_runs(const std::u32string& line);

// The places where a line of the text may end, as the number of characters
// before each, ascending; the last is the text's length. A line break in
// the text ends a line there.
std::vector<std::size_t> line_break_places(const std::u32string& text, const std::string& language);

// The ends of the text's grapheme clusters (a base with its marks, a
// conjunct's parts), as the number of characters before each, ascending.
std::vector<std::size_t> cluster_ends(const std::u32string& text);

}  // namespace sheafmill
