// Where every object of a source file stands in its bytes, found from the
// cross-reference data qpdf read: the object's text, its stream data, its
// type and the objects it refers to. The export copies the objects that no
// step looks into from here, as bytes, without building them in qpdf.
#pragma once

#include <cstdint>
#include <deque>
#include <qpdf/QPDF.hh>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_assemble/pdf_document.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The types the export treats apart (see object_type_name).
enum class RawType : std::uint8_t {
    none,  // no dictionary, or one without a type
    page,
    pages,
    catalog,
    outline,
    outlines,
    xref,
    objstm,
    linearized,
    other,
};

RawType raw_type_of(std::string_view type_name);

struct RawObject {
    bool present = false;
    bool is_stream = false;
    bool is_null = false;
    bool is_dictionary = false;  // a dictionary that is not a stream's
    RawType type = RawType::none;
    // It has names or white space that the writer writes otherwise
    // (raw::ValueScan::odd_names, odd_spaces).
    bool odd_names = false;
    std::uint16_t generation = 0;
    std::uint32_t body_size = 0;
    const char* body = nullptr;  // the value's text (a stream's dictionary)
    // A stream's Length entry, key and value, in the body.
    std::uint32_t length_begin = 0;
    std::uint32_t length_end = 0;
    std::uint64_t data_offset = 0;  // a stream's data in the file
    std::uint64_t data_size = 0;
    std::uint32_t references_begin = 0;  // into the index's list of references
    std::uint32_t references_count = 0;
};

class SourceIndex {
  public:
    // Locates every object that qpdf's cross-reference table lists. Fails
    // when any of them is not where the table says, or not well formed, or
    // when the file is encrypted or qpdf had to repair it: such a source is
    // read through qpdf alone. The bytes must outlive the index. The file is
    // read front to back, and mapped bytes it has passed are let go again
    // (SourceBytes::release_before), so the index does not keep the whole
    // file in memory.
    static Result<SourceIndex> build(const SourceBytes& file, QPDF& qpdf);

    // The object, when the file has it under this number and generation.
    const RawObject* find(QPDFObjGen og) const;
    std::string_view body(const RawObject& object) const { return {object.body, object.body_size}; }
    std::string_view data(const RawObject& object) const {
        return file_.substr(object.data_offset, object.data_size);
    }
    // The objects it refers to; a stream's Length is not among them.
    std::span<const QPDFObjGen> references(const RawObject& object) const {
        return {references_.data() + object.references_begin, object.references_count};
    }
    // Where each of those references begins in the body.
    std::span<const std::uint32_t> reference_positions(const RawObject& object) const {
        return {reference_positions_.data() + object.references_begin, object.references_count};
    }
    // One above the highest object number.
    std::size_t size() const { return objects_.size(); }
    const RawObject& at(std::size_t number) const { return objects_[number]; }

  private:
    std::string_view file_;
    std::vector<RawObject> objects_;  // by object number
    std::vector<QPDFObjGen> references_;
    std::vector<std::uint32_t> reference_positions_;  // beside references_
    std::deque<std::string> object_streams_;  // decoded, holding the bodies of their objects
    friend class SourceIndexBuilder;
};

}  // namespace sheafmill
