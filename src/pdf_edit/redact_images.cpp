/*
 * Blacks out the pixels of image XObjects and inline images that are drawn under redaction
 * regions. The image's colour space is reduced to a ColorLayout giving the component count, black
 * per component and default decode range. blacken checks the filters, sizes the grid, decodes the
 * samples and overwrites covered pixels with the samples that decode to black. It then picks JPEG
 * or Flate for re-encoding. black_out_image builds a new stream from the original dictionary and
 * gives the copy's SMask and Mask the same treatment, made opaque where covered. Inline images are
 * parsed from content text, decoded through a scratch document, and written back as hex-encoded
 * inline image text. Both entry points return an empty optional when the image's unit square meets
 * no region.
 */
#include "pdf_edit/redact_images.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include <jpeglib.h>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "pdf_edit/page_helpers.hpp"

namespace sheafmill {
namespace {

// Quality used whenever covered samples are re-encoded as JPEG.
constexpr int jpeg_quality = 92;
// Larger images are refused rather than decoded: 256 Mi samples.
constexpr double max_samples = 256.0 * 1024 * 1024;

std::string buffer_text(const std::shared_ptr<Buffer>& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Unlike the annotation reader, references are not refused here; callers resolve them first.
std::optional<double> number_of(QPDFObjectHandle object) {
    if (object.isInteger()) return static_cast<double>(object.getIntValue());
    if (object.isReal()) return object.getNumericValue();
    return std::nullopt;
}

// ---- colour ---------------------------------------------------------------

// How the samples of one pixel are laid out and what black is.
struct ColorLayout {
    int components = 1;
    // black is in decoded colour units, not samples; covered_samples maps it through the decode
    // range.
    std::vector<double> black;                  // the colour value of each component
    std::vector<std::pair<double, double>> range;  // the default decode range of each component
    // When indexed, black holds a palette index and covered_samples widens the range to every
    // sample value.
    bool indexed = false;  // one palette index, ranging over every sample value
};

// Black is zero in each component, except a fourth (K) component, which is 1: CMYK black is
// 0,0,0,1 and RGB black is 0,0,0.
ColorLayout device_layout(int components) {
    ColorLayout layout;
    layout.components = components;
    layout.black.assign(static_cast<std::size_t>(components), 0.0);
    if (components == 4) layout.black[3] = 1.0;  // CMYK: full black ink
    layout.range.assign(static_cast<std::size_t>(components), {0.0, 1.0});
    return layout;
}

// A lookup that is neither a string nor a stream gives an empty table, so no entry is scanned and
// index 0 is used.
std::string lookup_bytes(QPDF& qpdf, QPDFObjectHandle lookup) {
    lookup = resolve_object(qpdf, lookup);
    if (lookup.isString()) return lookup.getStringValue();
    if (lookup.isStream()) return buffer_text(lookup.getStreamData(qpdf_dl_generalized));
    return {};
}

std::string name_of(QPDFObjectHandle object) { return object.isName() ? object.getName() : std::string(); }

std::optional<ColorLayout> color_layout(QPDF& qpdf, QPDFObjectHandle space, QPDFObjectHandle resources, int depth);

// The palette entry that is darkest, by luminance of its base colour.
std::optional<ColorLayout> indexed_layout(QPDF& qpdf, QPDFObjectHandle space, QPDFObjectHandle resources,
                                          int depth) {
    // An Indexed array is [/Indexed base hival lookup], so fewer than four items cannot be read.
    if (space.getArrayNItems() < 4) return std::nullopt;
    std::optional<ColorLayout> base = color_layout(qpdf, resolve_object(qpdf, space.getArrayItem(1)), resources, depth + 1);
    std::optional<double> high = number_of(resolve_object(qpdf, space.getArrayItem(2)));
    if (!base || !high) return std::nullopt;
    const std::string table = lookup_bytes(qpdf, space.getArrayItem(3));
    const int n = base->components;
    // hival is clamped to 0..255; hival 15 gives 16 entries.
    const int entries = std::clamp(static_cast<int>(*high), 0, 255) + 1;
    int darkest = 0;
    double darkest_light = INFINITY;
    // Each entry takes n bytes, and the scan stops at the first entry the table cannot fully
    // supply.
    for (int i = 0; i < entries && static_cast<std::size_t>((i + 1) * n) <= table.size(); ++i) {
        auto c = [&](int k) { return static_cast<unsigned char>(table[static_cast<std::size_t>(i * n + k)]) / 255.0; };
        double light = 0;
        if (n == 3) {
            light = 0.3 * c(0) + 0.59 * c(1) + 0.11 * c(2);
        } else if (n == 4) {
            // CMYK lightness: entry 0,0,0,255 gives 1 - min(1, 0 + 1) = 0, the darkest possible.
            light = 1 - std::min(1.0, 0.3 * c(0) + 0.59 * c(1) + 0.11 * c(2) + c(3));
        } else {
            // Any other component count is judged by its first byte alone.
            light = c(0);
        }
        // Strict comparison keeps the lowest index among equally dark entries.
        if (light < darkest_light) {
            darkest_light = light;
            darkest = i;
        }
    }
    ColorLayout layout;
    layout.components = 1;
    layout.black = {static_cast<double>(darkest)};
    // This range is a placeholder; covered_samples replaces high with 2^bits - 1. With 8 bits and
    // darkest 5, sample_for(5, 0, 255, 8) gives 5.
    layout.range = {{0.0, 0.0}};
    layout.indexed = true;
    return layout;
}

std::optional<ColorLayout> color_layout(QPDF& qpdf, QPDFObjectHandle space, QPDFObjectHandle resources, int depth) {
    // Caps recursion through Indexed bases and resource-named colour spaces that refer to each
    // other.
    if (depth > 8) return std::nullopt;
    space = resolve_object(qpdf, space);
    if (space.isName()) {
        const std::string name = space.getName();
        if (name == "/DeviceGray" || name == "/G" || name == "/CalGray") return device_layout(1);
        if (name == "/DeviceRGB" || name == "/RGB" || name == "/CalRGB") return device_layout(3);
        if (name == "/DeviceCMYK" || name == "/CMYK") return device_layout(4);
        // Any other name is looked up in the resources' ColorSpace dictionary and resolved again
        // one level deeper.
        QPDFObjectHandle named = resources.isDictionary() ? resolve_object(qpdf, resources.getKey("/ColorSpace"))
                                                          : QPDFObjectHandle();
        if (named.isDictionary() && named.hasKey(name)) {
            return color_layout(qpdf, named.getKey(name), resources, depth + 1);
        }
        return std::nullopt;
    }
    if (!space.isArray() || space.getArrayNItems() < 1) return std::nullopt;
    const std::string family = name_of(resolve_object(qpdf, space.getArrayItem(0)));
    if (family == "/Indexed" || family == "/I") return indexed_layout(qpdf, space, resources, depth);
    if (family == "/CalGray") return device_layout(1);
    if (family == "/CalRGB") return device_layout(3);
    if (family == "/CalCMYK") return device_layout(4);
    // The component count comes from the profile stream's N; only 1, 3 or 4 is accepted.
    if (family == "/ICCBased" && space.getArrayNItems() >= 2) {
        QPDFObjectHandle profile = resolve_object(qpdf, space.getArrayItem(1));
        std::optional<double> n =
            profile.isStream() ? number_of(resolve_object(qpdf, profile.getDict().getKey("/N"))) : std::nullopt;
        if (n && (*n == 1 || *n == 3 || *n == 4)) return device_layout(static_cast<int>(*n));
        return std::nullopt;
    }
    if (family == "/Lab") {
        ColorLayout layout = device_layout(3);
        // Black is L 0, a 0, b 0. With these ranges at 8 bits, a and b map to round(100 / 200 ×
        // 255) = 128.
        layout.range = {{0.0, 100.0}, {-100.0, 100.0}, {-100.0, 100.0}};
        return layout;
    }
    if (family == "/Separation" || family == "/DeviceN") {
        int n = 1;
        if (family == "/DeviceN") {
            QPDFObjectHandle names = space.getArrayNItems() >= 2 ? resolve_object(qpdf, space.getArrayItem(1))
                                                                : QPDFObjectHandle();
            if (!names.isArray() || names.getArrayNItems() < 1) return std::nullopt;
            n = names.getArrayNItems();
        }
        ColorLayout layout = device_layout(n);
        // For these spaces 1 means full tint, so black is 1 in every component rather than 0.
        layout.black.assign(static_cast<std::size_t>(n), 1.0);  // full ink, the darkest tint
        return layout;
    }
    // Any other family gives no layout, and the caller reports that the colour space is not read.
    return std::nullopt;
}

// ---- samples --------------------------------------------------------------

struct ImageGrid {
    int width = 0, height = 0, bits = 8, components = 1;
    std::size_t row_bytes() const {
        // Rows are padded to whole bytes: width 10, one component, 1 bit gives (10 + 7) / 8 = 2
        // bytes.
        return (static_cast<std::size_t>(width) * components * bits + 7) / 8;
    }
};

// index counts samples within the row. Below 8 bits, samples are packed from the high bit down:
// bits 4 and index 3 give bit 12, byte 1 and shift 0, which is the low nibble.
void set_sample(std::string& data, const ImageGrid& grid, int x, int y, int component, std::uint32_t value) {
    const std::size_t row = static_cast<std::size_t>(y) * grid.row_bytes();
    const std::size_t index = static_cast<std::size_t>(x) * grid.components + component;
    auto* bytes = reinterpret_cast<unsigned char*>(data.data()) + row;
    if (grid.bits == 8) {
        bytes[index] = static_cast<unsigned char>(value);
    } else if (grid.bits == 16) {
        // 16-bit samples are big-endian.
        bytes[index * 2] = static_cast<unsigned char>(value >> 8);
        bytes[index * 2 + 1] = static_cast<unsigned char>(value);
    } else {
        const std::size_t bit = index * grid.bits;
        const int shift = 8 - grid.bits - static_cast<int>(bit % 8);
        const unsigned mask = ((1u << grid.bits) - 1) << shift;
        unsigned char& byte = bytes[bit / 8];
        byte = static_cast<unsigned char>((byte & ~mask) | ((value << shift) & mask));
    }
}

// The sample that decodes to the value through the decode range.
std::uint32_t sample_for(double value, double low, double high, int bits) {
    // max is 2^bits - 1. A zero-width decode range gives sample 0.
    const double max = std::ldexp(1.0, bits) - 1;
    if (!(std::abs(high - low) > 1e-12)) return 0;
    // A reversed range works too: decode [1 0] with value 0 gives (0 - 1) / (0 - 1) × 255 = 255.
    return static_cast<std::uint32_t>(std::clamp(std::round((value - low) / (high - low) * max), 0.0, max));
}

// Every pixel of the grid, drawn in the unit square through ctm (row 0 at
// the top), that meets a region gets the samples.
void paint_covered(std::string& data, const ImageGrid& grid, const Matrix& ctm, const std::vector<PdfRect>& regions,
                   const std::vector<std::uint32_t>& samples) {
    // Maps pixel coordinates (x right, y down, 0..width by 0..height) into the unit square and on
    // to page space. Pixel corner (0,0) lands at unit point (0,1), the top left.
    const Matrix pixels = multiply(Matrix{1.0 / grid.width, 0, 0, -1.0 / grid.height, 0, 1}, ctm);
    std::optional<Matrix> to_pixels = invert(pixels);
    // A singular ctm, such as one with zero width, paints nothing.
    if (!to_pixels) return;
    std::vector<bool> covered(static_cast<std::size_t>(grid.width) * grid.height, false);
    for (const PdfRect& r : regions) {
        // Bounding box, in pixel coordinates, of the region's four corners.
        double u0 = INFINITY, v0 = INFINITY, u1 = -INFINITY, v1 = -INFINITY;
        for (Point corner : {Point{r.x0, r.y0}, Point{r.x1, r.y0}, Point{r.x1, r.y1}, Point{r.x0, r.y1}}) {
            Point p = apply(*to_pixels, corner);
            u0 = std::min(u0, p.x), u1 = std::max(u1, p.x), v0 = std::min(v0, p.y), v1 = std::max(v1, p.y);
        }
        // The window is widened by one pixel on each side and clamped to the grid. The clamps to
        // -1 and width before the int casts keep huge or infinite values from overflowing.
        const int x_first = std::max(0, static_cast<int>(std::floor(std::max(u0, -1.0))) - 1);
        const int x_last = std::min(grid.width - 1, static_cast<int>(std::ceil(std::min(u1, 1.0 * grid.width))) + 1);
        const int y_first = std::max(0, static_cast<int>(std::floor(std::max(v0, -1.0))) - 1);
        const int y_last = std::min(grid.height - 1, static_cast<int>(std::ceil(std::min(v1, 1.0 * grid.height))) + 1);
        for (int y = y_first; y <= y_last; ++y) {
            for (int x = x_first; x <= x_last; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * grid.width + x;
                // Each pixel in the window is tested against this region by drawn_box_meets;
                // pixels already marked are not tested again.
                if (!covered[at] && drawn_box_meets(pixels, x, y, x + 1, y + 1, r)) covered[at] = true;
            }
        }
    }
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            if (!covered[static_cast<std::size_t>(y) * grid.width + x]) continue;
            // Samples are written in a separate pass, so a pixel under several regions is written
            // once.
            for (int c = 0; c < grid.components; ++c) set_sample(data, grid, x, y, c, samples[c]);
        }
    }
}

// ---- streams --------------------------------------------------------------

std::vector<std::string> filter_names(QPDF& qpdf, QPDFObjectHandle filter) {
    filter = resolve_object(qpdf, filter);
    std::vector<std::string> names;
    if (filter.isName()) names.push_back(filter.getName());
    if (filter.isArray()) {
        // Array items that are not names become empty strings, which match no filter checked
        // later.
        for (const QPDFObjectHandle& item : filter.aitems()) names.push_back(name_of(resolve_object(qpdf, item)));
    }
    return names;
}

Status check_decodable(const std::vector<std::string>& filters) {
    for (const std::string& name : filters) {
        // These filters cannot be decoded here, so the image is refused instead of being left
        // readable.
        if (name == "/JBIG2Decode" || name == "/JPXDecode" || name == "/CCITTFaxDecode") {
            return std::unexpected("an image under a region is stored with " + name.substr(1) +
                                   ", whose pixels cannot be blacked out here");
        }
    }
    return {};
}

int integer_of(QPDF& qpdf, QPDFObjectHandle dict, const char* key, int fallback) {
    std::optional<double> n = number_of(resolve_object(qpdf, dict.getKey(key)));
    // Reals are truncated; a missing or non-numeric value gives the fallback.
    return n ? static_cast<int>(*n) : fallback;
}

bool boolean_of(QPDF& qpdf, QPDFObjectHandle dict, const char* key) {
    QPDFObjectHandle value = resolve_object(qpdf, dict.getKey(key));
    return value.isBool() && value.getBoolValue();
}

// The decoded samples of an image, grown or cut to the size its grid needs.
Result<std::string> decoded_samples(QPDFObjectHandle stream, const ImageGrid& grid) {
    std::string data;
    try {
        // qpdf_dl_all decodes every filter, including DCT, so data holds raw samples.
        data = buffer_text(stream.getStreamData(qpdf_dl_all));
    } catch (const std::exception& e) {
        return std::unexpected("an image under a region cannot be decoded: " + std::string(e.what()));
    }
    // Short data is padded with zero bytes and long data is cut, so each set_sample write falls
    // within data.
    data.resize(grid.row_bytes() * grid.height, '\0');
    return data;
}

// An image's samples as it stores them, with black (or opaque) values for
// the covered pixels.
struct Blackened {
    ImageGrid grid;
    std::string samples;
    bool jpeg = false;  // stored as a JPEG of one or three components
};

// For a stencil mask the depth is always 1 bit, whatever BitsPerComponent says.
Result<ImageGrid> grid_of(QPDF& qpdf, QPDFObjectHandle dict, int components, bool mask) {
    ImageGrid grid;
    grid.width = integer_of(qpdf, dict, "/Width", 0);
    grid.height = integer_of(qpdf, dict, "/Height", 0);
    grid.bits = mask ? 1 : integer_of(qpdf, dict, "/BitsPerComponent", 8);
    grid.components = components;
    if (grid.width <= 0 || grid.height <= 0 || !(grid.bits == 1 || grid.bits == 2 || grid.bits == 4 ||
                                                  grid.bits == 8 || grid.bits == 16)) {
        return std::unexpected(std::string("an image under a region has no usable size or bit depth"));
    }
    // Computed in double so the product cannot overflow: 20000 × 20000 × 3 = 1.2e9 exceeds the
    // limit and is refused.
    if (1.0 * grid.width * grid.height * components > max_samples) {
        return std::unexpected(std::string("an image under a region is too large to black out"));
    }
    return grid;
}

// The samples a covered pixel gets: black through the image's decode array,
// or for a mask (stencil or soft) the value that paints it opaque.
std::vector<std::uint32_t> covered_samples(QPDF& qpdf, QPDFObjectHandle dict, const ColorLayout& layout,
                                           int bits) {
    QPDFObjectHandle decode = resolve_object(qpdf, dict.getKey("/Decode"));
    std::vector<std::uint32_t> samples;
    for (int c = 0; c < layout.components; ++c) {
        auto [low, high] = layout.range[static_cast<std::size_t>(c)];
        if (layout.indexed) high = std::ldexp(1.0, bits) - 1;
        // A Decode pair for this component replaces the default range only when both of its items
        // are numbers.
        if (decode.isArray() && decode.getArrayNItems() >= 2 * (c + 1)) {
            std::optional<double> d0 = number_of(resolve_object(qpdf, decode.getArrayItem(2 * c)));
            std::optional<double> d1 = number_of(resolve_object(qpdf, decode.getArrayItem(2 * c + 1)));
            if (d0 && d1) low = *d0, high = *d1;
        }
        samples.push_back(sample_for(layout.black[static_cast<std::size_t>(c)], low, high, bits));
    }
    return samples;
}

// Steps run in this order: filter check, grid, decoding, painting, then the choice of encoding.
// Each failure returns its message unchanged.
Result<Blackened> blacken(QPDF& qpdf, QPDFObjectHandle stream, const ColorLayout& layout, bool mask,
                          const Matrix& ctm, const std::vector<PdfRect>& regions) {
    QPDFObjectHandle dict = stream.getDict();
    const std::vector<std::string> filters = filter_names(qpdf, dict.getKey("/Filter"));
    if (Status decodable = check_decodable(filters); !decodable) return std::unexpected(decodable.error());
    Result<ImageGrid> grid = grid_of(qpdf, dict, layout.components, mask);
    if (!grid) return std::unexpected(grid.error());
    Result<std::string> samples = decoded_samples(stream, *grid);
    if (!samples) return std::unexpected(samples.error());
    paint_covered(*samples, *grid, ctm, regions, covered_samples(qpdf, dict, layout, grid->bits));
    // JPEG is kept only when DCT was the last filter and the samples are 8-bit gray or RGB;
    // everything else, such as CMYK JPEG, is re-encoded with Flate.
    const bool jpeg = !filters.empty() && filters.back() == "/DCTDecode" && grid->bits == 8 &&
                      (layout.components == 1 || layout.components == 3);
    return Blackened{*grid, std::move(*samples), jpeg};
}

// The stored data and filter of blackened samples.
Result<std::pair<std::string, std::string>> encoded(const Blackened& image) {
    if (image.jpeg) {
        Result<std::string> jpeg =
            encode_jpeg(image.samples, image.grid.width, image.grid.height, image.grid.components);
        if (!jpeg) return std::unexpected(jpeg.error());
        return std::pair{std::move(*jpeg), std::string("/DCTDecode")};
    }
    return std::pair{deflate_bytes(image.samples), std::string("/FlateDecode")};
}

// A new stream with the dictionary of the original (its filter entries
// replaced) and the data.
Result<QPDFObjectHandle> stream_like(QPDF& qpdf, QPDFObjectHandle original, const Blackened& image) {
    // The original stream is not changed; the caller receives a new object.
    Result<std::pair<std::string, std::string>> data = encoded(image);
    if (!data) return std::unexpected(data.error());
    QPDFObjectHandle copy = qpdf.newStream();
    copy.replaceDict(original.getDict().shallowCopy());
    // DecodeParms and ColorTransform described the old encoding and would not match the new data.
    copy.getDict().removeKey("/DecodeParms");
    copy.getDict().removeKey("/ColorTransform");
    // Sets Filter to the new filter name and removes any remaining DecodeParms.
    copy.replaceStreamData(data->first, QPDFObjectHandle::newName(data->second), QPDFObjectHandle::newNull());
    return copy;
}

const ColorLayout opaque_mask_layout = [] {
    ColorLayout layout = device_layout(1);
    // Full opacity is 1, the top of the default range, so covered mask pixels get sample 2^bits -
    // 1.
    layout.black = {1.0};  // a soft mask's full opacity
    return layout;
}();

const ColorLayout stencil_layout = [] {
    ColorLayout layout = device_layout(1);
    // With the default decode [0 1], sample 0 marks where a stencil paints.
    layout.black = {0.0};  // a stencil's painting sample
    return layout;
}();

// The soft mask or stencil mask under key, copied and made opaque where the
// regions cover it.
Status black_out_mask(QPDF& qpdf, QPDFObjectHandle copy, const char* key, const Matrix& ctm,
                      const std::vector<PdfRect>& regions) {
    QPDFObjectHandle mask = resolve_object(qpdf, copy.getDict().getKey(key));
    // A missing entry, or a Mask given as an array rather than a stream, is left unchanged.
    if (!mask.isStream()) return {};
    // Only the Mask key is treated as a 1-bit stencil; SMask is treated as a soft mask with its
    // own bit depth.
    const bool stencil = std::string(key) == "/Mask";
    Result<Blackened> opaque =
        blacken(qpdf, mask, stencil ? stencil_layout : opaque_mask_layout, stencil, ctm, regions);
    if (!opaque) return std::unexpected(opaque.error());
    Result<QPDFObjectHandle> mask_copy = stream_like(qpdf, mask, *opaque);
    if (!mask_copy) return std::unexpected(mask_copy.error());
    // The mask is copied, and the copy is attached only to the new image, so other images sharing
    // the original mask keep it.
    copy.getDict().replaceKey(key, *mask_copy);
    return {};
}

// ---- inline images ---------------------------------------------------------

std::string full_key(const std::string& key) {
    // Abbreviated inline-image keys and their full names; unknown keys pass through unchanged.
    static const std::pair<const char*, const char*> names[] = {
        {"/W", "/Width"},   {"/H", "/Height"},       {"/BPC", "/BitsPerComponent"}, {"/CS", "/ColorSpace"},
        {"/D", "/Decode"},  {"/DP", "/DecodeParms"}, {"/F", "/Filter"},             {"/IM", "/ImageMask"},
        {"/I", "/Interpolate"}, {"/L", "/Length"},
    };
    for (const auto& [short_name, long_name] : names) {
        if (key == short_name) return long_name;
    }
    return key;
}

// Expanded names let check_decodable and the stream decoder recognise abbreviated inline filters.
QPDFObjectHandle full_filter_name(QPDFObjectHandle name) {
    static const std::pair<const char*, const char*> names[] = {
        {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"},  {"/LZW", "/LZWDecode"}, {"/Fl", "/FlateDecode"},
        {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"}, {"/DCT", "/DCTDecode"},
    };
    if (!name.isName()) return name;
    for (const auto& [short_name, long_name] : names) {
        if (name.getName() == short_name) return QPDFObjectHandle::newName(long_name);
    }
    return name;
}

struct InlineImage {
    std::vector<std::pair<std::string, QPDFObjectHandle>> entries;  // as written
    std::string data;
};

// Reads tokens until the first ID keyword. The text between BI and ID is parsed as a dictionary
// wrapped in << >>.
std::optional<InlineImage> read_inline_image(const std::string& text) {
    auto input = std::make_shared<BufferInputSource>("inline image", text);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    qpdf_offset_t id_at = -1;
    while (true) {
        QPDFTokenizer::Token token = tokenizer.readToken(input, "inline image", true);
        if (token.getType() == QPDFTokenizer::tt_eof || token.getType() == QPDFTokenizer::tt_bad) break;
        if (token.isWord("ID")) {
            id_at = input->getLastOffset();
            break;
        }
    }
    // Fails when no ID is found or the text does not begin with BI.
    if (id_at < 2 || !text.starts_with("BI")) return std::nullopt;
    QPDFObjectHandle dict = QPDFObjectHandle::parse("<<" + text.substr(2, id_at - 2) + ">>");
    if (!dict.isDictionary()) return std::nullopt;
    InlineImage image;
    for (const auto& [key, value] : dict.ditems()) image.entries.emplace_back(key, value);
    // The data starts after ID and the single whitespace byte that follows it. Everything after
    // that, to the end of the text, is taken as image data.
    const std::size_t data_start = static_cast<std::size_t>(id_at) + 3;
    image.data = data_start <= text.size() ? text.substr(data_start) : std::string();
    return image;
}

// Writes two uppercase hex digits per byte, a newline after every 32 bytes, and a closing '>':
// bytes 0x0A 0xFF give "0AFF>".
std::string hex_text(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2 + bytes.size() / 32 + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out += digits[byte >> 4];
        out += digits[byte & 15];
        if (i % 32 == 31) out += '\n';
    }
    out += '>';
    return out;
}

// ---- JPEG -----------------------------------------------------------------

struct JpegErrors {
    // manager must come first, because jpeg_fail casts the library's error pointer back to
    // JpegErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats the library's message into errors.message, then jumps back to the setjmp in write_jpeg
// instead of exiting.
void jpeg_fail(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

struct JpegOutput {
    // jpeg_mem_dest allocates this buffer with malloc, so it is released with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~JpegOutput() { std::free(buffer); }
};

// Everything libjpeg touches lives outside the function with the jump target.
bool write_jpeg(jpeg_compress_struct& info, JpegErrors& errors, JpegOutput& output, const std::string& samples,
                int width, int height, int components) {
    // A nonzero return means jpeg_fail jumped here; false tells encode_jpeg to report the stored
    // message.
    if (setjmp(errors.jump)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &output.buffer, &output.size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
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
    const std::size_t stride = static_cast<std::size_t>(width) * components;
    while (info.next_scanline < info.image_height) {
        // Rows are read as tightly packed width × components bytes; encode_jpeg has already
        // checked that the samples are long enough.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(samples.data())) + info.next_scanline * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

// Compresses through a qpdf pipeline into a buffer; finish flushes the last deflate block before
// the bytes are read.
std::string deflate_bytes(const std::string& bytes) {
    Pl_Buffer buffer("deflated");
    Pl_Flate compress("deflated", &buffer, Pl_Flate::a_deflate);
    compress.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    compress.finish();
    return buffer_text(buffer.getBufferSharedPointer());
}

Result<std::string> encode_jpeg(const std::string& samples, int width, int height, int components) {
    // Refuses anything other than 1 or 3 components, a non-positive size, or fewer bytes than
    // width × height × components.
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
    // Runs whether or not compression succeeded, so the compressor is released on both paths.
    jpeg_destroy_compress(&info);
    if (!written) return std::unexpected("JPEG encoding failed: " + std::string(errors.message));
    return std::string(reinterpret_cast<const char*>(output.buffer), output.size);
}

// Returns an empty optional when the image's unit square drawn through ctm meets no region.
// Otherwise it returns a new image stream with covered pixels blacked out, or an error message.
Result<std::optional<QPDFObjectHandle>> black_out_image(QPDF& qpdf, QPDFObjectHandle image, const Matrix& ctm,
                                                        const std::vector<PdfRect>& regions,
                                                        QPDFObjectHandle resources) {
    if (!drawn_box_meets_any(ctm, 0, 0, 1, 1, regions)) return std::optional<QPDFObjectHandle>();
    try {
        QPDFObjectHandle dict = image.getDict();
        const bool stencil = boolean_of(qpdf, dict, "/ImageMask");
        std::optional<ColorLayout> layout =
            stencil ? stencil_layout : color_layout(qpdf, dict.getKey("/ColorSpace"), resources, 0);
        if (!layout && !stencil) {
            // A JPEG may leave its colour space to its own data.
            const std::vector<std::string> filters = filter_names(qpdf, dict.getKey("/Filter"));
            // An undecodable filter is reported in preference to the colour-space error.
            if (Status decodable = check_decodable(filters); !decodable) return std::unexpected(decodable.error());
            return std::unexpected(std::string("an image under a region has a colour space that is not read here"));
        }
        Result<Blackened> black = blacken(qpdf, image, *layout, stencil, ctm, regions);
        if (!black) return std::unexpected(black.error());
        Result<QPDFObjectHandle> copy = stream_like(qpdf, image, *black);
        if (!copy) return std::unexpected(copy.error());
        for (const char* key : {"/SMask", "/Mask"}) {
            // A failure on either mask fails the whole image, so a copy whose masks still show the
            // covered area is never returned.
            if (Status masked = black_out_mask(qpdf, *copy, key, ctm, regions); !masked)
                return std::unexpected(masked.error());
        }
        return std::optional<QPDFObjectHandle>(*copy);
    } catch (const std::exception& e) {
        return std::unexpected("an image under a region cannot be read: " + std::string(e.what()));
    }
}

// Same contract as black_out_image, except that the result is replacement content text beginning
// with BI.
Result<std::optional<std::string>> black_out_inline_image(const std::string& text, const Matrix& ctm,
                                                          const std::vector<PdfRect>& regions, QPDF& qpdf,
                                                          QPDFObjectHandle resources) {
    if (!drawn_box_meets_any(ctm, 0, 0, 1, 1, regions)) return std::optional<std::string>();
    try {
        std::optional<InlineImage> image = read_inline_image(text);
        if (!image) return std::unexpected(std::string("an inline image under a region cannot be read"));
        // The image as a stream of a scratch document, to decode it with
        // the object model's filters; nothing of it enters the output.
        QPDF scratch;
        scratch.emptyPDF();
        QPDFObjectHandle stream = scratch.newStream(image->data);
        QPDFObjectHandle dict = stream.getDict();
        // Keys are expanded, and abbreviated filter names inside Filter too, so the decoder and
        // checks see the full names.
        for (auto [key, value] : image->entries) {
            QPDFObjectHandle full = value;
            if (full_key(key) == "/Filter") {
                if (value.isArray()) {
                    full = QPDFObjectHandle::newArray();
                    for (const QPDFObjectHandle& item : value.aitems()) full.appendItem(full_filter_name(item));
                } else {
                    full = full_filter_name(value);
                }
            }
            // Length is skipped; the scratch stream already has the data that newStream was given.
            if (full_key(key) != "/Length") dict.replaceKey(full_key(key), full);
        }
        // The colour space and its named parts come from the page's resources.
        const bool stencil = boolean_of(scratch, dict, "/ImageMask");
        std::optional<ColorLayout> layout =
            stencil ? stencil_layout : color_layout(qpdf, dict.getKey("/ColorSpace"), resources, 0);
        if (!layout) {
            if (Status decodable = check_decodable(filter_names(scratch, dict.getKey("/Filter"))); !decodable)
                return std::unexpected(decodable.error());
            return std::unexpected(std::string("an inline image under a region has a colour space that is not read here"));
        }
        Result<Blackened> black = blacken(scratch, stream, *layout, stencil, ctm, regions);
        if (!black) return std::unexpected(black.error());
        Result<std::pair<std::string, std::string>> data = encoded(*black);
        if (!data) return std::unexpected(data.error());

        std::string out = "BI";
        for (auto [key, value] : image->entries) {
            const std::string full = full_key(key);
            // The old encoding entries are dropped; every other entry is written back under its
            // original key.
            if (full == "/Filter" || full == "/DecodeParms" || full == "/Length") continue;
            out += " " + key + " " + value.unparse();
        }
        // Hex encoding keeps the binary data as plain text inside the content stream; abbreviated
        // filter names are used, as inline images allow.
        out += data->second == "/DCTDecode" ? " /F [/AHx /DCT]" : " /F [/AHx /Fl]";
        // ID is followed by one newline, then the hex data ending with '>'.
        out += " ID\n" + hex_text(data->first);
        return std::optional<std::string>(std::move(out));
    } catch (const std::exception& e) {
        return std::unexpected("an inline image under a region cannot be read: " + std::string(e.what()));
    }
}

}  // namespace sheafmill
