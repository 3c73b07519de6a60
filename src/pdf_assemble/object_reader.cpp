#include "pdf_assemble/object_reader.hpp"

#include <exception>
#include <string>

#include "pdf_assemble/raw_road.hpp"

namespace sheafmill {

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
    const SourceIndex* index = road_->sources[source].index.get();
    const RawObject* object = index != nullptr ? index->find(og) : nullptr;
    if (object == nullptr || object->is_null) return QPDFObjectHandle::newNull();
    std::unique_ptr<QPDF>& context = contexts_[source];
    if (!context) {
        context = std::make_unique<QPDF>();
        context->setSuppressWarnings(true);
    }
    try {
        return QPDFObjectHandle::parse(context.get(), std::string(index->body(*object)), "object " + og.unparse(' '));
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

}  // namespace sheafmill
