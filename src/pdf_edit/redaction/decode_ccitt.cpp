/*
 * Decodes CCITT fax data by wrapping it in a small little-endian TIFF built in memory and letting
 * libtiff read it back as one strip. The PDF filter parameters choose three things: the TIFF
 * compression, the Group 3 options written into the file, and the fax mode set on the open handle.
 * MemoryFile is the handle behind libtiff's client procedures. It also collects the first error
 * message, which failure turns into the returned error. The decoded strip is inverted unless
 * BlackIs1 is set.
 */
#include "pdf_edit/redaction/decode_ccitt.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

namespace sheafmill {
namespace {

// A TIFF file held in memory, read through libtiff's client procedures.
struct MemoryFile {
    std::string bytes;
    // Read position. seek_proc may move it past the end, and read_proc then returns 0 bytes.
    toff_t at = 0;
    // First libtiff error text, kept by error_handler. Empty means libtiff reported none.
    std::string error;
};

tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    // Bytes still available after the position, or 0 when the position is at or beyond the end. A
    // short or empty read is how libtiff sees the end of the data.
    const toff_t left = file->at < file->bytes.size() ? file->bytes.size() - file->at : 0;
    const auto n = static_cast<tmsize_t>(std::min<toff_t>(left, static_cast<toff_t>(size)));
    std::memcpy(buffer, file->bytes.data() + file->at, static_cast<std::size_t>(n));
    file->at += static_cast<toff_t>(n);
    return n;
}

// The file is opened read-only, so nothing is written here. Returning 0 reports no bytes written.
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    // SEEK_SET uses the offset as it is. No bounds are checked here; reads past the end just
    // return nothing.
    if (whence == SEEK_CUR) offset += file->at;
    if (whence == SEEK_END) offset += file->bytes.size();
    file->at = offset;
    return offset;
}

int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }

// Returning 0 refuses memory mapping, so libtiff reads through read_proc. The "m" in the open mode
// also asks for no mapping.
int map_proc(thandle_t, void**, toff_t*) { return 0; }

void unmap_proc(thandle_t, void*, toff_t) {}

int error_handler(TIFF*, void* user_data, const char*, const char* format, va_list arguments) {
    auto* file = static_cast<MemoryFile*>(user_data);
    // Only the first message is kept. vsnprintf cuts its text at 511 characters.
    if (file->error.empty()) {
        char message[512];
        std::vsnprintf(message, sizeof message, format, arguments);
        file->error = message;
    }
    // A nonzero return tells libtiff the message was handled, so it is not passed on to the global
    // handler.
    return 1;
}

// Warnings are dropped.
int warning_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Low byte first, matching the II byte order in the header.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A little-endian TIFF of one strip holding the fax data.
std::string tiff_around(const std::string& data, std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                        std::uint32_t options) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    constexpr std::uint16_t short_type = 3, long_type = 4;
    std::vector<Entry> entries = {
        {256, long_type, width},         {257, long_type, height},  {258, short_type, 1},
        {259, short_type, compression},  {262, short_type, 0},      {266, short_type, 1},
        {273, long_type, 0},             {277, short_type, 1},      {278, long_type, height},
        {279, long_type, static_cast<std::uint32_t>(data.size())},
    };
    if (compression == COMPRESSION_CCITTFAX3) entries.push_back({TIFFTAG_GROUP3OPTIONS, long_type, options});
    if (compression == COMPRESSION_CCITTFAX4) entries.push_back({TIFFTAG_GROUP4OPTIONS, long_type, 0});
    // Where the data starts: 8 header bytes, 2 for the entry count, 12 per entry and 4 for the
    // next-directory offset. Group 4 has 11 entries, so the data starts at 8 + 2 + 132 + 4 = 146.
    // The RLE scheme has 10 entries, so its data starts at 134.
    const std::uint32_t data_at = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    // Byte-order mark, then the version byte '*' with its zero high byte. Then comes offset 8,
    // where the single directory starts right after the header.
    std::string out = "II*";
    out += '\0';
    put32(out, 8);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, 1);
        // The entry tagged 273 holds the data offset, which is known only once the entry count is.
        // The 0 placed in the list for it is replaced here.
        const std::uint32_t value = e.tag == 273 ? data_at : e.value;
        // Every entry has count 1, so its value fits the 4-byte value field. A short value fills
        // the first 2 bytes and is padded with zeros.
        if (e.type == short_type) {
            put16(out, value);
            put16(out, 0);
        } else {
            put32(out, value);
        }
    }
    // A zero next-directory offset means the file holds a single image.
    put32(out, 0);
    return out + data;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Falls back to "no rows" when libtiff failed without reporting an error.
std::string failure(const MemoryFile& file) {
    return "CCITT fax data cannot be decoded: " + (file.error.empty() ? std::string("no rows") : file.error);
}

}  // namespace

Result<DecodedImage> decode_ccitt(const std::string& data, const CcittParameters& p, int height) {
    // Rows given in the parameters win. 0 or less means the image's height is used.
    const int rows = p.rows > 0 ? p.rows : height;
    if (p.columns <= 0 || rows <= 0 || too_many_samples(p.columns, rows, 1)) {
        return std::unexpected(std::string("CCITT fax data cannot be decoded: no usable size"));
    }
    // Group 3 without line ends and byte-aligned rows is the TIFF "modified
    // Huffman" scheme; otherwise the line ends or their absence are set as
    // the fax mode.
    std::uint16_t compression = COMPRESSION_CCITTFAX4;
    std::uint32_t options = 0;
    int mode = FAXMODE_CLASSIC;
    // K below 0 stays Group 4. K of 0 or more is Group 3, and K above 0 adds two-dimensional
    // coding.
    if (p.k >= 0) {
        compression = COMPRESSION_CCITTFAX3;
        if (p.k > 0) options |= GROUP3OPT_2DENCODING;
        // With end-of-line codes, byte alignment means padding before each code so the code ends
        // on a byte boundary; the fill-bits option describes exactly that.
        if (p.encoded_byte_align && p.end_of_line) options |= GROUP3OPT_FILLBITS;
        if (!p.end_of_line) mode |= FAXMODE_NOEOL;
        // Example: K 0, EncodedByteAlign true and EndOfLine false take the RLE scheme, which then
        // gets no Group 3 options entry in the TIFF.
        if (p.k == 0 && !p.end_of_line && p.encoded_byte_align) compression = COMPRESSION_CCITTRLE;
    }
    // Without end-of-line codes, alignment applies to the start of each row, for Group 3 and Group
    // 4 alike.
    if (p.encoded_byte_align && !p.end_of_line) mode |= FAXMODE_BYTEALIGN;
    // EndOfBlock false means no end-of-block code follows the data.
    if (!p.end_of_block) mode |= FAXMODE_NORTC;

    MemoryFile file{tiff_around(data, static_cast<std::uint32_t>(p.columns), static_cast<std::uint32_t>(rows),
                                compression, options)};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> open_options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(open_options.get(), error_handler, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(open_options.get(), warning_handler, &file);
    // Caps each single allocation libtiff makes while decoding.
    TIFFOpenOptionsSetMaxSingleMemAlloc(open_options.get(), static_cast<tmsize_t>(max_image_samples));
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("fax data", "rm", &file, read_proc, write_proc,
                                                             seek_proc, close_proc, size_proc, map_proc, unmap_proc,
                                                             open_options.get()));
    if (!tiff) return std::unexpected(failure(file));
    // The fax mode is not stored in the file, so it is set on the open handle before the strip is
    // read. The RLE scheme keeps the mode libtiff sets for it.
    if (compression != COMPRESSION_CCITTRLE) TIFFSetField(tiff.get(), TIFFTAG_FAXMODE, mode);

    DecodedImage image;
    image.grid = ImageGrid{p.columns, rows, 1, 1};
    // The buffer is zero-filled, so rows a short read leaves out stay 0, which is white as libtiff
    // gives it.
    image.samples.assign(image.grid.data_bytes(), '\0');
    const tmsize_t read = TIFFReadEncodedStrip(tiff.get(), 0, image.samples.data(),
                                               static_cast<tmsize_t>(image.samples.size()));
    // A read of fewer bytes than the buffer still succeeds. Only a read of no data at all fails.
    if (read <= 0) return std::unexpected(failure(file));
    // libtiff gives 1 for black; the filter gives 1 for black only when asked.
    if (!p.black_is_1) {
        // Example: a byte 0x0F from libtiff, four white pixels then four black ones, becomes 0xF0.
        for (char& byte : image.samples) byte = static_cast<char>(~byte);
    }
    return image;
}

}  // namespace sheafmill
