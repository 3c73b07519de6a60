/*
 * Decodes JPEG 2000 data from memory with OpenJPEG, with Reader serving the read, skip and seek
 * callbacks from the input text and keeping the first error message. The header is read and the
 * size checked before decoding. The components are then split into colour channels and an optional
 * opacity channel. ComponentReader samples each channel onto the image's grid and scales it to
 * 0..1; YCC data is turned into RGB, and put_sample writes the result at 8 or 16 bits. The colour
 * space comes from OpenJPEG or, failing that, from the number of colour channels.
 */
#include "pdf_edit/redaction/decode_jpx.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <openjpeg.h>

namespace sheafmill {
namespace {

struct Reader {
    // Refers to the caller's data, which must outlive every stream that reads through it.
    const std::string& data;
    std::size_t at = 0;
    std::string error;
};

OPJ_SIZE_T read_data(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* reader = static_cast<Reader*>(user);
    // At the end of the data, -1 is how OpenJPEG is told the stream has no more bytes.
    if (reader->at >= reader->data.size()) return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t n = std::min<std::size_t>(size, reader->data.size() - reader->at);
    std::memcpy(buffer, reader->data.data() + reader->at, n);
    reader->at += n;
    return n;
}

OPJ_OFF_T skip_data(OPJ_OFF_T count, void* user) {
    auto* reader = static_cast<Reader*>(user);
    const auto left = static_cast<OPJ_OFF_T>(reader->data.size() - std::min(reader->at, reader->data.size()));
    // Moves no further back than the start and no further on than the end, and returns the
    // distance moved. At 10 of 100 bytes, a skip of 200 moves 90 and a skip of -20 moves -10.
    const OPJ_OFF_T n = std::clamp<OPJ_OFF_T>(count, -static_cast<OPJ_OFF_T>(reader->at), left);
    reader->at = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(reader->at) + n);
    return n;
}

OPJ_BOOL seek_data(OPJ_OFF_T to, void* user) {
    auto* reader = static_cast<Reader*>(user);
    // Seeking to exactly the end is allowed; any position outside 0..size fails.
    if (to < 0 || static_cast<std::size_t>(to) > reader->data.size()) return OPJ_FALSE;
    reader->at = static_cast<std::size_t>(to);
    return OPJ_TRUE;
}

void on_error(const char* message, void* user) {
    auto* reader = static_cast<Reader*>(user);
    // Keeps only the first message, without its trailing newlines.
    if (reader->error.empty() && message) {
        reader->error = message;
        while (!reader->error.empty() && reader->error.back() == '\n') reader->error.pop_back();
    }
}

void on_nothing(const char*, void*) {}

struct StreamFree {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct CodecFree {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageFree {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

std::string failure(const Reader& reader, const char* fallback) {
    return "JPEG 2000 data cannot be decoded: " + (reader.error.empty() ? std::string(fallback) : reader.error);
}

bool is_jp2_file(const std::string& data) {
    // Data starting with this 12-byte signature is read as a JP2 file, and anything else as a bare
    // codestream.
    return data.size() >= 12 && std::memcmp(data.data(), "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0;
}

// One component's value at a pixel of the image's grid, scaled to 0..1.
struct ComponentReader {
    const opj_image_comp_t& component;
    int width, height;  // of the image's grid
    double value(int x, int y) const {
        // A component at a coarser resolution maps pixel x to column x * w / width. With width 100
        // and a component 50 wide, x 99 reads column 49. The min keeps the index inside the
        // component.
        const auto cx = std::min<std::size_t>(component.w - 1, static_cast<std::size_t>(x) * component.w / width);
        const auto cy = std::min<std::size_t>(component.h - 1, static_cast<std::size_t>(y) * component.h / height);
        double v = component.data[cy * component.w + cx];
        const double max = std::ldexp(1.0, static_cast<int>(component.prec)) - 1;
        // Signed samples are shifted up by half the range. At 8 bits, -128 becomes 0 and 127
        // becomes 255, which give 0.0 and 1.0 after dividing by 255.
        if (component.sgnd) v += std::ldexp(1.0, static_cast<int>(component.prec) - 1);
        return std::clamp(v / max, 0.0, 1.0);
    }
};

void put_sample(std::string& out, std::size_t index, double value, int bits) {
    const double max = std::ldexp(1.0, bits) - 1;
    // Rounded to the nearest level: 0.5 at 8 bits gives 128.
    const auto v = static_cast<unsigned>(std::lround(std::clamp(value, 0.0, 1.0) * max));
    if (bits == 8) {
        out[index] = static_cast<char>(v);
    } else {
        // 16-bit samples take two bytes each, high byte first, so index counts samples, not bytes.
        out[index * 2] = static_cast<char>(v >> 8);
        out[index * 2 + 1] = static_cast<char>(v & 0xff);
    }
}

JpxSpace space_of(const opj_image_t& image, std::size_t colours) {
    switch (image.color_space) {
        case OPJ_CLRSPC_GRAY: return JpxSpace::gray;
        case OPJ_CLRSPC_SRGB:
        case OPJ_CLRSPC_SYCC:
        case OPJ_CLRSPC_EYCC: return JpxSpace::rgb;
        case OPJ_CLRSPC_CMYK: return JpxSpace::cmyk;
        default: break;
    }
    // Reached only for colour spaces the switch does not handle; the number of colour channels
    // then decides.
    if (colours == 1) return JpxSpace::gray;
    if (colours == 3) return JpxSpace::rgb;
    if (colours == 4) return JpxSpace::cmyk;
    return JpxSpace::unspecified;
}

}  // namespace

Result<JpxImage> decode_jpx(const std::string& data) {
    Reader reader{data};
    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(is_jp2_file(data) ? OPJ_CODEC_JP2
                                                                                          : OPJ_CODEC_J2K));
    if (!codec) return std::unexpected(failure(reader, "no decoder"));
    opj_set_error_handler(codec.get(), on_error, &reader);
    // Warnings and information messages are dropped; only errors reach Reader.
    opj_set_warning_handler(codec.get(), on_nothing, nullptr);
    opj_set_info_handler(codec.get(), on_nothing, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return std::unexpected(failure(reader, "no decoder"));

    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream) return std::unexpected(failure(reader, "no stream"));
    // No free function is given, because the reader lives on this function's stack.
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), data.size());
    opj_stream_set_read_function(stream.get(), read_data);
    opj_stream_set_skip_function(stream.get(), skip_data);
    opj_stream_set_seek_function(stream.get(), seek_data);

    opj_image_t* header = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &header)) {
        opj_image_destroy(header);
        return std::unexpected(failure(reader, "no header"));
    }
    std::unique_ptr<opj_image_t, ImageFree> image(header);
    // Computed in doubles so that an x1 below x0 gives a negative width instead of a huge unsigned
    // one.
    const double width = 1.0 * image->x1 - image->x0, height = 1.0 * image->y1 - image->y0;
    // The size is checked before opj_decode, so an oversized image is refused before any samples
    // are decoded.
    if (!(width > 0 && height > 0) || image->numcomps == 0 || too_many_samples(width, height, image->numcomps))
        return std::unexpected(failure(reader, "no usable size"));
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return std::unexpected(failure(reader, "broken data"));

    std::vector<const opj_image_comp_t*> colours;
    const opj_image_comp_t* alpha = nullptr;
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& component = image->comps[i];
        // A precision from 1 to 31 keeps 2^prec - 1 a usable maximum in ComponentReader.
        if (!component.data || component.w == 0 || component.h == 0 || component.prec == 0 || component.prec > 31)
            return std::unexpected(failure(reader, "a component without samples"));
        // Only the first component flagged as opacity is taken; any further one is treated as
        // colour.
        if (component.alpha && !alpha) {
            alpha = &component;
        } else {
            colours.push_back(&component);
        }
    }
    // Without a channel definition, a grey or RGB image's one extra
    // component is its opacity.
    const bool rgb_space = image->color_space == OPJ_CLRSPC_SRGB || image->color_space == OPJ_CLRSPC_SYCC;
    // Two colour components are read as grey plus opacity, and four in an sRGB or sYCC image as
    // RGB plus opacity. Four in any other space are left as they are.
    if (!alpha && (colours.size() == 2 || (colours.size() == 4 && rgb_space))) {
        alpha = colours.back();
        colours.pop_back();
    }
    // Reached when the only component is the opacity channel.
    if (colours.empty()) return std::unexpected(failure(reader, "no colour components"));

    JpxImage out;
    out.space = space_of(*image, colours.size());
    // The conversion needs exactly three colour channels; other counts are written as they are.
    const bool ycc = (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC) &&
                     colours.size() == 3;
    int bits = 8;
    // Every colour channel gets the same depth: 16 bits as soon as any component is finer than 8.
    for (const opj_image_comp_t* c : colours) bits = c->prec > 8 ? 16 : bits;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int n = static_cast<int>(colours.size());
    out.colour.grid = ImageGrid{w, h, bits, n};
    out.colour.samples.assign(out.colour.grid.data_bytes(), '\0');
    std::vector<ComponentReader> readers;
    for (const opj_image_comp_t* c : colours) readers.push_back({*c, w, h});
    std::vector<double> pixel(static_cast<std::size_t>(n));
    std::size_t index = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < n; ++c) pixel[c] = readers[c].value(x, y);
            if (ycc) {
                const double luma = pixel[0], cb = pixel[1] - 0.5, cr = pixel[2] - 0.5;
                // Full-range YCbCr to RGB with the BT.601 factors, on values in 0..1. Luma 0.5
                // with both chroma values at 0.5 gives grey 0.5, 0.5, 0.5.
                pixel = {luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb};
            }
            // Samples are interleaved per pixel, with rows from top to bottom.
            for (int c = 0; c < n; ++c) put_sample(out.colour.samples, index++, pixel[c], bits);
        }
    }
    if (alpha) {
        // Opacity is always written at 8 bits, whatever the component's precision.
        DecodedImage opacity{ImageGrid{w, h, 8, 1}, std::string(static_cast<std::size_t>(w) * h, '\0')};
        const ComponentReader read{*alpha, w, h};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) put_sample(opacity.samples, static_cast<std::size_t>(y) * w + x, read.value(x, y), 8);
        }
        out.alpha = std::move(opacity);
    }
    if (image->icc_profile_buf && image->icc_profile_len > 0)
        out.icc_profile.assign(reinterpret_cast<const char*>(image->icc_profile_buf), image->icc_profile_len);
    return out;
}

}  // namespace sheafmill
