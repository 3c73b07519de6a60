// The runs of one line of text in the order they are drawn, left to right:
// a simplified bidirectional ordering. Letters of the right-to-left scripts
// (Hebrew, Arabic, Syriac, Thaana, N'Ko and their presentation forms) make
// right-to-left runs and all other letters left-to-right ones; the line
// takes the direction of its first such letter. Numbers (digits with the
// separators between them and the signs beside them) stay left to right,
// also inside right-to-left text. Other characters (spaces, punctuation,
// marks) take the direction of the letters or digits on both sides when
// these agree, else the line's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sheafmill {

struct BidiRun {
    std::size_t start = 0, length = 0;  // in the line's characters
    bool right_to_left = false;
};

std::vector<BidiRun> visual_runs(const std::u32string& line);

}  // namespace sheafmill
