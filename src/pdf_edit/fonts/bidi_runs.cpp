#include "pdf_edit/fonts/bidi_runs.hpp"

#include <algorithm>
#include <string_view>

namespace sheafmill {
namespace {

enum class Kind { left, right, number, other };

bool is_right_to_left_letter(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF && !(c >= 0x0660 && c <= 0x0669) && !(c >= 0x06F0 && c <= 0x06F9)) ||
           (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

bool is_digit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

// Combining marks, which take the direction of the letter before them.
bool is_mark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D || c == 0x200C;
}

Kind kind_of(char32_t c) {
    if (is_right_to_left_letter(c)) return Kind::right;
    if (is_digit(c)) return Kind::number;
    if (c < 0x80) return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ? Kind::left : Kind::other;
    if (is_mark(c) || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x00A0 && c <= 0x00BF) ||
        c == 0x00D7 || c == 0x00F7 || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF20))
        return Kind::other;
    return Kind::left;
}

}  // namespace

std::vector<BidiRun> visual_runs(const std::u32string& line) {
    const std::size_t n = line.size();
    std::vector<Kind> kinds(n);
    for (std::size_t i = 0; i < n; ++i) kinds[i] = kind_of(line[i]);
    // A separator between two digits, and percent and currency signs
    // beside digits, belong to the number.
    for (std::size_t i = 0; i < n; ++i) {
        if (kinds[i] != Kind::other) continue;
        const bool before = i > 0 && kinds[i - 1] == Kind::number, after = i + 1 < n && kinds[i + 1] == Kind::number;
        const bool separator = std::u32string_view(U".,:/\u066B\u066C").find(line[i]) != std::u32string_view::npos;
        const bool sign = std::u32string_view(U"%$#+\u00A2\u00A3\u00A5\u20AC\u066A").find(line[i]) != std::u32string_view::npos;
        if ((separator && before && after) || (sign && (before || after))) kinds[i] = Kind::number;
    }
    auto first_letter = std::find_if(kinds.begin(), kinds.end(), [](Kind k) { return k == Kind::left || k == Kind::right; });
    const bool line_rtl = first_letter != kinds.end() && *first_letter == Kind::right;

    // Each letter and digit's direction: a digit's is that of the letter
    // before it (the line's when none is). Its level: 0 left to right, 1
    // right to left, 2 left to right within right to left.
    std::vector<int> rtl(n, 0), levels(n, line_rtl ? 1 : 0);
    bool last_rtl = line_rtl;
    for (std::size_t i = 0; i < n; ++i) {
        if (kinds[i] == Kind::other) continue;
        if (kinds[i] != Kind::number) last_rtl = kinds[i] == Kind::right;
        rtl[i] = last_rtl ? 1 : 0;
        if (kinds[i] == Kind::right) levels[i] = 1;
        else if (kinds[i] == Kind::left) levels[i] = line_rtl ? 2 : 0;
        else levels[i] = last_rtl || line_rtl ? 2 : 0;
    }
    // Characters between them: the direction on both sides when it is the
    // same, else the line's; a mark goes with the character before it.
    for (std::size_t i = 0; i < n;) {
        if (kinds[i] != Kind::other) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && kinds[end] == Kind::other) ++end;
        const int before = i == 0 ? line_rtl : rtl[i - 1];
        const int after = end == n ? line_rtl : rtl[end];
        const int direction = before == after ? before : line_rtl;
        const int level = direction == 1 ? 1 : (line_rtl ? 2 : 0);
        for (std::size_t j = i; j < end; ++j) levels[j] = is_mark(line[j]) && j > 0 ? levels[j - 1] : level;
        i = end;
    }

    // Runs in the line's order, then reversed from the highest level down
    // to the lowest odd one.
    std::vector<BidiRun> runs;
    std::vector<int> run_levels;
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i;
        while (end < n && levels[end] == levels[i]) ++end;
        runs.push_back({i, end - i, levels[i] % 2 == 1});
        run_levels.push_back(levels[i]);
        i = end;
    }
    const int highest = run_levels.empty() ? 0 : *std::max_element(run_levels.begin(), run_levels.end());
    for (int level = highest; level >= 1; --level) {
        for (std::size_t i = 0; i < runs.size();) {
            if (run_levels[i] < level) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < runs.size() && run_levels[end] >= level) ++end;
            std::reverse(runs.begin() + i, runs.begin() + end);
            std::reverse(run_levels.begin() + i, run_levels.begin() + end);
            i = end;
        }
    }
    return runs;
}

}  // namespace sheafmill
