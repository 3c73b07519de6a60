/*
 * Builds encoded image bytes for tests. Fax data comes from libtiff's CCITT encoder: the rows are
 * written as a one-strip TIFF in a temporary directory, and that strip is read back raw. The JBIG2
 * builders wrap Group 4 data from that path (the MMR form) in segment headers and region fields
 * assembled by hand, all big-endian. JP2 goes through OpenJPEG into an in-memory sink driven by
 * three stream callbacks. JPEG goes through libjpeg's memory destination. The functions share no
 * state, so they can be called in any order.
 */
#include "pdf_edit/redaction/testing/scan_fixtures.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <openjpeg.h>
#include <tiffio.h>

#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill::testing {
namespace {

// Appends v as four bytes, most significant first, which is the byte order of every JBIG2 field
// built here; for example, 258 gives 00 00 01 02.
void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// Appends only the low 16 bits of v, high byte first, so any higher bits are silently lost.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
}

// One segment: its header (one-byte page association) and data.
std::string segment(std::uint32_t number, int type, std::uint8_t page, const std::vector<std::uint8_t>& referred,
                    const std::string& data) {
    std::string out;
    put32(out, number);
    // The type byte is written whole, so the flag for a four-byte page association stays clear and
    // the page field below takes one byte; this holds only while type is under 64, as the 16 to 49
    // used here are.
    out += static_cast<char>(type);
    // The referred-to count sits in the top three bits with the retain bits zero; this short form
    // holds at most four references, each written as one byte.
    out += static_cast<char>(referred.size() << 5);
    for (std::uint8_t r : referred) out += static_cast<char>(r);
    out += static_cast<char>(page);
    // The data length comes last, followed by the data itself.
    put32(out, static_cast<std::uint32_t>(data.size()));
    return out + data;
}

// Page information data: width, height, two zero resolution fields, a zero flags byte and a zero
// striping field, 19 bytes in all.
std::string page_information(int width, int height) {
    std::string data;
    put32(data, static_cast<std::uint32_t>(width));
    put32(data, static_cast<std::uint32_t>(height));
    put32(data, 0);
    put32(data, 0);
    data += '\0';  // flags: white background, OR
    put16(data, 0);  // no striping
    return data;
}

// Region segment information: width, height, x and y location 0, and a zero flags byte; these 17
// bytes come before each region's own fields.
std::string region_information(int width, int height) {
    std::string data;
    put32(data, static_cast<std::uint32_t>(width));
    put32(data, static_cast<std::uint32_t>(height));
    put32(data, 0);
    put32(data, 0);
    data += '\0';  // OR
    return data;
}

// A whole MMR-coded bitmap as JBIG2 has it: Group 4 data ended by its
// end-of-block code.
std::string mmr(const std::string& rows, int width, int height) { return fax_data(rows, width, height, -1); }

// A growing byte buffer with a write position, fed by OpenJPEG's stream callbacks; the position
// may point past the end until the next write or skip extends the bytes.
struct Sink {
    std::string bytes;
    std::size_t at = 0;
};

// Writes at the position rather than appending, so bytes written after a seek back overwrite what
// was there; the buffer grows only when the write reaches past its end, and any gap is filled with
// zeros.
OPJ_SIZE_T write_sink(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->bytes.size() < sink->at + size) sink->bytes.resize(sink->at + size);
    std::memcpy(sink->bytes.data() + sink->at, buffer, size);
    sink->at += size;
    return size;
}

// Moves the position forward and fills any new room with zero bytes, reporting every byte as
// skipped.
OPJ_OFF_T skip_sink(OPJ_OFF_T count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    sink->at += static_cast<std::size_t>(count);
    if (sink->bytes.size() < sink->at) sink->bytes.resize(sink->at);
    return count;
}

// Only moves the position; the next write or skip extends the buffer if needed.
OPJ_BOOL seek_sink(OPJ_OFF_T to, void* user) {
    static_cast<Sink*>(user)->at = static_cast<std::size_t>(to);
    return OPJ_TRUE;
}

}  // namespace

// Writes the rows through libtiff's CCITT encoder to a TIFF, then reopens it and returns strip 0's
// stored bytes unchanged, which is the coded data without TIFF framing.
std::string fax_data(const std::string& rows, int width, int height, int k, bool without_line_ends) {
    TempDir dir;
    const std::string path = (dir.path() / "fax.tif").string();
    TIFF* out = TIFFOpen(path.c_str(), "w");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    // MINISWHITE makes a 1 bit black, matching the callers' rows.
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // One strip of height rows holds the whole image, so strip 0 alone carries all the coded data.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    // Only the sign of k and whether it is zero matter: every k above 0 sets two-dimensional Group
    // 3, so k = 1 and k = 50 give the same data.
    TIFFSetField(out, TIFFTAG_COMPRESSION, k < 0 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    if (k >= 0) TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, k > 0 ? GROUP3OPT_2DENCODING : 0);
    // Rows then start on byte boundaries with no end-of-line codes, and no return-to-control
    // sequence ends the data.
    if (without_line_ends) TIFFSetField(out, TIFFTAG_FAXMODE, FAXMODE_NOEOL | FAXMODE_BYTEALIGN | FAXMODE_NORTC);
    // Bytes per row, rounded up: a width of 10 uses 2 bytes, so row y starts at y * 2 in rows.
    const std::size_t row = (static_cast<std::size_t>(width) + 7) / 8;
    // TIFFWriteScanline takes a non-const buffer, so it is given a copy rather than the caller's
    // string.
    std::string copy = rows;
    for (int y = 0; y < height; ++y) TIFFWriteScanline(out, copy.data() + y * row, static_cast<std::uint32_t>(y), 0);
    TIFFClose(out);

    TIFF* in = TIFFOpen(path.c_str(), "r");
    // The byte count of strip 0 sizes the buffer for the raw read.
    const tmsize_t size = static_cast<tmsize_t>(TIFFGetStrileByteCount(in, 0));
    std::string data(static_cast<std::size_t>(size), '\0');
    TIFFReadRawStrip(in, 0, data.data(), size);
    TIFFClose(in);
    return data;
}

// Three segments, all on page 1 and referring to nothing: page information (48), the generic
// region (38), and the end of page (49) with empty data.
std::string jbig2_generic_region(const std::string& rows, int width, int height) {
    std::string region = region_information(width, height);
    // In this flags byte the low bit selects MMR and every other bit is zero; the MMR bitmap
    // follows directly.
    region += '\x01';  // MMR
    region += mmr(rows, width, height);
    return segment(0, 48, 1, {}, page_information(width, height)) + segment(1, 38, 1, {}, region) +
           segment(2, 49, 1, {}, "");
}

Jbig2WithGlobals jbig2_halftone(const std::string& pattern, int width, const std::string& grid, int grid_width,
                                int grid_height) {
    // The collective bitmap: the blank pattern, then the one given.
    const std::size_t pattern_row = (static_cast<std::size_t>(width) + 7) / 8;
    // The patterns sit side by side in one bitmap, 2 · width wide and width tall: pattern 0 is the
    // blank left half and pattern 1 the given one on the right.
    const int collective_width = 2 * width;
    const std::size_t collective_row = (static_cast<std::size_t>(collective_width) + 7) / 8;
    std::string collective(collective_row * width, '\0');
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Moves pixel x of row y to column width + x; for example, with width 3 both row sizes
            // are 1 byte, and x = 0 lands on bit 3, mask 0x80 >> 3 = 0x10.
            const bool black = (pattern[y * pattern_row + x / 8] >> (7 - x % 8)) & 1;
            if (black) collective[y * collective_row + (width + x) / 8] |= static_cast<char>(0x80 >> ((width + x) % 8));
        }
    }
    std::string dictionary;
    dictionary += '\x01';  // MMR
    // Pattern width and height take one byte each, so width must stay below 256.
    dictionary += static_cast<char>(width);
    dictionary += static_cast<char>(width);
    // The largest grey value, 1, gives pattern indices 0 and 1.
    put32(dictionary, 1);  // two patterns
    dictionary += mmr(collective, collective_width, width);

    // The region covers grid_width by grid_height cells, each width pixels square.
    std::string halftone = region_information(grid_width * width, grid_height * width);
    halftone += '\x01';  // MMR, OR, white background
    put32(halftone, static_cast<std::uint32_t>(grid_width));
    put32(halftone, static_cast<std::uint32_t>(grid_height));
    put32(halftone, 0);
    put32(halftone, 0);
    // A grid vector of width · 256 along x and 0 along y, in 1/256-pixel units, places cell (m, n)
    // at x = n · width, y = m · width; this fits 16 bits only for width under 256.
    put16(halftone, static_cast<std::uint32_t>(width * 256));
    put16(halftone, 0);
    // With two patterns each grey value is one bit, so the grid is a single bit-plane coded with
    // MMR.
    halftone += mmr(grid, grid_width, grid_height);

    Jbig2WithGlobals out;
    // The globals belong to no page, hence page association 0; the halftone segment refers to
    // segment 0 for its pattern dictionary.
    out.globals = segment(0, 16, 0, {}, dictionary);
    out.page = segment(1, 48, 1, {}, page_information(grid_width * width, grid_height * width)) +
               segment(2, 23, 1, {0}, halftone) + segment(3, 49, 1, {}, "");
    return out;
}

// Each component is full size, 8-bit and not subsampled; sample i of component c comes from
// samples[i * components + c]. For example, with RGB 2×1 laid out as r0 g0 b0 r1 g1 b1, component
// 1 of pixel 1 is index 4.
std::string jpx_file(const std::string& samples, int width, int height, int components, bool alpha) {
    std::vector<opj_image_cmptparm_t> parameters(static_cast<std::size_t>(components));
    for (opj_image_cmptparm_t& p : parameters) {
        // Zeroing leaves every component unsigned, with offsets x0 and y0 at 0.
        std::memset(&p, 0, sizeof p);
        p.dx = p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(width);
        p.h = static_cast<OPJ_UINT32>(height);
        p.prec = 8;
    }
    // Three or more colour components, not counting alpha, are tagged sRGB; fewer are tagged grey.
    const int colours = alpha ? components - 1 : components;
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(components), parameters.data(),
                                          colours >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    // The image bounds span the whole grid from the origin.
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    for (int c = 0; c < components; ++c) {
        for (int i = 0; i < width * height; ++i)
            image->comps[c].data[i] = static_cast<unsigned char>(samples[static_cast<std::size_t>(i) * components + c]);
    }
    if (alpha) image->comps[components - 1].alpha = 1;
    opj_cparameters_t coding;
    opj_set_default_encoder_parameters(&coding);
    // Two resolution levels keep tiny test images within what the encoder accepts; a rate of 0 for
    // the single layer means no truncation, so coding stays lossless.
    coding.numresolution = 2;
    coding.tcp_numlayers = 1;
    coding.tcp_rates[0] = 0;
    coding.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_setup_encoder(codec, &coding, image);
    Sink sink;
    // An output stream whose bytes reach sink through the three callbacks; sink lives on this
    // frame and outlives the stream, so no free function is given.
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, write_sink);
    opj_stream_set_skip_function(stream, skip_sink);
    opj_stream_set_seek_function(stream, seek_sink);
    // Each step runs only if the one before succeeded; on any failure the partly written sink is
    // dropped and an empty string is returned.
    const bool written = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                         opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return written ? sink.bytes : std::string();
}

std::string jpeg_untransformed_rgb(const std::string& samples, int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates and grows buffer itself and sets size once compression finishes; the
    // buffer is released with free after use.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Storing JCS_RGB skips the RGB-to-YCbCr conversion, and with both the JFIF and Adobe markers
    // off, nothing in the output says the components are RGB.
    jpeg_set_colorspace(&info, JCS_RGB);
    info.write_JFIF_header = FALSE;
    info.write_Adobe_marker = FALSE;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines takes non-const rows, so it is given a copy rather than the caller's
    // string.
    std::string copy = samples;
    while (info.next_scanline < info.image_height) {
        // Row n begins at n * width * 3 bytes, since the three samples of each pixel are
        // interleaved.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(copy.data()) + info.next_scanline * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace sheafmill::testing
