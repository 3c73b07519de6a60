// A source file read while other programs change it: reads that fail say
// why, the mapping survives the file becoming shorter, a change is found
// even when it keeps the file's size, and the program keeps few files open
// however many it reads.
#include "pdf_assemble/source_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using namespace testing;

std::shared_ptr<const SourceFile> opened(const std::filesystem::path& path) {
    auto file = SourceFile::open(path.string());
    if (!file) throw std::runtime_error(file.error());
    return *file;
}

std::string read_back(const SourceFile& file, std::uint64_t offset, std::size_t size) {
    std::string out(size, '\0');
    file.read_at(offset, out.data(), size);
    return out;
}

std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

std::string text_of_size(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(size);
    return text;
}

TEST(SourceFile, ATroubleIsNotedWithTheSystemsReasonAndKept) {
    TempDir dir;
    // Reading a folder fails as a read from a failing drive does: with the
    // system's error (here already when the file is opened, as one changed
    // moments ago is read whole then).
    EXPECT_EQ(SourceFile::open(dir.path().string()).error(), "Is a directory (os error 21)");

    const std::string text = text_of_size(300000);
    auto path = dir.write("shrinks.pdf", text);
    auto file = opened(path);
    EXPECT_EQ(read_back(*file, 1000, 20), text.substr(1000, 20));
    EXPECT_TRUE(file->intact());
    std::filesystem::resize_file(path, 1000);
    EXPECT_THROW(read_back(*file, 2000, 10), std::runtime_error);
    std::filesystem::resize_file(path, text.size());
    dir.write("shrinks.pdf", text);
    EXPECT_EQ(file->intact().error(),
              "Failed to read " + path.string() + ": the file became shorter while it was read");
}

TEST(SourceFile, TheMappingOutlivesTheFileBecomingShorter) {
    TempDir dir;
    const std::string text = text_of_size(1 << 20);
    auto path = dir.write("mapped.pdf", text);
    auto file = opened(path);
    ASSERT_EQ(file->mapping().size(), text.size());
    EXPECT_EQ(file->mapping().substr(0, 100), text.substr(0, 100));
    std::filesystem::resize_file(path, 0);
    // The pages past the end read as zeros instead of ending the program.
    std::size_t zeros = 0;
    for (std::size_t at = 4096; at < text.size(); at += 4096) zeros += file->mapping()[at] == '\0';
    EXPECT_EQ(zeros, (text.size() - 1) / 4096);
    EXPECT_EQ(file->intact().error(),
              "Failed to read " + path.string() + ": the file became shorter while it was read");
}

TEST(SourceFile, AChangeOfTheSameLengthIsFound) {
    TempDir dir;
    const std::string text = text_of_size(200000);
    std::string other = text;
    other[150000] = other[150000] == 'x' ? 'y' : 'x';
    auto path = dir.write("changed.pdf", text);
    auto file = opened(path);
    EXPECT_TRUE(file->intact());
    FILE* out = std::fopen(path.c_str(), "r+b");
    std::fwrite(other.data(), 1, other.size(), out);
    std::fclose(out);
    EXPECT_EQ(file->intact().error(), "Failed to read " + path.string() + ": the file changed while it was read");

    // A file replaced at its path is not the file that was opened: it is
    // read on as it was.
    auto kept = opened(dir.write("kept.pdf", text));
    dir.write("new.pdf", other);
    std::filesystem::rename(dir.path() / "new.pdf", dir.path() / "kept.pdf");
    EXPECT_EQ(read_back(*kept, 149990, 20), text.substr(149990, 20));
    EXPECT_TRUE(kept->intact());
}

TEST(SourceFile, ManyFilesKeepFewOpenAndAFileOpenedAgainMustBeTheSame) {
    TempDir dir;
    const std::size_t before = open_descriptors();
    std::vector<std::shared_ptr<const SourceFile>> files;
    for (int i = 0; i < 300; ++i) files.push_back(opened(dir.write("f" + std::to_string(i), "file " + std::to_string(i))));
    EXPECT_LE(open_descriptors(), before + 48);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i) {
            const std::string expected = "file " + std::to_string(i);
            ASSERT_EQ(read_back(*files[i], 0, expected.size()), expected);
        }
    }
    EXPECT_LE(open_descriptors(), before + 48);

    // The first file's descriptor was closed long ago; another file now at
    // its path is refused when it is opened again.
    dir.write("other", "file 0");
    std::filesystem::rename(dir.path() / "other", dir.path() / "f0");
    EXPECT_THROW(read_back(*files[0], 0, 6), std::runtime_error);
    EXPECT_EQ(files[0]->intact().error(),
              "Failed to read " + (dir.path() / "f0").string() + ": the file was replaced while it was read");
    EXPECT_TRUE(files[1]->intact());
    files.clear();
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace sheafmill
