/*
 * Decodes JPEG data into 8-bit sample grids and encodes gray or RGB samples as JPEG, through
 * libjpeg. Each public function sets up libjpeg's struct with an error manager whose error_exit
 * jumps back into a helper holding the setjmp, so a libjpeg error returns from that helper instead
 * of ending the process. The public function then destroys the struct on every outcome and turns
 * it into a Result carrying libjpeg's formatted message.
 */
#include "pdf_edit/redaction/jpeg_codec.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace sheafmill {
namespace {

constexpr int jpeg_quality = 92;

// manager must stay the first member: jpeg_fail casts libjpeg's error-manager pointer back to the
// whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats the message into errors.message before jumping, so the caller can still read it once the
// jump has returned.
void jpeg_fail(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Decoding installs this as emit_message so libjpeg's warnings and trace output are dropped.
void jpeg_quiet(j_common_ptr, int) {}

struct JpegOutput {
    // Filled by jpeg_mem_dest with memory libjpeg allocates; the destructor frees it after the
    // caller has copied the bytes out.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~JpegOutput() { std::free(buffer); }
};

// Everything libjpeg touches lives outside the functions with the jump
// targets.
bool write_jpeg(jpeg_compress_struct& info, JpegErrors& errors, JpegOutput& output, const std::string& samples,
                int width, int height, int components) {
    // Nonzero only when jpeg_fail jumps back here; the struct is left for encode_jpeg to destroy.
    if (setjmp(errors.jump)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &output.buffer, &output.size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // encode_jpeg lets only 1 or 3 components through, so RGB is the only other case.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, jpeg_quality, TRUE);
    // Colour kept at full resolution, so black does not bleed across a
    // region's edge.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    // Tightly packed 8-bit rows: width 100 with 3 components puts row k at byte 300·k.
    const std::size_t stride = static_cast<std::size_t>(width) * components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(samples.data())) + info.next_scanline * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

enum class ReadOutcome { read, failed, too_large, unusable };

ReadOutcome read_jpeg(jpeg_decompress_struct& info, JpegErrors& errors, const std::string& data,
                      std::optional<bool> color_transform, DecodedImage& image) {
    if (setjmp(errors.jump)) return ReadOutcome::failed;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_read_header(&info, TRUE);
    const int n = info.num_components;
    // Rejected before any sample buffer is allocated.
    if (n != 1 && n != 3 && n != 4) return ReadOutcome::unusable;
    if (too_many_samples(info.image_width, info.image_height, n)) return ReadOutcome::too_large;
    // The parameter decides only when no Adobe marker does; for example ColorTransform false with
    // three components reads the data as RGB, without YCbCr conversion.
    if (color_transform && !info.saw_Adobe_marker) {
        if (n == 3) info.jpeg_color_space = *color_transform ? JCS_YCbCr : JCS_RGB;
        if (n == 4) info.jpeg_color_space = *color_transform ? JCS_YCCK : JCS_CMYK;
    }
    // Four-component data, CMYK or YCCK, is delivered as CMYK.
    info.out_color_space = n == 1 ? JCS_GRAYSCALE : n == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_start_decompress(&info);
    // The output size is only set once jpeg_start_decompress has run.
    image.grid = ImageGrid{static_cast<int>(info.output_width), static_cast<int>(info.output_height), 8, n};
    // For example 100 × 50 with 3 components gives 15000 bytes.
    image.samples.assign(image.grid.data_bytes(), '\0');
    const std::size_t stride = image.grid.row_bytes();
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(image.samples.data()) + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return ReadOutcome::read;
}

}  // namespace

Result<DecodedImage> decode_jpeg(const std::string& data, std::optional<bool> color_transform) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    errors.manager.emit_message = jpeg_quiet;
    DecodedImage image;
    const ReadOutcome outcome = read_jpeg(info, errors, data, color_transform, image);
    // Runs after a jump as well, so nothing libjpeg allocated is left behind.
    jpeg_destroy_decompress(&info);
    switch (outcome) {
        case ReadOutcome::read: return image;
        case ReadOutcome::failed: return std::unexpected("JPEG data cannot be decoded: " + std::string(errors.message));
        case ReadOutcome::too_large: return std::unexpected(std::string("JPEG data cannot be decoded: too large"));
        case ReadOutcome::unusable: break;
    }
    return std::unexpected(std::string("JPEG data cannot be decoded: an unusual number of components"));
}

Result<std::string> encode_jpeg(const std::string& samples, int width, int height, int components) {
    // The buffer may be longer than needed; only the first width·height·components bytes are read.
    if ((components != 1 && components != 3) || width <= 0 || height <= 0 ||
        samples.size() < static_cast<std::size_t>(width) * height * components) {
        return std::unexpected(std::string("JPEG encoding needs 8-bit gray or RGB samples"));
    }
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    JpegOutput output;
    const bool written = write_jpeg(info, errors, output, samples, width, height, components);
    jpeg_destroy_compress(&info);
    // written is false only after jpeg_fail, which has filled errors.message.
    if (!written) return std::unexpected("JPEG encoding failed: " + std::string(errors.message));
    return std::string(reinterpret_cast<const char*>(output.buffer), output.size);
}

}  // namespace sheafmill
