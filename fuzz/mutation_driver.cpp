// A small stand-in for libFuzzer where the compiler has none (g++): runs every
// input file named on the command line (files, or folders of files), then a
// fixed number of mutations of them drawn from a fixed seed, through the same
// LLVMFuzzerTestOneInput entry. The same arguments give the same inputs, so a
// run is repeatable. A crash is reported by the sanitizers; with
// FUZZ_KEEP_LAST_INPUT set, every input is first written to ./last-input, so
// the one that crashed is there afterwards.
//
//   driver [-runs=N] [-seed=S] [-max_len=L] file-or-folder...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void add_inputs(const std::filesystem::path& path, std::vector<std::string>& inputs) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) inputs.push_back(read_file(file));
    } else if (std::filesystem::is_regular_file(path, error)) {
        inputs.push_back(read_file(path));
    }
}

// Tokens that PDF, JSON and JPEG inputs are made of: a mutation that puts one
// in reaches further than random bytes would.
const std::vector<std::string_view> kTokens = {
    "obj",      "endobj", "stream\n", "endstream", "xref",   "trailer", "startxref", "<<",     ">>",
    "[",        "]",      "(",        ")",         "<",      ">",       "/",         " R ",    "Tj",
    "TJ",       "BT",     "ET",       "Tf",        "Td",     "Tm",      "cm",        "q",      "Q",
    "BI",       " ID ",   " EI",      "Do",        "1e308",  "-0",      "4294967295", "\"",    "{",
    "}",        ":",      ",",        "null",      "true",   "false",   "pageNumber", "x",     "\xff\xd8",
    "\xff\xc0", "\xff\xd9", "=",      "==",        "%PDF-1.7\n", "%%EOF", "/Type",   "/Font", "\\",
};

std::string mutate(std::string input, std::mt19937_64& random, std::size_t max_len) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    int steps = 1 + static_cast<int>(pick(4));
    for (int s = 0; s < steps; ++s) {
        switch (pick(7)) {
            case 0:  // flip a bit
                if (!input.empty()) input[pick(input.size())] ^= static_cast<char>(1 << pick(8));
                break;
            case 1:  // set a byte
                if (!input.empty()) input[pick(input.size())] = static_cast<char>(random());
                break;
            case 2:  // insert a byte
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size() + 1)),
                             static_cast<char>(random()));
                break;
            case 3: {  // erase a run
                if (input.empty()) break;
                std::size_t at = pick(input.size());
                input.erase(at, 1 + pick(std::min<std::size_t>(64, input.size() - at)));
                break;
            }
            case 4: {  // insert a token
                std::string_view token = kTokens[pick(kTokens.size())];
                input.insert(pick(input.size() + 1), token);
                break;
            }
            case 5: {  // duplicate a run
                if (input.empty()) break;
                std::size_t at = pick(input.size());
                std::string run = input.substr(at, 1 + pick(64));
                input.insert(pick(input.size() + 1), run);
                break;
            }
            default: {  // write an interesting number over a digit run
                static const std::vector<std::string_view> numbers = {"0", "-1", "65535", "2147483648",
                                                                      "99999999999", "1.5", ".", "-"};
                std::size_t at = input.find_first_of("0123456789", pick(input.size() + 1));
                if (at == std::string::npos) break;
                std::size_t end = input.find_first_not_of("0123456789", at);
                if (end == std::string::npos) end = input.size();
                input.replace(at, end - at, numbers[pick(numbers.size())]);
                break;
            }
        }
    }
    if (input.size() > max_len) input.resize(max_len);
    return input;
}

void save_crash_candidate(const std::string& input) {
    std::ofstream out("last-input", std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    long runs = 0;
    std::uint64_t seed = 1;
    std::size_t max_len = 1 << 20;
    bool keep_last = std::getenv("FUZZ_KEEP_LAST_INPUT") != nullptr;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("-runs=")) {
            runs = std::atol(argv[i] + 6);
        } else if (arg.starts_with("-seed=")) {
            seed = std::strtoull(argv[i] + 6, nullptr, 10);
        } else if (arg.starts_with("-max_len=")) {
            max_len = std::strtoull(argv[i] + 9, nullptr, 10);
        } else if (arg.starts_with("-")) {
            // libFuzzer options that mean nothing here are ignored.
        } else {
            add_inputs(argv[i], inputs);
        }
    }
    if (inputs.empty()) inputs.push_back("");
    for (const std::string& input : inputs) {
        if (keep_last) save_crash_candidate(input);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    std::mt19937_64 random(seed);
    for (long run = 0; run < runs; ++run) {
        std::string input = mutate(inputs[static_cast<std::size_t>(random() % inputs.size())], random, max_len);
        if (keep_last) save_crash_candidate(input);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    std::cout << "ran " << inputs.size() << " inputs and " << runs << " mutations (seed " << seed << ")\n";
    return 0;
}
