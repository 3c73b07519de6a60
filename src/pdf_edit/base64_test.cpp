/*
 * Checks base64_encode and base64_decode in three ways. Fixed vectors are checked in both
 * directions, a long pseudo-random buffer makes round trips at each length modulo three, and a
 * table of refused texts must each give its exact error text. Vector and BadText are plain pairs
 * that the loops walk in order.
 */
#include "pdf_edit/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace sheafmill {
namespace {

// One pair, checked both ways: encoding bytes must give exactly text, and decoding text must give
// bytes back.
struct Vector {
    std::string bytes;
    std::string text;
};

// RFC 4648's test vectors, and bytes that use the "+" and "/" symbols.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xFB\xFF", "+/8="},
    {std::string("\0\0\0", 3), "AAAA"},
    {"\xFF\xFF\xFF", "////"},
};

TEST(Base64, EncodesAndDecodesTheKnownVectors) {
    for (const Vector& v : kVectors) {
        EXPECT_EQ(base64_encode(v.bytes), v.text);
        auto decoded = base64_decode(v.text);
        // ASSERT ends the test before *decoded is read from an error value; the message names the
        // failing text.
        ASSERT_TRUE(decoded.has_value()) << v.text << ": " << decoded.error();
        EXPECT_EQ(*decoded, v.bytes) << v.text;
    }
}

TEST(Base64, OneByteGivesFourCharactersEndingInTwoFills) {
    // One byte fills a single group of four: two symbols carry its eight bits and two "=" fill the
    // rest.
    const std::string text = base64_encode("\x7F");
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text.substr(2), "==");
}

TEST(Base64, RoundTripsEveryByteAtEveryLengthModThree) {
    std::string bytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        // The first 256 bytes are 0 to 255 in order, so every byte value is encoded; the rest is
        // the top byte of a linear congruential generator whose uint32 state wraps modulo 2^32.
        bytes.push_back(static_cast<char>(i < 256 ? i : static_cast<int>(state >> 24)));
    }
    // 100000 % 3 is 1, so the cuts 100000, 99999 and 99998 leave last groups of one, zero and two
    // bytes.
    for (std::size_t cut : {bytes.size(), bytes.size() - 1, bytes.size() - 2}) {
        const std::string part = bytes.substr(0, cut);
        const std::string text = base64_encode(part);
        // Four symbols per started group of three bytes: cut 100000 gives 100002 / 3 * 4 = 133336.
        EXPECT_EQ(text.size(), (cut + 2) / 3 * 4);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        auto decoded = base64_decode(text);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, part);
    }
}

struct BadText {
    std::string text;
    std::string error;
};

TEST(Base64, RefusesNonCanonicalText) {
    const BadText cases[] = {
        // Bytes outside the alphabet, at their offset, the first one in input order.
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
        {" Zm9v", "Invalid symbol 32, offset 0."},
        {"Zm9vYm!y", "Invalid symbol 33, offset 6."},
        {"Zm9v-_==", "Invalid symbol 45, offset 4."},
        {"Zm9vYm_y", "Invalid symbol 95, offset 6."},
        {"\xC3\xA9==", "Invalid symbol 195, offset 0."},
        {"Zm9v!", "Invalid symbol 33, offset 4."},
        {"Zg=\n", "Invalid symbol 61, offset 2."},
        // "=" before the last two positions.
        {"Zm=v", "Invalid symbol 61, offset 2."},
        {"=Zm9", "Invalid symbol 61, offset 0."},
        {"Zg==Zg==", "Invalid symbol 61, offset 2."},
        {"Zg===", "Invalid symbol 61, offset 2."},
        {"Zg====", "Invalid symbol 61, offset 2."},
        {"===", "Invalid symbol 61, offset 0."},
        // One symbol alone in the last group.
        {"Z", "Invalid input length: 1"},
        {"Zm9vY", "Invalid input length: 5"},
        {"Zm9vY=", "Invalid input length: 6"},
        {"Z==", "Invalid input length: 3"},
        // Missing, short or extra padding.
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zm8==", "Invalid padding"},
        {"Zm9v=", "Invalid padding"},
        {"Zm9v==", "Invalid padding"},
        {"=", "Invalid padding"},
        {"==", "Invalid padding"},
        {"Zh=", "Invalid padding"},
        // Set bits that no byte takes.
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9vZ/==", "Invalid last symbol 47, offset 5."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zm9vZm9=", "Invalid last symbol 57, offset 6."},
    };
    // "Zg===" shows the order: padding counts at most two "=", so the "=" at offset 2 is read as a
    // symbol and reported before length or padding.
    for (const BadText& c : cases) {
        auto decoded = base64_decode(c.text);
        ASSERT_FALSE(decoded.has_value()) << c.text;
        // The whole error text is compared, so offsets and byte values in it must match exactly.
        EXPECT_EQ(decoded.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace sheafmill
