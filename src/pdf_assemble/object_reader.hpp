// Reading a document's objects for a look, also those that a document on
// the fast road (raw_road.hpp) holds only as stand-ins: such an object is
// read from its source's bytes when asked for and is not kept, so what a
// stage only reads (a font's widths, say) need not sit in the object model.
#pragma once

#include <memory>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_assemble/pdf_document.hpp"

namespace sheafmill {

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

  private:
    QPDFObjectHandle read_source_object(std::size_t source, QPDFObjGen og) const;

    QPDF& qpdf_;
    const RawRoad* road_ = nullptr;
    // One empty document per source, in whose name the values read from
    // that source are parsed: their references then keep the source's
    // numbers, and this reader follows them.
    mutable std::vector<std::unique_ptr<QPDF>> contexts_;
};

}  // namespace sheafmill
