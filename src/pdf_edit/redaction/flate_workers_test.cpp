// Streams compressed on the workers get exactly the data of a compression
// done at once, whether read before or after the workers finish.
#include "pdf_edit/redaction/flate_workers.hpp"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include "pdf_edit/redaction/redact_images.hpp"

namespace sheafmill {
namespace {

// The buffer's bytes as text, for comparison with the expected content.
std::string text_of(const std::shared_ptr<Buffer>& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::vector<std::string> some_contents() {
    std::string large;
    // The varied numbers keep the text from compressing into a trivial run. It grows to at least 3
    // MiB, so the workers are likely still busy when the first read comes.
    for (int i = 0; large.size() < (3u << 20); ++i) large += std::to_string(i * 7919 % 10007) + " 0 m 5 5 l S\n";
    // Covers empty data, a short content stream, the large text and 100000 zero bytes.
    return {"", "q 1 0 0 1 0 0 cm Q", large, std::string(100000, '\0')};
}

TEST(FlateWorkers, GiveEachStreamTheBytesOfACompressionDoneAtOnce) {
    QPDF qpdf;
    qpdf.emptyPDF();
    const std::vector<std::string> contents = some_contents();
    std::vector<QPDFObjectHandle> streams;
    {
        // Leaving this scope runs the destructor, which waits for every queued job.
        FlateWorkers workers;
        for (const std::string& content : contents) {
            QPDFObjectHandle stream = qpdf.newStream("old data");
            // Parameters left over from the old data, which set_flate_data must remove.
            stream.getDict().replaceKey("/DecodeParms", QPDFObjectHandle::parse("<< /Predictor 12 >>"));
            set_flate_data(stream, content, &workers);
            streams.push_back(stream);
        }
        // Read while the workers may still be compressing: the read waits.
        EXPECT_EQ(text_of(streams.front().getStreamData(qpdf_dl_generalized)), contents.front());
    }
    // The workers are gone here, so every compression has finished.
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        // The raw data must match a compression done at once, byte for byte.
        EXPECT_EQ(text_of(streams[i].getRawStreamData()), deflate_bytes(contents[i]));
        EXPECT_EQ(text_of(streams[i].getStreamData(qpdf_dl_generalized)), contents[i]);
        EXPECT_TRUE(streams[i].getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
        // The null parameters given with the new data must have removed the key.
        EXPECT_FALSE(streams[i].getDict().hasKey("/DecodeParms"));
    }
}

TEST(FlateWorkers, WithoutWorkersTheStreamIsCompressedAtOnce) {
    QPDF qpdf;
    qpdf.emptyPDF();
    QPDFObjectHandle stream = qpdf.newStream("old data");
    set_flate_data(stream, "BT (x) Tj ET", nullptr);
    EXPECT_EQ(text_of(stream.getRawStreamData()), deflate_bytes("BT (x) Tj ET"));
    EXPECT_TRUE(stream.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
}

}  // namespace
}  // namespace sheafmill
