/*
 * Turns image edits into image objects painted on pages. place_images resolves each edit's page;
 * read_image decodes the base64 and sorts the bytes into JPEG or PNG; add_image_object wraps them
 * in an image XObject; add_image_resource names it in the page's XObject resources; and
 * place_image appends a content stream that draws it. JPEG bytes are stored untouched under
 * DCTDecode, with a colour space that jpeg_color reads from the frame header. PNGs go through
 * libpng into 8-bit RGB flattened onto white, then through zlib_compress for FlateDecode. The
 * libpng read keeps all its state in a heap PngReader because errors leave it through longjmp.
 */
#include "pdf_edit/images.hpp"

#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <exception>
#include <memory>

#include <png.h>
#include <zlib.h>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/base64.hpp"
#include "pdf_edit/displayed_page.hpp"
#include "pdf_edit/jpeg.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/utf8.hpp"

namespace sheafmill {

// ---- PNG ------------------------------------------------------------------

namespace {

// Caps both what libpng may allocate for one chunk and the decoded sample buffer; 64 MiB is
// 67,108,864 bytes.
constexpr std::size_t png_memory_limit = 64u * 1024 * 1024;

// Blends a sample over white by its alpha, c = v·a/255 + 255·(1 − a/255), rounded to nearest. For
// v 0 and a 128 this is 255·127/255 = 127; for a 0 the result is 255 whatever v is.
unsigned char composite_on_white(unsigned char v, unsigned char a) {
    const float alpha = static_cast<float>(a) / 255.0f;
    const float c = static_cast<float>(v) * alpha + 255.0f * (1.0f - alpha);
    return static_cast<unsigned char>(std::clamp(std::lround(c), 0L, 255L));
}

// Everything libpng touches lives here, so nothing on the stack of the
// function with the jump target changes between the jump and its landing.
struct PngReader {
    // The PNG bytes; position counts how many of them the read callback has already handed out.
    std::string_view file;
    std::size_t position = 0;
    // Chooses between the "PNG read_info: " and "PNG decode: " prefixes of a failure message.
    bool decoding = false;  // past the header
    std::string error;
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0;
    // One contiguous buffer of decoded rows; rows holds a pointer to the start of each row, as
    // png_read_image wants.
    std::string samples;
    std::vector<png_bytep> rows;
};

// libpng's read callback. A request past the end raises png_error, which reaches png_fail and
// jumps out, so nothing is copied for a short read.
void png_read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (reader->file.size() - reader->position < length) png_error(png, "unexpected end of PNG data");
    std::copy_n(reader->file.data() + reader->position, length, reinterpret_cast<char*>(out));
    reader->position += length;
}

// libpng's error callback keeps the message in the reader and longjmps back to the setjmp in
// read_png, so it never returns to libpng.
void png_fail(png_structp png, png_const_charp message) {
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    reader->error = message;
    std::longjmp(png_jmpbuf(png), 1);
}

// Warnings are dropped; only errors end the read.
void png_ignore_warning(png_structp, png_const_charp) {}

// The whole read; false with reader.error set on failure.
bool read_png(png_structp png, png_infop info, PngReader& reader) {
    // Returns here a second time, with a nonzero value, when png_fail jumps; reader refers to heap
    // memory, so whatever the callbacks wrote is still there.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, png_read_from_memory);
    png_set_chunk_malloc_max(png, png_memory_limit);
    png_read_info(png, info);
    png_get_IHDR(png, info, &reader.width, &reader.height, &reader.bit_depth, &reader.color_type, nullptr, nullptr,
                 nullptr);

    reader.decoding = true;
    // Only grey below 8 bits is expanded; palette images keep their indices and are refused later
    // by png_to_rgb8, and alpha channels are kept for compositing.
    if (reader.color_type == PNG_COLOR_TYPE_GRAY && reader.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (reader.bit_depth == 16) png_set_scale_16(png);
    // Lets png_read_image undo interlacing, so every row arrives complete.
    png_set_interlace_handling(png);
    // Must follow the transforms, so png_get_rowbytes reports the row size after them.
    png_read_update_info(png, info);

    const std::size_t row_bytes = png_get_rowbytes(png, info);
    // Divides instead of multiplying so row_bytes × height cannot overflow; a 10,000-pixel RGB row
    // is 30,000 bytes, so at most 67,108,864 / 30,000 = 2,236 rows pass. A zero height skips the
    // division.
    if (reader.height != 0 && row_bytes > png_memory_limit / reader.height) {
        png_error(png, "image needs more than the 64 MiB decoding limit");
    }
    reader.samples.resize(row_bytes * reader.height);
    reader.rows.resize(reader.height);
    for (png_uint_32 y = 0; y < reader.height; ++y) {
        reader.rows[y] = reinterpret_cast<png_bytep>(reader.samples.data() + y * row_bytes);
    }
    png_read_image(png, reader.rows.data());
    return true;
}

}  // namespace

// Samples are read in whole pixels, and trailing bytes that do not fill a pixel are dropped. Any
// colour type not listed, indexed included, falls through to the error after the switch.
Result<std::string> png_to_rgb8(std::string_view samples, PngColorType type) {
    std::string rgb;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(samples[i]); };
    switch (type) {
        case PngColorType::gray:
            rgb.reserve(samples.size() * 3);
            // Each grey byte becomes three equal RGB bytes.
            for (std::size_t i = 0; i < samples.size(); ++i) rgb.append(3, static_cast<char>(byte(i)));
            return rgb;
        case PngColorType::rgb:
            return std::string(samples);
        case PngColorType::gray_alpha:
            for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
                rgb.append(3, static_cast<char>(composite_on_white(byte(i), byte(i + 1))));
            }
            return rgb;
        case PngColorType::rgba:
            for (std::size_t i = 0; i + 3 < samples.size(); i += 4) {
                for (std::size_t c = 0; c < 3; ++c) rgb += static_cast<char>(composite_on_white(byte(i + c), byte(i + 3)));
            }
            return rgb;
        case PngColorType::indexed:
            break;
    }
    return std::unexpected(std::string("Unsupported PNG color type Indexed; use RGB or RGBA"));
}

Result<RgbImage> decode_png_rgb(std::string_view file) {
    // Kept on the heap, so the address handed to libpng as its io and error pointer stays fixed
    // across the longjmp.
    auto reader = std::make_unique<PngReader>();
    reader->file = file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader.get(), png_fail, png_ignore_warning);
    if (png == nullptr) return std::unexpected(std::string("PNG read_info: cannot create the decoder"));
    png_infop info = png_create_info_struct(png);
    // If the info struct cannot be made, the read struct made just before is destroyed before
    // returning.
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::unexpected(std::string("PNG read_info: cannot create the decoder"));
    }
    const bool read = read_png(png, info, *reader);
    // Both structs are destroyed whether the read succeeded or not, before any result is built.
    png_destroy_read_struct(&png, &info, nullptr);
    // A failure before png_read_update_info is reported as a header failure; one after it is
    // reported as a decode failure.
    if (!read) return std::unexpected((reader->decoding ? "PNG decode: " : "PNG read_info: ") + reader->error);
    if (reader->width == 0 || reader->height == 0) return std::unexpected(std::string("PNG has empty dimensions"));

    // The header's colour type number maps straight onto PngColorType, whose values follow the PNG
    // numbering.
    Result<std::string> rgb = png_to_rgb8(reader->samples, static_cast<PngColorType>(reader->color_type));
    if (!rgb) return std::unexpected(rgb.error());
    return RgbImage{reader->width, reader->height, std::move(*rgb)};
}

// ---- JPEG -----------------------------------------------------------------

namespace {

// Reads two bytes from position at as a big-endian unsigned number, the way JPEG segment lengths
// and frame sizes are stored.
std::uint32_t big_endian_16(std::string_view d, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(d[at])} << 8) | static_cast<unsigned char>(d[at + 1]);
}

// Markers C0 to CF are frame headers except C4, C8 and CC, which the JPEG standard gives to other
// segments.
bool is_start_of_frame(unsigned char m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

// Walks the segments as jpeg_dimensions does, up to the start of the scan.
Result<JpegColor> jpeg_color(std::string_view d) {
    const std::size_t n = d.size();
    int components = 0;
    bool adobe = false;
    // Starts at 2, past the start-of-image marker; the loop needs at least ten bytes from p before
    // it reads a marker.
    std::size_t p = 2;
    while (p + 8 < n) {
        // Bytes between segments that are not 0xFF are stepped over one at a time.
        if (static_cast<unsigned char>(d[p]) != 0xFF) {
            ++p;
            continue;
        }
        const auto m = static_cast<unsigned char>(d[p + 1]);
        // In a run of 0xFF fill bytes, advance to the last one, which precedes the marker code.
        if (m == 0xFF) {
            ++p;
            continue;
        }
        // Standalone markers carry no length field, so only their two bytes are skipped.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            p += 2;
            continue;
        }
        // End of image or start of scan ends the walk, since the headers lie before the scan.
        if (m == 0xD9 || m == 0xDA) break;
        const std::uint32_t length = big_endian_16(d, p + 2);
        // A length below 2, or one running past the data, stops the walk; components found so far
        // are kept.
        if (length < 2) break;
        const std::size_t segment_end = p + 2 + length;
        if (segment_end > n) break;
        // An APP14 segment whose data opens with "Adobe" sets the flag wherever it appears before
        // the scan.
        if (m == 0xEE && length >= 7 && d.substr(p + 4, 5) == "Adobe") adobe = true;
        // After the marker a frame holds the length (2 bytes), precision (1), height (2) and width
        // (2), then the component count at p + 9. Only the first frame with a nonzero height and
        // width counts.
        if (components == 0 && is_start_of_frame(m) && length >= 8 && big_endian_16(d, p + 5) != 0 &&
            big_endian_16(d, p + 7) != 0) {
            components = static_cast<unsigned char>(d[p + 9]);
        }
        p = segment_end;
    }
    // A count of 4 takes the Adobe flag as inverted samples; 0 (no frame found), 2, or more than 4
    // is refused with the count in the message.
    switch (components) {
        case 1: return JpegColor{"DeviceGray", false};
        case 3: return JpegColor{"DeviceRGB", false};
        case 4: return JpegColor{"DeviceCMYK", adobe};
        default: return std::unexpected("Unsupported JPEG with " + std::to_string(components) + " colour components");
    }
}

// ---- zlib -----------------------------------------------------------------

Result<std::string> zlib_compress(std::string_view bytes) {
    z_stream z{};
    // At level 6, output fits in a buffer of deflateBound bytes, so one deflate call with Z_FINISH
    // is expected to finish the stream.
    if (int rc = deflateInit(&z, 6); rc != Z_OK) {
        return std::unexpected("zlib compress: " + std::string(z.msg != nullptr ? z.msg : zError(rc)));
    }
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // Anything but Z_STREAM_END is a failure; deflateEnd still frees zlib's state before the
    // return.
    if (rc != Z_STREAM_END) {
        std::string message = z.msg != nullptr ? z.msg : zError(rc);
        deflateEnd(&z);
        return std::unexpected((rc == Z_STREAM_ERROR ? "zlib compress: " : "zlib finish: ") + message);
    }
    // Trims the bound-sized buffer to the bytes actually written.
    out.resize(z.total_out);
    if (int end = deflateEnd(&z); end != Z_OK) return std::unexpected("zlib finish: " + std::string(zError(end)));
    return out;
}

// ---- placing --------------------------------------------------------------

namespace {

// An image, ready to become a stream object.
struct ImageData {
    std::uint32_t width = 0, height = 0;
    std::string color_space = "DeviceRGB";
    bool inverted = false;
    // The filter name without its slash; data is already in that filter's encoding.
    std::string filter;
    std::string data;
};

// lower must already be lowercase; only ASCII A–Z in text are folded, so "IMAGE/PNG" matches
// "image/png".
bool ascii_lower_equals(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

enum class ImageKind { jpeg, png, other };

// The trimmed MIME type, compared case-insensitively, or the leading bytes decide. JPEG is tried
// first, so a JPEG type wins over PNG bytes, and JPEG bytes win over any other type.
ImageKind image_kind(std::string_view mime_text, std::string_view data) {
    const std::string_view mime = trim_white_space(mime_text);
    if (ascii_lower_equals(mime, "image/jpeg") || ascii_lower_equals(mime, "image/jpg") ||
        data.starts_with("\xFF\xD8\xFF")) {
        return ImageKind::jpeg;
    }
    if (ascii_lower_equals(mime, "image/png") || data.starts_with("\x89PNG\r\n\x1A\n")) return ImageKind::png;
    return ImageKind::other;
}

Result<ImageData> read_image(const ImageEdit& edit) {
    // Only whitespace around the text is trimmed; whitespace inside it reaches the decoder and
    // fails there.
    Result<std::string> data = base64_decode(trim_white_space(edit.dataBase64));
    if (!data) return std::unexpected("base64 decode: " + data.error());

    switch (image_kind(edit.mime, *data)) {
        case ImageKind::jpeg: {
            // JPEG bytes are kept as they are; only the size and colours are read from the
            // headers.
            auto size = jpeg_dimensions(*data);
            if (!size) return std::unexpected(size.error());
            Result<JpegColor> color = jpeg_color(*data);
            if (!color) return std::unexpected(color.error());
            return ImageData{size->first, size->second, color->color_space, color->inverted, "DCTDecode",
                             std::move(*data)};
        }
        case ImageKind::png: {
            // PNG pixels are decoded, flattened onto white and recompressed, because the image
            // object holds plain RGB under FlateDecode.
            Result<RgbImage> image = decode_png_rgb(*data);
            if (!image) return std::unexpected(image.error());
            Result<std::string> compressed = zlib_compress(image->rgb);
            if (!compressed) return std::unexpected(compressed.error());
            return ImageData{image->width, image->height, "DeviceRGB", false, "FlateDecode", std::move(*compressed)};
        }
        case ImageKind::other:
            break;
    }
    return std::unexpected(std::string("Only PNG and JPEG images are supported"));
}

QPDFObjectHandle add_image_object(QPDF& qpdf, const ImageData& image) {
    QPDFObjectHandle stream = qpdf.newStream();
    // The data goes in already encoded, with /Filter set to its filter and no decode parameters,
    // so it is not compressed again here.
    stream.replaceStreamData(image.data, QPDFObjectHandle::newName("/" + image.filter), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/" + image.color_space));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    // One 1-to-0 pair for each of the four CMYK components reverses the stored values; inverted is
    // set only for CMYK.
    if (image.inverted) dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    return stream;
}

// Enters the image in the page's own XObject resources; gives its name.
Result<std::string> add_image_resource(QPDF& qpdf, QPDFObjGen page, QPDFObjectHandle image) {
    // Looks up the page's resources and then their XObject category through the page helpers
    // before touching the dictionary.
    Result<QPDFObjGen> resources = page_resources_ref(qpdf, page);
    if (!resources) return std::unexpected(resources.error());
    Result<QPDFObjGen> category = resource_category_ref(qpdf, *resources, "XObject");
    if (!category) return std::unexpected(category.error());
    QPDFObjectHandle xobjects;
    try {
        // The lookup can throw and the object found may not be a dictionary; each case becomes an
        // error message.
        xobjects = qpdf.getObject(*category);
    } catch (const std::exception& e) {
        return std::unexpected("XObject dict: " + std::string(e.what()));
    }
    if (!xobjects.isDictionary()) {
        return std::unexpected(std::string("XObject dict: expected a dictionary, found ") + xobjects.getTypeName());
    }
    // allocate_resource_name picks a SmIm-prefixed name not already in the dictionary; the tests
    // show SmIm and then SmIm2 on one page.
    Result<std::string> name = allocate_resource_name(xobjects, "SmIm", "XObject");
    if (!name) return name;
    try {
        xobjects.replaceKey("/" + *name, image);
    } catch (const std::exception& e) {
        return std::unexpected("XObject dict mut: " + std::string(e.what()));
    }
    return name;
}

// Only decoding errors carry "image i: "; resource and content failures come back without the
// index. The object is made before its name, and the resource entry before the content that uses
// it.
Status place_image(QPDF& qpdf, QPDFObjGen page, const ImageEdit& edit, std::size_t i) {
    Result<ImageData> image = read_image(edit);
    if (!image) return std::unexpected("image " + std::to_string(i) + ": " + image.error());
    QPDFObjectHandle object = add_image_object(qpdf, *image);

    Result<std::string> name = add_image_resource(qpdf, page, object);
    if (!name) return std::unexpected(name.error());
    Result<DisplayedPage> shown = displayed_page(qpdf, page);
    if (!shown) return std::unexpected(shown.error());
    // The image fills the rectangle on the page as shown, upright there.
    const PdfRect r = norm_rect_to_page(edit.x, edit.y, edit.w, edit.h, displayed_frame(*shown));
    // Maps the unit square onto the rectangle, each side at least 0.5 units. On a 612 × 792 page,
    // x 0.25, y 0.25, w 0.5, h 0.25 give width 306, height 198 and lower-left (153, 396), since y
    // counts down from the top.
    const Matrix in_frame{std::max(r.x1 - r.x0, 0.5), 0, 0, std::max(r.y1 - r.y0, 0.5), r.x0, r.y0};

    // q and Q confine the cm, so content appended later draws with the page's earlier matrix.
    std::vector<ContentOperation> ops = {
        {"q", {}},
        matrix_operation(concatenate(in_frame, frame_to_page(*shown))),
        {"Do", {ContentOperand::name(*name)}},
        {"Q", {}},
    };
    if (auto appended = append_page_content(qpdf, page, std::move(ops)); !appended) {
        return std::unexpected("image content: " + appended.error());
    }
    return {};
}

}  // namespace

Status place_images(QPDF& qpdf, const std::vector<ImageEdit>& images) {
    // An empty list returns before page_map, so the document is not inspected.
    if (images.empty()) return {};
    Result<std::vector<QPDFObjGen>> pages = page_map(qpdf);
    if (!pages) return std::unexpected(pages.error());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const ImageEdit& edit = images[i];
        std::optional<QPDFObjGen> page = page_at(*pages, edit.pageNumber);
        // !(w > 0) also skips a NaN width or height.
        if (!page || !(edit.w > 0) || !(edit.h > 0)) continue;
        // The first failing image stops the loop and its error is returned; images already placed
        // stay in the document. i is the 0-based position in the whole list, skipped edits
        // included.
        if (auto placed = place_image(qpdf, *page, edit, i); !placed) return placed;
    }
    return {};
}

}  // namespace sheafmill
