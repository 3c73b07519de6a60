/*
 * Converts between UTF-8 bytes and code points. decode_utf8 walks the bytes as a small state
 * machine: a lead byte sets how many continuation bytes follow, and the range the next
 * continuation may take is narrowed after some lead bytes, so overlong forms, surrogates and
 * values above U+10FFFF turn into U+FFFD. append_utf8 encodes one code point back, and utf8_lossy
 * joins the two. The byte-string trim decodes, finds the white space by code point and maps the
 * counts back to byte offsets with utf8_length.
 */
#include "pdf_edit/utf8.hpp"

namespace sheafmill {

namespace {

// Byte count append_utf8 writes for c, kept in step with its branches.
std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For example, U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string decode_utf8(std::string_view bytes) {
    constexpr char32_t replacement = 0xFFFD;
    std::u32string out;
    char32_t code = 0;
    int needed = 0, seen = 0;
    // Allowed range of the next continuation byte. Only the first continuation can be narrowed,
    // and the range is reset after each byte.
    unsigned char lower = 0x80, upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            ++i;
            if (b < 0x80) {
                out += b;
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                code = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                // After E0 the next byte needs A0 or more (no overlong form), and after ED at most
                // 9F (no surrogates). F0 and F4 below do the same for overlong forms and for
                // values past U+10FFFF.
                if (b == 0xE0) lower = 0xA0;
                if (b == 0xED) upper = 0x9F;
                needed = 2;
                code = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;
                needed = 3;
                code = b & 0x07;
            } else {
                out += replacement;
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The byte is looked at again as the start of something new.
            out += replacement;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        code = (code << 6) | (b & 0x3F);
        if (++seen == needed) {
            out += code;
            needed = seen = 0;
        }
    }
    // A sequence cut off by the end of the input gives one replacement.
    if (needed != 0) out += replacement;
    return out;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::u32string_view trim_white_space(std::u32string_view s) {
    while (!s.empty() && is_unicode_white_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_unicode_white_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_white_space(std::string_view s) {
    const std::u32string points = decode_utf8(s);
    std::size_t front = 0, back = points.size();
    while (front < back && is_unicode_white_space(points[front])) ++front;
    while (back > front && is_unicode_white_space(points[back - 1])) --back;
    // All white space: an empty view at the start of s.
    if (front == back) return s.substr(0, 0);
    // Whitespace characters are valid UTF-8, so their byte lengths tell
    // where the kept text lies.
    std::size_t start = 0, end = s.size();
    for (std::size_t i = 0; i < front; ++i) start += utf8_length(points[i]);
    for (std::size_t i = back; i < points.size(); ++i) end -= utf8_length(points[i]);
    return s.substr(start, end - start);
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    for (char32_t c : decode_utf8(bytes)) append_utf8(out, c);
    return out;
}

}  // namespace sheafmill
