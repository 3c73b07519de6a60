#include "pdf_edit/redaction/redact_images.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redaction/image_filters.hpp"
#include "pdf_edit/redaction/jpeg_codec.hpp"
#include "pdf_edit/redaction/redact_geometry.hpp"

namespace sheafmill {
namespace {

std::string buffer_text(const std::shared_ptr<Buffer>& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::optional<double> number_of(QPDFObjectHandle object) {
    if (object.isInteger()) return static_cast<double>(object.getIntValue());
    if (object.isReal()) return object.getNumericValue();
    return std::nullopt;
}

// ---- colour ---------------------------------------------------------------

// How the samples of one pixel are laid out and what black is.
struct ColorLayout {
    int components = 1;
    std::vector<double> black;                  // the colour value of each component
    std::vector<std::pair<double, double>> range;  // the default decode range of each component
    bool indexed = false;  // one palette index, ranging over every sample value
};

ColorLayout device_layout(int components) {
    ColorLayout layout;
    layout.components = components;
    layout.black.assign(static_cast<std::size_t>(components), 0.0);
    if (components == 4) layout.black[3] = 1.0;  // CMYK: full black ink
    layout.range.assign(static_cast<std::size_t>(components), {0.0, 1.0});
    return layout;
}

std::string lookup_bytes(QPDF& qpdf, QPDFObjectHandle lookup) {
    lookup = resolve_object(qpdf, lookup);
    if (lookup.isString()) return lookup.getStringValue();
    if (lookup.isStream()) return buffer_text(lookup.getStreamData(qpdf_dl_generalized));
    return {};
}

std::string name_of(QPDFObjectHandle object) { return object.isName() ? object.getName() : std::string(); }

std::optional<ColorLayout> color_layout(QPDF& qpdf, QPDFObjectHandle space, QPDFObjectHandle resources, int depth);

// How light a colour of the layout is, 0 for black: by luminance, or by
// how little ink it takes.
template <class Component>
double lightness(const ColorLayout& layout, Component c) {
    const int n = layout.components;
    if (layout.range[0].second == 100.0) return c(0);  // Lab: its lightness
    if (n == 4 && layout.black[3] == 1.0 && layout.black[0] == 0.0)
        return 1 - std::min(1.0, 0.3 * c(0) + 0.59 * c(1) + 0.11 * c(2) + c(3));
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += c(k);
    if (layout.black[0] == 1.0) return 1 - sum / n;  // tints: full ink is darkest
    if (n == 3) return 0.3 * c(0) + 0.59 * c(1) + 0.11 * c(2);
    return sum / n;
}

// The palette entry that is darkest, by the lightness of its base colour.
std::optional<ColorLayout> indexed_layout(QPDF& qpdf, QPDFObjectHandle space, QPDFObjectHandle resources,
                                          int depth) {
    if (space.getArrayNItems() < 4) return std::nullopt;
    std::optional<ColorLayout> base = color_layout(qpdf, resolve_object(qpdf, space.getArrayItem(1)), resources, depth + 1);
    std::optional<double> high = number_of(resolve_object(qpdf, space.getArrayItem(2)));
    if (!base || !high) return std::nullopt;
    const std::string table = lookup_bytes(qpdf, space.getArrayItem(3));
    const int n = base->components;
    const int entries = std::clamp(static_cast<int>(*high), 0, 255) + 1;
    int darkest = 0;
    double darkest_light = INFINITY;
    for (int i = 0; i < entries && static_cast<std::size_t>((i + 1) * n) <= table.size(); ++i) {
        auto c = [&](int k) { return static_cast<unsigned char>(table[static_cast<std::size_t>(i * n + k)]) / 255.0; };
        const double light = lightness(*base, c);
        if (light < darkest_light) {
            darkest_light = light;
            darkest = i;
        }
    }
    ColorLayout layout;
    layout.components = 1;
    layout.black = {static_cast<double>(darkest)};
    layout.range = {{0.0, 0.0}};
    layout.indexed = true;
    return layout;
}

std::optional<ColorLayout> color_layout(QPDF& qpdf, QPDFObjectHandle space, QPDFObjectHandle resources, int depth) {
    if (depth > 8) return std::nullopt;
    space = resolve_object(qpdf, space);
    if (space.isName()) {
        const std::string name = space.getName();
        if (name == "/DeviceGray" || name == "/G" || name == "/CalGray") return device_layout(1);
        if (name == "/DeviceRGB" || name == "/RGB" || name == "/CalRGB") return device_layout(3);
        if (name == "/DeviceCMYK" || name == "/CMYK") return device_layout(4);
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
    if (family == "/ICCBased" && space.getArrayNItems() >= 2) {
        QPDFObjectHandle profile = resolve_object(qpdf, space.getArrayItem(1));
        std::optional<double> n =
            profile.isStream() ? number_of(resolve_object(qpdf, profile.getDict().getKey("/N"))) : std::nullopt;
        if (n && (*n == 1 || *n == 3 || *n == 4)) return device_layout(static_cast<int>(*n));
        return std::nullopt;
    }
    if (family == "/Lab") {
        ColorLayout layout = device_layout(3);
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
        layout.black.assign(static_cast<std::size_t>(n), 1.0);  // full ink, the darkest tint
        return layout;
    }
    return std::nullopt;
}

// ---- samples --------------------------------------------------------------

void set_sample(std::string& data, const ImageGrid& grid, int x, int y, int component, std::uint32_t value) {
    const std::size_t row = static_cast<std::size_t>(y) * grid.row_bytes();
    const std::size_t index = static_cast<std::size_t>(x) * grid.components + component;
    auto* bytes = reinterpret_cast<unsigned char*>(data.data()) + row;
    if (grid.bits == 8) {
        bytes[index] = static_cast<unsigned char>(value);
    } else if (grid.bits == 16) {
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
    const double max = std::ldexp(1.0, bits) - 1;
    if (!(std::abs(high - low) > 1e-12)) return 0;
    return static_cast<std::uint32_t>(std::clamp(std::round((value - low) / (high - low) * max), 0.0, max));
}

// ---- covered pixels -------------------------------------------------------

// Where an image is drawn and what covers it: the matrix that takes the
// unit square to the page, the regions and the page as shown, in the
// page's space.
struct Drawing {
    const Matrix& ctm;
    const std::vector<PdfRect>& regions;
    const std::optional<PdfRect>& shown_page;
};

// Pixels x0 .. x1 - 1 of row y.
struct Span {
    int y = 0, x0 = 0, x1 = 0;
    auto operator<=>(const Span&) const = default;
};

// The pixels of a width × height grid, drawn in the unit square through
// ctm (row 0 at the top), that the regions cover: those wholly under one,
// and those of which the regions cover more than half, the part off the
// shown page counted as covered; as sorted runs of each row. The pixels of
// one row that meet one region are a run, and so are those wholly under
// it, so each row is looked at only from its ends inwards, and only the
// pixels on a region's edge are measured: the work follows the covered area.
std::vector<Span> covered_pixels(int width, int height, const Drawing& drawing) {
    const std::vector<PdfRect>& regions = drawing.regions;
    std::vector<Span> spans;
    if (width <= 0 || height <= 0) return spans;
    const Matrix pixels = multiply(Matrix{1.0 / width, 0, 0, -1.0 / height, 0, 1}, drawing.ctm);
    std::optional<Matrix> to_pixels = invert(pixels);
    if (!to_pixels) return spans;
    for (const PdfRect& r : regions) {
        double u0 = INFINITY, v0 = INFINITY, u1 = -INFINITY, v1 = -INFINITY;
        for (Point corner : {Point{r.x0, r.y0}, Point{r.x1, r.y0}, Point{r.x1, r.y1}, Point{r.x0, r.y1}}) {
            Point p = apply(*to_pixels, corner);
            u0 = std::min(u0, p.x), u1 = std::max(u1, p.x), v0 = std::min(v0, p.y), v1 = std::max(v1, p.y);
        }
        const int x_first = std::max(0, static_cast<int>(std::floor(std::max(u0, -1.0))) - 1);
        const int x_last = std::min(width - 1, static_cast<int>(std::ceil(std::min(u1, 1.0 * width))) + 1);
        const int y_first = std::max(0, static_cast<int>(std::floor(std::max(v0, -1.0))) - 1);
        const int y_last = std::min(height - 1, static_cast<int>(std::ceil(std::min(v1, 1.0 * height))) + 1);
        auto meets = [&](int x, int y) { return drawn_box_meets(pixels, x, y, x + 1, y + 1, r); };
        auto under = [&](int x, int y) {
            for (Point corner : {Point{0, 0}, Point{1, 0}, Point{1, 1}, Point{0, 1}}) {
                if (!contains(r, apply(pixels, {x + corner.x, y + corner.y}))) return false;
            }
            return true;
        };
        auto take_if_mostly_covered = [&](int x, int y) {
            const PdfRect pixel{static_cast<double>(x), static_cast<double>(y), x + 1.0, y + 1.0};
            if (drawn_box_covered_share(pixels, pixel, drawing.shown_page, regions) > 0.5 + 1e-9)
                spans.push_back({y, x, x + 1});
        };
        for (int y = y_first; y <= y_last; ++y) {
            int first = x_first;
            while (first <= x_last && !meets(first, y)) ++first;
            if (first > x_last) continue;
            int last = x_last;
            while (last > first && !meets(last, y)) --last;
            int inner_first = first;
            while (inner_first <= last && !under(inner_first, y)) take_if_mostly_covered(inner_first++, y);
            if (inner_first > last) continue;
            int inner_last = last;
            while (inner_last > inner_first && !under(inner_last, y)) take_if_mostly_covered(inner_last--, y);
            spans.push_back({y, inner_first, inner_last + 1});
        }
    }
    // Runs of several regions merged, so that the same pixels give the same runs.
    std::sort(spans.begin(), spans.end());
    std::vector<Span> merged;
    for (const Span& s : spans) {
        if (!merged.empty() && merged.back().y == s.y && s.x0 <= merged.back().x1) {
            merged.back().x1 = std::max(merged.back().x1, s.x1);
        } else {
            merged.push_back(s);
        }
    }
    return merged;
}

// ---- decoding -------------------------------------------------------------

int integer_of(QPDF& qpdf, QPDFObjectHandle dict, const char* key, int fallback) {
    std::optional<double> n = number_of(resolve_object(qpdf, dict.getKey(key)));
    return n ? static_cast<int>(std::clamp(*n, -1e9, 1e9)) : fallback;
}

bool boolean_of(QPDF& qpdf, QPDFObjectHandle dict, const char* key) {
    QPDFObjectHandle value = resolve_object(qpdf, dict.getKey(key));
    return value.isBool() && value.getBoolValue();
}

Status usable(const ImageGrid& grid) {
    if (grid.width <= 0 || grid.height <= 0 || !(grid.bits == 1 || grid.bits == 2 || grid.bits == 4 ||
                                                  grid.bits == 8 || grid.bits == 16)) {
        return std::unexpected(std::string("an image under a region has no usable size or bit depth"));
    }
    if (too_many_samples(grid.width, grid.height, grid.components)) {
        return std::unexpected(std::string("an image under a region is too large to black out"));
    }
    return {};
}

// The layout the dictionary gives its samples.
ImageGrid grid_of(QPDF& qpdf, QPDFObjectHandle dict, int components, bool stencil) {
    return ImageGrid{integer_of(qpdf, dict, "/Width", 0), integer_of(qpdf, dict, "/Height", 0),
                     stencil ? 1 : integer_of(qpdf, dict, "/BitsPerComponent", 8), components};
}

// The first `keep` of each pixel's components.
std::string first_components(const std::string& samples, const ImageGrid& grid, int keep) {
    const std::size_t bytes = static_cast<std::size_t>(grid.bits / 8);
    const std::size_t pixels = static_cast<std::size_t>(grid.width) * grid.height;
    std::string out;
    out.reserve(pixels * keep * bytes);
    for (std::size_t p = 0; p < pixels; ++p)
        out.append(samples, p * grid.components * bytes, static_cast<std::size_t>(keep) * bytes);
    return out;
}

ColorLayout device_layout_of(JpxSpace space) {
    return device_layout(space == JpxSpace::gray ? 1 : space == JpxSpace::cmyk ? 4 : 3);
}

// An image's samples decoded, with how they are laid out. An image filter
// that sets the layout itself (JPEG, JPEG 2000, JBIG2, fax) wins over the
// dictionary; a JPEG 2000 image without a colour space brings its own.
struct SourceImage {
    ImageGrid grid;
    ColorLayout layout;
    std::string samples;
    StoredImage stored;  // its filter, and what JPEG 2000 adds; samples moved out
    bool own_space = false;  // the colour space came with the data
};

Result<SourceImage> read_source(QPDF& qpdf, QPDFObjectHandle stream, std::optional<ColorLayout> layout,
                                bool stencil) {
    QPDFObjectHandle dict = stream.getDict();
    const ImageGrid described = grid_of(qpdf, dict, layout ? layout->components : 1, stencil);
    Result<StoredImage> stored =
        decode_image_stream(qpdf, stream, usable(described) ? described.data_bytes() : 0);
    if (!stored) return std::unexpected("an image under a region cannot be decoded: " + stored.error());
    SourceImage source;
    source.own_space = !layout && stored->codec == "/JPXDecode" && stored->own_space != JpxSpace::unspecified;
    if (!layout && !source.own_space)
        return std::unexpected(std::string("an image under a region has a colour space that is not read here"));
    source.layout = layout ? *layout : device_layout_of(stored->own_space);
    const int components = source.layout.components;
    if (stored->grid) {
        source.grid = *stored->grid;
        if (source.grid.components < components || (stencil && source.grid.bits != 1))
            return std::unexpected(std::string("an image under a region has fewer components than its colour space"));
        if (source.grid.components > components) {
            stored->samples = first_components(stored->samples, source.grid, components);
            source.grid.components = components;
        }
    } else {
        source.grid = described;
    }
    if (Status fits = usable(source.grid); !fits) return std::unexpected(fits.error());
    source.samples = std::move(stored->samples);
    source.samples.resize(source.grid.data_bytes(), '\0');
    source.stored = std::move(*stored);
    return source;
}

// The samples a covered pixel gets: black through the image's decode array
// (which JPEG 2000 data does not have), or for a mask (stencil or soft) the
// value that paints it opaque.
std::vector<std::uint32_t> covered_samples(QPDF& qpdf, QPDFObjectHandle dict, const ColorLayout& layout, int bits,
                                           bool decode_applies) {
    QPDFObjectHandle decode =
        decode_applies ? resolve_object(qpdf, dict.getKey("/Decode")) : QPDFObjectHandle::newNull();
    std::vector<std::uint32_t> samples;
    for (int c = 0; c < layout.components; ++c) {
        auto [low, high] = layout.range[static_cast<std::size_t>(c)];
        if (layout.indexed) high = std::ldexp(1.0, bits) - 1;
        if (decode.isArray() && decode.getArrayNItems() >= 2 * (c + 1)) {
            std::optional<double> d0 = number_of(resolve_object(qpdf, decode.getArrayItem(2 * c)));
            std::optional<double> d1 = number_of(resolve_object(qpdf, decode.getArrayItem(2 * c + 1)));
            if (d0 && d1) low = *d0, high = *d1;
        }
        samples.push_back(sample_for(layout.black[static_cast<std::size_t>(c)], low, high, bits));
    }
    return samples;
}

// ---- writing --------------------------------------------------------------

// Hands the samples on row by row with the covered pixels painted, each
// covered row in a copy of its own: the samples themselves stay as they
// were, for other drawings of the image, and the work beyond reading the
// rows follows the covered area.
void with_painted_rows(const std::string& data, const ImageGrid& grid, const std::vector<Span>& spans,
                       const std::vector<std::uint32_t>& values,
                       const std::function<void(const char*, std::size_t)>& take) {
    const std::size_t row_bytes = grid.row_bytes();
    const ImageGrid one_row{grid.width, 1, grid.bits, grid.components};
    const std::size_t pixel_bits = static_cast<std::size_t>(grid.components) * grid.bits;
    std::string pixel;  // one covered pixel, when pixels are whole bytes
    if (pixel_bits % 8 == 0) {
        pixel.assign(pixel_bits / 8, '\0');
        for (int c = 0; c < grid.components; ++c) set_sample(pixel, ImageGrid{1, 1, grid.bits, grid.components}, 0, 0, c, values[c]);
    }
    std::string row;
    auto span = spans.begin();
    for (int y = 0; y < grid.height; ++y) {
        const char* from = data.data() + static_cast<std::size_t>(y) * row_bytes;
        if (span == spans.end() || span->y != y) {
            take(from, row_bytes);
            continue;
        }
        row.assign(from, row_bytes);
        for (; span != spans.end() && span->y == y; ++span) {
            for (int x = span->x0; x < span->x1; ++x) {
                if (!pixel.empty()) {
                    std::copy(pixel.begin(), pixel.end(), row.begin() + static_cast<std::ptrdiff_t>(x * pixel.size()));
                    continue;
                }
                for (int c = 0; c < grid.components; ++c) set_sample(row, one_row, x, 0, c, values[c]);
            }
        }
        take(row.data(), row_bytes);
    }
}

// How blackened samples are stored.
struct Storage {
    ImageGrid grid;
    bool jpeg = false;            // as a JPEG of one or three components
    bool layout_changed = false;  // size or depth differ from the dictionary's
    QPDFObjectHandle color_space;  // the colour space to name, when the data brought it
    bool drop_decode = false;     // the decode array did not apply to the data
};

QPDFObjectHandle color_space_object(QPDF& qpdf, const SourceImage& source) {
    if (!source.stored.icc_profile.empty()) {
        QPDFObjectHandle profile = qpdf.newStream(source.stored.icc_profile);
        profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(source.layout.components));
        QPDFObjectHandle space = QPDFObjectHandle::newArray();
        space.appendItem(QPDFObjectHandle::newName("/ICCBased"));
        space.appendItem(profile);
        return space;
    }
    const int n = source.layout.components;
    return QPDFObjectHandle::newName(n == 1 ? "/DeviceGray" : n == 4 ? "/DeviceCMYK" : "/DeviceRGB");
}

Storage storage_of(QPDF& qpdf, QPDFObjectHandle dict, const SourceImage& source) {
    const std::string& codec = source.stored.codec;
    const bool jpx = codec == "/JPXDecode";
    Storage storage;
    storage.grid = source.grid;
    storage.jpeg = (codec == "/DCTDecode" || jpx) && source.grid.bits == 8 &&
                   (source.grid.components == 1 || source.grid.components == 3);
    storage.layout_changed = source.stored.grid.has_value();
    storage.drop_decode = jpx && !boolean_of(qpdf, dict, "/ImageMask");
    if (source.own_space) storage.color_space = color_space_object(qpdf, source);
    return storage;
}

// The samples, with what covers them, and the colour they get there.
struct Cover {
    const std::string& samples;
    std::vector<Span> spans;
    std::vector<std::uint32_t> values;
};

// The stored data and filter of the covered samples.
Result<std::pair<std::string, std::string>> encoded(const Storage& storage, const Cover& cover) {
    if (storage.jpeg) {
        std::string samples;
        samples.reserve(cover.samples.size());
        with_painted_rows(cover.samples, storage.grid, cover.spans, cover.values,
                          [&](const char* row, std::size_t size) { samples.append(row, size); });
        Result<std::string> jpeg =
            encode_jpeg(samples, storage.grid.width, storage.grid.height, storage.grid.components);
        if (!jpeg) return std::unexpected(jpeg.error());
        return std::pair{std::move(*jpeg), std::string("/DCTDecode")};
    }
    std::string deflated;
    Pl_String buffer("deflated", nullptr, deflated);
    Pl_Flate compress("deflated", &buffer, Pl_Flate::a_deflate);
    with_painted_rows(cover.samples, storage.grid, cover.spans, cover.values, [&](const char* row, std::size_t size) {
        compress.write(reinterpret_cast<const unsigned char*>(row), size);
    });
    compress.finish();
    return std::pair{std::move(deflated), std::string("/FlateDecode")};
}

// A new stream with the dictionary (its filter entries and what the decoded
// data changed replaced) and the covered samples.
Result<QPDFObjectHandle> stream_from(QPDF& qpdf, QPDFObjectHandle original_dict, const Storage& storage,
                                     const Cover& cover) {
    Result<std::pair<std::string, std::string>> data = encoded(storage, cover);
    if (!data) return std::unexpected(data.error());
    QPDFObjectHandle copy = qpdf.newStream();
    QPDFObjectHandle dict = original_dict.shallowCopy();
    for (const char* key : {"/DecodeParms", "/ColorTransform", "/SMaskInData"}) dict.removeKey(key);
    if (storage.drop_decode) dict.removeKey("/Decode");
    if (storage.layout_changed) {
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(storage.grid.width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(storage.grid.height));
        if (!boolean_of(qpdf, dict, "/ImageMask"))
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(storage.grid.bits));
    }
    if (storage.color_space.isInitialized()) dict.replaceKey("/ColorSpace", storage.color_space);
    copy.replaceDict(dict);
    copy.replaceStreamData(data->first, QPDFObjectHandle::newName(data->second), QPDFObjectHandle::newNull());
    return copy;
}

// A stream of the decoded image with the pixels the regions cover black
// (or opaque).
Result<QPDFObjectHandle> blackened_copy(QPDF& qpdf, QPDFObjectHandle dict, SourceImage& source,
                                        const Drawing& drawing) {
    const bool decode_applies = source.stored.codec != "/JPXDecode" || boolean_of(qpdf, dict, "/ImageMask");
    const Cover cover{source.samples, covered_pixels(source.grid.width, source.grid.height, drawing),
                      covered_samples(qpdf, dict, source.layout, source.grid.bits, decode_applies)};
    return stream_from(qpdf, dict, storage_of(qpdf, dict, source), cover);
}

const ColorLayout opaque_mask_layout = [] {
    ColorLayout layout = device_layout(1);
    layout.black = {1.0};  // a soft mask's full opacity
    return layout;
}();

const ColorLayout stencil_layout = [] {
    ColorLayout layout = device_layout(1);
    layout.black = {0.0};  // a stencil's painting sample
    return layout;
}();

std::optional<ColorLayout> layout_of(QPDF& qpdf, QPDFObjectHandle dict, QPDFObjectHandle resources) {
    if (boolean_of(qpdf, dict, "/ImageMask")) return stencil_layout;
    if (!dict.hasKey("/ColorSpace")) return std::nullopt;
    return color_layout(qpdf, dict.getKey("/ColorSpace"), resources, 0);
}

// ---- decoded images kept for further drawings -----------------------------

}  // namespace

// Decoded images by stream and by how their samples were read, kept while
// they fit in a budget.
struct BlackedOutImages::Decoded {
    static constexpr std::size_t budget = std::size_t{512} << 20;
    std::map<std::pair<QPDFObjGen, std::string>, SourceImage> sources;
    std::size_t bytes = 0;
};

namespace {

using DecodedSources = BlackedOutImages::Decoded;

std::string layout_text(const std::optional<ColorLayout>& layout, bool stencil) {
    if (!layout) return "own";
    std::string text = stencil ? "stencil" : layout->indexed ? "indexed" : "";
    for (double v : layout->black) text += " " + std::to_string(v);
    for (auto [low, high] : layout->range) text += " " + std::to_string(low) + ":" + std::to_string(high);
    return text;
}

// The image decoded, from the kept ones when they hold it (`decoded` may be
// null: nothing is kept, and `local` holds it).
Result<SourceImage*> source_for(DecodedSources* decoded, SourceImage& local, QPDF& qpdf, QPDFObjectHandle stream,
                                std::optional<ColorLayout> layout, bool stencil) {
    std::pair<QPDFObjGen, std::string> key{stream.getObjGen(), layout_text(layout, stencil)};
    if (decoded) {
        if (auto found = decoded->sources.find(key); found != decoded->sources.end()) return &found->second;
    }
    Result<SourceImage> read = read_source(qpdf, stream, std::move(layout), stencil);
    if (!read) return std::unexpected(read.error());
    if (!decoded) {
        local = std::move(*read);
        return &local;
    }
    decoded->bytes += read->samples.size() + (read->stored.alpha ? read->stored.alpha->samples.size() : 0);
    return &decoded->sources.insert_or_assign(std::move(key), std::move(*read)).first->second;
}

// The soft mask or stencil mask under key, copied and made opaque where the
// regions cover it.
Status black_out_mask(DecodedSources* decoded, QPDF& qpdf, QPDFObjectHandle copy, const char* key,
                      const Drawing& drawing) {
    QPDFObjectHandle mask = resolve_object(qpdf, copy.getDict().getKey(key));
    if (!mask.isStream()) return {};
    const bool stencil = std::string(key) == "/Mask";
    SourceImage local;
    Result<SourceImage*> source =
        source_for(decoded, local, qpdf, mask, stencil ? stencil_layout : opaque_mask_layout, stencil);
    if (!source) return std::unexpected(source.error());
    Result<QPDFObjectHandle> mask_copy = blackened_copy(qpdf, mask.getDict(), **source, drawing);
    if (!mask_copy) return std::unexpected(mask_copy.error());
    copy.getDict().replaceKey(key, *mask_copy);
    return {};
}

// The opacity a JPEG 2000 image carries in its data, as a soft mask of its
// own made opaque where the regions cover it.
Result<QPDFObjectHandle> soft_mask_from_data(QPDF& qpdf, const DecodedImage& alpha, const Drawing& drawing) {
    QPDFObjectHandle dict =
        QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 >>");
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(alpha.grid.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(alpha.grid.height));
    const Cover cover{alpha.samples, covered_pixels(alpha.grid.width, alpha.grid.height, drawing), {255}};
    Storage storage;
    storage.grid = alpha.grid;
    return stream_from(qpdf, dict, storage, cover);
}

// The pixels of an image or mask stream that the regions cover, by the
// size its dictionary gives.
std::vector<Span> covered_in(QPDF& qpdf, QPDFObjectHandle stream, const Drawing& drawing) {
    QPDFObjectHandle dict = stream.getDict();
    return covered_pixels(integer_of(qpdf, dict, "/Width", 0), integer_of(qpdf, dict, "/Height", 0), drawing);
}

// The image and the masks it names, each with the pixels the regions cover.
std::vector<std::vector<Span>> covered_in_image(QPDF& qpdf, QPDFObjectHandle image, const Drawing& drawing) {
    std::vector<std::vector<Span>> covered{covered_in(qpdf, image, drawing)};
    for (const char* mask_key : {"/SMask", "/Mask"}) {
        QPDFObjectHandle mask = resolve_object(qpdf, image.getDict().getKey(mask_key));
        if (mask.isStream()) covered.push_back(covered_in(qpdf, mask, drawing));
    }
    return covered;
}

bool covers_no_pixel(QPDF& qpdf, QPDFObjectHandle image, const Drawing& drawing) {
    return std::ranges::all_of(covered_in_image(qpdf, image, drawing), &std::vector<Span>::empty);
}

// The blacked-out copy of an image stream (of qpdf, or of a scratch
// document for an inline image) that meets a region; nothing when the
// regions cover none of its pixels. The image is decoded either way, so
// that data no decoder reads fails under any region.
Result<std::optional<QPDFObjectHandle>> blacked_out_copy(DecodedSources* decoded, QPDF& qpdf,
                                                         QPDFObjectHandle image, const Drawing& drawing,
                                                         QPDF& colour_qpdf, QPDFObjectHandle resources) {
    QPDFObjectHandle dict = image.getDict();
    std::optional<ColorLayout> layout = layout_of(colour_qpdf, dict, resources);
    if (!layout && dict.hasKey("/ColorSpace"))
        return std::unexpected(std::string("an image under a region has a colour space that is not read here"));
    const bool stencil = boolean_of(qpdf, dict, "/ImageMask");
    SourceImage local;
    Result<SourceImage*> source = source_for(decoded, local, qpdf, image, layout, stencil);
    if (!source) return std::unexpected(source.error());
    if (covers_no_pixel(qpdf, image, drawing)) return std::optional<QPDFObjectHandle>();
    Result<QPDFObjectHandle> copy = blackened_copy(qpdf, dict, **source, drawing);
    if (!copy) return std::unexpected(copy.error());
    for (const char* key : {"/SMask", "/Mask"}) {
        if (Status masked = black_out_mask(decoded, qpdf, *copy, key, drawing); !masked)
            return std::unexpected(masked.error());
    }
    std::optional<DecodedImage>& alpha = (*source)->stored.alpha;
    const bool opacity_in_data = integer_of(qpdf, dict, "/SMaskInData", 0) != 0;
    if (alpha && opacity_in_data && !dict.hasKey("/SMask")) {
        Result<QPDFObjectHandle> mask = soft_mask_from_data(qpdf, *alpha, drawing);
        if (!mask) return std::unexpected(mask.error());
        copy->getDict().replaceKey("/SMask", *mask);
    }
    return std::optional<QPDFObjectHandle>(*copy);
}

// ---- inline images ---------------------------------------------------------

std::string full_key(const std::string& key) {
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
    if (id_at < 2 || !text.starts_with("BI")) return std::nullopt;
    QPDFObjectHandle dict = QPDFObjectHandle::parse("<<" + text.substr(2, id_at - 2) + ">>");
    if (!dict.isDictionary()) return std::nullopt;
    InlineImage image;
    for (const auto& [key, value] : dict.ditems()) image.entries.emplace_back(key, value);
    const std::size_t data_start = static_cast<std::size_t>(id_at) + 3;
    image.data = data_start <= text.size() ? text.substr(data_start) : std::string();
    return image;
}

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

// What decides the blacked-out copy of an image drawn with ctm: the pixels
// of it and of its masks that the regions cover, and the samples they get.
std::string cover_key(QPDF& qpdf, QPDFObjectHandle image, const Drawing& drawing,
                      QPDFObjectHandle resources) {
    std::string key;
    for (const std::vector<Span>& spans : covered_in_image(qpdf, image, drawing)) {
        for (const Span& s : spans) {
            key += std::to_string(s.y) + ' ' + std::to_string(s.x0) + ' ' + std::to_string(s.x1) + ',';
        }
        key += '|';
    }
    QPDFObjectHandle dict = image.getDict();
    if (std::optional<ColorLayout> layout = layout_of(qpdf, dict, resources)) {
        const int bits = integer_of(qpdf, dict, "/BitsPerComponent", 8);
        for (std::uint32_t v : covered_samples(qpdf, dict, *layout, bits, true)) key += std::to_string(v) + ' ';
    }
    return key;
}

}  // namespace

std::string deflate_bytes(const std::string& bytes) {
    std::string deflated;
    Pl_String buffer("deflated", nullptr, deflated);
    Pl_Flate compress("deflated", &buffer, Pl_Flate::a_deflate);
    compress.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    compress.finish();
    return deflated;
}

Result<std::optional<QPDFObjectHandle>> black_out_image(QPDF& qpdf, QPDFObjectHandle image, const Matrix& ctm,
                                                        const std::vector<PdfRect>& regions,
                                                        QPDFObjectHandle resources,
                                                        const std::optional<PdfRect>& shown_page) {
    if (!drawn_box_meets_any(ctm, 0, 0, 1, 1, regions)) return std::optional<QPDFObjectHandle>();
    const Drawing drawing{ctm, regions, shown_page};
    try {
        return blacked_out_copy(nullptr, qpdf, image, drawing, qpdf, resources);
    } catch (const std::exception& e) {
        return std::unexpected("an image under a region cannot be read: " + std::string(e.what()));
    }
}

Result<std::optional<std::string>> black_out_inline_image(const std::string& text, const Matrix& ctm,
                                                          const std::vector<PdfRect>& regions, QPDF& qpdf,
                                                          QPDFObjectHandle resources,
                                                          const std::optional<PdfRect>& shown_page) {
    if (!drawn_box_meets_any(ctm, 0, 0, 1, 1, regions)) return std::optional<std::string>();
    const Drawing drawing{ctm, regions, shown_page};
    try {
        std::optional<InlineImage> image = read_inline_image(text);
        if (!image) return std::unexpected(std::string("an inline image under a region cannot be read"));
        // The image as a stream of a scratch document, to decode it with
        // the object model's filters; nothing of it enters the output.
        QPDF scratch;
        scratch.emptyPDF();
        QPDFObjectHandle stream = scratch.newStream(image->data);
        QPDFObjectHandle dict = stream.getDict();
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
            if (full_key(key) != "/Length") dict.replaceKey(full_key(key), full);
        }
        // The colour space and its named parts come from the page's resources.
        Result<std::optional<QPDFObjectHandle>> copy =
            blacked_out_copy(nullptr, scratch, stream, drawing, qpdf, resources);
        if (!copy) return std::unexpected(copy.error());
        if (!*copy) return std::optional<std::string>();
        QPDFObjectHandle black = (*copy)->getDict();

        std::string out = "BI";
        std::set<std::string> written;
        for (auto [key, value] : image->entries) {
            const std::string full = full_key(key);
            if (full == "/Filter" || full == "/DecodeParms" || full == "/Length" || !black.hasKey(full)) continue;
            out += " " + key + " " + black.getKey(full).unparse();
            written.insert(full);
        }
        for (const char* key : {"/Width", "/Height", "/BitsPerComponent"}) {
            if (black.hasKey(key) && !written.contains(key)) out += std::string(" ") + key + " " + black.getKey(key).unparse();
        }
        const bool jpeg = black.getKey("/Filter").isNameAndEquals("/DCTDecode");
        out += jpeg ? " /F [/AHx /DCT]" : " /F [/AHx /Fl]";
        out += " ID\n" + hex_text(buffer_text((*copy)->getRawStreamData()));
        return std::optional<std::string>(std::move(out));
    } catch (const std::exception& e) {
        return std::unexpected("an inline image under a region cannot be read: " + std::string(e.what()));
    }
}

BlackedOutImages::BlackedOutImages() : decoded_(std::make_unique<Decoded>()) {}

BlackedOutImages::~BlackedOutImages() = default;

Result<std::optional<QPDFObjectHandle>> BlackedOutImages::black_out(
    QPDF& qpdf, QPDFObjectHandle image, const Matrix& ctm, const std::vector<PdfRect>& regions,
    QPDFObjectHandle resources, const std::optional<PdfRect>& shown_page) {
    if (!drawn_box_meets_any(ctm, 0, 0, 1, 1, regions)) return std::optional<QPDFObjectHandle>();
    const Drawing drawing{ctm, regions, shown_page};
    try {
        std::pair<QPDFObjGen, std::string> key{image.getObjGen(), cover_key(qpdf, image, drawing, resources)};
        if (auto found = copies_.find(key); found != copies_.end()) return found->second;
        if (decoded_->bytes > Decoded::budget) *decoded_ = Decoded{};
        Result<std::optional<QPDFObjectHandle>> copy =
            blacked_out_copy(decoded_.get(), qpdf, image, drawing, qpdf, resources);
        if (copy) copies_.emplace(std::move(key), *copy);
        return copy;
    } catch (const std::exception& e) {
        return std::unexpected("an image under a region cannot be read: " + std::string(e.what()));
    }
}

}  // namespace sheafmill
