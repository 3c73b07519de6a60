/*
 * Checks write_pdf and save_pdf against the file form pdf_writer.hpp describes. Documents are
 * parsed from generated bytes with parse_pdf, changed through the qpdf object model, written, and
 * then read back with reparse, qpdf's check and pdftotext to confirm structure, text and
 * determinism. The SavePdf fixture parses one two-page document and keeps its written bytes as the
 * content every saved file must match. Directory listings taken before and after each save show
 * that no temporary file is left behind.
 */
#include "pdf_assemble/pdf_writer.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using namespace testing;

// Throws when parsing fails, so a broken fixture stops the test with the object model's message
// instead of carrying on with no document.
PdfDocument parsed(const std::string& bytes) {
    auto document = parse_pdf(share(bytes));
    if (!document) throw std::runtime_error(document.error());
    return std::move(*document);
}

// Throws on a write error so tests that expect success can use the bytes directly; tests of
// failures call write_pdf themselves.
std::string written(const PdfDocument& document) {
    auto bytes = write_pdf(document);
    if (!bytes) throw std::runtime_error(bytes.error());
    return *bytes;
}

// at throws std::out_of_range when the index is past the last page, so a test that expects more
// pages fails at once.
QPDFObjectHandle page_of(QPDF& qpdf, std::size_t index) { return qpdf.getAllPages().at(index); }

// The offset after the last "startxref".
std::size_t startxref_offset(const std::string& bytes) {
    // Searching from the end finds the last startxref, the one a reader follows; the 11 skips the
    // 11 bytes of "\nstartxref\n", and stoul stops at the newline before %%EOF.
    std::size_t at = bytes.rfind("\nstartxref\n");
    return std::stoul(bytes.substr(at + 11));
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Sorting makes two listings compare equal whatever order the directory iterator gives.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WritePdf, GivesTheFixedFileFormForBothKinds) {
    struct Case {
        const char* name;
        bool object_streams;
        XrefKind kind;
    };
    // Building with or without object streams decides the cross-reference kind the parsed document
    // carries, as the ASSERT_EQ below confirms, and the writer keeps that kind.
    for (const Case& c : {Case{"table", false, XrefKind::table}, Case{"stream", true, XrefKind::stream}}) {
        SCOPED_TRACE(c.name);
        PdfDocument document = parsed(simple_pdf("Form", 3, c.object_streams));
        ASSERT_EQ(document.xref_kind, c.kind);
        std::string bytes = written(document);

        // The first object must follow the version line at once, and with numbering from 1 it is
        // object 1.
        std::string head = "%PDF-" + document.qpdf->getPDFVersion() + "\n1 0 obj\n";
        EXPECT_EQ(bytes.substr(0, head.size()), head) << "no comment line after the header";
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(bytes.substr(bytes.size() - 6), "\n%%EOF");
        std::size_t xref = startxref_offset(bytes);
        // With numbers running consecutively from 1, the object count of the reread file is also
        // its highest number; /Size is one more because entry 0 is the free head.
        std::size_t objects = static_cast<std::size_t>(reparse(bytes)->getObjectCount());
        if (c.kind == XrefKind::table) {
            EXPECT_EQ(bytes.substr(xref, 5), "xref\n");
            EXPECT_TRUE(contains(bytes, "\ntrailer\n<<"));
            EXPECT_FALSE(contains(bytes, "/XRef"));
            EXPECT_EQ(reparse(bytes)->getTrailer().getKey("/Size").getIntValue(), objects + 1);
        } else {
            // In the stream form the cross-reference stream takes the last number, so the
            // startxref offset must point at "N 0 obj" with N equal to the object count.
            std::string xref_object = std::to_string(objects) + " 0 obj\n<<";
            EXPECT_EQ(bytes.substr(xref, xref_object.size()), xref_object) << "the stream is numbered last";
            EXPECT_TRUE(contains(bytes.substr(xref), "/Type /XRef"));
            EXPECT_FALSE(contains(bytes, "trailer"));
            EXPECT_FALSE(contains(bytes, "/ObjStm"));
            EXPECT_FALSE(contains(bytes.substr(xref), "/Filter")) << "the table's data is not compressed";
            EXPECT_EQ(reparse(bytes)->getTrailer().getKey("/Size").getIntValue(), objects + 1);
        }
        // qpdf's check and pdftotext together show that the file is sound and that every page
        // still shows its text.
        EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
        std::string text = pdftotext(bytes);
        for (int page = 1; page <= 3; ++page)
            EXPECT_TRUE(contains(text, "Form page " + std::to_string(page)));
    }
}

// Two writes of one document must match byte for byte, and parsing then writing that output must
// give the same bytes, for both kinds.
TEST(WritePdf, IsDeterministicAndAFixedPoint) {
    for (bool object_streams : {false, true}) {
        PdfDocument document = parsed(simple_pdf("Same", 2, object_streams));
        std::string first = written(document);
        EXPECT_EQ(written(document), first);
        EXPECT_EQ(written(parsed(first)), first) << "writing what was written changes nothing";
    }
}

TEST(WritePdf, LeavesOutEverythingTheTrailerDoesNotReach) {
    Fixture fixture;
    auto first = fixture.page("Kept first");
    auto middle = fixture.page("Discarded middle");
    auto last = fixture.page("Kept last");
    fixture.set_pages({first, middle, last});
    PdfDocument document = parsed(fixture.bytes());

    // Take the middle page out of the tree, leave an orphan object and a
    // reference to an object that does not exist.
    QPDF& qpdf = *document.qpdf;
    QPDFObjectHandle root = qpdf.getRoot().getKey("/Pages");
    // Erasing item 1 of /Kids unlinks the middle page, and /Count drops to 2 to keep the tree
    // consistent, so only reachability decides whether the page's content is written.
    root.getKey("/Kids").eraseItem(1);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(2));
    // The new indirect string is referred to by nothing, so it must be left out.
    qpdf.makeIndirectObject(QPDFObjectHandle::newString("Orphan object"));
    QPDFObjectHandle page = qpdf.getAllPages().at(0);
    // 999 0 R names an object the file does not hold; the writer turns it into null, giving [1
    // null 2].
    page.replaceKey("/Junk", QPDFObjectHandle::parse(&qpdf, "[1 999 0 R 2]"));

    std::string bytes = written(document);
    EXPECT_FALSE(contains(bytes, "Discarded middle")) << "its content stream is not written";
    EXPECT_FALSE(contains(bytes, "Orphan object"));
    EXPECT_TRUE(contains(bytes, "/Junk [1 null 2]"));
    EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
    std::string text = pdftotext(bytes);
    EXPECT_TRUE(contains(text, "Kept first"));
    EXPECT_TRUE(contains(text, "Kept last"));

    // The numbers are consecutive: every number up to the last is in use.
    auto again = reparse(bytes);
    // With no number skipped, the objects qpdf lists for the reread file match the object count it
    // reports.
    auto objects = again->getAllObjects();
    EXPECT_EQ(objects.size(), static_cast<std::size_t>(again->getObjectCount()));
}

TEST(WritePdf, WritesStreamDataAsHeldWithItsFilter) {
    PdfDocument document = parsed(simple_pdf("Plain", 2));
    QPDF& qpdf = *document.qpdf;
    auto pages = qpdf.getAllPages();

    std::string compressed;
    {
        // Pl_Flate deflates into Pl_String, so compressed holds raw FlateDecode bytes once finish
        // runs; the inner scope ends both pipelines before the bytes are used.
        Pl_String sink("compressed", nullptr, compressed);
        Pl_Flate deflate("deflate", &sink, Pl_Flate::a_deflate);
        std::string content = "BT /F1 12 Tf 72 700 Td (Deflated words) Tj ET\n";
        deflate.write(reinterpret_cast<const unsigned char*>(content.data()), content.size());
        deflate.finish();
    }
    // With /FlateDecode as its filter the stream must be copied byte for byte; the plain words
    // then appear only after decoding, which the pdftotext check confirms.
    pages[0]
        .getKey("/Contents")
        .replaceStreamData(compressed, QPDFObjectHandle::newName("/FlateDecode"),
                           QPDFObjectHandle::newNull());
    // A much longer replacement: the written /Length must follow the data.
    pages[1]
        .getKey("/Contents")
        .replaceStreamData("BT /F1 12 Tf 72 700 Td (A replaced and much longer content stream) Tj ET\n",
                           QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());

    std::string bytes = written(document);
    EXPECT_TRUE(contains(bytes, compressed)) << "the filtered data is written unchanged";
    EXPECT_FALSE(contains(bytes, "Deflated words"));
    EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
    std::string text = pdftotext(bytes);
    EXPECT_TRUE(contains(text, "Deflated words"));
    EXPECT_TRUE(contains(text, "A replaced and much longer content stream"));
}

TEST(WritePdf, WritesNamesAndStringsInValidSyntax) {
    PdfDocument document = parsed(simple_pdf("Syntax", 1));
    QPDF& qpdf = *document.qpdf;
    // The names hold a blank, #, parentheses, an inner slash, a tab and UTF-8 bytes, and the
    // strings hold unbalanced parentheses, a backslash, a NUL, a high byte, line ends and nothing
    // at all; each needs escaping to survive.
    const std::vector<std::string> names = {"/A B",          "/x#y",       "/(paren)",
                                            "/slash/inside", "/tab\there", "/\xc3\xa9t\xc3\xa9"};
    const std::vector<std::string> strings = {"a(b)c\\", std::string("\x00\xff\n\r", 4), "unbalanced ) (",
                                              ""};
    QPDFObjectHandle junk = QPDFObjectHandle::newDictionary();
    for (std::size_t i = 0; i < names.size(); ++i) {
        junk.replaceKey(names[i], QPDFObjectHandle::newName(names[i]));
    }
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    for (const auto& s : strings) list.appendItem(QPDFObjectHandle::newString(s));
    // -.5 has no digit before the point, and it must still read back as -0.5.
    list.appendItem(QPDFObjectHandle::newReal("-.5"));
    list.appendItem(QPDFObjectHandle::newInteger(-7));
    list.appendItem(QPDFObjectHandle::newBool(false));
    junk.replaceKey("/Strings", list);
    page_of(qpdf, 0).replaceKey("/Junk", junk);

    std::string bytes = written(document);
    EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
    auto again = reparse(bytes);
    QPDFObjectHandle read = again.pages().at(0).getKey("/Junk");
    // Each name must come back as the same key and the same value, so append_name's escaping
    // round-trips.
    for (const auto& name : names) {
        ASSERT_TRUE(read.hasKey(name)) << name;
        EXPECT_EQ(read.getKey(name).getName(), name);
    }
    QPDFObjectHandle read_list = read.getKey("/Strings");
    for (std::size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(read_list.getArrayItem(int(i)).getStringValue(), strings[i]);
    EXPECT_EQ(read_list.getArrayItem(int(strings.size())).getNumericValue(), -0.5);
    EXPECT_EQ(read_list.getArrayItem(int(strings.size()) + 1).getIntValue(), -7);
    EXPECT_FALSE(read_list.getArrayItem(int(strings.size()) + 2).getBoolValue());
}

TEST(WritePdf, WritesTheTrailerWithoutCrossReferenceKeysOrEncryption) {
    Fixture fixture;
    fixture.set_pages({fixture.page("Trailer")});
    QPDFObjectHandle info = fixture.qpdf().makeIndirectObject(fixture.parse("<< /Title (Trailer title) >>"));
    fixture.qpdf().getTrailer().replaceKey("/Info", info);

    for (bool object_streams : {false, true}) {
        SCOPED_TRACE(object_streams ? "stream" : "table");
        PdfDocument document = parsed(fixture.bytes(object_streams));
        // The source's /ID is kept so the written trailer can be shown to carry it unchanged.
        QPDFObjectHandle id = document.qpdf->getTrailer().getKey("/ID");
        ASSERT_TRUE(id.isArray());
        // Entries a writer must never carry over, even when nobody stripped them.
        QPDFObjectHandle trailer = document.qpdf->getTrailer();
        // Only the presence of these keys matters; the writer must drop them, and /Encrypt,
        // whatever they hold.
        trailer.replaceKey("/Prev", QPDFObjectHandle::newInteger(4));
        trailer.replaceKey("/XRefStm", QPDFObjectHandle::newInteger(4));
        trailer.replaceKey("/Encrypt", QPDFObjectHandle::newDictionary());

        std::string bytes = written(document);
        // Only the bytes from the startxref offset on are searched: the trailer or the
        // cross-reference stream's dictionary, not the page content.
        std::string tail = bytes.substr(startxref_offset(bytes));
        for (const char* key : {"/Prev", "/XRefStm", "/Encrypt", "/DecodeParms"})
            EXPECT_FALSE(contains(tail, key)) << key;
        EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
        auto again = reparse(bytes);
        EXPECT_EQ(again->getTrailer().getKey("/Info").getKey("/Title").getStringValue(), "Trailer title");
        EXPECT_EQ(again->getTrailer().getKey("/ID").unparse(), id.unparse());
    }
}

TEST(WritePdf, ReportsUnreadableStreamData) {
    PdfDocument document = parsed(simple_pdf("Broken", 1));
    // A stream data provider that returns false leaves the stream unreadable, and write_pdf must
    // then fail with a non-empty message instead of producing bytes.
    page_of(*document.qpdf, 0)
        .getKey("/Contents")
        .replaceStreamData([](Pipeline*, bool, bool) { return false; }, QPDFObjectHandle::newNull(),
                           QPDFObjectHandle::newNull());
    auto bytes = write_pdf(document);
    ASSERT_FALSE(bytes);
    EXPECT_FALSE(bytes.error().empty());
}

class SavePdf : public ::testing::Test {
  protected:
    TempDir dir;
    // Members are initialised in declaration order, so document is parsed before expected is
    // written from it.
    PdfDocument document = parsed(simple_pdf("Saved", 2));
    std::string expected = written(document);
};

TEST_F(SavePdf, WritesANewFileAndLeavesNothingElse) {
    auto target = dir.path() / "out.pdf";
    ASSERT_TRUE(save_pdf(document, target));
    EXPECT_EQ(read_file(target), expected);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST_F(SavePdf, ReplacesAnExistingFileAndKeepsItsPermissions) {
    auto target = dir.write("out.pdf", "old content");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(save_pdf(document, target));
    EXPECT_EQ(read_file(target), expected);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // Masking with 07777 drops the file type bits, so only the permission bits are compared with
    // 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST_F(SavePdf, TakesANameAsLongAsTheSystemAllows) {
    // 250 'n' plus ".pdf" give a 254-byte name, one byte short of the 255-byte name limit common
    // on Linux file systems; the save must still succeed and leave one entry.
    auto target = dir.path() / (std::string(250, 'n') + ".pdf");
    ASSERT_TRUE(save_pdf(document, target));
    EXPECT_EQ(read_file(target), expected);
    EXPECT_EQ(folder_entries(dir.path()).size(), 1u);
}

TEST_F(SavePdf, ReplacesTheFileALinkPointsAt) {
    auto real = dir.write("real.pdf", "old content");
    auto link = dir.path() / "link.pdf";
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(save_pdf(document, link));
    // The link must remain a link after the save, with the new bytes in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(real), expected);

    // A link to a link, by a relative path, and a link to a file not made
    // yet: written through to the end of the chain, links left as they are.
    std::filesystem::create_directory(dir.path() / "sub");
    auto chain = dir.path() / "sub" / "chain.pdf";
    // The relative target is resolved from sub, reaching link.pdf and then real.pdf.
    std::filesystem::create_symlink("../link.pdf", chain);
    // real.pdf goes back to its old content so the second save has something to replace.
    dir.write("real.pdf", "old content");
    ASSERT_TRUE(save_pdf(document, chain));
    EXPECT_EQ(read_file(real), expected);
    auto dangling = dir.path() / "dangling.pdf";
    // The link's target does not exist yet, so the save must create made-now.pdf and leave the
    // link in place.
    std::filesystem::create_symlink("made-now.pdf", dangling);
    ASSERT_TRUE(save_pdf(document, dangling));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(read_file(dir.path() / "made-now.pdf"), expected);
    EXPECT_TRUE(std::filesystem::is_symlink(link) && std::filesystem::is_symlink(chain));
}

// What writing would replace with a file of its own is refused, also at the
// end of a link, and nothing is written there.
TEST_F(SavePdf, RefusesDevicesFifosAndSockets) {
    auto fifo = dir.path() / "fifo.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto socket_path = dir.path() / "socket.pdf";
    int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy copies at most one byte less than sun_path holds, so the zeroed last byte keeps the
    // path terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Devices of their own (as /dev/null is one), so that a writer that
    // replaced them would replace nothing of the system's; making one takes
    // the superuser.
    std::vector<std::filesystem::path> targets = {fifo, socket_path};
    auto device = dir.path() / "null.pdf";
    // mknod fails without superuser rights, and then only the FIFO and the socket are tried.
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        auto to_device = dir.path() / "link-to-null.pdf";
        std::filesystem::create_symlink(device, to_device);
        targets.insert(targets.end(), {device, to_device});
    }
    for (const std::filesystem::path& target : targets) {
        SCOPED_TRACE(target);
        // The listing is taken before each try, so a temporary file left by the refused save would
        // show as a difference.
        auto entries = folder_entries(dir.path());
        auto status = save_pdf(document, target);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), target.string() + " is not a regular file");
        EXPECT_EQ(folder_entries(dir.path()), entries) << "no temporary file is left";
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_socket(socket_path));
    // targets has more than two entries only when the device was made.
    if (targets.size() > 2) EXPECT_TRUE(std::filesystem::is_character_file(device));
    ::close(server);
}

TEST_F(SavePdf, FailuresLeaveTheTargetAsItWasAndNoTemporaryFile) {
    struct Case {
        const char* name;
        std::function<std::filesystem::path()> prepare;
        std::string error;  // empty: any text
        // When true, the document's content stream fails while the file is being written, after
        // the target has been chosen.
        bool break_stream = false;
    };
    std::vector<Case> cases = {
        {"target is a folder",
         [&] {
             std::filesystem::create_directory(dir.path() / "folder.pdf");
             dir.write("folder.pdf/inside.txt", "kept");
             return dir.path() / "folder.pdf";
         },
         "Is a directory (os error 21)"},
        {"folder does not exist", [&] { return dir.path() / "missing" / "out.pdf"; },
         "No such file or directory (os error 2)"},
        {"writing fails midway", [&] { return dir.write("existing.pdf", "old content"); }, "", true},
        // The system would open the path only up to the NUL.
        {"the path holds a NUL",
         [&] {
             dir.write("victim.txt", "old content");
             // 10 bytes of "victim.txt", the NUL and 4 bytes of ".pdf" make the 15 characters
             // given.
             return dir.path() / std::string("victim.txt\0.pdf", 15);
         },
         "the path contains a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = folder_entries(dir.path());
        std::filesystem::path target = c.prepare();
        // This listing is taken after prepare, so files a case creates are expected, and only
        // leftovers of the save would differ.
        auto entries = folder_entries(dir.path());
        PdfDocument doc = parsed(simple_pdf("Failing", 1));
        if (c.break_stream) {
            page_of(*doc.qpdf, 0)
                .getKey("/Contents")
                .replaceStreamData([](Pipeline*, bool, bool) { return false; }, QPDFObjectHandle::newNull(),
                                   QPDFObjectHandle::newNull());
        }
        auto status = save_pdf(doc, target);
        ASSERT_FALSE(status);
        if (!c.error.empty()) {
            EXPECT_EQ(status.error(), c.error);
        }
        EXPECT_EQ(folder_entries(dir.path()), entries) << "no temporary file is left";
        // Only a target that exists as a file is checked for its old content; the missing-folder
        // case has none.
        if (std::filesystem::is_regular_file(target)) {
            EXPECT_EQ(read_file(target), "old content");
        }
        if (std::filesystem::is_directory(target)) {
            EXPECT_EQ(read_file(target / "inside.txt"), "kept");
        }
    }
}

// Blocks larger than the buffer go to the file past it; the offsets
// after them must still count them.
TEST_F(SavePdf, CountsLargeBlocksInTheOffsets) {
    for (XrefKind kind : {XrefKind::table, XrefKind::stream}) {
        SCOPED_TRACE(kind == XrefKind::table ? "classic table" : "cross-reference stream");
        PdfDocument large = parsed(simple_pdf("Large", 2));
        large.xref_kind = kind;
        for (std::size_t i = 0; i < 2; ++i) {
            std::string content = "BT /F1 12 Tf 72 700 Td (Large block " + std::to_string(i + 1) + ") Tj ET\n";
            while (content.size() < (5u << 20)) content += "% padding that readers pass over\n";
            page_of(*large.qpdf, i).getKey("/Contents").replaceStreamData(content, QPDFObjectHandle::newNull(),
                                                                           QPDFObjectHandle::newNull());
        }
        auto target = dir.path() / "large.pdf";
        ASSERT_TRUE(save_pdf(large, target));
        std::string bytes = read_file(target);
        // The saved file must equal write_pdf's string, so the file writer counts bytes the same
        // way the in-memory writer does.
        EXPECT_TRUE(bytes == written(large)) << "the file and the memory form agree";
        std::size_t xref = startxref_offset(bytes);
        ASSERT_LT(xref, bytes.size());
        // Two streams of at least 5 MiB each come before the cross-reference data, so its offset
        // must be above 10 MiB (10u << 20).
        EXPECT_GT(xref, 10u << 20);
        // substr takes up to 300 bytes, enough to show the start of the table or of the stream
        // object.
        const std::string at = bytes.substr(xref, 300);
        if (kind == XrefKind::table) {
            EXPECT_TRUE(at.starts_with("xref\n")) << at;
        } else {
            // In the stream form the offset points at "N 0 obj" of the XRef stream, so the first
            // byte is a digit.
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(at[0])) && contains(at, " 0 obj\n") &&
                        contains(at, "/Type /XRef"))
                << at;
        }
        EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
        std::string text = pdftotext(bytes);
        EXPECT_TRUE(contains(text, "Large block 1"));
        EXPECT_TRUE(contains(text, "Large block 2"));
    }
}

TEST_F(SavePdf, ReportsAFolderItCannotWriteTo) {
    // Directory permissions do not stop the superuser, so the save could not be made to fail.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    auto locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    auto target = locked / "out.pdf";
    { std::ofstream(target) << "old content"; }
    // 0555 removes write permission from the folder, so nothing new can be made or renamed there,
    // though out.pdf itself stays writable.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // The chmod back to 0755 comes before any ASSERT, which could return early and leave a folder
    // whose files cannot be removed.
    auto status = save_pdf(document, target);
    ::chmod(locked.c_str(), 0755);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Permission denied (os error 13)");
    EXPECT_EQ(read_file(target), "old content");
    EXPECT_EQ(folder_entries(locked), std::vector<std::string>{"out.pdf"});
}

}  // namespace
}  // namespace sheafmill
