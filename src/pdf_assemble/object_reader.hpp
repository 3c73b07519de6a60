// Reading a document's objects for a look, also those that a document on
// the fast road (raw_road.hpp) holds only as stand-ins: such an object is
// read from its source's bytes when asked for and is not kept, so what a
// stage only reads (a font's widths, say) need not sit in the object model.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/raw_road.hpp"

namespace sheafmill {

// A stream's data decoded by its filters, else its stored bytes as they are;
// nothing when neither can be read.
std::optional<std::string> decoded_or_stored(QPDFObjectHandle stream);

// Which object a reference names, told alike whether it was read from the
// document or through the reader: the source object that it stands for or
// is a copy of, else (an object of the document's own) its id there.
struct ObjectIdentity {
    bool own = false;
    std::uint32_t source = 0;
    QPDFObjGen og;

    std::strong_ordering operator<=>(const ObjectIdentity&) const = default;
};

class ObjectReader {
  public:
    // Reads the objects of the qpdf document alone.
    explicit ObjectReader(QPDF& qpdf);
    // Reads the document's objects and, on the fast road, its stand-ins.
    // The document must outlive the reader.
    explicit ObjectReader(const PdfDocument& document);
    ~ObjectReader();
    ObjectReader(const ObjectReader&) = delete;
    ObjectReader& operator=(const ObjectReader&) = delete;

    // The object a reference leads to; a value that is no reference is
    // itself the result, and so is a dangling reference. A stand-in gives
    // its source's object, parsed afresh from the source's bytes: a value
    // of its own, whose changes reach nothing, whose references lead on
    // through this reader, and which is a dictionary for a stream (its data
    // is not read).
    QPDFObjectHandle resolve(QPDFObjectHandle value) const;

    // The document's object of this id, read as resolve reads it.
    QPDFObjectHandle object(QPDFObjGen og) const { return resolve(qpdf_.getObject(og)); }

    // Whether the value is a reference to a stand-in: what it stands for is
    // written from its source's bytes, whatever the model does with it.
    bool stand_in(QPDFObjectHandle value) const { return stand_in_origin(value) != nullptr; }

    // The data of a stream (of the document, a stand-in, or one read through
    // this reader) decoded by its filters, else as stored; nothing when it
    // cannot be read.
    std::optional<std::string> stream_data(QPDFObjectHandle stream) const;

    // The identity of the object a reference (of the document, or read
    // through this reader) names; nothing for a value that is no reference.
    std::optional<ObjectIdentity> identity(QPDFObjectHandle reference) const;

  private:
    // The source object a reference to a stand-in, or to an object read
    // through this reader, stands for; null for the document's own objects.
    const SourceObject* stand_in_origin(QPDFObjectHandle value) const;
    std::optional<SourceObject> source_origin(QPDFObjectHandle value) const;
    QPDFObjectHandle read_source_object(std::size_t source, QPDFObjGen og) const;
    QPDF& source_context(std::size_t source) const;
    // The value resolved, and an array's items too.
    QPDFObjectHandle resolved_items(QPDFObjectHandle value) const;

    QPDF& qpdf_;
    const RawRoad* road_ = nullptr;
    // One empty document per source, in whose name the values read from
    // that source are parsed: their references then keep the source's
    // numbers, and this reader follows them.
    mutable std::vector<std::unique_ptr<QPDF>> contexts_;
};

}  // namespace sheafmill
