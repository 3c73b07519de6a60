#include "pdf_assemble/pdf_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <exception>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <random>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "pdf_assemble/export_hook.hpp"
#include "pdf_assemble/object_references.hpp"
#include "pdf_assemble/raw_copy.hpp"
#include "pdf_assemble/raw_road.hpp"
#include "records/system_error_text.hpp"

namespace sheafmill {

namespace {

[[noreturn]] void throw_errno() { throw std::system_error(errno, std::generic_category()); }

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            throw_errno();
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

// Where the bytes go: kept in memory, or handed to a file descriptor in
// large pieces.
class Output {
  public:
    explicit Output(int fd = -1) : fd_(fd) {}

    std::string& text() { return buffer_; }
    std::uint64_t position() const { return flushed_ + buffer_.size(); }

    // Appends a block of stream data, which in a file may bypass the buffer.
    void append_block(std::string_view block) {
        if (fd_ >= 0 && block.size() >= kFlushSize) {
            flush();
            write_all(fd_, block.data(), block.size());
            flushed_ += block.size();
        } else {
            buffer_ += block;
        }
    }

    void flush_if_full() {
        if (fd_ >= 0 && buffer_.size() >= kFlushSize) flush();
    }

    void flush() {
        if (fd_ < 0) return;
        write_all(fd_, buffer_.data(), buffer_.size());
        flushed_ += buffer_.size();
        buffer_.clear();
    }

    std::string take() { return std::move(buffer_); }

  private:
    static constexpr std::size_t kFlushSize = 1 << 20;
    int fd_;
    std::string buffer_;
    std::uint64_t flushed_ = 0;
};

struct ObjGenHash {
    std::size_t operator()(const QPDFObjGen& og) const noexcept {
        return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(og.getObj()) << 16) ^
                                          static_cast<std::uint16_t>(og.getGen()));
    }
};

bool is_trailer_key_written(const std::string& key) {
    static const std::array<std::string, 10> skipped = {"/Prev",  "/XRefStm", "/Type",   "/W",
                                                        "/Index", "/Filter",  "/Length", "/DecodeParms",
                                                        "/Size",  "/Encrypt"};
    return std::find(skipped.begin(), skipped.end(), key) == skipped.end();
}

bool is_left_out(QPDFObjectHandle object) {
    if (object.isNull()) return true;
    std::string type = object_type_name(object);
    return type == "XRef" || type == "ObjStm" || type == "Linearized";
}

void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_signed(std::string& out, long long value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

// A name in PDF syntax: the bytes that are not regular characters are
// written as #xx. qpdf holds a "#" that the file did not follow with two hex
// digits (a plain "#" before PDF 1.2) as a NUL byte, which no name can hold:
// it is written as the "#" it stands for.
void append_name(std::string& out, const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    out += '/';
    for (std::size_t i = 1; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        bool regular = c > 32 && c < 127 && std::strchr("#/%()<>[]{}", c) == nullptr;
        if (c == 0) {
            out += "#23";
        } else if (regular) {
            out += static_cast<char>(c);
        } else {
            out += '#';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

namespace {

class Serializer {
  public:
    Serializer(const PdfDocument& document, Output& out)
        : qpdf_(*document.qpdf),
          road_(document.raw_road.get()),
          kind_(document.xref_kind),
          version_(document.version),
          out_(out) {
        if (road_ != nullptr) {
            raw_slots_.resize(road_->sources.size());
            std::size_t objects = road_->origins.size();
            for (std::size_t i = 0; i < road_->sources.size(); ++i) {
                if (!road_->sources[i].index) continue;
                raw_slots_[i].assign(road_->sources[i].index->size(), 0);
                objects += road_->sources[i].index->size();
            }
            // At most every object once: no growth on the way.
            entries_.reserve(objects);
        }
    }

    void run() {
        trailer_ = qpdf_.getTrailer();
        number_reachable_objects();
        out_.text() += "%PDF-" + version_ + "\n";
        offsets_.reserve(entries_.size());
        for (std::uint32_t slot : order_) {
            if (offsets_.size() == order_.size() / 2) reach(ExportPoint::writing);
            const Entry& entry = entries_[slot];
            offsets_.push_back(out_.position());
            if (entry.raw != nullptr) {
                write_raw_object(entry, offsets_.size());
            } else {
                write_object(qpdf_.getObject(entry.target), offsets_.size());
            }
            out_.flush_if_full();
        }
        if (kind_ == XrefKind::table) {
            write_xref_table();
        } else {
            write_xref_stream();
        }
        out_.flush();
    }

  private:
    static constexpr std::uint32_t kModel = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t kNull = std::numeric_limits<std::uint32_t>::max();

    // One object to write: from the model document (target), or from a
    // source's bytes (raw). Objects are written in ascending order of
    // (source, og); the model document's own objects come after every
    // source's.
    struct Entry {
        std::uint32_t source = kModel;
        QPDFObjGen og;
        QPDFObjGen target;
        const RawObject* raw = nullptr;
    };

    // Finds every object reachable from the trailer, then numbers them
    // consecutively in ascending order.
    void number_reachable_objects() {
        auto reach = [&](QPDFObjectHandle reference) { add_model(reference.getObjGen()); };
        for (auto& [key, value] : trailer_.getDictAsMap()) {
            if (is_trailer_key_written(key)) for_each_reference_in(value, reach);
        }
        while (!pending_.empty()) {
            std::uint32_t slot = pending_.back();
            pending_.pop_back();
            Entry entry = entries_[slot];
            if (entry.raw != nullptr) {
                const SourceIndex& index = *road_->sources[entry.source].index;
                for (QPDFObjGen reference : index.references(*entry.raw)) add_raw(entry.source, reference);
            } else {
                for_each_reference(qpdf_.getObject(entry.target), reach);
            }
        }
        order_.resize(entries_.size());
        std::iota(order_.begin(), order_.end(), 0);
        std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            const Entry& x = entries_[a];
            const Entry& y = entries_[b];
            return x.source != y.source ? x.source < y.source : x.og < y.og;
        });
        numbers_.resize(entries_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) numbers_[order_[i]] = static_cast<std::uint32_t>(i + 1);
    }

    // The source object that a model object stands for, when it is a copy
    // or a stand-in.
    const SourceObject* origin_of(QPDFObjGen og) const {
        if (road_ == nullptr) return nullptr;
        auto found = road_->origins.find(static_cast<std::uint32_t>(og.getObj()));
        return found == road_->origins.end() ? nullptr : &found->second;
    }

    // A copied source object: its number in the model document, else 0.
    std::uint32_t copy_of(std::uint32_t source, QPDFObjGen og) const {
        const std::vector<std::uint32_t>& copies = road_->sources[source].copies;
        auto number = static_cast<std::size_t>(og.getObj());
        return number < copies.size() ? copies[number] : 0;
    }

    void add_model(QPDFObjGen og) {
        const SourceObject* origin = origin_of(og);
        if (origin != nullptr && copy_of(origin->source, origin->og) == 0) {
            add_raw(origin->source, origin->og);
            return;
        }
        auto [found, added] = model_slots_.try_emplace(og, kNull);
        if (!added) return;
        QPDFObjectHandle object = qpdf_.getObject(og);
        if (object.getTypeCode() == ::ot_reserved) {
            throw std::runtime_error("object " + og.unparse(' ') + " was reserved and never filled");
        }
        if (sheafmill::is_left_out(object)) return;
        Entry entry;
        entry.target = og;
        entry.og = origin != nullptr ? origin->og : og;
        entry.source = origin != nullptr ? origin->source : kModel;
        found->second = push(entry);
    }

    // A reference that names no object of the source (another generation,
    // say) is written as null, as qpdf reads it.
    void add_raw(std::uint32_t source, QPDFObjGen og) {
        const RawObject* object = road_->sources[source].index->find(og);
        if (object == nullptr) return;
        if (std::uint32_t copy = copy_of(source, og); copy != 0) {
            add_model(QPDFObjGen(static_cast<int>(copy), 0));
            return;
        }
        std::uint32_t& slot = raw_slots_[source][static_cast<std::size_t>(og.getObj())];
        if (slot != 0) return;
        slot = kNull;
        if (is_left_out(source, og, *object)) return;
        slot = push({source, og, {}, object}) + 1;
    }

    bool is_left_out(std::uint32_t source, QPDFObjGen og, const RawObject& object) const {
        const std::vector<bool>& gone = road_->sources[source].gone;
        auto number = static_cast<std::size_t>(og.getObj());
        if (object.is_null || (number < gone.size() && gone[number])) return true;
        return object.type == RawType::xref || object.type == RawType::objstm || object.type == RawType::linearized;
    }

    std::uint32_t push(const Entry& entry) {
        auto slot = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back(entry);
        pending_.push_back(slot);
        return slot;
    }

    // The output number of a model object, 0 when it is written as null.
    std::uint32_t number_of(QPDFObjGen og) const {
        const SourceObject* origin = origin_of(og);
        if (origin != nullptr && copy_of(origin->source, origin->og) == 0) {
            return raw_number_of(origin->source, origin->og);
        }
        std::uint32_t slot = model_slots_.at(og);
        return slot == kNull ? 0 : numbers_[slot];
    }

    std::uint32_t raw_number_of(std::uint32_t source, QPDFObjGen og) const {
        if (road_->sources[source].index->find(og) == nullptr) return 0;
        if (std::uint32_t copy = copy_of(source, og); copy != 0) return number_of(QPDFObjGen(static_cast<int>(copy), 0));
        std::uint32_t slot = raw_slots_[source][static_cast<std::size_t>(og.getObj())];
        return slot == 0 || slot == kNull ? 0 : numbers_[slot - 1];
    }

    // Objects are written in ascending order, which in most files is the
    // order of the file: what lies before the data just copied is rarely
    // read again, and a mapped source need not keep it in memory. (What is
    // read again is read from the file.)
    void release_read_data(std::uint32_t source, std::string_view data) {
        constexpr std::size_t kReleaseStep = 2 << 20;
        const SourceBytes& bytes = road_->sources[source].bytes;
        if (!bytes) return;
        std::size_t end = static_cast<std::size_t>(data.data() + data.size() - bytes->data());
        if (released_.size() <= source) released_.resize(source + 1, 0);
        if (end < released_[source] + kReleaseStep) return;
        bytes.release_before(end);
        released_[source] = end;
    }

    void write_raw_object(const Entry& entry, std::size_t number) {
        const SourceIndex& index = *road_->sources[entry.source].index;
        std::string& out = out_.text();
        append_number(out, number);
        out += " 0 obj\n";
        if (entry.raw->is_stream) {
            std::string_view data = index.data(*entry.raw);
            append_raw_body(entry, index, data.size());
            out += "\nstream\n";
            out_.append_block(data);
            out_.text() += "\nendstream\nendobj\n";
            release_read_data(entry.source, data);
        } else {
            append_raw_body(entry, index, std::nullopt);
            out += "\nendobj\n";
        }
    }

    // The object's text with its references renumbered: from the places the
    // index noted, or, for the rare text with names that are written
    // otherwise, from a new reading of it.
    void append_raw_body(const Entry& entry, const SourceIndex& index, std::optional<std::uint64_t> stream_length) {
        std::string_view body = index.body(*entry.raw);
        reference_numbers_.clear();
        if (!entry.raw->odd_names) {
            for (QPDFObjGen reference : index.references(*entry.raw))
                reference_numbers_.push_back(raw_number_of(entry.source, reference));
            NotedBody noted{index.reference_positions(*entry.raw), entry.raw->length_begin, entry.raw->length_end};
            append_renumbered(out_.text(), body, noted, reference_numbers_, stream_length);
            return;
        }
        if (!raw::scan_value(body, 0, scan_)) {
            throw std::runtime_error("cannot read object " + entry.og.unparse(' ') + " again");
        }
        for (const raw::Reference& reference : scan_.references)
            reference_numbers_.push_back(raw_number_of(entry.source, reference.og));
        append_renumbered(out_.text(), body, scan_, reference_numbers_, stream_length);
    }

    void write_object(QPDFObjectHandle object, std::size_t number) {
        std::string& out = out_.text();
        append_number(out, number);
        out += " 0 obj\n";
        if (object.isStream()) {
            stream_data_.clear();
            Pl_String pipeline("stream data", nullptr, stream_data_);
            bool filtered = false;
            if (!object.pipeStreamData(&pipeline, &filtered, 0, qpdf_dl_none, false, false)) {
                throw std::runtime_error("cannot read the data of stream " + object.getObjGen().unparse(' '));
            }
            out += "<<";
            for (auto& [key, value] : object.getDict().getDictAsMap()) {
                if (key != "/Length") append_entry(out, key, value);
            }
            out += " /Length ";
            append_number(out, stream_data_.size());
            out += " >>\nstream\n";
            out_.append_block(stream_data_);
            out_.text() += "\nendstream\nendobj\n";
        } else {
            append_value(out, object, true);
            out += "\nendobj\n";
        }
    }

    void append_entry(std::string& out, const std::string& key, QPDFObjectHandle value) {
        if (value.isNull()) return;  // a null entry is an absent entry
        out += ' ';
        append_name(out, key);
        out += ' ';
        append_value(out, value, false);
    }

    // A value in PDF syntax. References are written with the new numbers;
    // the object itself (top) is written by content.
    void append_value(std::string& out, QPDFObjectHandle value, bool top) {
        if (value.isIndirect() && !top) {
            std::uint32_t number = number_of(value.getObjGen());
            if (number == 0) {
                out += "null";
            } else {
                append_number(out, number);
                out += " 0 R";
            }
            return;
        }
        switch (value.getTypeCode()) {
            case ::ot_null:
                out += "null";
                break;
            case ::ot_boolean:
                out += value.getBoolValue() ? "true" : "false";
                break;
            case ::ot_integer:
                append_signed(out, value.getIntValue());
                break;
            case ::ot_real:
                out += value.getRealValue();
                break;
            case ::ot_string:
                out += value.unparseResolved();
                break;
            case ::ot_name:
                append_name(out, value.getName());
                break;
            case ::ot_array: {
                out += '[';
                bool first = true;
                for (auto& item : value.getArrayAsVector()) {
                    if (!first) out += ' ';
                    first = false;
                    append_value(out, item, false);
                }
                out += ']';
                break;
            }
            case ::ot_dictionary:
                out += "<<";
                for (auto& [key, item] : value.getDictAsMap()) append_entry(out, key, item);
                out += " >>";
                break;
            default:
                throw std::runtime_error(std::string("cannot write an object of type ") +
                                         value.getTypeName());
        }
    }

    void append_trailer_entries(std::string& out) {
        for (auto& [key, value] : trailer_.getDictAsMap()) {
            if (is_trailer_key_written(key)) append_entry(out, key, value);
        }
    }

    void write_xref_table() {
        std::uint64_t xref_offset = out_.position();
        std::string& out = out_.text();
        std::size_t size = order_.size() + 1;
        out += "xref\n0 ";
        append_number(out, size);
        out += "\n0000000000 65535 f \n";
        char entry[32];
        for (std::uint64_t offset : offsets_) {
            std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
            out += entry;
        }
        out += "trailer\n<<";
        append_trailer_entries(out);
        out += " /Size ";
        append_number(out, size);
        out += " >>";
        write_end(xref_offset);
    }

    void write_xref_stream() {
        std::uint64_t xref_offset = out_.position();
        std::size_t number = order_.size() + 1;
        std::size_t size = number + 1;
        int width = 1;
        while (width < 8 && (xref_offset >> (8 * width)) != 0) ++width;

        std::string data;
        data.reserve(size * static_cast<std::size_t>(width + 3));
        auto add_entry = [&](int type, std::uint64_t field2, unsigned field3) {
            data += static_cast<char>(type);
            for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
                data += static_cast<char>((field2 >> shift) & 0xff);
            data += static_cast<char>((field3 >> 8) & 0xff);
            data += static_cast<char>(field3 & 0xff);
        };
        add_entry(0, 0, 65535);
        for (std::uint64_t offset : offsets_) add_entry(1, offset, 0);
        add_entry(1, xref_offset, 0);

        std::string& out = out_.text();
        append_number(out, number);
        out += " 0 obj\n<<";
        append_trailer_entries(out);
        out += " /Type /XRef /Size ";
        append_number(out, size);
        out += " /W [1 " + std::to_string(width) + " 2] /Index [0 ";
        append_number(out, size);
        out += "] /Length ";
        append_number(out, data.size());
        out += " >>\nstream\n";
        out += data;
        out += "\nendstream\nendobj";
        write_end(xref_offset);
    }

    void write_end(std::uint64_t xref_offset) {
        std::string& out = out_.text();
        out += "\nstartxref\n";
        append_number(out, xref_offset);
        out += "\n%%EOF";
    }

    QPDF& qpdf_;
    const RawRoad* road_;
    XrefKind kind_;
    const std::string& version_;
    Output& out_;
    QPDFObjectHandle trailer_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> pending_;
    std::vector<std::uint32_t> order_;    // entries in writing order
    std::vector<std::uint32_t> numbers_;  // by entry: its output number
    // The entry of a model object, kNull when it is written as null.
    std::unordered_map<QPDFObjGen, std::uint32_t, ObjGenHash> model_slots_;
    // By source and object number: 0 not reached, kNull written as null,
    // else the entry + 1.
    std::vector<std::vector<std::uint32_t>> raw_slots_;
    std::vector<std::uint64_t> offsets_;
    std::string stream_data_;
    raw::ValueScan scan_;
    std::vector<std::uint32_t> reference_numbers_;
    std::vector<std::size_t> released_;  // by source: where release_read_data left off
};

std::size_t expected_size(const PdfDocument& document) {
    std::size_t size = document.bytes ? document.bytes->size() : 0;
    for (const PdfDocument& source : document.sources) size += expected_size(source);
    return size;
}

void serialize(const PdfDocument& document, Output& out) { Serializer(document, out).run(); }

// Creates a file that did not exist beside target, readable and writable as
// the process's umask allows. Returns its descriptor and fills temp_path.
int create_temp_file(const std::filesystem::path& target, std::filesystem::path& temp_path) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        // Cut long names so that the temporary name stays within the limit.
        temp_path = folder / ("." + target.filename().string().substr(0, 200) + suffix);
        int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The file that writing at path replaces: path itself, or the file that a
// symbolic link there leads to (created when it does not exist yet), as
// writing in place would. A device, a FIFO or a socket there is refused: a
// renamed file would take its place.
Result<std::filesystem::path> save_target(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(target.c_str(), &link) != 0) {
            if (errno == ENOENT) return target;
            return std::unexpected(system_error_text(errno));
        }
        if (S_ISREG(link.st_mode)) return target;
        if (S_ISDIR(link.st_mode)) return std::unexpected(system_error_text(EISDIR));
        if (!S_ISLNK(link.st_mode)) return std::unexpected(path.string() + " is not a regular file");
        // As many links as the system itself follows.
        if (hops == 40) return std::unexpected(system_error_text(ELOOP));
        std::error_code failed;
        std::filesystem::path next = std::filesystem::read_symlink(target, failed);
        if (failed) return std::unexpected(system_error_text(failed.value()));
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
}

// A file size limit answers a write with EFBIG, not with the end of the
// program.
void ignore_file_size_signal() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGXFSZ, SIG_IGN); });
}

}  // namespace

Result<std::string> write_pdf(const PdfDocument& document) {
    try {
        Output out;
        // Object streams written out grow the file; the pages of a generous
        // reservation that stay unused are never touched.
        out.text().reserve(expected_size(document) / 2 * 3 + (1 << 20));
        serialize(document, out);
        return out.take();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

Status save_pdf(const PdfDocument& document, const std::filesystem::path& path) {
    // The system would take the path only up to the NUL: another file.
    if (path.native().find('\0') != std::string::npos) {
        return std::unexpected(std::string("the path contains a NUL character"));
    }
    auto target = save_target(path);
    if (!target) return std::unexpected(std::move(target.error()));
    ignore_file_size_signal();

    std::filesystem::path temp_path;
    int fd = create_temp_file(*target, temp_path);
    if (fd < 0) return std::unexpected(system_error_text(errno));

    std::string error;
    try {
        struct stat existing {};
        if (::stat(target->c_str(), &existing) == 0) {
            if (::fchmod(fd, existing.st_mode & 07777) != 0) throw_errno();
        }
        Output out(fd);
        serialize(document, out);
        if (::fsync(fd) != 0) throw_errno();
    } catch (const std::system_error& e) {
        error = system_error_text(e.code().value());
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (::close(fd) != 0 && error.empty()) error = system_error_text(errno);
    if (error.empty()) {
        reach(ExportPoint::before_replacing);
        // What was read from a source that changed meanwhile is no copy of it.
        if (auto intact = sources_intact(document); !intact) error = std::move(intact.error());
    }
    if (error.empty() && ::rename(temp_path.c_str(), target->c_str()) != 0) error = system_error_text(errno);
    if (!error.empty()) {
        ::unlink(temp_path.c_str());
        return std::unexpected(error);
    }
    return {};
}

}  // namespace sheafmill
