/*
 * Carries out the two file reads the commands need, PDF and image, and measures images in pixels.
 * A PDF read first runs validate_pdf_path, then reads the whole canonical file, and adds that
 * canonical path to the allowlist only once the read has succeeded. An image read runs its own
 * checks in turn: no NUL, a regular file, an image extension, and the size limit. It then reads
 * the file and picks the type from the content's first bytes, not from the extension. It measures
 * the image through libpng's header reader or the JPEG reader and returns the bytes in base64.
 * PngInput and PngFailure are the plain structs that libpng's read and error callbacks share with
 * read_png_header through its user pointers.
 */
#include "commands/read_commands.hpp"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "commands/system_error.hpp"
#include "pdf_edit/base64.hpp"
#include "pdf_edit/jpeg.hpp"

namespace sheafmill {

namespace {

// ---- PNG header through libpng ----

struct PngInput {
    // A cursor over bytes held in memory. read_png_input keeps offset at or below size.
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

// Where the error callback leaves libpng's message before it jumps back.
struct PngFailure {
    // Longer messages are cut to fit by snprintf, which always ends the text with a NUL.
    char message[256];
};

void read_png_input(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    // size - offset cannot underflow because offset never passes size. A request beyond the data
    // raises png_error instead of copying. For example, a bare 8-byte signature leaves 0 bytes
    // when libpng asks for the next chunk, giving "Read beyond end of data".
    if (length > input->size - input->offset) png_error(png, "Read beyond end of data");
    std::memcpy(out, input->data + input->offset, length);
    input->offset += length;
}

// libpng error callbacks must not return. This one keeps the message, then jumps back to the
// setjmp in read_png_header. A null message is stored as empty text.
[[noreturn]] void record_png_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

// Warnings are dropped, so only errors stop the header read.
void ignore_png_warning(png_structp, png_const_charp) {}

// Reads the signature and the chunks before the image data. Only plain C
// objects live in this frame, so libpng's longjmp back to it skips no
// destructor.
bool read_png_header(PngInput* input, PngFailure* failure, png_uint_32* width, png_uint_32* height) {
    // failure becomes libpng's error pointer, which record_png_error reads back.
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, record_png_error, ignore_png_warning);
    // These failures happen before any jump point is set, so they write the message here and
    // return directly.
    if (png == nullptr) {
        std::snprintf(failure->message, sizeof failure->message, "%s", "could not create the PNG reader");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(failure->message, sizeof failure->message, "%s", "could not create the PNG reader");
        return false;
    }
    // setjmp answers nonzero when record_png_error jumps back. Both structures are then freed, and
    // failure already holds the message. The jump point must be set after both structures exist
    // and before the first libpng call that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, input, read_png_input);
    // Only the header is read here: its size is reported as it stands, up to
    // the format's own limit, rather than libpng's default cap of a million.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // This reads the signature, the header chunk and any chunks up to the image data, with their
    // CRCs. Any fault there comes back through the setjmp above.
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Result<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(std::string_view data) {
    PngInput input{reinterpret_cast<const unsigned char*>(data.data()), data.size(), 0};
    PngFailure failure{};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!read_png_header(&input, &failure, &width, &height)) {
        return std::unexpected(std::string("PNG header: ") + failure.message);
    }
    // A guard on top of libpng's own header checks. Only sizes of at least one pixel each way
    // leave this function.
    if (width == 0 || height == 0) return std::unexpected("PNG has empty dimensions");
    return std::pair<std::uint32_t, std::uint32_t>{width, height};
}

// ---- Image files ----

bool is_image_extension(std::string_view path) {
    // The case of the letters is ignored, and both "jpg" and "jpeg" count. The extension only
    // admits a file; its content decides the type.
    return has_extension(path, "png") || has_extension(path, "jpg") || has_extension(path, "jpeg");
}

// The type by content alone; empty when it is neither.
std::string_view sniff_image_mime(std::string_view data) {
    // A PNG needs all 8 signature bytes and a JPEG its 3. PNG is tried first, and anything else
    // answers empty, which read_image_file refuses.
    if (data.size() >= 8 && data.starts_with(PNG_MAGIC)) return PNG_MIME;
    if (data.size() >= 3 && data.starts_with(JPEG_MAGIC)) return JPEG_MIME;
    return {};
}

}  // namespace

Result<std::pair<std::uint32_t, std::uint32_t>> image_dimensions(std::string_view mime,
                                                                 std::string_view data) {
    // Only the exact PNG_MIME selects libpng. Every other mime, empty included, goes to the JPEG
    // reader.
    if (mime == PNG_MIME) return png_dimensions(data);
    return jpeg_dimensions(data);
}

Result<std::string> read_pdf_file(PdfAllowlist& allowlist, const std::string& path) {
    Result<std::string> canonical = validate_pdf_path(path);
    if (!canonical) return std::unexpected(canonical.error());

    Result<std::string> bytes = read_whole_file(*canonical);
    // The read error is given the canonical path, which may differ from the path the caller sent.
    if (!bytes) return std::unexpected("Failed to read " + *canonical + ": " + bytes.error());

    // The canonical path is stored so that every spelling of the file matches one member. Each
    // failure above returns before this step, leaving the allowlist as it was.
    allow_path(allowlist, *canonical);
    return bytes;
}

Result<ImageFileInfo> read_image_file(const std::string& path) {
    if (Status whole = refuse_nul_path(path); !whole) return std::unexpected(whole.error());
    struct stat info {};
    // stat follows links. A missing file and a directory give the same message, and because this
    // comes before the extension check, "missing.gif" is also "Not a file".
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::unexpected("Not a file: " + path);
    }
    if (!is_image_extension(path)) return std::unexpected("Only PNG and JPEG images are supported");

    if (::stat(path.c_str(), &info) != 0) {
        return std::unexpected("Failed to stat " + path + ": " + system_error_text(errno));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // The limit is inclusive: 41943040 bytes passes, one more is refused.
    if (size > MAX_IMAGE_BYTES) {
        return std::unexpected("Image too large (" + std::to_string(size) + " bytes; max " +
                               std::to_string(MAX_IMAGE_BYTES) + " bytes)");
    }

    Result<std::string> data = read_whole_file(path);
    // Unlike a PDF read, the error names the path as received.
    if (!data) return std::unexpected("Failed to read " + path + ": " + data.error());

    std::string_view mime = sniff_image_mime(*data);
    if (mime.empty()) return std::unexpected("File is not a valid PNG or JPEG");

    // Reader errors pass through unchanged, with libpng's already prefixed by "PNG header: ".
    Result<std::pair<std::uint32_t, std::uint32_t>> size_in_pixels = image_dimensions(mime, *data);
    if (!size_in_pixels) return std::unexpected(size_in_pixels.error());

    // The base64 text is 4 characters for every 3 bytes, rounded up. For a file at the limit,
    // 41943040 bytes makes 13981014 groups and so 55924056 characters.
    return ImageFileInfo{
        .mime = std::string(mime),
        .dataBase64 = base64_encode(*data),
        .width = size_in_pixels->first,
        .height = size_in_pixels->second,
    };
}

}  // namespace sheafmill
