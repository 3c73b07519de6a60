/*
 * Tests the PDF and image reads on files in a scratch folder, with image fixtures made in code.
 * PNGs are either assembled chunk by chunk or written by libpng. A hand-built PNG can carry
 * headers libpng refuses to write: zero or oversized dimensions, or a broken checksum. The PDF
 * tests check the bytes returned and how the allowlist changes, or stays the same after a failure.
 * The image tests show that the content picks the type and which check refuses each bad file. They
 * also cover the size limit and the mime routing in image_dimensions.
 */
#include "commands/read_commands.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/testing/test_files.hpp"
#include "pdf_edit/base64.hpp"

namespace sheafmill {
namespace {

// ---- Fixtures made in code ----

std::string be32(std::uint32_t v) {
    // PNG stores its lengths and header fields as big-endian 32-bit numbers, most significant byte
    // first.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The CRC-32 that PNG puts after each chunk: reflected polynomial 0xEDB88320, start value all
// ones, and the result inverted at the end.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise. The polynomial
        // is therefore XORed in only for odd values, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string png_chunk(const std::string& type, const std::string& data) {
    // The CRC covers the type and the data but not the length, as libpng checks it.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A PNG made by hand up to its first (empty) image data chunk, so that any
// header at all can be written, even one libpng would not write.
std::string handmade_png(std::uint32_t width, std::uint32_t height) {
    // The five bytes after width and height complete the thirteen-byte header data. The width and
    // height go in unchecked, so any value can be tested.
    const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    // An empty image-data chunk is enough for a header read, which stops when it reaches that
    // chunk.
    return std::string(PNG_MAGIC) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", "") + png_chunk("IEND", "");
}

// libpng's write callback, appending each block to the std::string passed as the io pointer.
void append_png_output(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// A real RGB PNG written by libpng.
std::string written_png(png_uint_32 width, png_uint_32 height) {
    std::string out;
    // Three bytes per pixel, to match the 8-bit RGB header set below.
    std::vector<png_byte> row(width * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error function of its own, a libpng write failure jumps back here. The fixture comes
    // back empty and the test is marked failed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    png_set_write_fn(png, &out, append_png_output, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y) {
        for (png_uint_32 x = 0; x < width; ++x) {
            // Channel values come from the position, cut to a byte, so the rows are not all alike.
            row[3 * x] = static_cast<png_byte>(x);
            row[3 * x + 1] = static_cast<png_byte>(y);
            row[3 * x + 2] = 0x80;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Start of image and a baseline frame header of 640 by 480.
const std::string kJpeg(
    "\xFF\xD8\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 21);
// Built from pieces with given lengths because one piece holds a NUL byte, which a plain literal
// would end at.
const std::string kPdf =
    std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15) + std::string("\0\x01\xFF\r\n", 5) + "%%EOF\n";

class ReadCommands : public testing_files::ScratchFolder {};
using testing_files::Unprivileged;

// ---- read_pdf_file ----

TEST_F(ReadCommands, ReadPdfFileAnswersTheExactBytesAndAllowsTheFile) {
    PdfAllowlist allowlist;
    const std::string p = write("doc.pdf", kPdf);
    // The relative name is read, but the allowlist receives the canonical path p. The last check
    // below shows the relative spelling is no member.
    auto bytes = read_pdf_file(allowlist, "doc.pdf");
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(*bytes, kPdf);
    EXPECT_EQ(allowlist.size(), 1u);
    EXPECT_TRUE(is_path_allowed(allowlist, p));
    EXPECT_FALSE(is_path_allowed(allowlist, "doc.pdf"));
}

TEST_F(ReadCommands, OneFileUnderSeveralSpellingsIsOneMember) {
    PdfAllowlist allowlist;
    const std::string p = write("doc.pdf", kPdf);
    // The upper-case ".PDF" on the link passes the case-blind extension checks. All four spellings
    // resolve to p, so the allowlist keeps one member.
    make_link(p, "alias.PDF");
    for (std::string spelling : {std::string("doc.pdf"), p, std::string("./alias.PDF"), path("./doc.pdf")}) {
        auto bytes = read_pdf_file(allowlist, spelling);
        ASSERT_TRUE(bytes.has_value()) << spelling << ": " << bytes.error();
    }
    EXPECT_EQ(allowlist.size(), 1u);
    EXPECT_TRUE(is_path_allowed(allowlist, p));
}

TEST_F(ReadCommands, FailedReadsLeaveTheAllowlistUnchanged) {
    PdfAllowlist allowlist;
    const std::string good = write("good.pdf", kPdf);
    ASSERT_TRUE(read_pdf_file(allowlist, good).has_value());

    write("notes.txt", kPdf);
    // The link has a .pdf name but resolves to a .txt file. It is refused by the extension check
    // on the canonical path.
    make_link(path("notes.txt"), "notes.pdf");
    make_dir("folder.pdf");
    write("fake.pdf", "GIF89a");
    // One byte over MAX_PDF_BYTES.
    write_sparse("huge.pdf", kPdf, 536870913);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"notes.txt", "Only .pdf files can be opened"},
        {"notes.pdf", "Only .pdf files can be opened"},
        {"missing.pdf", "Not a file: missing.pdf"},
        {"folder.pdf", "Not a file: folder.pdf"},
        {"huge.pdf", "PDF too large (536870913 bytes; max 536870912 bytes)"},
        {"fake.pdf", "File does not look like a PDF"},
    };
    for (const auto& c : cases) {
        auto bytes = read_pdf_file(allowlist, c.path);
        ASSERT_FALSE(bytes.has_value()) << c.path;
        EXPECT_EQ(bytes.error(), c.error);
        EXPECT_EQ(allowlist.size(), 1u) << c.path;
        // Each refusal leaves the one earlier member alone and adds nothing under the absolute
        // spelling.
        EXPECT_FALSE(is_path_allowed(allowlist, path(c.path))) << c.path;
    }
}

// ---- read_image_file ----

TEST_F(ReadCommands, TheContentDecidesTheImageType) {
    const std::string png = written_png(3, 2);
    const struct {
        std::string name;
        std::string content;
        std::string mime;
        std::uint32_t width;
        std::uint32_t height;
    } cases[] = {
        {"photo.JPEG", kJpeg, "image/jpeg", 640, 480},
        {"photo.jpg", kJpeg, "image/jpeg", 640, 480},
        {"a.png", kJpeg, "image/jpeg", 640, 480},
        {"b.jpg", png, "image/png", 3, 2},
        {"c.PnG", png, "image/png", 3, 2},
    };
    for (const auto& c : cases) {
        write(c.name, c.content);
        auto info = read_image_file(c.name);
        ASSERT_TRUE(info.has_value()) << c.name << ": " << info.error();
        EXPECT_EQ(info->mime, c.mime) << c.name;
        EXPECT_EQ(info->width, c.width) << c.name;
        EXPECT_EQ(info->height, c.height) << c.name;
        // The base64 covers the whole file, not just the part measured.
        EXPECT_EQ(info->dataBase64, base64_encode(c.content)) << c.name;
    }
}

TEST_F(ReadCommands, ARealPngGivesItsSizeAndItsBytes) {
    const std::string png = written_png(640, 480);
    write("picture.png", png);
    auto info = read_image_file("picture.png");
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->mime, "image/png");
    EXPECT_EQ(info->width, 640u);
    EXPECT_EQ(info->height, 480u);
    // A round trip proves every byte of a file written by libpng comes back unchanged.
    auto decoded = base64_decode(info->dataBase64);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, png);
}

TEST_F(ReadCommands, ReadImageFileRefusals) {
    write("a.gif", written_png(1, 1));
    write("picture", kJpeg);
    write("picture.", kJpeg);
    write(".png", kJpeg);
    write("two.jpg", "\xFF\xD8");
    write("prefix.png", std::string(PNG_MAGIC.substr(0, 7)));
    write("empty.png", "");
    write("gif.png", "GIF89a\x01\x00\x01\x00");
    write("start.jpg", "\xFF\xD8\xFF");
    // It starts with the three JPEG signature bytes, so it passes sniffing. The JPEG reader then
    // finds no dimensions in what follows.
    write("noframe.jpg",
          kJpeg.substr(0, 3) + std::string("\xE0\x00\x04\x00\x00\xFF\xD9", 7) + std::string(8, '\0'));
    make_dir("folder.png");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"x.png", "Not a file: x.png"},
        {"missing.gif", "Not a file: missing.gif"},
        {"folder.png", "Not a file: folder.png"},
        {"a.gif", "Only PNG and JPEG images are supported"},
        {"picture", "Only PNG and JPEG images are supported"},
        {"picture.", "Only PNG and JPEG images are supported"},
        {".png", "Only PNG and JPEG images are supported"},
        {"two.jpg", "File is not a valid PNG or JPEG"},
        {"prefix.png", "File is not a valid PNG or JPEG"},
        {"empty.png", "File is not a valid PNG or JPEG"},
        {"gif.png", "File is not a valid PNG or JPEG"},
        {"start.jpg", "Could not read JPEG dimensions"},
        {"noframe.jpg", "Could not read JPEG dimensions"},
    };
    // Order of the refusals: a file must exist before its extension is judged, and the extension
    // comes before the content. "two.jpg" has 2 bytes, short of JPEG_MAGIC's 3, and "prefix.png"
    // has 7 of the 8 PNG signature bytes, so both fail sniffing. "start.jpg" passes sniffing with
    // exactly 3 bytes but fails in the JPEG reader.
    for (const auto& c : cases) {
        auto info = read_image_file(c.path);
        ASSERT_FALSE(info.has_value()) << c.path;
        EXPECT_EQ(info.error(), c.error) << c.path;
    }
}

TEST_F(ReadCommands, AcceptsTheLargestImageAndRefusesOneByteMore) {
    // Exactly MAX_IMAGE_BYTES, so it is accepted.
    write_sparse("largest.jpg", kJpeg, 41943040);
    auto info = read_image_file("largest.jpg");
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->width, 640u);
    // 41943040 bytes make ceil(41943040 / 3) = 13981014 groups of four characters, 55924056 in
    // all.
    EXPECT_EQ(info->dataBase64.size(), 55924056u);

    write_sparse("over.jpg", kJpeg, 41943041);
    auto over = read_image_file("over.jpg");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "Image too large (41943041 bytes; max 41943040 bytes)");
}

TEST_F(ReadCommands, PngHeadersThatCannotBeUsed) {
    std::string bad_crc = handmade_png(4, 4);
    // Offset 29 is 8 signature bytes, 4 length bytes, 4 type bytes and the 13 data bytes, so it
    // points at the first CRC byte.
    bad_crc[8 + 8 + 13] ^= 0x01;  // the first byte of the header chunk's check sum
    const struct {
        std::string content;
        std::string error;
    } cases[] = {
        {handmade_png(0, 10), "PNG header: Invalid IHDR data"},
        {handmade_png(10, 0), "PNG header: Invalid IHDR data"},
        {handmade_png(0x80000000u, 1), "PNG header: PNG unsigned integer out of range"},
        {bad_crc, "PNG header: IHDR: CRC error"},
        {std::string(PNG_MAGIC), "PNG header: Read beyond end of data"},
        {handmade_png(4, 4).substr(0, 20), "PNG header: Read beyond end of data"},
    };
    // Zero sizes are refused by libpng itself, before read_image_file's own zero check. 0x80000000
    // is beyond the 31-bit limit the reader sets. The bare signature and the 20-byte cut both run
    // out of data inside the read callback.
    int i = 0;
    for (const auto& c : cases) {
        const std::string name = "case" + std::to_string(i++) + ".png";
        write(name, c.content);
        auto info = read_image_file(name);
        ASSERT_FALSE(info.has_value()) << name;
        EXPECT_EQ(info.error(), c.error) << name;
    }
}

TEST_F(ReadCommands, ReportsLargePngSizesAsTheHeaderGivesThem) {
    // Beyond libpng's default cap of a million pixels a side, within the format's own.
    write("wide.png", handmade_png(2000000, 1));
    // Read through read_image_file, so the size also passes the sniffing and size checks on the
    // way.
    auto info = read_image_file("wide.png");
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->width, 2000000u);
    EXPECT_EQ(info->height, 1u);
}

TEST_F(ReadCommands, ReportsAnUnreadableImage) {
    write("locked.png", written_png(1, 1));
    ASSERT_EQ(::chmod(path("locked.png").c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    Unprivileged unprivileged;
    if (unprivileged.failed()) GTEST_SKIP() << "cannot leave the root user id";
    auto info = read_image_file("locked.png");
    ASSERT_FALSE(info.has_value());
    // stat needs only search permission on the folder, so the checks pass until the read is
    // refused. The message names "locked.png" as received, not a canonical path.
    EXPECT_EQ(info.error(), "Failed to read locked.png: Permission denied (os error 13)");
}

// ---- image_dimensions ----

TEST(ImageDimensions, TheMimeChoosesTheReader) {
    const std::string png = handmade_png(7, 5);
    auto png_size = image_dimensions("image/png", png);
    ASSERT_TRUE(png_size.has_value()) << png_size.error();
    EXPECT_EQ(*png_size, std::make_pair(7u, 5u));

    // Every other mime reads a JPEG.
    for (const char* mime : {"image/jpeg", "image/gif", ""}) {
        // "image/gif" and the empty mime both reach the JPEG reader, so they measure the JPEG like
        // "image/jpeg".
        auto jpeg_size = image_dimensions(mime, kJpeg);
        ASSERT_TRUE(jpeg_size.has_value()) << mime << ": " << jpeg_size.error();
        EXPECT_EQ(*jpeg_size, std::make_pair(640u, 480u));
        // PNG bytes given to the JPEG reader fail on its own signature check.
        auto wrong = image_dimensions(mime, png);
        ASSERT_FALSE(wrong.has_value());
        EXPECT_EQ(wrong.error(), "Not a JPEG file");
    }

    // The PNG route fails at libpng's signature check, and its message carries the "PNG header: "
    // prefix.
    auto not_png = image_dimensions("image/png", kJpeg);
    ASSERT_FALSE(not_png.has_value());
    EXPECT_EQ(not_png.error(), "PNG header: Not a PNG file");
}

}  // namespace
}  // namespace sheafmill
