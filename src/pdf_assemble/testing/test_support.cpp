/*
 * Test helpers that build small PDFs and judge written bytes with external tools. Fixture owns a
 * QPDF that starts empty: page() and node() create objects in it, set_pages() hangs them under the
 * catalog's page root and refreshes qpdf's page cache, and bytes() serializes the whole document.
 * Each external check copies the bytes into a fresh TempDir, runs a qpdf or poppler command
 * through the shell with stderr merged into stdout, and parses the text it prints. raw_pdf builds
 * files by hand with an exact cross-reference table, and reparse reads bytes back into a new QPDF.
 */
#include "pdf_assemble/testing/test_support.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <qpdf/QPDFWriter.hh>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace sheafmill::testing {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer; on
    // success it holds the name of the created folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "sheafmill-assemble-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// A destructor must not throw, so every filesystem error is collected in ignored and dropped.
TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back first so that remove_all can enter and delete folders a
    // test made unreadable or unwritable.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

// The stream is flushed and closed when it leaves scope, before the caller can open the returned
// path.
std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

// A file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Wrapping the bytes in a shared const string lets copies share one buffer.
std::shared_ptr<const std::string> share(std::string bytes) {
    return std::make_shared<const std::string>(std::move(bytes));
}

CommandResult run_command(const std::string& command) {
    CommandResult result;
    // The shell redirect folds diagnostics into the captured output, so callers can search one
    // string.
    std::string full = command + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    // When the pipe cannot be opened, status stays -1 and output stays empty.
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), got);
    int status = ::pclose(pipe);
    // pclose gives a wait status, and only a normal exit carries a code. A process ended by a
    // signal reports -1, the same as a pipe that never opened.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

// The folder and the file live only for the call. The path is single-quoted so spaces survive the
// shell. For example, ("pdftotext -q", b, "-") runs pdftotext -q '<tmp>/input.pdf' -.
CommandResult run_on_bytes(const std::string& command_before, const std::string& bytes,
                           const std::string& command_after = "") {
    TempDir dir;
    std::filesystem::path file = dir.write("input.pdf", bytes);
    return run_command(command_before + " '" + file.string() + "' " + command_after);
}

}  // namespace

CommandResult qpdf_check(const std::string& bytes) { return run_on_bytes("qpdf --check", bytes); }

// All three conditions must hold: exit status 0, no "WARNING" anywhere in the combined output, and
// qpdf's success sentence present. A zero exit status with warnings is not clean.
bool qpdf_check_clean(const std::string& bytes) {
    CommandResult check = qpdf_check(bytes);
    return check.status == 0 && !contains(check.output, "WARNING") &&
           contains(check.output, "No syntax or stream encoding errors found");
}

// The output file "-" sends the text to stdout. Only the output is returned; the exit status is
// not checked.
std::string pdftotext(const std::string& bytes) { return run_on_bytes("pdftotext -q", bytes, "-").output; }

std::vector<int> pdfinfo_rotations(const std::string& bytes) {
    // The page range 1 to 100000 makes pdfinfo print per-page lines. For example, "Page    3 rot:
    // 90" yields 90; negative values are accepted.
    std::string output = run_on_bytes("pdfinfo -f 1 -l 100000", bytes).output;
    std::vector<int> rotations;
    std::regex line(R"(Page +\d+ rot: +(-?\d+))");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator();
         ++it) {
        rotations.push_back(std::stoi((*it)[1].str()));
    }
    return rotations;
}

std::vector<std::string> pdfinfo_sizes(const std::string& bytes) {
    std::string output = run_on_bytes("pdfinfo -f 1 -l 100000", bytes).output;
    std::vector<std::string> sizes;
    // "Page    1 size: 612 x 792 pts (letter)" yields "612 x 792"; lines in any other form are
    // skipped.
    std::regex line(R"(Page +\d+ size: +([0-9.]+ x [0-9.]+) pts)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator();
         ++it) {
        sizes.push_back((*it)[1].str());
    }
    return sizes;
}

int qpdf_page_count(const std::string& bytes) {
    CommandResult result = run_on_bytes("qpdf --show-npages", bytes);
    // atoi reads the leading count that qpdf prints; a nonzero exit gives -1.
    return result.status == 0 ? std::atoi(result.output.c_str()) : -1;
}

// emptyPDF gives a catalog with an empty page root. The font and resources are made indirect so
// every page refers to the same objects, and /F1 matches the "/F1 12 Tf" in each page's content.
Fixture::Fixture() : qpdf_(std::make_unique<QPDF>()) {
    qpdf_->emptyPDF();
    font_ = qpdf_->makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    resources_ = qpdf_->makeIndirectObject(QPDFObjectHandle::newDictionary());
    resources_.replaceKey("/Font", QPDFObjectHandle::newDictionary());
    resources_.getKey("/Font").replaceKey("/F1", font_);
}

QPDFObjectHandle Fixture::parse(const std::string& syntax) {
    // Parsing against this QPDF lets references such as "5 0 R" resolve to this document's
    // objects.
    return QPDFObjectHandle::parse(qpdf_.get(), syntax);
}

QPDFObjectHandle Fixture::page(const std::string& text, const std::string& extra, bool own_attributes) {
    // Every page draws its text at (20, 100) in 12-point /F1.
    QPDFObjectHandle content = qpdf_->newStream("BT /F1 12 Tf 20 100 Td (" + text + ") Tj ET\n");
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/Contents", content);
    if (own_attributes) {
        page.replaceKey("/MediaBox", parse("[0 0 612 792]"));
        page.replaceKey("/Resources", resources_);
    }
    // Extra keys are applied last, so they replace the defaults set above.
    if (!extra.empty()) {
        QPDFObjectHandle entries = parse("<< " + extra + " >>");
        for (auto& [key, value] : entries.getDictAsMap()) page.replaceKey(key, value);
    }
    // The page is made indirect but is not in the page tree until node() or set_pages() places it.
    return qpdf_->makeIndirectObject(page);
}

namespace {

// A /Pages kid adds its own /Count and any other kid adds one page. For example, [page, node with
// Count 3, page] gives 5, so inner nodes must be built before their parents.
long long count_leaves(QPDFObjectHandle kids) {
    long long count = 0;
    for (auto& kid : kids.getArrayAsVector()) {
        count += kid.getKey("/Type").isNameAndEquals("/Pages") ? kid.getKey("/Count").getIntValue() : 1;
    }
    return count;
}

}  // namespace

QPDFObjectHandle Fixture::node(const std::vector<QPDFObjectHandle>& kids, const std::string& extra) {
    // The node is made indirect before the kids point at it, so /Parent is a reference. Any /Kids
    // or /Count in extra is overwritten below.
    QPDFObjectHandle node = qpdf_->makeIndirectObject(parse("<< /Type /Pages " + extra + " >>"));
    QPDFObjectHandle array = QPDFObjectHandle::newArray(kids);
    for (auto kid : kids) kid.replaceKey("/Parent", node);
    node.replaceKey("/Kids", array);
    node.replaceKey("/Count", QPDFObjectHandle::newInteger(count_leaves(array)));
    return node;
}

QPDFObjectHandle Fixture::root() { return catalog().getKey("/Pages"); }

// Unlike node(), root_extra is applied after /Kids and /Count, so it can override them.
void Fixture::set_pages(const std::vector<QPDFObjectHandle>& kids, const std::string& root_extra) {
    QPDFObjectHandle root = this->root();
    QPDFObjectHandle array = QPDFObjectHandle::newArray(kids);
    for (auto kid : kids) kid.replaceKey("/Parent", root);
    root.replaceKey("/Kids", array);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(count_leaves(array)));
    if (!root_extra.empty()) {
        for (auto& [key, value] : parse("<< " + root_extra + " >>").getDictAsMap())
            root.replaceKey(key, value);
    }
    // qpdf caches its page list, so without this refresh getAllPages would not see the new tree.
    qpdf_->updateAllPagesCache();
}

// A static /ID makes the same fixture give the same bytes. Uncompressed streams keep page text
// visible to contains().
std::string Fixture::bytes(bool object_streams) {
    QPDFWriter writer(*qpdf_);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.setStreamDataMode(qpdf_s_uncompress);
    writer.setObjectStreamMode(object_streams ? qpdf_o_generate : qpdf_o_disable);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

namespace {

// Object i + 1 is bodies[i] whatever the writing order. offsets is indexed by object number, so
// the table stays in number order even when the objects are written backwards.
std::string raw_pdf_in_order(const std::vector<std::string>& bodies, bool backwards, const std::string& trailer,
                             const std::string& version) {
    std::string out = "%PDF-" + version + "\n";
    std::vector<std::size_t> offsets(bodies.size());
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        // With 3 bodies written backwards, k = 0, 1, 2 visits i = 2, 1, 0.
        std::size_t i = backwards ? bodies.size() - 1 - k : k;
        offsets[i] = out.size();
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    // /Size counts the free entry for object 0 as well, so it is bodies.size() + 1.
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t offset : offsets) {
        // Each entry is exactly 20 bytes: ten digits, space, five digits, space, n, space,
        // newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    // startxref points at the offset of the xref keyword recorded above.
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

std::string raw_pdf(const std::vector<std::string>& bodies, const std::string& trailer,
                    const std::string& version) {
    return raw_pdf_in_order(bodies, false, trailer, version);
}

std::string raw_pdf_backwards(const std::vector<std::string>& bodies) {
    return raw_pdf_in_order(bodies, true, "/Root 1 0 R", "1.4");
}

// Pages read "<prefix> page 1" onward; zero pages gives an empty root.
std::string simple_pdf(const std::string& prefix, int pages, bool object_streams) {
    Fixture fixture;
    std::vector<QPDFObjectHandle> kids;
    for (int i = 1; i <= pages; ++i) kids.push_back(fixture.page(prefix + " page " + std::to_string(i)));
    fixture.set_pages(kids);
    return fixture.bytes(object_streams);
}

Reparsed reparse(const std::string& bytes) {
    // bytes is declared before qpdf, so the buffer that processMemoryFile reads from outlives the
    // QPDF that is destroyed first.
    Reparsed result{share(bytes), std::make_unique<QPDF>()};
    // Warnings are suppressed so deliberately broken test files do not print while they are
    // parsed.
    result.qpdf->setSuppressWarnings(true);
    result.qpdf->processMemoryFile("reparsed", result.bytes->data(), result.bytes->size());
    return result;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace sheafmill::testing
