/*
 * Builds a SourceIndex from qpdf's cross-reference table in passes. Objects stored in the file are
 * located front to back by offset, checking each "n g obj" header and what follows the value.
 * Objects in object streams are then read from streams that qpdf decodes. Types given by reference
 * are settled after that, and last each stream's data length is checked against "endstream", again
 * front to back. The builder's scan_ carries the value just scanned from a locate call into
 * record(), and pending_ carries a stream's data start, its Length and a Type reference from the
 * first pass to the later ones.
 */
#include "pdf_assemble/source_index.hpp"

#include <algorithm>
#include <exception>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include "pdf_assemble/raw_syntax.hpp"

namespace sheafmill {

// Takes a type name without its slash, as finish_type strips it; an empty name gives none and any
// name not listed here gives other.
RawType raw_type_of(std::string_view type_name) {
    if (type_name.empty()) return RawType::none;
    if (type_name == "Page") return RawType::page;
    if (type_name == "Pages") return RawType::pages;
    if (type_name == "Catalog") return RawType::catalog;
    if (type_name == "Outline") return RawType::outline;
    if (type_name == "Outlines") return RawType::outlines;
    if (type_name == "XRef") return RawType::xref;
    if (type_name == "ObjStm") return RawType::objstm;
    if (type_name == "Linearized") return RawType::linearized;
    return RawType::other;
}

// Built and used once, from SourceIndex::build, which takes the index it moves out at the end of
// build().
class SourceIndexBuilder {
  public:
    // index_.file_ views the whole source; data() and every body located in the file point into
    // it.
    SourceIndexBuilder(const SourceBytes& file, QPDF& qpdf) : bytes_(file), qpdf_(qpdf) {
        index_.file_ = *file;
    }

    Result<SourceIndex> build() {
        if (qpdf_.isEncrypted()) return fail("the file is encrypted");
        if (qpdf_.anyWarnings()) return fail("qpdf repaired the file");
        // Each entry is keyed by number and generation; type 1 gives a byte offset in the file and
        // type 2 an object stream and a place in it.
        std::map<QPDFObjGen, QPDFXRefEntry> table = qpdf_.getXRefTable();
        int highest = 0;
        for (auto& [og, entry] : table) highest = std::max(highest, og.getObj());
        // The index holds a place for every number up to the highest, as the
        // export's other tables do: a file that lists few objects under high
        // numbers would take memory by its numbers, not by its objects.
        if (static_cast<std::size_t>(highest) > kSpareNumbers * table.size() + kSpareNumbers * 1024) {
            // For 1000 listed objects the bound is 4 × 1000 + 4 × 1024 = 8096: a highest number of
            // 8096 passes and 8097 fails.
            return fail("object numbers far beyond the number of objects");
        }
        // Slot 0 stays unused, since accepted numbers start at 1; pending_ is sized alongside, so
        // both vectors are indexed by object number.
        index_.objects_.resize(static_cast<std::size_t>(highest) + 1);
        pending_.resize(index_.objects_.size());

        // Objects in the file, by where they stand in it.
        std::vector<std::pair<qpdf_offset_t, QPDFObjGen>> in_file;
        for (auto& [og, entry] : table) {
            // Numbers below 1 have no slot, and the generation must fit RawObject's 16-bit field.
            if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 0xffff) return fail("odd object number");
            RawObject& object = index_.objects_[static_cast<std::size_t>(og.getObj())];
            // One number under two generations would land in the same slot twice; the index keeps
            // a single generation per number.
            if (object.present) return fail("two generations of one object");
            object.present = true;
            object.generation = static_cast<std::uint16_t>(og.getGen());
            // Any entry type other than 1 or 2 ends the build.
            if (entry.getType() == 1) {
                in_file.emplace_back(entry.getOffset(), og);
            } else if (entry.getType() == 2) {
                members_.push_back({og, entry.getObjStreamNumber(), entry.getObjStreamIndex()});
            } else {
                return fail("odd cross-reference entry");
            }
        }
        // The table is freed once its entries are sorted into in_file and members_, before the
        // long passes.
        table.clear();
        // Pairs compare by offset first, so the pass walks the file front to back and passed() can
        // let go of the bytes behind it.
        std::sort(in_file.begin(), in_file.end());
        for (auto [offset, og] : in_file) {
            if (offset == 0) {
                // qpdf reads an object listed at the very start of the file as null.
                record_null(index_.objects_[static_cast<std::size_t>(og.getObj())]);
                continue;
            }
            if (!locate_in_file(og, offset)) return fail("object " + og.unparse(' '));
            // Called after the object is located, with its own offset, so the release stays behind
            // the bytes already read.
            passed(static_cast<std::uint64_t>(offset));
        }
        // The rest of the file is let go as well; the stream pass below reads it again from the
        // front.
        release_passed(file().size());
        // Members are located in the order the table lists them; each object stream is decoded on
        // first use and cached.
        for (const Member& member : members_) {
            if (!locate_in_object_stream(member)) return fail("object " + member.og.unparse(' '));
        }
        // Types given by reference are settled only now, when every object, in the file or in a
        // stream, has a body that find() can reach.
        for (std::size_t number = 1; number < index_.objects_.size(); ++number) {
            if (!finish_type(number)) return fail("object " + std::to_string(number));
        }
        // The streams' ends, again front to back.
        std::vector<std::pair<std::uint64_t, std::size_t>> streams;
        for (std::size_t number = 1; number < index_.objects_.size(); ++number) {
            // Only objects located in the file can be streams; record() for a stream member never
            // sets is_stream.
            if (index_.objects_[number].is_stream) streams.emplace_back(pending_[number].data_start, number);
        }
        std::sort(streams.begin(), streams.end());
        // Set back to zero so that this second front-to-back pass, which reads the bytes after
        // each stream's data, releases in steps from the start again.
        released_ = 0;
        for (auto [start, number] : streams) {
            if (!finish_stream(number)) return fail("object " + std::to_string(number));
            passed(start);
        }
        release_passed(file().size());
        // The decoded object streams move out with the index, because the bodies of their objects
        // point into them.
        return std::move(index_);
    }

  private:
    // One type 2 entry: the object, the number of the stream holding it, and its index there.
    struct Member {
        QPDFObjGen og;
        int stream;
        int index;
    };
    // What the first pass leaves for later: a stream's Length and a Type
    // that are references, and where the data starts.
    struct Pending {
        std::optional<QPDFObjGen> length_reference;
        std::optional<std::uint64_t> length;
        std::optional<QPDFObjGen> type_reference;
        std::uint64_t data_start = 0;
    };

    // How many numbers per listed object the index may hold places for.
    static constexpr std::size_t kSpareNumbers = 4;

    static Result<SourceIndex> fail(const std::string& why) { return std::unexpected(why); }

    // The body points at a static literal, so the object reads as null without file bytes; its
    // reference count stays 0 and it has no data.
    static void record_null(RawObject& object) {
        static constexpr std::string_view kNull = "null";
        object.body = kNull.data();
        object.body_size = static_cast<std::uint32_t>(kNull.size());
        object.is_null = true;
    }

    std::string_view file() const { return index_.file_; }

    // Requires this object's own number, generation and obj keyword at the offset, scans the value
    // into scan_, then wants stream or endobj. Stream data starts after CR LF or a lone LF; a bare
    // CR fails. In "12 0 obj << /Length 5 >> stream\r\n" the data starts two bytes after stream.
    bool locate_in_file(QPDFObjGen og, qpdf_offset_t offset) {
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= file().size()) return false;
        auto pos = static_cast<std::size_t>(offset);
        raw::Token number = raw::next_token(file(), pos);
        raw::Token generation = raw::next_token(file(), number.end);
        raw::Token keyword = raw::next_token(file(), generation.end);
        auto text = [&](raw::Token t) { return file().substr(t.begin, t.end - t.begin); };
        // A token that is not an unsigned number yields no value, and an empty optional never
        // equals the expected number.
        if (raw::unsigned_value(text(number)) != static_cast<std::uint64_t>(og.getObj()) ||
            raw::unsigned_value(text(generation)) != static_cast<std::uint64_t>(og.getGen()) ||
            text(keyword) != "obj") {
            return false;
        }
        if (!raw::scan_value(file(), keyword.end, scan_)) return false;
        RawObject& object = index_.objects_[static_cast<std::size_t>(og.getObj())];
        raw::Token after = raw::next_token(file(), scan_.end);
        if (after.kind == raw::TokenKind::word && text(after) == "stream") {
            // Only a dictionary may precede stream.
            if (scan_.kind != raw::ValueScan::Kind::dictionary) return false;
            std::size_t data = after.end;
            if (data + 1 < file().size() && file()[data] == '\r' && file()[data + 1] == '\n') {
                data += 2;
            } else if (data < file().size() && file()[data] == '\n') {
                data += 1;
            } else {
                return false;
            }
            // Set before record(), which then fills the Length offsets and keeps the stream's
            // dictionary out of is_dictionary.
            object.is_stream = true;
            Pending& pending = pending_[static_cast<std::size_t>(og.getObj())];
            pending.data_start = data;
            pending.length = scan_.length;
            pending.length_reference = scan_.length_reference;
            // Without a Length, direct or by reference, finish_stream could not find where the
            // data ends.
            if (!pending.length && !pending.length_reference) return false;
        } else if (after.kind != raw::TokenKind::word || text(after) != "endobj") {
            return false;
        }
        record(object, file().data(), static_cast<std::size_t>(og.getObj()));
        return true;
    }

    bool locate_in_object_stream(const Member& member) {
        const std::string* data = decoded_object_stream(member.stream);
        if (data == nullptr) return false;
        // As qpdf reads an object stream: by the number alone, the last
        // offset the stream gives for it, whatever place the
        // cross-reference data names.
        auto& [offsets, first] = stream_headers_.at(member.stream);
        auto number = static_cast<std::uint64_t>(member.og.getObj());
        auto listed = offsets.find(number);
        // A number the header does not list fails, as does any generation other than 0.
        if (listed == offsets.end() || member.og.getGen() != 0) return false;
        // Header offsets count from First: with First 10 and an offset of 12 the value starts at
        // byte 22 of the decoded data.
        std::uint64_t start = first + listed->second;
        if (start >= data->size()) return false;
        if (!raw::scan_value(*data, static_cast<std::size_t>(start), scan_)) return false;
        // The body points into the decoded string kept in the index's object_streams_.
        record(index_.objects_[number], data->data(), static_cast<std::size_t>(number));
        return true;
    }

    // The data of an object stream, decoded by qpdf, with its header read.
    const std::string* decoded_object_stream(int number) {
        // A failed stream stays cached as null, so its later members fail without being decoded
        // again.
        if (auto found = decoded_.find(number); found != decoded_.end()) return found->second;
        // Stored before decoding, so every early return below leaves the stream marked as failed.
        decoded_[number] = nullptr;
        try {
            // Object streams are fetched as generation 0; anything qpdf throws while fetching or
            // decoding fails only this stream.
            QPDFObjectHandle stream = qpdf_.getObject(number, 0);
            if (!stream.isStream()) return nullptr;
            QPDFObjectHandle n = stream.getDict().getKey("/N");
            QPDFObjectHandle first = stream.getDict().getKey("/First");
            if (!n.isInteger() || !first.isInteger() || n.getIntValue() < 0 || first.getIntValue() < 0)
                return nullptr;
            auto buffer = stream.getStreamData(qpdf_dl_generalized);
            // A deque's emplace_back leaves earlier elements in place, so bodies recorded from
            // earlier object streams keep pointing at their text.
            std::string& data = index_.object_streams_.emplace_back(
                reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
            std::map<std::uint64_t, std::uint64_t> offsets;
            std::size_t pos = 0;
            auto first_offset = static_cast<std::uint64_t>(first.getIntValue());
            // The header holds N pairs of object number and offset, all ending before First; a
            // number listed twice keeps the later offset. With N 2, First 10 and "5 0 6 12 ",
            // object 5 is at offset 0 and 6 at offset 12.
            for (long long i = 0; i < n.getIntValue(); ++i) {
                raw::Token a = raw::next_token(data, pos);
                raw::Token b = raw::next_token(data, a.end);
                auto object = raw::unsigned_value(std::string_view(data).substr(a.begin, a.end - a.begin));
                auto offset = raw::unsigned_value(std::string_view(data).substr(b.begin, b.end - b.begin));
                if (!object || !offset || b.end > first_offset) return nullptr;
                offsets[*object] = *offset;
                pos = b.end;
            }
            // Kept under the stream's number for locate_in_object_stream.
            stream_headers_[number] = {std::move(offsets), first_offset};
            decoded_[number] = &data;
            return &data;
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    // Fills the object from scan_, with text the base that scan_'s offsets count from: the file's
    // start for objects in the file, the decoded stream for members. Offsets stored in the object,
    // such as the Length span and reference positions, count from the body's start.
    void record(RawObject& object, const char* text, std::size_t number) {
        object.body = text + scan_.begin;
        object.body_size = static_cast<std::uint32_t>(scan_.end - scan_.begin);
        object.is_null = scan_.kind == raw::ValueScan::Kind::null;
        object.is_dictionary = scan_.kind == raw::ValueScan::Kind::dictionary && !object.is_stream;
        if (scan_.kind == raw::ValueScan::Kind::dictionary) {
            // A dictionary without Type but with a Linearized key is typed linearized; a Type
            // given by reference is left to finish_type.
            object.type = scan_.type.empty() && scan_.linearized ? RawType::linearized : raw_type_of(scan_.type);
            pending_[number].type_reference = scan_.type_reference;
        }
        object.odd_names = !scan_.odd_names.empty() || !scan_.odd_spaces.empty();
        if (object.is_stream) {
            object.length_begin = static_cast<std::uint32_t>(scan_.length_begin - scan_.begin);
            object.length_end = static_cast<std::uint32_t>(scan_.length_end - scan_.begin);
        }
        // Each object's references form one run at the end of the shared lists, found by begin and
        // count; reference_positions_ grows in step.
        object.references_begin = static_cast<std::uint32_t>(index_.references_.size());
        for (const raw::Reference& reference : scan_.references) {
            // A reference lying within the Length entry's span is dropped; finish_stream reads
            // that value itself.
            bool is_length = object.is_stream && reference.begin >= scan_.length_begin &&
                             reference.end <= scan_.length_end;
            if (is_length) continue;
            index_.references_.push_back(reference.og);
            index_.reference_positions_.push_back(static_cast<std::uint32_t>(reference.begin - scan_.begin));
        }
        object.references_count =
            static_cast<std::uint32_t>(index_.references_.size() - object.references_begin);
    }

    // Lets the mapped bytes that the reading has passed go, in steps.
    void passed(std::uint64_t position) {
        // The step is 2 MiB. Nothing is let go until the position is two steps past the last
        // release, then only up to one step behind it: from 0, position 4 MiB releases below 2
        // MiB, and the next release waits for 6 MiB.
        constexpr std::uint64_t kReleaseStep = 2 << 20;
        if (position >= released_ + 2 * kReleaseStep) release_passed(position - kReleaseStep);
    }

    void release_passed(std::uint64_t end) {
        bytes_.release_before(static_cast<std::size_t>(end));
        released_ = end;
    }

    // Settles a type given by reference.
    bool finish_type(std::size_t number) {
        // Absent numbers pass; a Type reference may name an object anywhere in the file or in a
        // stream.
        RawObject& object = index_.objects_[number];
        if (!object.present) return true;
        Pending& pending = pending_[number];
        if (pending.type_reference) {
            const RawObject* type = index_.find(*pending.type_reference);
            if (type == nullptr) return false;
            raw::Token token = raw::next_token(index_.body(*type), 0);
            std::string_view body = index_.body(*type);
            // The referenced body must start with a name, whose decoded text loses its slash; a
            // body starting with anything else gives none.
            object.type = token.kind == raw::TokenKind::name
                              ? raw_type_of(raw::decode_name(body.substr(token.begin, token.end - token.begin)).substr(1))
                              : RawType::none;
        }
        return true;
    }

    // Settles the length of a stream's data, with "endstream" after it.
    bool finish_stream(std::size_t number) {
        // With data_start 1000 and Length 50 the data is bytes 1000 to 1049, and the tokens from
        // 1050 on must be endstream and endobj.
        RawObject& object = index_.objects_[number];
        Pending& pending = pending_[number];
        std::optional<std::uint64_t> length = pending.length;
        if (pending.length_reference) {
            const RawObject* value = index_.find(*pending.length_reference);
            // A Length reference must name a present object that is not a stream and whose body
            // reads as an unsigned number.
            if (value == nullptr || value->is_stream) return false;
            length = raw::unsigned_value(index_.body(*value));
        }
        // The data must end within the file.
        if (!length || pending.data_start + *length > file().size()) return false;
        object.data_offset = pending.data_start;
        object.data_size = *length;
        std::size_t after = static_cast<std::size_t>(pending.data_start + *length);
        raw::Token end = raw::next_token(file(), after);
        raw::Token endobj = raw::next_token(file(), end.end);
        return file().substr(end.begin, end.end - end.begin) == "endstream" &&
               file().substr(endobj.begin, endobj.end - endobj.begin) == "endobj";
    }

    const SourceBytes& bytes_;
    QPDF& qpdf_;
    SourceIndex index_;
    std::uint64_t released_ = 0;
    raw::ValueScan scan_;
    std::vector<Pending> pending_;
    std::vector<Member> members_;
    std::map<int, const std::string*> decoded_;
    // By object stream: the offset of each object it lists, and where its objects begin.
    std::map<int, std::pair<std::map<std::uint64_t, std::uint64_t>, std::uint64_t>> stream_headers_;
};

// Exceptions from qpdf or the standard library become the error text, so a caller always gets a
// Result.
Result<SourceIndex> SourceIndex::build(const SourceBytes& file, QPDF& qpdf) {
    try {
        return SourceIndexBuilder(file, qpdf).build();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// Number 0, numbers past the highest, absent slots and another generation all give null.
const RawObject* SourceIndex::find(QPDFObjGen og) const {
    if (og.getObj() <= 0 || static_cast<std::size_t>(og.getObj()) >= objects_.size()) return nullptr;
    const RawObject& object = objects_[static_cast<std::size_t>(og.getObj())];
    if (!object.present || object.generation != og.getGen()) return nullptr;
    return &object;
}

}  // namespace sheafmill
