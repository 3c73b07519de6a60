// export_document on any bytes as a source file, through the command: the
// document exported whole, reversed with every page turned, with a black-out
// and a text box on every page, and after the page of a second, sound file
// (so its objects are copied into that file's document). Each export either
// gives a file that reads again with the pages asked for, or fails with a
// text and leaves nothing behind in the folder.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/command_handler.hpp"
#include "commands/system_error.hpp"
#include "pdf_assemble/assemble.hpp"

namespace {

namespace fs = std::filesystem;
using sheafmill::Json;

void remove_work_folder();

// Files here are small; a folder in memory when the system has one. It goes
// when the run ends (after a crash it stays, with the input in it).
const fs::path& work_folder() {
    // Never destroyed, so that the clean-up at exit can still name it.
    static const fs::path* folder = [] {
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        auto* own = new fs::path(base / ("sheafmill-fuzz-export-" + std::to_string(::getpid())));
        fs::create_directories(*own);
        std::atexit(remove_work_folder);
        return own;
    }();
    return *folder;
}

void remove_work_folder() {
    std::error_code ignored;
    fs::remove_all(work_folder(), ignored);
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_export: %s\n", what.c_str());
    std::abort();
}

std::optional<sheafmill::CommandAnswer> run(const std::string& name, Json args, sheafmill::PdfAllowlist& allowlist) {
    std::optional<sheafmill::CommandAnswer> answer;
    int answers = 0;
    sheafmill::CommandRequest request{name, std::move(args), [&](sheafmill::CommandAnswer a) {
                                          ++answers;
                                          answer = std::move(a);
                                      }};
    if (!sheafmill::invoke_handler(request, allowlist) || answers != 1) std::abort();
    return answer;
}

// A sound one-page file for the exports of two sources.
const fs::path& other_source() {
    static const fs::path path = [] {
        fs::path p = work_folder() / "other.pdf";
        std::string objects[] = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
            "<< /Length 10 >>\nstream\n0 0 m 9 9 l\nendstream",
        };
        std::string body = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < std::size(objects); ++i) {
            offsets.push_back(body.size());
            body += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        std::size_t xref = body.size();
        body += "xref\n0 5\n0000000000 65535 f \n";
        for (std::size_t offset : offsets) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            body += line;
        }
        body += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        std::ofstream(p, std::ios::binary) << body;
        return p;
    }();
    return path;
}

std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// One export; checks its outcome and removes the output.
void export_and_check(const Json& sources, const Json& pages, const Json& edits, sheafmill::PdfAllowlist& allowlist) {
    const fs::path output = work_folder() / "out.pdf";
    Json args = {{"sources", sources}, {"pages", pages}, {"edits", edits}, {"outputPath", output.string()}};
    std::optional<sheafmill::CommandAnswer> answer = run("export_document", std::move(args), allowlist);
    if (answer->kind == sheafmill::CommandAnswer::Kind::Error) {
        // A failure says why and leaves only the two sources behind.
        if (answer->body.empty()) fail("a failure without a text");
        if (entries_in(work_folder()) != 2) fail("a failure left a file behind: " + answer->body);
        return;
    }
    if (answer->kind != sheafmill::CommandAnswer::Kind::Json) fail("an answer of the wrong kind");
    auto written = sheafmill::read_whole_file(output.string());
    if (!written) fail("no output file: " + written.error());
    // The written file opens again, with the pages asked for.
    auto count = sheafmill::count_pdf_pages(*written);
    if (!count) fail("the output does not open: " + count.error());
    if (*count != pages.size()) {
        fail("the output has " + std::to_string(*count) + " pages, not " + std::to_string(pages.size()));
    }
    fs::remove(output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path source = work_folder() / "source.pdf";
    const fs::path& other = other_source();
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    sheafmill::PdfAllowlist allowlist;
    if (run("read_pdf_file", {{"path", other.string()}}, allowlist)->kind != sheafmill::CommandAnswer::Kind::Bytes) {
        fail("the sound file does not read");
    }
    std::optional<sheafmill::CommandAnswer> read = run("read_pdf_file", {{"path", source.string()}}, allowlist);
    if (read->kind == sheafmill::CommandAnswer::Kind::Error) {
        // Not a PDF by its first bytes: refused with a text, as every export of it would be.
        if (read->body.empty()) std::abort();
        fs::remove(source);
        return 0;
    }
    if (read->kind != sheafmill::CommandAnswer::Kind::Bytes || read->body.size() != size) std::abort();

    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto counted = sheafmill::count_pdf_pages(bytes);
    // Pages past the last are asked for too when the count is unknown: the
    // export must refuse them.
    std::uint32_t count = counted ? std::min<std::uint32_t>(*counted, 40) : 1;
    if (count == 0) count = 1;

    Json sources = Json::array({{{"id", "s"}, {"path", source.string()}}, {{"id", "o"}, {"path", other.string()}}});
    Json whole = Json::array(), turned = Json::array(), redactions = Json::array(), text_boxes = Json::array();
    Json after_other = Json::array({{{"sourceId", "o"}, {"sourcePage", 1}}});
    for (std::uint32_t n = 1; n <= count; ++n) {
        whole.push_back({{"sourceId", "s"}, {"sourcePage", n}});
        turned.insert(turned.begin(), Json{{"sourceId", "s"}, {"sourcePage", n}, {"rotate", 90 * (n % 4)}});
        redactions.push_back({{"pageNumber", n}, {"x", 0.1}, {"y", 0.1}, {"w", 0.6}, {"h", 0.3}});
        text_boxes.push_back({{"pageNumber", n}, {"x", 0.5}, {"y", 0.8}, {"w", 0.4}, {"h", 0.1},
                              {"text", "Checked"}, {"fontSize", 12}});
        after_other.push_back({{"sourceId", "s"}, {"sourcePage", n}, {"rotate", 180}});
    }
    export_and_check(sources, whole, Json::object(), allowlist);
    export_and_check(sources, turned, Json::object(), allowlist);
    export_and_check(sources, whole, {{"redactions", redactions}, {"textBoxes", text_boxes}}, allowlist);
    export_and_check(sources, after_other, Json::object(), allowlist);
    fs::remove(source);
    return 0;
}
