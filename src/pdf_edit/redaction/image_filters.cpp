/*
 * Decodes an image stream's data to samples. filter_names and parameters_of read the /Filter and
 * /DecodeParms entries as parallel lists, and decode_image_stream splits off a final image filter.
 * qpdf runs the general filters before it on a scratch stream. The result goes to the JPEG, CCITT,
 * JBIG2 or JPEG 2000 decoder and becomes a StoredImage with the filter's name as its codec.
 * Without a final image filter, qpdf decodes everything and the codec stays empty; exceptions
 * become error results.
 */
#include "pdf_edit/redaction/image_filters.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

#include <qpdf/Pl_String.hh>

#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redaction/decode_ccitt.hpp"
#include "pdf_edit/redaction/decode_jbig2.hpp"
#include "pdf_edit/redaction/jpeg_codec.hpp"

namespace sheafmill {
namespace {

// The stream's data through the filters up to the level, written straight
// into a text of the expected size.
std::string piped(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::size_t expected_size) {
    std::string data;
    // The expected size only reserves room; the data may come out shorter or longer.
    data.reserve(expected_size);
    Pl_String sink("image data", nullptr, data);
    bool filtered = false;
    // At a decoding level, filtered false means qpdf could not apply the filters. At qpdf_dl_none
    // the raw bytes are wanted, so no filtering is expected.
    if (!stream.pipeStreamData(&sink, &filtered, 0, level, true) || (level != qpdf_dl_none && !filtered))
        throw std::runtime_error("the stream's filters cannot be decoded");
    return data;
}

bool is_image_filter(const std::string& name) {
    return name == "/DCTDecode" || name == "/JPXDecode" || name == "/JBIG2Decode" || name == "/CCITTFaxDecode";
}

// The decode parameters of each filter: an array beside an array of
// filters, else one dictionary for a single filter.
std::vector<QPDFObjectHandle> parameters_of(QPDF& qpdf, QPDFObjectHandle dict, std::size_t filters) {
    std::vector<QPDFObjectHandle> parameters(filters, QPDFObjectHandle::newNull());
    QPDFObjectHandle given = resolve_object(qpdf, dict.getKey("/DecodeParms"));
    // Filters beyond the array's length keep null parameters.
    if (given.isArray()) {
        for (std::size_t i = 0; i < filters && i < static_cast<std::size_t>(given.getArrayNItems()); ++i)
            parameters[i] = resolve_object(qpdf, given.getArrayItem(static_cast<int>(i)));
    } else if (given.isDictionary() && filters > 0) {
        parameters[0] = given;
    }
    return parameters;
}

std::optional<int> integer_parameter(QPDF& qpdf, QPDFObjectHandle parameters, const char* key) {
    if (!parameters.isDictionary()) return std::nullopt;
    QPDFObjectHandle value = resolve_object(qpdf, parameters.getKey(key));
    // Clamped to plus or minus 2^30 so the conversion to int cannot overflow. Reals are clamped to
    // plus or minus 1e9 and truncated.
    if (value.isInteger()) return static_cast<int>(std::clamp<long long>(value.getIntValue(), -1 << 30, 1 << 30));
    if (value.isReal()) return static_cast<int>(std::clamp(value.getNumericValue(), -1e9, 1e9));
    return std::nullopt;
}

std::optional<bool> boolean_parameter(QPDF& qpdf, QPDFObjectHandle parameters, const char* key) {
    if (!parameters.isDictionary()) return std::nullopt;
    QPDFObjectHandle value = resolve_object(qpdf, parameters.getKey(key));
    if (value.isBool()) return value.getBoolValue();
    return std::nullopt;
}

// The data through the general filters before the image filter: those
// filters and their parameters on a stream of a scratch document.
std::string through_general_filters(QPDFObjectHandle stream, const std::vector<std::string>& filters,
                                    std::vector<QPDFObjectHandle> parameters) {
    // The raw, unfiltered bytes of the stream.
    std::string raw = piped(stream, qpdf_dl_none, 0);
    if (filters.empty()) return raw;
    QPDF scratch;
    scratch.emptyPDF();
    // The scratch stream carries only the general filters: for [/ASCII85Decode /FlateDecode
    // /DCTDecode] it gets the first two.
    QPDFObjectHandle general = scratch.newStream(raw);
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    QPDFObjectHandle values = QPDFObjectHandle::newArray();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        names.appendItem(QPDFObjectHandle::newName(filters[i]));
        // Re-parsed from their text, so the scratch stream holds direct copies rather than objects
        // of the source document.
        values.appendItem(parameters[i].isDictionary() ? QPDFObjectHandle::parse(parameters[i].unparseResolved())
                                                       : QPDFObjectHandle::newNull());
    }
    general.getDict().replaceKey("/Filter", names);
    general.getDict().replaceKey("/DecodeParms", values);
    return piped(general, qpdf_dl_specialized, 0);
}

CcittParameters ccitt_parameters(QPDF& qpdf, QPDFObjectHandle p) {
    CcittParameters c;
    // Each key that is missing or of the wrong type keeps its default.
    c.k = integer_parameter(qpdf, p, "/K").value_or(c.k);
    c.columns = integer_parameter(qpdf, p, "/Columns").value_or(c.columns);
    c.rows = integer_parameter(qpdf, p, "/Rows").value_or(c.rows);
    c.black_is_1 = boolean_parameter(qpdf, p, "/BlackIs1").value_or(c.black_is_1);
    c.encoded_byte_align = boolean_parameter(qpdf, p, "/EncodedByteAlign").value_or(c.encoded_byte_align);
    c.end_of_line = boolean_parameter(qpdf, p, "/EndOfLine").value_or(c.end_of_line);
    c.end_of_block = boolean_parameter(qpdf, p, "/EndOfBlock").value_or(c.end_of_block);
    return c;
}

std::string jbig2_globals(QPDF& qpdf, QPDFObjectHandle parameters) {
    if (!parameters.isDictionary()) return {};
    QPDFObjectHandle globals = resolve_object(qpdf, parameters.getKey("/JBIG2Globals"));
    // Without a globals stream the text stays empty, which decode_jbig2 takes as no global
    // segments.
    if (!globals.isStream()) return {};
    return piped(globals, qpdf_dl_specialized, 0);
}

Result<StoredImage> from_decoded(Result<DecodedImage> decoded, const std::string& codec) {
    if (!decoded) return std::unexpected(decoded.error());
    StoredImage image;
    image.codec = codec;
    image.grid = decoded->grid;
    image.samples = std::move(decoded->samples);
    return image;
}

Result<StoredImage> through_image_filter(QPDF& qpdf, QPDFObjectHandle dict, const std::string& data,
                                         const std::string& codec, QPDFObjectHandle parameters) {
    if (codec == "/DCTDecode") {
        std::optional<int> transform = integer_parameter(qpdf, parameters, "/ColorTransform");
        std::optional<bool> ycc;
        // A missing /ColorTransform leaves ycc unset for decode_jpeg to decide. 0 means no
        // transform, and any other value means YCC.
        if (transform) ycc = *transform != 0;
        return from_decoded(decode_jpeg(data, ycc), codec);
    }
    if (codec == "/CCITTFaxDecode") {
        // The image dictionary's /Height is used by decode_ccitt only when /Rows is missing or not
        // positive.
        const int height = integer_parameter(qpdf, dict, "/Height").value_or(0);
        return from_decoded(decode_ccitt(data, ccitt_parameters(qpdf, parameters), height), codec);
    }
    if (codec == "/JBIG2Decode") return from_decoded(decode_jbig2(data, jbig2_globals(qpdf, parameters)), codec);
    // Any codec reaching here is /JPXDecode, the last of the four image filters.
    Result<JpxImage> jpx = decode_jpx(data);
    if (!jpx) return std::unexpected(jpx.error());
    StoredImage image;
    image.codec = codec;
    image.grid = jpx->colour.grid;
    image.samples = std::move(jpx->colour.samples);
    image.alpha = std::move(jpx->alpha);
    image.own_space = jpx->space;
    image.icc_profile = std::move(jpx->icc_profile);
    return image;
}

}  // namespace

std::vector<std::string> filter_names(QPDF& qpdf, QPDFObjectHandle filter) {
    filter = resolve_object(qpdf, filter);
    std::vector<std::string> names;
    if (filter.isName()) names.push_back(filter.getName());
    if (filter.isArray()) {
        for (const QPDFObjectHandle& item : filter.aitems()) {
            QPDFObjectHandle name = resolve_object(qpdf, item);
            // Non-name items become empty names, so each filter keeps its position beside its
            // /DecodeParms entry.
            names.push_back(name.isName() ? name.getName() : std::string());
        }
    }
    return names;
}

Result<StoredImage> decode_image_stream(QPDF& qpdf, QPDFObjectHandle stream, std::size_t expected_size) {
    try {
        QPDFObjectHandle dict = stream.getDict();
        std::vector<std::string> filters = filter_names(qpdf, dict.getKey("/Filter"));
        std::vector<QPDFObjectHandle> parameters = parameters_of(qpdf, dict, filters.size());
        // An image filter anywhere but last makes the whole stream fail.
        for (std::size_t i = 0; i + 1 < filters.size(); ++i) {
            if (is_image_filter(filters[i])) return std::unexpected(std::string("an image filter is followed by another"));
        }
        if (filters.empty() || !is_image_filter(filters.back())) {
            StoredImage image;
            // No image filter at the end: qpdf decodes all the filters and the codec stays empty.
            image.samples = piped(stream, qpdf_dl_specialized, expected_size);
            return image;
        }
        const std::string codec = filters.back();
        // parameters always has one entry per filter, so back() matches the image filter.
        const QPDFObjectHandle codec_parameters = parameters.back();
        filters.pop_back();
        parameters.pop_back();
        const std::string data = through_general_filters(stream, filters, parameters);
        return through_image_filter(qpdf, dict, data, codec, codec_parameters);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace sheafmill
