#include "pdf_assemble/object_reader.hpp"

#include <exception>
#include <optional>
#include <string>

#include <qpdf/Buffer.hh>

#include "pdf_assemble/raw_road.hpp"
#include "pdf_assemble/source_file.hpp"

namespace sheafmill {
namespace {

// A piece of the source's bytes (an object's text, a stream's data). A piece
// that stands in mapped bytes is read from their open file: touching the
// mapping would bring a large piece of the file around it into memory.
// Nothing when the file cannot be read there.
std::optional<std::string> source_piece(const RawRoad::Source& source, std::string_view piece) {
    const std::string_view& file = *source.bytes;
    // The piece counts as mapped only when it starts inside the view; the end is inclusive, so an
    // empty piece at the very end still counts. Any other piece, or bytes that came from no file,
    // is copied straight from memory.
    const bool in_file = source.bytes && piece.data() >= file.data() && piece.data() <= file.data() + file.size();
    if (!in_file || !source.bytes.file()) return std::string(piece);
    std::string text(piece.size(), '\0');
    try {
        // The file offset is the piece's distance from the start of the view. For example, a piece
        // starting 500 bytes into the view is read at offset 500.
        source.bytes.file()->read_at(static_cast<std::uint64_t>(piece.data() - file.data()), text.data(), text.size());
    } catch (const std::exception&) {
        return std::nullopt;  // the file notes why
    }
    return text;
}

}  // namespace

// Tries the fully decoded data first. If that throws for any reason, it falls back to the raw
// stored bytes, and it gives nothing only when both reads throw.
std::optional<std::string> decoded_or_stored(QPDFObjectHandle stream) {
    auto text = [](const std::shared_ptr<Buffer>& buffer) {
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    };
    try {
        return text(stream.getStreamData(qpdf_dl_specialized));
    } catch (const std::exception&) {
    }
    try {
        return text(stream.getRawStreamData());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ObjectReader::ObjectReader(QPDF& qpdf) : qpdf_(qpdf) {}

// Contexts exist only on the fast road. The plain-QPDF constructor leaves contexts_ empty and
// road_ null, so nothing it reads is ever taken for a source object.
ObjectReader::ObjectReader(const PdfDocument& document)
    : qpdf_(*document.qpdf), road_(document.raw_road.get()) {
    if (road_ != nullptr) contexts_.resize(road_->sources.size());
}

ObjectReader::~ObjectReader() = default;

const SourceObject* ObjectReader::stand_in_origin(QPDFObjectHandle value) const {
    if (road_ == nullptr || !value.isIndirect() || value.getOwningQPDF() != &qpdf_) return nullptr;
    const QPDFObjGen og = value.getObjGen();
    if (og.getGen() != 0) return nullptr;
    auto found = road_->origins.find(static_cast<std::uint32_t>(og.getObj()));
    if (found == road_->origins.end()) return nullptr;
    const SourceObject& origin = found->second;
    const std::vector<std::uint32_t>& copies = road_->sources[origin.source].copies;
    auto number = static_cast<std::size_t>(origin.og.getObj());
    const bool copied = number < copies.size() && copies[number] != 0;
    return copied ? nullptr : &origin;
}

std::optional<SourceObject> ObjectReader::source_origin(QPDFObjectHandle value) const {
    if (!value.isIndirect()) return std::nullopt;
    if (const SourceObject* origin = stand_in_origin(value)) return *origin;
    const QPDF* owner = value.getOwningQPDF();
    // A value parsed in a source's context belongs to that context's QPDF, and its id is already
    // the source's own number, so it is returned unchanged.
    for (std::size_t source = 0; source < contexts_.size(); ++source) {
        if (owner == contexts_[source].get()) return SourceObject{static_cast<std::uint32_t>(source), value.getObjGen()};
    }
    return std::nullopt;
}

QPDFObjectHandle ObjectReader::resolve(QPDFObjectHandle value) const {
    if (!value.isIndirect()) return value;
    if (std::optional<SourceObject> origin = source_origin(value)) {
        // Each call parses the object afresh; nothing is cached. An object that cannot be read
        // leaves the reference itself as the result, just as a dangling reference does.
        QPDFObjectHandle read = read_source_object(origin->source, origin->og);
        return read.isNull() ? value : read;
    }
    // References owned by some other QPDF, which is neither this document nor a context, are
    // handed back untouched.
    if (value.getOwningQPDF() != &qpdf_) return value;
    // qpdf follows a reference whenever the object behind it is read, so one
    // lookup reaches the end of any chain.
    QPDFObjectHandle target = qpdf_.getObject(value.getObjGen());
    return target.isNull() ? value : target;
}

std::optional<std::string> ObjectReader::stream_data(QPDFObjectHandle stream) const {
    std::optional<SourceObject> origin = source_origin(stream);
    if (!origin) {
        // Not a source object: the stream must be this document's own, and it is decoded in place.
        QPDFObjectHandle own = resolve(stream);
        if (!own.isStream()) return std::nullopt;
        return decoded_or_stored(own);
    }
    const RawRoad::Source& from = road_->sources[origin->source];
    const SourceIndex* index = from.index.get();
    const RawObject* object = index != nullptr ? index->find(origin->og) : nullptr;
    // Both the stream's raw data and its dictionary must be readable; either missing gives
    // nothing.
    if (object == nullptr || !object->is_stream) return std::nullopt;
    std::optional<std::string> data = source_piece(from, index->data(*object));
    QPDFObjectHandle dictionary = read_source_object(origin->source, origin->og);
    if (!data || !dictionary.isDictionary()) return std::nullopt;
    try {
        // A stream of the source's context, whose filters decode the data.
        QPDFObjectHandle rebuilt = QPDFObjectHandle::newStream(&source_context(origin->source), std::move(*data));
        for (const auto& [key, value] : dictionary.getDictAsMap()) {
            if (key == "/Length") continue;
            // The context holds no object of the source: filters named
            // through other objects are read through this reader.
            const bool filters = key == "/Filter" || key == "/DecodeParms";
            // Other entries are copied without resolving. Only the filter entries are read during
            // decoding, so only they must be real values in a context that holds no objects.
            rebuilt.getDict().replaceKey(key, filters ? resolved_items(value) : value);
        }
        return decoded_or_stored(rebuilt);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<ObjectIdentity> ObjectReader::identity(QPDFObjectHandle reference) const {
    if (!reference.isIndirect()) return std::nullopt;
    const QPDFObjGen og = reference.getObjGen();
    if (reference.getOwningQPDF() == &qpdf_) {
        // A copy and a stand-in alike stand for their source's object.
        if (road_ != nullptr && og.getGen() == 0) {
            auto found = road_->origins.find(static_cast<std::uint32_t>(og.getObj()));
            if (found != road_->origins.end()) return ObjectIdentity{false, found->second.source, found->second.og};
        }
        return ObjectIdentity{true, 0, og};
    }
    if (std::optional<SourceObject> origin = source_origin(reference))
        return ObjectIdentity{false, origin->source, origin->og};
    return std::nullopt;
}

// Resolves one level only: the items of an array are resolved, but nested arrays and dictionaries
// inside them are not.
QPDFObjectHandle ObjectReader::resolved_items(QPDFObjectHandle value) const {
    QPDFObjectHandle resolved = resolve(value);
    if (!resolved.isArray()) return resolved;
    QPDFObjectHandle items = QPDFObjectHandle::newArray();
    for (const QPDFObjectHandle& item : resolved.aitems()) items.appendItem(resolve(item));
    return items;
}

// The source index must lie within contexts_, which is sized only on the fast road.
QPDF& ObjectReader::source_context(std::size_t source) const {
    std::unique_ptr<QPDF>& context = contexts_[source];
    if (!context) {
        context = std::make_unique<QPDF>();
        context->setSuppressWarnings(true);
    }
    return *context;
}

QPDFObjectHandle ObjectReader::read_source_object(std::size_t source, QPDFObjGen og) const {
    const RawRoad::Source& from = road_->sources[source];
    const SourceIndex* index = from.index.get();
    const RawObject* object = index != nullptr ? index->find(og) : nullptr;
    // A null result covers an unknown object, an object stored as null, bytes that cannot be read
    // and text that does not parse. resolve turns each of these into the unresolved reference.
    if (object == nullptr || object->is_null) return QPDFObjectHandle::newNull();
    std::optional<std::string> text = source_piece(from, index->body(*object));
    if (!text) return QPDFObjectHandle::newNull();
    try {
        // The description, such as "object 12 0", names the object in qpdf's messages.
        return QPDFObjectHandle::parse(&source_context(source), *text, "object " + og.unparse(' '));
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

}  // namespace sheafmill
