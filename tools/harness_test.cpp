// The command layer seen from outside: requests through the harness and the
// exact answer lines they get.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/harness_client.hpp"

namespace {

namespace fs = std::filesystem;

using sheafmill::testing::read_whole;
using sheafmill::testing::run_command;
using sheafmill::testing::run_harness;
using sheafmill::testing::write_whole;

// Tests the harness from outside by sending it request lines and checking the exact answer lines.
// Each test gets a fresh temporary folder from the fixture and writes its input files there. It
// then lists Case pairs of a request and the answer expected for it. The whole list goes through
// one harness process in order, and the answers are compared line by line. Because it is a single
// process, all requests of a test share one allowlist of opened documents.
class Harness : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array rather than a
    // literal; every test gets its own new folder.
    void SetUp() override {
        char tmpl[] = "/tmp/sheafmill-harness-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    // Removes the folder together with everything the harness wrote there, such as requests.jsonl,
    // answers.jsonl and any saved or exported files.
    void TearDown() override { fs::remove_all(dir_); }

    // Starts one harness process per call. If the harness exits with a nonzero status, run_harness
    // gives no lines, and expect_answers then fails on the count.
    std::vector<std::string> run(const std::vector<std::string>& requests) { return run_harness(dir_, requests); }

    // Gives an absolute path, for shell commands that run in the test's own working folder rather
    // than in dir_.
    std::string at(std::string_view name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// One request line and the exact answer line it must get, compared as text and not as parsed JSON.
struct Case {
    std::string request;
    std::string answer;
};

// ASSERT_EQ returns from this function on a count mismatch, so lines[i] is only read when both
// lists have the same length. Each differing answer is reported together with its request.
void expect_answers(const std::vector<Case>& cases, const std::vector<std::string>& lines) {
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i], cases[i].answer) << "request: " << cases[i].request;
    }
}

std::vector<std::string> requests_of(const std::vector<Case>& cases) {
    std::vector<std::string> out;
    for (const auto& c : cases) out.push_back(c.request);
    return out;
}

// The text is put in unescaped, so an expected message that holds quotes must already carry its
// JSON escapes, as in \\\"p\\\".
std::string error(std::string_view text) { return "{\"ok\":false,\"error\":\"" + std::string(text) + "\"}"; }

// An export request whose other arguments are valid, with one argument given.
std::string export_with(std::string_view key, std::string_view value) {
    // Defaults are empty sources and pages, empty edits and out.pdf. A key other than these four
    // leaves every default in place.
    std::string sources = "[]", pages = "[]", edits = "{}", output = "\"out.pdf\"";
    if (key == "sources") sources = value;
    if (key == "pages") pages = value;
    if (key == "edits") edits = value;
    if (key == "outputPath") output = value;
    return "{\"cmd\":\"export_document\",\"args\":{\"sources\":" + std::string(sources) +
           ",\"pages\":" + std::string(pages) + ",\"edits\":" + std::string(edits) +
           ",\"outputPath\":" + std::string(output) + "}}";
}

// Prefix the harness puts before a decoding error of the pages argument.
std::string pages_error(std::string_view message) {
    return error("invalid args `pages` for command `export_document`: " + std::string(message));
}
std::string edits_error(std::string_view message) {
    return error("invalid args `edits` for command `export_document`: " + std::string(message));
}

// What a request that decodes reaches: the export's own first checks.
const std::string kNoPages = error("Nothing to export: no pages");
// Answer to a request whose pages decode but name source 's', which the empty default sources list
// never holds.
const std::string kUnknownS = error("Unknown source id 's'");

// The command name is matched whole and case-sensitively. The error echoes the name as given, so
// "read_pdf_file " leaves two spaces before "not found".
TEST_F(Harness, DispatchMatchesWholeNamesOnly) {
    std::vector<Case> cases = {
        {R"({"cmd":"read_pdf"})", error("Command read_pdf not found")},
        {R"({"cmd":"Read_pdf_file"})", error("Command Read_pdf_file not found")},
        {R"({"cmd":"read_pdf_file "})", error("Command read_pdf_file  not found")},
        {R"({"cmd":""})", error("Command  not found")},
    };
    expect_answers(cases, run(requests_of(cases)));
}

// Missing args, a wrongly cased key and args given as an array all report the key as missing. A
// bytes body reports that a value was expected. The cases show sources reported before the other
// keys, and edits before outputPath. An empty array passes as edits, and an extra allowlist key is
// ignored, so that request reaches the export's own check.
TEST_F(Harness, ArgumentExtraction) {
    std::vector<Case> cases = {
        {R"({"cmd":"read_pdf_file"})",
         error("invalid args `path` for command `read_pdf_file`: command read_pdf_file missing required key path")},
        {R"({"cmd":"read_pdf_file","args":{"Path":"a.pdf"}})",
         error("invalid args `path` for command `read_pdf_file`: command read_pdf_file missing required key path")},
        {R"({"cmd":"read_pdf_file","args":[1]})",
         error("invalid args `path` for command `read_pdf_file`: command read_pdf_file missing required key path")},
        {R"({"cmd":"read_pdf_file","args":{"path":5}})",
         error("invalid args `path` for command `read_pdf_file`: invalid type: integer `5`, expected a string")},
        {R"({"cmd":"read_pdf_file","args":{"path":null}})",
         error("invalid args `path` for command `read_pdf_file`: invalid type: null, expected a string")},
        {R"({"cmd":"read_image_file","args":{"path":true}})",
         error("invalid args `path` for command `read_image_file`: invalid type: boolean `true`, expected a string")},
        {R"({"cmd":"read_pdf_file","bytes":"JVBERg=="})",
         error("invalid args `path` for command `read_pdf_file`: command read_pdf_file expected a value for key "
               "path but the IPC call used a bytes payload")},
        {R"({"cmd":"export_document","bytes":""})",
         error("invalid args `sources` for command `export_document`: command export_document expected a value "
               "for key sources but the IPC call used a bytes payload")},
        {R"({"cmd":"export_document","args":{"edits":{},"outputPath":"o.pdf"}})",
         error("invalid args `sources` for command `export_document`: command export_document missing required "
               "key sources")},
        {R"({"cmd":"export_document","args":{"sources":[],"pages":[],"edits":5}})",
         edits_error("invalid type: integer `5`, expected struct PdfEdits")},
        {R"({"cmd":"export_document","args":{"sources":[],"pages":[],"edits":{}}})",
         error("invalid args `outputPath` for command `export_document`: command export_document missing required "
               "key outputPath")},
        {export_with("sources", "{}"),
         error("invalid args `sources` for command `export_document`: invalid type: map, expected a sequence")},
        {export_with("pages", "\"p\""), pages_error("invalid type: string \\\"p\\\", expected a sequence")},
        {export_with("outputPath", "[]"),
         error("invalid args `outputPath` for command `export_document`: invalid type: sequence, expected a "
               "string")},
        // The allowlist is never taken from the request.
        {R"({"cmd":"export_document","args":{"allowlist":["x"],"sources":[],"pages":[],"edits":[],"outputPath":"o.pdf"}})",
         kNoPages},
    };
    expect_answers(cases, run(requests_of(cases)));
}

// sourcePage must be an integer from 0 to 4294967295. 1.0 and 1e2 are refused as floating point
// even though they are whole numbers, while 4294967295 decodes and reaches kUnknownS. Records
// decode from objects or from arrays. A page array takes 2 or 3 elements, so 1 and 4 are refused.
// A text box array of 7 elements passes, while 6 is refused, as the message asks for 9. A form
// value may be null but not absent.
TEST_F(Harness, RecordsInExportArguments) {
    std::vector<Case> cases = {
        {export_with("pages", R"([{"sourceId":"s","sourcePage":1.0}])"),
         pages_error("invalid type: floating point `1.0`, expected u32")},
        {export_with("pages", R"([{"sourceId":"s","sourcePage":1e2}])"),
         pages_error("invalid type: floating point `100.0`, expected u32")},
        {export_with("pages", R"([{"sourceId":"s","sourcePage":-1}])"),
         pages_error("invalid value: integer `-1`, expected u32")},
        {export_with("pages", R"([{"sourceId":"s","sourcePage":4294967296}])"),
         pages_error("invalid value: integer `4294967296`, expected u32")},
        {export_with("pages", R"([{"sourceId":"s","sourcePage":18446744073709551616}])"),
         pages_error("invalid value: integer `18446744073709551616`, expected u32")},
        {export_with("pages", R"([{"sourceId":"s","sourcePage":-9223372036854775809}])"),
         pages_error("invalid value: integer `-9223372036854775809`, expected u32")},
        {export_with("pages", R"([{"sourceId":"s","sourcePage":4294967295}])"), kUnknownS},
        {export_with("pages", R"([{"sourceId":"s","sourcePage":1}])"), kUnknownS},
        {export_with("pages", R"([["s",1]])"), kUnknownS},
        {export_with("pages", R"([["s",1,90,0]])"), pages_error("invalid length 4, expected fewer elements in array")},
        {export_with("pages", R"([["s"]])"),
         pages_error("invalid length 1, expected struct AssemblePageRef with 3 elements")},
        {export_with("pages", R"([{"sourcePage":"x","rotate":"y"}])"),
         pages_error("invalid type: string \\\"y\\\", expected u32")},
        {export_with("pages", R"([{}])"), pages_error("missing field `sourceId`")},
        {export_with("pages", R"([{"sourceId":"s","sourcePage":1},7])"),
         pages_error("invalid type: integer `7`, expected struct AssemblePageRef")},
        {export_with("sources", R"([{"id":"a"}])"),
         error("invalid args `sources` for command `export_document`: missing field `path`")},
        {export_with("edits", R"({"textBoxes":[{"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"fontSize":12,"id":"tb-1"}]})"),
         edits_error("missing field `text`")},
        {export_with("edits", R"({"textBoxes":[[1,0,0,1,1,"t",12]]})"), kNoPages},
        {export_with("edits", R"({"textBoxes":[[1,0,0,1,1,"t"]]})"),
         edits_error("invalid length 6, expected struct TextBoxEdit with 9 elements")},
        {export_with("edits", R"({"highlights":[{"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"rects":{}}]})"),
         edits_error("invalid type: map, expected a sequence")},
        {export_with("edits", R"({"forms":[{"id":"12R","value":null}]})"), kNoPages},
        {export_with("edits", R"({"forms":[{"id":"12R"}]})"), edits_error("missing field `value`")},
        {export_with("edits", R"({"redactions":[{"pageNumber":1,"x":"0.5","y":0,"w":1,"h":1}]})"),
         edits_error("invalid type: string \\\"0.5\\\", expected f64")},
        {export_with("edits", R"({"signatures":[{"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"strokes":[[{"x":0}]]}]})"),
         edits_error("missing field `y`")},
        {export_with("edits", R"([[],[],[],[],[],[],[]])"),
         edits_error("invalid length 7, expected fewer elements in array")},
        {export_with("edits", "null"), edits_error("invalid type: null, expected struct PdfEdits")},
    };
    expect_answers(cases, run(requests_of(cases)));
}

// A PDF that passes every check of the opener: the header is all it reads.
constexpr std::string_view kTinyPdf = "%PDF-1.4\n%%EOF\n";

// The extension check ignores case, so Report.PDF opens. It comes before the file is read, so
// notes.txt is refused although its bytes are a valid PDF. A folder named folder.pdf is not a
// file. The header check is case-sensitive, so "%pdf" is refused.
TEST_F(Harness, ReadPdfFileAnswersTheFileBytes) {
    write_whole(dir_ / "Report.PDF", kTinyPdf);
    write_whole(dir_ / "fake.pdf", "%pdf-1.4\n");
    write_whole(dir_ / "notes.txt", kTinyPdf);
    fs::create_directory(dir_ / "folder.pdf");
    std::vector<Case> cases = {
        {R"({"cmd":"read_pdf_file","args":{"path":"Report.PDF"},"saveTo":"copy.bin"})",
         R"({"ok":true,"bytes":15,"sha256":"14bcd090baf31edba64e9cbd8cdfc15f943344aa72cb3675ad8e91bfcbce03ad"})"},
        {R"({"cmd":"read_pdf_file","args":{"path":"notes.txt"}})", error("Only .pdf files can be opened")},
        {R"({"cmd":"read_pdf_file","args":{"path":"missing.pdf"}})", error("Not a file: missing.pdf")},
        {R"({"cmd":"read_pdf_file","args":{"path":"folder.pdf"}})", error("Not a file: folder.pdf")},
        {R"({"cmd":"read_pdf_file","args":{"path":"fake.pdf"}})", error("File does not look like a PDF")},
    };
    expect_answers(cases, run(requests_of(cases)));
    // saveTo is taken relative to the harness's working folder, so the copy lands in dir_ and must
    // match the file byte for byte.
    EXPECT_EQ(read_whole(dir_ / "copy.bin"), kTinyPdf);
}

// The answer follows the bytes and not the extension: a.png holds JPEG data and is answered as
// image/jpeg, and the upper-case .JPEG is accepted. The GIF is refused, and two bytes of JPEG
// start carry no frame, so short.jpg is refused.
TEST_F(Harness, ReadImageFileAnswersFourMembersInOrder) {
    // The smallest JPEG header that carries a frame: SOI, then SOF0 of 640 x 480.
    const std::string jpeg("\xFF\xD8\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01",
                           21);
    write_whole(dir_ / "photo.JPEG", jpeg);
    write_whole(dir_ / "a.png", jpeg);
    write_whole(dir_ / "a.gif", "GIF89a");
    write_whole(dir_ / "short.jpg", "\xFF\xD8");
    // JPEG frames store height before width, so 01 E0 gives 480 and 02 80 gives 640. The 21 bytes
    // encode to 28 base64 characters with no padding.
    std::vector<Case> cases = {
        {R"({"cmd":"read_image_file","args":{"path":"photo.JPEG"}})",
         R"({"ok":true,"json":{"mime":"image/jpeg","dataBase64":"/9j/wAARCAHgAoADASIAAhEBAxEB","width":640,"height":480}})"},
        {R"({"cmd":"read_image_file","args":{"path":"a.png"}})",
         R"({"ok":true,"json":{"mime":"image/jpeg","dataBase64":"/9j/wAARCAHgAoADASIAAhEBAxEB","width":640,"height":480}})"},
        {R"({"cmd":"read_image_file","args":{"path":"a.gif"}})", error("Only PNG and JPEG images are supported")},
        {R"({"cmd":"read_image_file","args":{"path":"x.png"}})", error("Not a file: x.png")},
        {R"({"cmd":"read_image_file","args":{"path":"short.jpg"}})", error("File is not a valid PNG or JPEG")},
    };
    expect_answers(cases, run(requests_of(cases)));
}

// The system reads a path only up to a NUL: "victim.txt\0.pdf" passes as a
// .pdf name but would open victim.txt. Every command refuses such a path
// before it touches any file.
TEST_F(Harness, PathsWithANulAreRefusedBeforeAnyFileIsTouched) {
    // No cross-reference table: the reader rebuilds it.
    const std::string pdf =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    write_whole(dir_ / "doc.pdf", pdf);
    write_whole(dir_ / "victim.txt", "keep me");
    // noext and photo.jpg hold image headers, so a path cut short at the NUL would name a readable
    // file. The answers must still be refusals.
    write_whole(dir_ / "noext", "\x89PNG secret bytes");
    write_whole(dir_ / "photo.jpg", std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x01\x00\x01\x01\x01\x22\x00", 15));
    // Source d and page 1 of it are shared by every export case; only the sources and the output
    // path vary.
    const std::string doc = R"([{"id":"d","path":"doc.pdf"}])";
    const std::string page = R"([{"sourceId":"d","sourcePage":1}])";
    auto export_to = [&](const std::string& sources, const std::string& output) {
        return R"({"cmd":"export_document","args":{"sources":)" + sources + R"(,"pages":)" + page +
               R"(,"edits":{},"outputPath":)" + output + "}}";
    };
    const std::string refused = error("Path contains a NUL character");
    // sha256sum prints the 64-character hex digest first, and the absolute path is needed because
    // the command runs outside dir_.
    const std::string sha256 = run_command("sha256sum '" + at("doc.pdf") + "'").output.substr(0, 64);
    std::vector<Case> cases = {
        {R"({"cmd":"read_pdf_file","args":{"path":"doc.pdf"}})",
         R"({"ok":true,"bytes":)" + std::to_string(pdf.size()) + R"(,"sha256":")" + sha256 + R"("})"},
        {R"({"cmd":"read_pdf_file","args":{"path":"doc.pdf\u0000.pdf"}})", refused},
        {R"({"cmd":"read_pdf_file","args":{"path":"doc.pdf\u0000"}})", refused},
        {R"({"cmd":"read_image_file","args":{"path":"noext\u0000.png"}})", refused},
        {R"({"cmd":"read_image_file","args":{"path":"photo.jpg\u0000.jpg"}})", refused},
        {export_to(doc, R"("victim.txt\u0000.pdf")"), refused},
        {export_to(doc, R"("out.pdf\u0000.pdf")"), refused},
        {export_to(R"([{"id":"d","path":"doc.pdf\u0000.pdf"}])", R"("out.pdf")"), refused},
        // The same export without the NUL is written.
        {export_to(doc, R"("out.pdf")"), R"({"ok":true,"json":"out.pdf"})"},
    };
    // The first case opens doc.pdf normally, so the refusals that follow happen while the document
    // is already allowed.
    expect_answers(cases, run(requests_of(cases)));
    // No export wrote to victim.txt through a name that only ends in .pdf after the NUL.
    EXPECT_EQ(read_whole(dir_ / "victim.txt"), "keep me");
    std::vector<std::string> files;
    // Listing the folder shows the only file any request created is out.pdf from the last case;
    // requests.jsonl and answers.jsonl come from run_harness.
    for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"answers.jsonl", "doc.pdf", "noext", "out.pdf", "photo.jpg",
                                               "requests.jsonl", "victim.txt"}));
}

}  // namespace
