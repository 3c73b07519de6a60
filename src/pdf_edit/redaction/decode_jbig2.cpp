/*
 * Decodes PDF-embedded JBIG2 segments with jbig2dec. The optional global segments are read first
 * into a context that the page reader then shares. Every allocation jbig2dec makes goes through
 * BoundedAllocator, which records each block's size in a header so the running total stays under a
 * limit. Contexts frees the page, the page reader and the globals in that order, whichever path
 * returns. Messages keeps the first fatal message for the error text, and the page bits are copied
 * row by row and inverted.
 */
#include "pdf_edit/redaction/decode_jbig2.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <jbig2.h>

namespace sheafmill {
namespace {

// jbig2dec's allocations, held to the size of the largest image decoded
// here (with room for its working copies).
struct BoundedAllocator {
    // Must stay the first member: jbig2dec hands back &base, and the callbacks cast it to the
    // whole struct.
    Jbig2Allocator base;
    std::size_t used = 0;
    // Room for four one-bit copies of the largest image allowed, plus 64 MiB.
    std::size_t limit = static_cast<std::size_t>(max_image_samples / 8) * 4 + (64u << 20);
};

// Each block remembers its size in front of what it hands out.
constexpr std::size_t header = alignof(std::max_align_t);

// The size stored in the first bytes of a raw block. The header's alignment keeps the pointer
// handed out aligned for any type.
std::size_t& block_size(void* block) { return *static_cast<std::size_t*>(block); }

void* bounded_alloc(Jbig2Allocator* allocator, std::size_t size) {
    auto* bounded = reinterpret_cast<BoundedAllocator*>(allocator);
    // used never exceeds limit, so this subtraction cannot wrap. A request larger than the room
    // left gets null.
    if (size > bounded->limit - bounded->used) return nullptr;
    void* block = std::malloc(size + header);
    if (!block) return nullptr;
    block_size(block) = size;
    bounded->used += size;
    return static_cast<char*>(block) + header;
}

void bounded_free(Jbig2Allocator* allocator, void* p) {
    if (!p) return;
    auto* bounded = reinterpret_cast<BoundedAllocator*>(allocator);
    void* block = static_cast<char*>(p) - header;
    bounded->used -= block_size(block);
    std::free(block);
}

void* bounded_realloc(Jbig2Allocator* allocator, void* p, std::size_t size) {
    // The new block is taken before the old one is freed, so both count toward the limit for a
    // moment. On failure the old block is left as it was.
    if (!p) return bounded_alloc(allocator, size);
    void* grown = bounded_alloc(allocator, size);
    if (!grown) return nullptr;
    void* block = static_cast<char*>(p) - header;
    // Copies the smaller of the new and old sizes, so shrinking keeps only the front of the data.
    std::memcpy(grown, p, std::min(size, block_size(block)));
    bounded_free(allocator, p);
    return grown;
}

struct Messages {
    std::string first_fatal;
};

void on_message(void* data, const char* message, Jbig2Severity severity, uint32_t) {
    auto* messages = static_cast<Messages*>(data);
    // Only the first fatal message is kept; other severities are dropped.
    if (severity == JBIG2_SEVERITY_FATAL && messages->first_fatal.empty() && message) messages->first_fatal = message;
}

std::string failure(const Messages& messages, const char* fallback) {
    return "JBIG2 data cannot be decoded: " + (messages.first_fatal.empty() ? std::string(fallback)
                                                                            : messages.first_fatal);
}

// The decoding contexts of one call, released in order.
struct Contexts {
    Jbig2Allocator* allocator = nullptr;
    Jbig2Ctx* globals_reader = nullptr;
    Jbig2GlobalCtx* globals = nullptr;
    Jbig2Ctx* page_reader = nullptr;
    Jbig2Image* page = nullptr;
    // The page goes back to its reader before that reader is freed. The page reader, which uses
    // the globals, is freed before them.
    ~Contexts() {
        if (page) jbig2_release_page(page_reader, page);
        if (page_reader) jbig2_ctx_free(page_reader);
        // Once jbig2_make_global_ctx has made the global context from the reader, freeing that
        // context frees the reader too. So only one of the two is freed.
        if (globals) {
            jbig2_global_ctx_free(globals);
        } else if (globals_reader) {
            jbig2_ctx_free(globals_reader);
        }
    }
};

const unsigned char* bytes_of(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

Result<DecodedImage> decode_jbig2(const std::string& data, const std::string& globals) {
    BoundedAllocator allocator{{bounded_alloc, bounded_free, bounded_realloc}};
    Messages messages;
    Contexts contexts;
    contexts.allocator = &allocator.base;
    if (!globals.empty()) {
        contexts.globals_reader =
            jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, on_message, &messages);
        if (!contexts.globals_reader) return std::unexpected(failure(messages, "out of memory"));
        if (jbig2_data_in(contexts.globals_reader, bytes_of(globals), globals.size()) < 0)
            return std::unexpected(failure(messages, "bad global segments"));
        contexts.globals = jbig2_make_global_ctx(contexts.globals_reader);
    }
    contexts.page_reader =
        jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, contexts.globals, on_message, &messages);
    if (!contexts.page_reader) return std::unexpected(failure(messages, "out of memory"));
    if (jbig2_data_in(contexts.page_reader, bytes_of(data), data.size()) < 0)
        return std::unexpected(failure(messages, "bad segments"));
    // Completes the page even when the data ends without an end-of-page segment.
    jbig2_complete_page(contexts.page_reader);
    contexts.page = jbig2_page_out(contexts.page_reader);
    if (!contexts.page) return std::unexpected(failure(messages, "no page"));

    const Jbig2Image& page = *contexts.page;
    if (page.width == 0 || page.height == 0 || too_many_samples(page.width, page.height, 1))
        return std::unexpected(failure(messages, "no usable page size"));
    DecodedImage image;
    image.grid = ImageGrid{static_cast<int>(page.width), static_cast<int>(page.height), 1, 1};
    const std::size_t row = image.grid.row_bytes();
    image.samples.resize(image.grid.data_bytes());
    // jbig2dec gives 1 for black; the filter's samples are the other way round.
    for (std::uint32_t y = 0; y < page.height; ++y) {
        // Each source row starts stride bytes after the previous one, and only row_bytes of it are
        // copied.
        const std::uint8_t* from = page.data + static_cast<std::size_t>(y) * page.stride;
        char* to = image.samples.data() + y * row;
        // Example: 0x80, whose first pixel is black in jbig2dec, becomes 0x7F.
        for (std::size_t i = 0; i < row; ++i) to[i] = static_cast<char>(~from[i]);
    }
    return image;
}

}  // namespace sheafmill
