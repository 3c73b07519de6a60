#include "pdf_assemble/file_input.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace sheafmill {

namespace {

// Reads like qpdf's input from memory: the same offsets, the same end of
// input, the same way of finding the next line.
class FileInput : public InputSource {
  public:
    FileInput(std::shared_ptr<const SourceFile> file, std::uint64_t size)
        : file_(std::move(file)), size_(static_cast<qpdf_offset_t>(size)) {}

    qpdf_offset_t findAndSkipNextEOL() override {
        refuse_negative_position();
        if (position_ >= size_) {
            last_offset = size_;
            position_ = size_;
            return size_;
        }
        while (position_ < size_ && !is_eol(byte_at(position_))) ++position_;
        if (position_ >= size_) return size_;
        qpdf_offset_t eol = position_;
        ++position_;
        while (position_ < size_ && is_eol(byte_at(position_))) ++position_;
        return eol;
    }

    std::string const& getName() const override { return name_; }

    qpdf_offset_t tell() override { return position_; }

    void seek(qpdf_offset_t offset, int whence) override {
        qpdf_offset_t base = whence == SEEK_END ? size_ : whence == SEEK_CUR ? position_ : 0;
        if (whence != SEEK_SET && whence != SEEK_END && whence != SEEK_CUR) {
            throw std::logic_error("invalid argument to seek");
        }
        // As from memory, the position stays where it was asked for: reading
        // from there fails.
        position_ = base + offset;
        if (position_ < 0) throw std::runtime_error(name_ + ": seek before beginning of buffer");
    }

    void rewind() override { position_ = 0; }

    size_t read(char* buffer, size_t length) override {
        refuse_negative_position();
        if (position_ >= size_) {
            last_offset = size_;
            return 0;
        }
        last_offset = position_;
        auto count = static_cast<std::size_t>(std::min<qpdf_offset_t>(size_ - position_, length));
        std::size_t done = 0;
        while (done < count) {
            qpdf_offset_t at = position_ + static_cast<qpdf_offset_t>(done);
            if (!in_block(at) && count - done >= kBlockSize) {
                read_at(at, buffer + done, count - done);
                done = count;
                continue;
            }
            if (!in_block(at)) fill_block(at);
            auto offset = static_cast<std::size_t>(at - block_start_);
            std::size_t piece = std::min(count - done, block_.size() - offset);
            std::memcpy(buffer + done, block_.data() + offset, piece);
            done += piece;
        }
        position_ += static_cast<qpdf_offset_t>(count);
        return count;
    }

    void unreadCh(char) override {
        if (position_ > 0) --position_;
    }

  private:
    static constexpr std::size_t kBlockSize = 16 << 10;

    static bool is_eol(char c) { return c == '\r' || c == '\n'; }

    void refuse_negative_position() const {
        if (position_ < 0) throw std::logic_error("INTERNAL ERROR: input offset < 0");
    }

    bool in_block(qpdf_offset_t at) const {
        return at >= block_start_ && at < block_start_ + static_cast<qpdf_offset_t>(block_.size());
    }

    char byte_at(qpdf_offset_t at) {
        if (!in_block(at)) fill_block(at);
        return block_[static_cast<std::size_t>(at - block_start_)];
    }

    void fill_block(qpdf_offset_t at) {
        block_.resize(static_cast<std::size_t>(std::min<qpdf_offset_t>(kBlockSize, size_ - at)));
        block_start_ = at;
        read_at(at, block_.data(), block_.size());
    }

    // Bytes that can no longer be read (the file became shorter, say) read
    // as zeros, as lost mapped pages do: the file notes why, and the export
    // fails with that whatever qpdf makes of them, without qpdf's recovery
    // trying every offset of what is gone.
    void read_at(qpdf_offset_t offset, char* out, std::size_t size) const {
        try {
            file_->read_at(static_cast<std::uint64_t>(offset), out, size);
        } catch (const std::exception&) {
            std::memset(out, 0, size);
        }
    }

    std::shared_ptr<const SourceFile> file_;
    qpdf_offset_t size_;
    qpdf_offset_t position_ = 0;
    std::vector<char> block_;
    qpdf_offset_t block_start_ = 0;
    // Empty, as for qpdf's input from memory: its messages name no file.
    std::string name_;
};

}  // namespace

std::shared_ptr<InputSource> file_input(std::shared_ptr<const SourceFile> file, std::uint64_t size) {
    return std::make_shared<FileInput>(std::move(file), size);
}

}  // namespace sheafmill
