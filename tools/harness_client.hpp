// For tests: runs requests through the harness in one process and gives its
// answer lines.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sheafmill::testing {

inline const std::string kHarnessPath = std::string(SHEAFMILL_BUILD_DIR) + "/sheafmill-harness";

inline std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_whole(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs the harness with `dir` as its working folder; requests and answers
// are kept there as files.
inline std::vector<std::string> run_harness(const std::filesystem::path& dir,
                                            const std::vector<std::string>& requests) {
    std::string input;
    for (const auto& r : requests) input += r + "\n";
    write_whole(dir / "requests.jsonl", input);
    std::string command = "cd '" + dir.string() + "' && '" + kHarnessPath + "' < requests.jsonl > answers.jsonl";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<std::string> lines;
    std::istringstream answers(read_whole(dir / "answers.jsonl"));
    for (std::string line; std::getline(answers, line);) lines.push_back(line);
    return lines;
}

}  // namespace sheafmill::testing
