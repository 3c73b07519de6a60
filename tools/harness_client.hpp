// For tests: runs requests through the harness in one process and gives its
// answer lines.
#pragma once

#include <array>
#include <cstdio>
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

struct CommandRun {
    int status = -1;     // as pclose gives it; -1 when the command could not start
    std::string output;  // standard output and standard error together
};

// Runs a shell command and gives its exit status and its output.
inline CommandRun run_command(const std::string& command) {
    CommandRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    for (size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.output.append(buffer.data(), got);
    run.status = pclose(pipe);
    return run;
}

// True when `qpdf --check` finds nothing at all to complain about in a file.
inline bool qpdf_check_clean(const std::string& file) {
    std::string out = run_command("qpdf --check '" + file + "'").output;
    return out.find("No syntax or stream encoding errors found") != std::string::npos &&
           out.find("WARNING") == std::string::npos;
}

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// Runs the harness with `dir` as its working folder; requests and answers
// are kept there as files. A launcher ("prlimit --nofile=64", say) runs it
// under limits of its own.
inline std::vector<std::string> run_harness(const std::filesystem::path& dir,
                                            const std::vector<std::string>& requests,
                                            const std::string& launcher = "") {
    std::string input;
    for (const auto& r : requests) input += r + "\n";
    write_whole(dir / "requests.jsonl", input);
    std::string command = "cd '" + dir.string() + "' && " + launcher + " '" + kHarnessPath +
                          "' < requests.jsonl > answers.jsonl";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<std::string> lines;
    std::istringstream answers(read_whole(dir / "answers.jsonl"));
    for (std::string line; std::getline(answers, line);) lines.push_back(line);
    return lines;
}

}  // namespace sheafmill::testing
