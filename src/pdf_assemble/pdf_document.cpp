/*
 * Parses source bytes into a qpdf document, with warnings suppressed and recovery on, and rejects
 * page trees deep enough to exhaust qpdf's recursive walk. The parsed document also records the
 * cross-reference kind, read from the raw bytes, and qpdf's PDF version. Mapped bytes are read
 * through their file; other bytes are read from memory. The remaining helpers serve later stages:
 * dropping already-consumed pages of a mapping, checking that every source file, nested ones
 * included, is still intact, counting pages, naming an object's type, and clearing trailer keys
 * that belong to an xref stream.
 */
#include "pdf_assemble/pdf_document.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <set>
#include <utility>
#include <vector>

#include "pdf_assemble/file_input.hpp"

namespace sheafmill {

namespace {

// The characters skipped between the tokens around startxref and xref.
bool is_pdf_whitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f' || c == '\0';
}

}  // namespace

// Drops only whole memory pages lying inside the first end bytes of the view: the start is rounded
// up and the end rounded down. With 4096-byte pages, a view at address 1000 and end 10000, first
// is 4096 and last is 11000 / 4096 * 4096 = 8192, so one page is dropped. Does nothing for
// unmapped bytes or end 0.
void SourceBytes::release_before(std::size_t end) const {
    if (!mapped_ || end == 0) return;
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto start = reinterpret_cast<std::uintptr_t>(view_.data());
    std::uintptr_t first = (start + page - 1) / page * page;
    std::uintptr_t last = (start + std::min(end, view_.size())) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Uses the last startxref, since it names the newest section. The 9 skips the keyword itself, so
// "startxref\n1234" reads offset 1234. The bytes there, after whitespace, decide: "xref" means a
// table, and anything else, including a missing or unreadable offset, counts as a stream.
XrefKind xref_kind_of(std::string_view bytes) {
    std::size_t keyword = bytes.rfind("startxref");
    if (keyword == std::string_view::npos) return XrefKind::stream;

    std::size_t pos = keyword + 9;
    while (pos < bytes.size() && is_pdf_whitespace(bytes[pos])) ++pos;
    std::uint64_t offset = 0;
    auto [end, error] = std::from_chars(bytes.data() + pos, bytes.data() + bytes.size(), offset);
    if (error != std::errc() || end == bytes.data() + pos || offset >= bytes.size()) return XrefKind::stream;

    pos = static_cast<std::size_t>(offset);
    while (pos < bytes.size() && is_pdf_whitespace(bytes[pos])) ++pos;
    return bytes.substr(pos, 4) == "xref" ? XrefKind::table : XrefKind::stream;
}

namespace {

// qpdf walks the page tree recursively, one call deeper for each level: a
// tree deeper than this would overflow the stack on the way. Real files keep
// to a handful of levels.
constexpr std::size_t kDeepestPageTree = 512;

// Whether the page tree stays within kDeepestPageTree levels. A tree that
// cannot be read is left to qpdf's own walk to report.
bool page_tree_depth_fits(QPDF& qpdf) {
    try {
        // An explicit stack, not recursion, so this walk cannot itself overflow. The root Pages
        // node is depth 1.
        std::vector<std::pair<QPDFObjectHandle, std::size_t>> pending{{qpdf.getRoot().getKey("/Pages"), 1}};
        std::set<QPDFObjGen> seen;
        while (!pending.empty()) {
            auto [node, depth] = pending.back();
            pending.pop_back();
            // The seen set stops cycles through indirect nodes; a repeated node is skipped.
            if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second)) continue;
            QPDFObjectHandle kids = node.getKey("/Kids");
            if (!kids.isArray()) continue;
            // Only a node with a Kids array can fail, so leaf pages never count against the limit.
            // A node at depth 513 with Kids fails.
            if (depth > kDeepestPageTree) return false;
            for (QPDFObjectHandle kid : kids.aitems()) pending.emplace_back(kid, depth + 1);
        }
    } catch (const std::exception&) {
    }
    return true;
}

// qpdf, set up as every parse has it, reading from input.
template <class Process>
Result<std::unique_ptr<QPDF>> parse_with(Process process) {
    try {
        auto qpdf = std::make_unique<QPDF>();
        qpdf->setSuppressWarnings(true);
        // Recovery lets qpdf rebuild a damaged cross-reference section instead of failing
        // outright.
        qpdf->setAttemptRecovery(true);
        process(*qpdf);
        // The depth is checked right after parsing, before any later call walks the page tree
        // through qpdf.
        if (!page_tree_depth_fits(*qpdf)) {
            return std::unexpected("the page tree is more than " + std::to_string(kDeepestPageTree) +
                                   " levels deep");
        }
        return qpdf;
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// Mapped bytes, read by qpdf through the file they were mapped from.
Result<std::unique_ptr<QPDF>> parse_through_file(const SourceBytes& bytes) {
    // The input is sized to the view, and qpdf reads the file through file_input rather than
    // through the mapping.
    return parse_with([&](QPDF& qpdf) { qpdf.processInputSource(file_input(bytes.file(), bytes->size())); });
}

}  // namespace

Result<std::unique_ptr<QPDF>> parse_pdf_view(std::string_view bytes) {
    // An empty description keeps qpdf's messages free of a file name.
    return parse_with([&](QPDF& qpdf) { qpdf.processMemoryFile("", bytes.data(), bytes.size()); });
}

Result<PdfDocument> parse_pdf(SourceBytes bytes) {
    PdfDocument document;
    // Missing bytes become an empty string, so document.bytes can always be dereferenced.
    document.bytes = bytes ? std::move(bytes) : SourceBytes(std::make_shared<const std::string>());
    auto qpdf = document.bytes.file() ? parse_through_file(document.bytes) : parse_pdf_view(*document.bytes);
    if (!qpdf) return std::unexpected(std::move(qpdf.error()));
    document.qpdf = std::move(*qpdf);
    // Read from the raw bytes, so the result is independent of any repair qpdf made during
    // recovery.
    document.xref_kind = xref_kind_of(*document.bytes);
    document.version = document.qpdf->getPDFVersion();
    return document;
}

// Checks depth-first through nested sources, and the first failure found is the result.
Status sources_intact(const PdfDocument& document) {
    if (document.bytes.file()) {
        if (auto intact = document.bytes.file()->intact(); !intact) return intact;
    }
    for (const PdfDocument& source : document.sources) {
        if (auto intact = sources_intact(source); !intact) return intact;
    }
    return {};
}

Result<std::uint32_t> page_count(PdfDocument& document) {
    try {
        std::vector<QPDFObjectHandle> pages = document.qpdf->getAllPages();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // A page that is not a dictionary fails the count with its 1-based number.
            if (!pages[i].isDictionary()) return std::unexpected(not_a_page_text(i + 1));
        }
        return static_cast<std::uint32_t>(pages.size());
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

std::string not_a_page_text(std::size_t number) {
    return "page " + std::to_string(number) + " is not a dictionary";
}

std::string object_type_name(QPDFObjectHandle object) {
    QPDFObjectHandle dictionary;
    if (object.isStream()) {
        dictionary = object.getDict();
    } else if (object.isDictionary()) {
        dictionary = object;
    } else {
        return {};
    }
    QPDFObjectHandle type = dictionary.getKey("/Type");
    // The type's name without its slash, so /Font gives "Font". A dictionary with no Type but with
    // Linearized is reported as "Linearized"; anything else gives an empty string.
    if (type.isName()) return type.getName().substr(1);
    if (dictionary.hasKey("/Linearized")) return "Linearized";
    return {};
}

// Removes the trailer keys that describe an xref stream or earlier sections (Prev, XRefStm, W,
// Index, the stream's filters and length), leaving the keys that describe the document.
void strip_xref_stream_keys(QPDF& qpdf) {
    QPDFObjectHandle trailer = qpdf.getTrailer();
    for (const char* key :
         {"/Prev", "/XRefStm", "/Type", "/W", "/Index", "/Filter", "/Length", "/DecodeParms"}) {
        if (trailer.hasKey(key)) trailer.removeKey(key);
    }
}

}  // namespace sheafmill
