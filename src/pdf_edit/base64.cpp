#include "pdf_edit/base64.hpp"

#include <array>
#include <cstdint>

namespace sheafmill {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::uint8_t kInvalid = 0xFF;

// Symbol value of every byte; kInvalid outside the alphabet ("=" included).
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

std::string invalid_symbol(std::string_view text, std::size_t offset) {
    return "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
           std::to_string(offset) + ".";
}

// The offset of the first byte of text[from, to) that is no symbol.
std::size_t first_invalid(std::string_view text, std::size_t from, std::size_t to) {
    while (from < to && kDecode[static_cast<unsigned char>(text[from])] != kInvalid) ++from;
    return from;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out((n + 2) / 3 * 4, kPad);
    char* o = out.data();

    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t{in[i]} << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

// Which input gets which text, checked in this order (offsets count from 0,
// byte values are decimal):
//
// 1. "Invalid symbol B, offset P.": the first byte, in input order, that is
//    outside the alphabet (whitespace and line breaks included), or an "="
//    anywhere but the last two positions of the input.
// 2. "Invalid input length: N" (N the length of the input): the symbols before
//    the padding leave a single symbol in their last group of four, which
//    cannot hold a whole byte.
// 3. "Invalid padding": padding missing, short or extra; the symbols and the
//    "=" together must fill whole groups of four, with "=" only where the
//    last group is short ("xx==", "xxx=").
// 4. "Invalid last symbol B, offset P.": the last symbol of a short last group
//    carries set bits that no output byte takes.
//
// The empty text decodes to no bytes.
Result<std::string> base64_decode(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t pad = 0;
    while (pad < 2 && pad < n && text[n - 1 - pad] == kPad) ++pad;
    const std::size_t symbols = n - pad;
    const std::size_t tail = symbols % 4;

    std::string out(symbols / 4 * 3 + (tail == 0 ? 0 : tail - 1), '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* o = reinterpret_cast<unsigned char*>(out.data());

    // Whole groups: one lookup per symbol; an invalid symbol (0xFF) shows in
    // the OR of the four values.
    const std::size_t whole_end = symbols - tail;
    for (std::size_t i = 0; i < whole_end; i += 4, o += 3) {
        const std::uint8_t a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]],
                           d = kDecode[in[i + 3]];
        if ((a | b | c | d) & 0xC0)
            return std::unexpected(invalid_symbol(text, first_invalid(text, i, i + 4)));
        const std::uint32_t v =
            (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
    }
    if (std::size_t bad = first_invalid(text, whole_end, symbols); bad < symbols) {
        return std::unexpected(invalid_symbol(text, bad));
    }

    if (tail == 1) return std::unexpected("Invalid input length: " + std::to_string(n));
    if ((tail == 0 && pad != 0) || (tail == 2 && pad != 2) || (tail == 3 && pad != 1)) {
        return std::unexpected("Invalid padding");
    }
    if (tail == 0) return out;

    std::uint32_t v = 0;
    for (std::size_t i = whole_end; i < symbols; ++i) v = (v << 6) | kDecode[in[i]];
    // Two symbols carry one byte and four spare bits, three carry two bytes and two.
    const unsigned spare_bits = tail == 2 ? 4 : 2;
    if (v & ((1u << spare_bits) - 1)) {
        const std::size_t last = symbols - 1;
        return std::unexpected("Invalid last symbol " + std::to_string(in[last]) + ", offset " +
                               std::to_string(last) + ".");
    }
    v >>= spare_bits;
    if (tail == 2) {
        o[0] = static_cast<unsigned char>(v);
    } else {
        o[0] = static_cast<unsigned char>(v >> 8);
        o[1] = static_cast<unsigned char>(v);
    }
    return out;
}

}  // namespace sheafmill
