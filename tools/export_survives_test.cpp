// The export through the harness where the machine or the files work
// against it: limits on threads, file size and open files, a page tree
// deeper than any real one, output paths that are no files, and a source
// that another program changes while the export reads it. The harness never
// dies: each export answers a clear error or writes a file that qpdf's
// check passes, and no temporary file is left.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <array>
#include <cstring>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/export_requests.hpp"
#include "tools/hand_made_pdf.hpp"
#include "tools/harness_client.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sheafmill::testing::export_request;
using sheafmill::testing::kUnderAddressSanitizer;
using sheafmill::testing::pdf_of_objects;
using sheafmill::testing::qpdf_check_clean;
using sheafmill::testing::read_request;
using sheafmill::testing::read_whole;
using sheafmill::testing::run_command;
using sheafmill::testing::run_harness;
using sheafmill::testing::stream_object;
using sheafmill::testing::write_whole;

std::string shell(const std::string& command) { return run_command(command).output; }

// Pages that each show their label, drawn from content made long with
// comments (padding bytes each).
std::string labelled_pdf(const std::vector<std::string>& labels, size_t padding = 0) {
    std::string kids;
    for (size_t i = 0; i < labels.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(labels.size()) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (size_t i = 0; i < labels.size(); ++i) {
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                         "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        std::string content = "BT /F1 24 Tf 72 700 Td (" + labels[i] + ") Tj ET\n";
        while (content.size() < padding) content += "% a comment that every reader passes over\n";
        bodies.push_back(stream_object(content));
    }
    return pdf_of_objects(bodies);
}

json pages_of(const std::string& id, int count) {
    json pages = json::array();
    for (int n = 1; n <= count; ++n) pages.push_back({{"sourceId", id}, {"sourcePage", n}});
    return pages;
}

std::string page_text(const std::string& file) {
    std::string text = shell("pdftotext -q '" + file + "' -");
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    return text;
}

std::set<std::string> entries_of(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class ExportSurvives : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sheafmill-survives-XXXXXX";
        dir_ = fs::canonical(mkdtemp(tmpl));
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    // A source written and read in the harness: its read request.
    std::string source(const std::string& name, const std::string& bytes) const {
        write_whole(dir_ / name, bytes);
        return read_request(at(name));
    }
    fs::path dir_;
};

json answer(const std::string& line) { return json::parse(line); }

// With every further thread refused (each would need a stack larger than
// the address space allows), the sources are indexed and the rewritten
// content compressed on the calling thread.
TEST_F(ExportSurvives, ThreadsThatCannotStartLeaveTheWorkToTheCallingThread) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space of its own";
    std::vector<std::string> requests = {source("a.pdf", labelled_pdf({"Apage1", "Apage2", "Apage3"})),
                                         source("b.pdf", labelled_pdf({"Bpage1", "Bpage2"}))};
    json sources = {{{"id", "a"}, {"path", at("a.pdf")}}, {{"id", "b"}, {"path", at("b.pdf")}}};
    json pages = {{{"sourceId", "b"}, {"sourcePage", 2}}, {{"sourceId", "a"}, {"sourcePage", 1}},
                  {{"sourceId", "b"}, {"sourcePage", 1}}, {{"sourceId", "a"}, {"sourcePage", 3}}};
    json redaction = {{"redactions", {{{"pageNumber", 2}, {"x", 0.0}, {"y", 0.0}, {"w", 1.0}, {"h", 0.2}}}}};
    requests.push_back(export_request(sources, pages, "merged.pdf"));
    requests.push_back(export_request(sources, pages, "redacted.pdf", redaction));
    auto lines = run_harness(dir_, requests, "prlimit --stack=4294967296 --as=3221225472");
    ASSERT_EQ(lines.size(), 4u) << "the harness ended early";
    for (const char* name : {"merged.pdf", "redacted.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(qpdf_check_clean(at(name)));
    }
    EXPECT_EQ(answer(lines[2])["ok"], true) << lines[2];
    EXPECT_EQ(answer(lines[3])["ok"], true) << lines[3];
    EXPECT_EQ(page_text(at("merged.pdf")), "Bpage2Apage1Bpage1Apage3");
    EXPECT_EQ(page_text(at("redacted.pdf")), "Bpage2Bpage1Apage3");
}

// Under a file size limit the write fails with its error, and the harness
// goes on answering.
TEST_F(ExportSurvives, AFileSizeLimitAnswersWithTheWritesError) {
    std::vector<std::string> requests = {source("big.pdf", labelled_pdf({"One", "Two"}, 400000))};
    json sources = {{{"id", "s"}, {"path", at("big.pdf")}}};
    requests.push_back(export_request(sources, pages_of("s", 2), "out.pdf"));
    requests.push_back(export_request(sources, pages_of("s", 1), "out.pdf"));
    auto lines = run_harness(dir_, requests, "prlimit --fsize=600000");
    ASSERT_EQ(lines.size(), 3u) << "the harness ended early";
    EXPECT_EQ(answer(lines[1])["error"], "Failed to save PDF: File too large (os error 27)") << lines[1];
    EXPECT_EQ(answer(lines[2])["ok"], true) << lines[2];
    EXPECT_EQ(page_text(at("out.pdf")), "One");
    EXPECT_EQ(entries_of(dir_), (std::set<std::string>{"answers.jsonl", "big.pdf", "out.pdf", "requests.jsonl"}));
}

// More sources than the process may have files open: every one is read.
TEST_F(ExportSurvives, ElevenHundredSourcesUnderTheUsualLimitOfOpenFiles) {
    const int count = 1100;
    std::vector<std::string> requests;
    json sources = json::array();
    json pages = json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = "s" + std::to_string(i);
        requests.push_back(source(id + ".pdf", labelled_pdf({"P" + std::to_string(i)})));
        sources.push_back({{"id", id}, {"path", at(id + ".pdf")}});
        pages.push_back({{"sourceId", id}, {"sourcePage", 1}});
    }
    requests.push_back(export_request(sources, pages, "all.pdf"));
    auto lines = run_harness(dir_, requests, "prlimit --nofile=1024");
    ASSERT_EQ(lines.size(), static_cast<size_t>(count + 1));
    ASSERT_EQ(answer(lines.back())["ok"], true) << lines.back();
    EXPECT_TRUE(qpdf_check_clean(at("all.pdf")));
    EXPECT_EQ(shell("qpdf --show-npages '" + at("all.pdf") + "'"), std::to_string(count) + "\n");
    std::string last = shell("pdftotext -q -f 1100 -l 1100 '" + at("all.pdf") + "' -");
    EXPECT_NE(last.find("P1099"), std::string::npos) << last;
}

// 25,000 levels of page-tree nodes above one page: refused before qpdf's
// page walk would run out of stack, on the whole road and on assembly.
TEST_F(ExportSurvives, APageTreeDeeperThanAnyRealOneIsRefused) {
    const int depth = 25000;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int level = 0; level < depth; ++level) {
        const int node = 2 + level;
        std::string parent = level > 0 ? "/Parent " + std::to_string(node - 1) + " 0 R " : "";
        bodies.push_back("<< /Type /Pages " + parent + "/Kids [" + std::to_string(node + 1) + " 0 R] /Count 1 >>");
    }
    const int page = depth + 2;
    bodies.push_back("<< /Type /Page /Parent " + std::to_string(page - 1) +
                     " 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) + " 0 R >>");
    bodies.push_back(stream_object("0 0 10 10 re f"));
    std::vector<std::string> requests = {source("deep.pdf", pdf_of_objects(bodies)),
                                         source("flat.pdf", labelled_pdf({"Flat"}))};
    json sources = {{{"id", "d"}, {"path", at("deep.pdf")}}, {{"id", "f"}, {"path", at("flat.pdf")}}};
    requests.push_back(export_request(sources, pages_of("d", 1), "whole.pdf"));
    requests.push_back(export_request(sources, {{{"sourceId", "f"}, {"sourcePage", 1}}, {{"sourceId", "d"}, {"sourcePage", 1}}},
                                      "merged.pdf"));
    requests.push_back(export_request(sources, pages_of("f", 1), "flat-out.pdf"));
    auto lines = run_harness(dir_, requests);
    ASSERT_EQ(lines.size(), 5u) << "the harness ended early";
    EXPECT_EQ(answer(lines[2])["error"], "Failed to parse PDF: the page tree is more than 512 levels deep");
    EXPECT_EQ(answer(lines[3])["error"], "Failed to parse source 'd': the page tree is more than 512 levels deep");
    EXPECT_EQ(answer(lines[4])["ok"], true);
}

// An output path that names a device, a FIFO or a socket is refused and
// left as it is; a link is written through to its target.
TEST_F(ExportSurvives, OutputPathsThatAreNoFilesAreRefusedLinksWrittenThrough) {
    ASSERT_EQ(::mkfifo(at("fifo.pdf").c_str(), 0600), 0);
    int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, at("socket.pdf").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A device of its own (as /dev/null is one), so that a program that
    // replaced it would replace nothing of the system's.
    const bool device = ::mknod(at("null.pdf").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    fs::create_directory(dir_ / "real");
    fs::create_symlink("real/target.pdf", dir_ / "link.pdf");

    std::vector<std::string> requests = {source("s.pdf", labelled_pdf({"Linked"}))};
    json sources = {{{"id", "s"}, {"path", at("s.pdf")}}};
    for (const char* name : {"fifo.pdf", "socket.pdf", "null.pdf", "link.pdf"})
        requests.push_back(export_request(sources, pages_of("s", 1), at(name)));
    auto lines = run_harness(dir_, requests);
    ASSERT_EQ(lines.size(), 5u) << "the harness ended early";
    for (int i = 0; i < (device ? 3 : 2); ++i) {
        const char* name = std::array{"fifo.pdf", "socket.pdf", "null.pdf"}[i];
        EXPECT_EQ(answer(lines[i + 1])["error"], "Failed to save PDF: " + at(name) + " is not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.pdf"));
    EXPECT_TRUE(fs::is_socket(dir_ / "socket.pdf"));
    if (device) {
        EXPECT_TRUE(fs::is_character_file(dir_ / "null.pdf"));
    }
    if (!device) fs::remove(dir_ / "null.pdf");  // the export wrote a file there
    EXPECT_EQ(answer(lines[4])["json"], at("link.pdf"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.pdf"));
    EXPECT_EQ(page_text(at("real/target.pdf")), "Linked");
    EXPECT_EQ(entries_of(dir_), (std::set<std::string>{"answers.jsonl", "fifo.pdf", "link.pdf", "null.pdf", "real",
                                                       "requests.jsonl", "s.pdf", "socket.pdf"}));
    ::close(server);
}

// A source that another program truncates, writes over or replaces about
// when the export begins, at several moments (the export command's own test
// makes each change at chosen points of a running export): each answer is a
// clear error or a file of the source's pages, and no temporary file is left.
TEST_F(ExportSurvives, ASourceChangedDuringTheExport) {
    std::vector<std::string> labels;
    for (int i = 1; i <= 60; ++i) labels.push_back("Page" + std::to_string(i));
    // Large enough to be read for a while, small enough for qpdf's repair of
    // a shortened file (slow on long streams) to end soon.
    const std::string original = labelled_pdf(labels, 20000);
    std::string reversed_text;
    for (int i = 60; i >= 1; --i) reversed_text += "Page" + std::to_string(i);
    json reversed = json::array();
    for (int n = 60; n >= 1; --n) reversed.push_back({{"sourceId", "s"}, {"sourcePage", n}});
    json sources = {{{"id", "s"}, {"path", at("s.pdf")}}};

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"truncated", [&] { fs::resize_file(dir_ / "s.pdf", original.size() / 2); }},
        {"written over", [&] { write_whole(dir_ / "s.pdf", labelled_pdf({"Other"})); }},
        {"replaced", [&] {
             write_whole(dir_ / "new.pdf", labelled_pdf({"Other"}));
             fs::rename(dir_ / "new.pdf", dir_ / "s.pdf");
         }}};
    for (const auto& [name, change] : changes) {
        for (int delay_ms : {0, 5, 15, 40}) {
            SCOPED_TRACE(std::string(name) + " after " + std::to_string(delay_ms) + " ms");
            std::vector<std::string> requests = {source("s.pdf", original),
                                                 export_request(sources, reversed, "out.pdf")};
            std::thread changer([&] {
                // Once the harness has read the file: the export runs.
                for (int waited = 0; waited < 20000; ++waited) {
                    std::error_code none;
                    if (fs::file_size(dir_ / "answers.jsonl", none) > 0) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                change();
            });
            auto lines = run_harness(dir_, requests);
            changer.join();
            ASSERT_EQ(lines.size(), 2u) << "the harness ended early";
            std::set<std::string> expected = {"answers.jsonl", "requests.jsonl", "s.pdf"};
            if (answer(lines[1])["ok"] == true) {
                expected.insert("out.pdf");
                EXPECT_TRUE(qpdf_check_clean(at("out.pdf")));
                EXPECT_EQ(page_text(at("out.pdf")), reversed_text);
            } else {
                // A change before the export opened the file meets the
                // checks of what it opens instead.
                const std::string error = answer(lines[1])["error"].get<std::string>();
                EXPECT_TRUE(error.find('\n') == std::string::npos && !error.empty()) << error;
            }
            EXPECT_EQ(entries_of(dir_), expected) << "no temporary file is left";
            fs::remove(dir_ / "out.pdf");
            fs::remove(dir_ / "answers.jsonl");
        }
    }
}

}  // namespace
