/*
 * Table-driven tests of jpeg_dimensions. Small builders assemble marker bytes, length-prefixed
 * segments, frame headers and a scan. Each JpegCase pairs such bytes with either the expected
 * width and height or the expected error text, and one parameterized test checks every case.
 */
#include "pdf_edit/jpeg.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace sheafmill {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Two bytes, high byte first, as JPEG stores lengths and sizes: 640 gives 02 80.
std::string be16(std::uint32_t v) { return bytes({static_cast<int>(v >> 8), static_cast<int>(v & 0xFF)}); }

// Start of image. With the FF that opens the next segment, it forms the FF D8 FF prefix that
// jpeg_dimensions checks first.
const std::string kSoi = bytes({0xFF, 0xD8});

// A marker segment: FF, marker, the length (payload + 2), the payload.
std::string segment(int marker, const std::string& payload) {
    // The length counts its own two bytes but not the FF and marker bytes: a 15-byte payload gives
    // 00 11, and the segment is 19 bytes.
    return bytes({0xFF, marker}) + be16(static_cast<std::uint32_t>(payload.size() + 2)) + payload;
}

// A frame header for three components.
std::string frame(int marker, std::uint32_t width, std::uint32_t height) {
    // The payload is precision, height, width and then three components, so the height sits 5
    // bytes after the FF and the width 7 bytes after it. Built with C4, C8 or CC, it gives table
    // segments shaped like frames.
    return segment(marker, bytes({0x08}) + be16(height) + be16(width) +
                               bytes({0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01}));
}

// The length argument keeps the NUL after JFIF, where construction from the bare literal would
// stop.
const std::string kApp0 = segment(0xE0, std::string("JFIF\0", 5) + bytes({1, 1, 0, 0, 1, 0, 1, 0, 0}));
const std::string kDqt = segment(0xDB, std::string(65, '\x01'));
// Start of scan plus 16 filler bytes; jpeg_dimensions stops at DA, so nothing after it is read.
const std::string kScan =
    segment(0xDA, bytes({0x01, 0x01, 0x00, 0x00, 0x3F, 0x00})) + std::string(16, '\x55');

// A width of 0 marks an error case: the height is then not checked, and error holds the expected
// text.
struct JpegCase {
    const char* name;
    std::string data;
    std::uint32_t width = 0;  // 0: the error below is expected
    std::uint32_t height = 0;
    const char* error = "";
};

class JpegDimensions : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegDimensions, ReadsTheFirstUsableFrame) {
    const JpegCase& c = GetParam();
    auto result = jpeg_dimensions(c.data);
    if (c.width != 0) {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->first, c.width);
        EXPECT_EQ(result->second, c.height);
    } else {
        // The streamed text is built only when the assertion fails, that is when the result holds
        // a value, so reading result->first there is valid.
        ASSERT_FALSE(result.has_value()) << result->first << "x" << result->second;
        EXPECT_EQ(result.error(), c.error);
    }
}

// These must match jpeg_dimensions' messages exactly, since the test compares the text.
constexpr const char* kNoSize = "Could not read JPEG dimensions";
constexpr const char* kNotJpeg = "Not a JPEG file";

// A frame header whose segment ends exactly at the end of the data: the
// last size byte is the last byte.
const std::string kTightFrame = kSoi + segment(0xC0, bytes({0x08}) + be16(3) + be16(5));

// Each test takes its name from the case, so names must be unique identifiers. In
// FrameEndsAtTheLastByte, SOI, FF C0, length 7 and a five-byte payload make 11 bytes. At p = 2,
// the check 10 < 11 holds and segment_end is 11, not past the end, so 5 by 3 is read; without the
// last byte the loop never runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegDimensions,
    testing::Values(
        JpegCase{"BaselineFrame", kSoi + frame(0xC0, 640, 480) + kScan, 640, 480},
        JpegCase{"ProgressiveAfterApp0AndDqt", kSoi + kApp0 + kDqt + frame(0xC2, 1024, 768) + kScan, 1024,
                 768},
        JpegCase{"OtherFrameKinds", kSoi + frame(0xCF, 7, 9), 7, 9},
        JpegCase{"HuffmanTableIsNoFrame", kSoi + frame(0xC4, 1, 1) + frame(0xC0, 640, 480), 640, 480},
        JpegCase{"JpgExtensionIsNoFrame", kSoi + frame(0xC8, 1, 1) + frame(0xC1, 640, 480), 640, 480},
        JpegCase{"ArithmeticTableIsNoFrame", kSoi + frame(0xCC, 1, 1) + frame(0xC3, 640, 480), 640, 480},
        JpegCase{"OnlyTablesShapedLikeFrames", kSoi + frame(0xC4, 1, 1) + frame(0xCC, 1, 1) + kScan, 0, 0,
                 kNoSize},
        JpegCase{"FillBytes", kSoi + bytes({0xFF, 0xFF}) + frame(0xC0, 640, 480), 640, 480},
        JpegCase{"OneFillByte", kSoi + bytes({0xFF}) + frame(0xC0, 640, 480), 640, 480},
        JpegCase{"StandaloneMarkersSkipped",
                 kSoi + bytes({0xFF, 0x01, 0xFF, 0xD0, 0xFF, 0xD7, 0xFF, 0xD8}) + frame(0xC0, 32, 16), 32,
                 16},
        JpegCase{"BytesBetweenSegmentsSkipped", kSoi + kApp0 + bytes({0x00, 0x12, 0x34}) + frame(0xC0, 2, 3),
                 2, 3},
        JpegCase{"ZeroWidthFrameSkipped", kSoi + frame(0xC0, 0, 480) + frame(0xC2, 640, 480), 640, 480},
        JpegCase{"ZeroHeightFrameSkipped", kSoi + frame(0xC0, 640, 0) + kDqt + frame(0xC0, 640, 480), 640,
                 480},
        JpegCase{"OnlyZeroSizeFrames", kSoi + frame(0xC0, 0, 0) + frame(0xC0, 640, 0) + kScan, 0, 0, kNoSize},
        JpegCase{"FrameEndsAtTheLastByte", kTightFrame, 5, 3},
        JpegCase{"CutOffBeforeTheFrame", kSoi + kApp0 + kDqt, 0, 0, kNoSize},
        JpegCase{"CutOffInsideTheFrame", (kSoi + frame(0xC0, 640, 480)).substr(0, 12), 0, 0, kNoSize},
        JpegCase{"LastSizeByteMissing", kTightFrame.substr(0, kTightFrame.size() - 1), 0, 0, kNoSize},
        JpegCase{"LengthBelowTwo", kSoi + bytes({0xFF, 0xE0, 0x00, 0x01}) + frame(0xC0, 640, 480), 0, 0,
                 kNoSize},
        JpegCase{"SegmentRunsPastTheEnd",
                 kSoi + bytes({0xFF, 0xC0, 0x01, 0x00, 0x08}) + be16(480) + be16(640) + std::string(20, '\0'),
                 0, 0, kNoSize},
        JpegCase{"StartOfScanBeforeAnyFrame", kSoi + kScan + frame(0xC0, 640, 480), 0, 0, kNoSize},
        JpegCase{"EndOfImageBeforeAnyFrame", kSoi + bytes({0xFF, 0xD9}) + frame(0xC0, 640, 480), 0, 0,
                 kNoSize},
        JpegCase{"StartOfImageOnly", bytes({0xFF, 0xD8, 0xFF}), 0, 0, kNoSize},
        JpegCase{"TwoBytes", bytes({0xFF, 0xD8}), 0, 0, kNotJpeg}, JpegCase{"Empty", "", 0, 0, kNotJpeg},
        JpegCase{"WrongThirdByte", bytes({0xFF, 0xD8, 0x00}) + frame(0xC0, 640, 480), 0, 0, kNotJpeg},
        JpegCase{"PngSignature", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}), 0, 0,
                 kNotJpeg}),
    [](const testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sheafmill
