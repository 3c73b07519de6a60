#include "pdf_assemble/object_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <string>

#include "pdf_assemble/file_input.hpp"
#include "pdf_assemble/raw_road.hpp"

namespace sheafmill {
namespace {

// The object's text. Text that stands in mapped bytes is read from their
// open file: touching the mapping would bring a large piece of the file
// around it into memory. Nothing when the file cannot be read there.
std::optional<std::string> body_text(const RawRoad::Source& source, const SourceIndex& index,
                                     const RawObject& object) {
    std::string_view body = index.body(object);
    const std::string_view& file = *source.bytes;
    const bool in_file = source.bytes && body.data() >= file.data() && body.data() <= file.data() + file.size();
    if (!in_file || !source.bytes.file()) return std::string(body);
    std::string text(body.size(), '\0');
    auto offset = static_cast<off_t>(body.data() - file.data());
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t got = ::pread(source.bytes.file()->descriptor(), text.data() + done, text.size() - done,
                              offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return text;
}

}  // namespace

ObjectReader::ObjectReader(QPDF& qpdf) : qpdf_(qpdf) {}

ObjectReader::ObjectReader(const PdfDocument& document)
    : qpdf_(*document.qpdf), road_(document.raw_road.get()) {
    if (road_ != nullptr) contexts_.resize(road_->sources.size());
}

ObjectReader::~ObjectReader() = default;

QPDFObjectHandle ObjectReader::resolve(QPDFObjectHandle value) const {
    if (!value.isIndirect()) return value;
    const QPDF* owner = value.getOwningQPDF();
    const QPDFObjGen og = value.getObjGen();
    if (owner == &qpdf_) {
        if (road_ != nullptr && og.getGen() == 0) {
            auto found = road_->origins.find(static_cast<std::uint32_t>(og.getObj()));
            if (found != road_->origins.end()) {
                const SourceObject& origin = found->second;
                const std::vector<std::uint32_t>& copies = road_->sources[origin.source].copies;
                auto number = static_cast<std::size_t>(origin.og.getObj());
                const bool stand_in = number >= copies.size() || copies[number] == 0;
                if (stand_in) {
                    QPDFObjectHandle read = read_source_object(origin.source, origin.og);
                    return read.isNull() ? value : read;
                }
            }
        }
        // qpdf follows a reference whenever the object behind it is read,
        // so one lookup reaches the end of any chain.
        QPDFObjectHandle target = qpdf_.getObject(og);
        return target.isNull() ? value : target;
    }
    for (std::size_t source = 0; source < contexts_.size(); ++source) {
        if (owner != contexts_[source].get()) continue;
        QPDFObjectHandle read = read_source_object(source, og);
        return read.isNull() ? value : read;
    }
    return value;
}

QPDFObjectHandle ObjectReader::read_source_object(std::size_t source, QPDFObjGen og) const {
    const RawRoad::Source& from = road_->sources[source];
    const SourceIndex* index = from.index.get();
    const RawObject* object = index != nullptr ? index->find(og) : nullptr;
    if (object == nullptr || object->is_null) return QPDFObjectHandle::newNull();
    std::optional<std::string> text = body_text(from, *index, *object);
    if (!text) return QPDFObjectHandle::newNull();
    std::unique_ptr<QPDF>& context = contexts_[source];
    if (!context) {
        context = std::make_unique<QPDF>();
        context->setSuppressWarnings(true);
    }
    try {
        return QPDFObjectHandle::parse(context.get(), *text, "object " + og.unparse(' '));
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

}  // namespace sheafmill
