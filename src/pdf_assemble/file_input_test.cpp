// qpdf's input read from a file must behave as qpdf's input from memory
// over the same bytes: qpdf parses through either.
#include "pdf_assemble/file_input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <qpdf/BufferInputSource.hh>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using namespace testing;

// Turns the failed result of SourceFile::open into an exception, so a test stops at once.
std::shared_ptr<const SourceFile> open_file(const std::filesystem::path& path) {
    auto file = SourceFile::open(path.string());
    if (!file) throw std::runtime_error("cannot open " + path.string() + ": " + file.error());
    return *file;
}

// Text with lines ended every way, long enough to span several of the
// input's blocks, with line ends right at the blocks' edges.
std::string lines_of_every_kind(std::size_t size) {
    static const char* ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n\n"};
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i) + std::string(i % 37, 'x');
        text += ends[i % 5];
        // Every 97th line is padded with "y"s so that its "\n" is the last byte before a multiple
        // of 16384, the input's block size. If the text is already one byte short of such a
        // multiple, no padding is added.
        if (i % 97 == 0) text.append(16384 - text.size() % 16384 - 1, 'y') += '\n';
    }
    return text;
}

// One step on an input: what it gives (or the exception it throws), and
// where the input stands after it.
std::string step(InputSource& input, unsigned op, qpdf_offset_t value) {
    // Any exception becomes just "throws": both inputs must throw on the same steps, not with the
    // same message.
    try {
        std::string out;
        switch (op) {
            case 0:
                input.seek(value, SEEK_SET);
                break;
            case 1:
                input.seek(-value, SEEK_END);
                break;
            case 2:
                // A relative move from -100 to 199, clamped at the current position so that it
                // never goes before the start.
                input.seek(std::max<qpdf_offset_t>(value % 300 - 100, -input.tell()), SEEK_CUR);
                break;
            case 3: {
                std::string buffer(static_cast<std::size_t>(value), '\0');
                buffer.resize(input.read(buffer.data(), buffer.size()));
                // The offset qpdf notes as read last is compared as well as the bytes.
                out = buffer + " last " + std::to_string(input.getLastOffset());
                break;
            }
            case 4:
                out = std::to_string(input.findAndSkipNextEOL());
                break;
            case 5:
                out = input.readLine(static_cast<std::size_t>(value % 100));
                break;
            case 6:
                // unreadCh is only tried past the start of the input.
                if (input.tell() > 0) input.unreadCh('?');
                break;
            case 7: {
                char c = 0;
                out = std::to_string(input.fastTell());
                // Compares the base class's fastTell and fastRead over each input, which reach the
                // input's read and seek.
                out += input.fastRead(c) ? std::string(1, c) : std::string("end");
                break;
            }
        }
        return out + " at " + std::to_string(input.tell());
    } catch (const std::exception&) {
        return "throws";
    }
}

TEST(FileInput, ReadsAsQpdfsInputFromMemoryDoes) {
    TempDir dir;
    // Sizes 0, 1 and 7 are cut from a short text holding "\r\n", "\n" and "\r"; 200 and 100000 use
    // generated lines, the larger one spanning several blocks.
    for (std::size_t size : {0u, 1u, 7u, 200u, 100000u}) {
        SCOPED_TRACE(size);
        const std::string text = size < 8 ? std::string("a\r\nb\nc\r").substr(0, size) : lines_of_every_kind(size);
        auto file = file_input(open_file(dir.write("input", text)), text.size());
        BufferInputSource memory("", text);

        // Seeded by the size, so a failing sequence repeats on every run.
        std::mt19937 random(static_cast<unsigned>(size) + 1);
        for (int n = 0; n < 4000; ++n) {
            unsigned op = random() % 8;
            // Offsets up to a little past the end; reads now and then of
            // more than a block.
            auto value = static_cast<qpdf_offset_t>(op == 3 && random() % 4 == 0 ? random() % 70000
                                                                                   : random() % (text.size() + 3));
            std::string expected = step(memory, op, value);
            ASSERT_EQ(step(*file, op, value), expected) << "step " << n << ", operation " << op << " " << value;
        }
        file->rewind();
        EXPECT_EQ(file->tell(), 0);
    }
}

TEST(FileInput, RefusesToSeekBeforeTheStartAndReportsAFileThatShrank) {
    TempDir dir;
    const std::string text = lines_of_every_kind(50000);
    std::filesystem::path path = dir.write("input", text);
    auto source = open_file(path);
    auto file = file_input(source, text.size());
    EXPECT_THROW(file->seek(-1, SEEK_SET), std::runtime_error);
    // Seeking size + 1 bytes back from the end lands at -1, the same refusal as seeking to -1 from
    // the start.
    EXPECT_THROW(file->seek(-static_cast<qpdf_offset_t>(text.size()) - 1, SEEK_END), std::runtime_error);

    // The input keeps its original size, so the read at 40000 still returns all 4000 bytes, and
    // the bytes past the new end come back as zeros.
    std::filesystem::resize_file(path, 1000);
    std::vector<char> out(4000, 'x');
    file->seek(40000, SEEK_SET);
    EXPECT_EQ(file->read(out.data(), out.size()), out.size());
    EXPECT_EQ(std::count(out.begin(), out.end(), '\0'), 4000) << "what is gone reads as zeros";
    EXPECT_EQ(source->intact().error(), "Failed to read " + path.string() + ": the file became shorter while it was read");
}

// A mapped source with its file parses as the same document, and a damaged
// one is repaired the same way.
TEST(FileInput, QpdfReadsTheSameDocumentThroughTheFile) {
    TempDir dir;
    std::string damaged = simple_pdf("Through the file", 3);
    // Spoiling the "xref" keyword makes qpdf repair the document, so both inputs must lead to the
    // same repair.
    damaged.replace(damaged.find("xref"), 4, "xrfe");
    for (const std::string& bytes : {simple_pdf("Through the file", 3), simple_pdf("Streams", 2, true), damaged}) {
        std::filesystem::path path = dir.write("source.pdf", bytes);
        auto held = std::make_shared<const std::string>(bytes);
        auto from_file = parse_pdf(SourceBytes(held, *held, false, open_file(path)));
        auto from_memory = parse_pdf(share(bytes));
        ASSERT_TRUE(from_file) << from_file.error();
        ASSERT_TRUE(from_memory) << from_memory.error();
        EXPECT_EQ(from_file->qpdf->anyWarnings(), from_memory->qpdf->anyWarnings());
        std::vector<QPDFObjectHandle> a = from_file->qpdf->getAllPages();
        std::vector<QPDFObjectHandle> b = from_memory->qpdf->getAllPages();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].getObjGen(), b[i].getObjGen());
            // Compares the fully decoded content stream sizes, so both inputs must also read the
            // streams' data the same way.
            EXPECT_EQ(a[i].getKey("/Contents").getStreamData(qpdf_dl_all)->getSize(),
                      b[i].getKey("/Contents").getStreamData(qpdf_dl_all)->getSize());
        }
    }
}

}  // namespace
}  // namespace sheafmill
