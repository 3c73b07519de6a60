// Every sample PDF through the export command on three roads: the whole file
// unchanged, reassembled in reverse order with every page turned, and with a
// black-out region on every page. Each export either writes a file that
// qpdf's check passes with the pages asked for, or (for a file that qpdf
// cannot open either) answers a failure text of one line; the harness never
// crashes or hangs, and a failed export leaves no file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/harness_client.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sheafmill::testing::CommandRun;
using sheafmill::testing::kHarnessPath;
using sheafmill::testing::read_whole;
using sheafmill::testing::run_command;
using sheafmill::testing::write_whole;

const fs::path kCorpus = SHEAFMILL_CORPUS;
// Far beyond what any sample needs; a harness still running then is hung.
constexpr int kHarnessSeconds = 300;

std::string in_quotes(const fs::path& path) { return "'" + path.string() + "'"; }

int qpdf_page_count(const fs::path& file) {
    CommandRun counted = run_command("qpdf --show-npages " + in_quotes(file));
    return WIFEXITED(counted.status) && WEXITSTATUS(counted.status) != 2 ? std::atoi(counted.output.c_str()) : 0;
}

struct Road {
    std::string output;  // the file it writes, in the run's folder
    json pages;
    json edits;
};

std::vector<Road> roads_for(int count) {
    Road whole{"whole.pdf", json::array(), json::object()};
    Road turned{"turned.pdf", json::array(), json::object()};
    Road redacted{"redacted.pdf", json::array(), {{"redactions", json::array()}}};
    for (int n = 1; n <= count; ++n) {
        whole.pages.push_back({{"sourceId", "s"}, {"sourcePage", n}});
        turned.pages.insert(turned.pages.begin(), json{{"sourceId", "s"}, {"sourcePage", n}, {"rotate", 90 * (1 + n % 3)}});
        redacted.pages.push_back({{"sourceId", "s"}, {"sourcePage", n}});
        redacted.edits["redactions"].push_back({{"pageNumber", n}, {"x", 0.1}, {"y", 0.1}, {"w", 0.5}, {"h", 0.4}});
    }
    return {whole, turned, redacted};
}

// One line, no control characters, a readable length, and nothing of the
// program's inner workings.
bool is_clear_text(const std::string& text) {
    if (text.empty() || text.size() > 400) return false;
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
    return text.find("std::") == std::string::npos && text.find("basic_string") == std::string::npos;
}

class Robustness : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sheafmill-robust-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(Robustness, EverySampleFileOnEveryRoad) {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no sample PDFs here";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        fs::path run = dir_ / file.stem();
        fs::create_directories(run);
        int count = qpdf_page_count(file);
        // A file qpdf cannot open is still asked for its first page.
        std::vector<Road> roads = roads_for(std::max(count, 1));

        std::string requests = json{{"cmd", "read_pdf_file"}, {"args", {{"path", file.string()}}}}.dump() + "\n";
        json sources = json::array({{{"id", "s"}, {"path", file.string()}}});
        for (const Road& road : roads) {
            requests += json{{"cmd", "export_document"},
                             {"args", {{"sources", sources}, {"pages", road.pages}, {"edits", road.edits},
                                       {"outputPath", road.output}}}}
                            .dump() +
                        "\n";
        }
        write_whole(run / "requests.jsonl", requests);
        CommandRun harness = run_command("cd " + in_quotes(run) + " && timeout " + std::to_string(kHarnessSeconds) + " " +
                              in_quotes(kHarnessPath) + " < requests.jsonl > answers.jsonl");
        ASSERT_TRUE(WIFEXITED(harness.status) && WEXITSTATUS(harness.status) == 0)
            << "the harness crashed or hung: status " << harness.status << "\n" << harness.output;

        std::vector<json> answers;
        std::istringstream lines(read_whole(run / "answers.jsonl"));
        for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
        ASSERT_EQ(answers.size(), roads.size() + 1);

        std::set<std::string> expected_files = {"requests.jsonl", "answers.jsonl"};
        for (std::size_t i = 0; i < roads.size(); ++i) {
            const Road& road = roads[i];
            const json& answer = answers[i + 1];
            SCOPED_TRACE(road.output);
            if (answer["ok"] == true) {
                expected_files.insert(road.output);
                fs::path written = run / road.output;
                CommandRun check = run_command("qpdf --check " + in_quotes(written));
                EXPECT_EQ(check.status, 0) << check.output;
                EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
                    << check.output;
                EXPECT_EQ(qpdf_page_count(written), static_cast<int>(road.pages.size()));
            } else {
                ASSERT_TRUE(answer["error"].is_string()) << answer.dump();
                EXPECT_TRUE(is_clear_text(answer["error"].get<std::string>())) << answer.dump();
                // A file that qpdf opens is one the export must manage too.
                EXPECT_EQ(count, 0) << "qpdf reads this file, yet the export failed: " << answer.dump();
            }
        }
        // Nothing but the requests, the answers and the files written.
        std::set<std::string> present;
        for (const auto& entry : fs::directory_iterator(run)) present.insert(entry.path().filename().string());
        EXPECT_EQ(present, expected_files);
        fs::remove_all(run);
    }
}

}  // namespace
