// The fast road's pieces: reading object syntax from bytes, locating a
// file's objects, copying an object's text with new numbers, and documents
// written on the fast road.
#include <gtest/gtest.h>

#include <map>

#include "pdf_assemble/assemble.hpp"
#include "pdf_assemble/fast_road.hpp"
#include "pdf_assemble/file_input.hpp"
#include "pdf_assemble/mapped_file.hpp"
#include "pdf_assemble/object_reader.hpp"
#include "pdf_assemble/pdf_writer.hpp"
#include "pdf_assemble/raw_copy.hpp"
#include "pdf_assemble/raw_syntax.hpp"
#include "pdf_assemble/source_index.hpp"
#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using namespace testing;

// Joins each scanned reference as "object generation;" in scan order, so a case can state all its
// references as one string such as "1 0;2 0;".
std::string references_of(const raw::ValueScan& scan) {
    std::string text;
    for (const raw::Reference& r : scan.references) text += r.og.unparse(' ') + ";";
    return text;
}

// Each case gives a text, whether scan_value accepts it, the text left after the value, and the
// references found. The cases check several things. A reference is the last two integers before R.
// Text inside strings and comments never counts as a reference. An escaped parenthesis keeps a
// string open. A negative generation, a key without a value, or an obj keyword inside an array
// makes the scan fail.
TEST(RawSyntax, ScansOneValueWithItsReferences) {
    struct Case {
        const char* text;
        bool ok;
        const char* rest;  // what follows the value
        const char* references;
    };
    const Case cases[] = {
        {"<< /A 1 0 R /B [2 0 R 3 4 R] /C (a (5 0 R)) /D <41> >> trailing", true, " trailing", "1 0;2 0;3 4;"},
        {"[1 2 R 3] ", true, " ", "1 2;"},
        {"[1 2 3 R]", true, "", "2 3;"},
        {"12 0 R endobj", true, " endobj", "12 0;"},
        {"[-1 0 5]", true, "", ""},
        {"<< % a comment with 1 0 R\n /A (\\) 1 0 R) >>", true, "", ""},
        {"(unterminated", false, "", ""},
        {"<< /A 1 >", false, "", ""},
        {"<< /A >>", false, "", ""},
        {"[1 0 obj]", false, "", ""},
        {"[1 -2 R]", false, "", ""},
        {"null", true, "", ""},
    };
    // Each case scans from offset 0 with a fresh ValueScan, so no state carries over between
    // cases.
    for (const Case& c : cases) {
        raw::ValueScan scan;
        std::string_view text = c.text;
        EXPECT_EQ(raw::scan_value(text, 0, scan), c.ok) << c.text;
        // A rejected text is checked only for its result; end and references of a failed scan are
        // not looked at.
        if (!c.ok) continue;
        // scan.end is the offset just past the value, not past the white space after it. So "<<
        // ... >> trailing" leaves " trailing" with its blank, and "[1 2 R 3] " leaves " ".
        EXPECT_EQ(text.substr(scan.end), c.rest) << c.text;
        EXPECT_EQ(references_of(scan), c.references) << c.text;
    }
}

// The top dictionary's Type is read with its escapes decoded, and the inner /Sub dictionary's
// /Type /Font does not replace it. Only the top Length, 7 0 R, is noted as the length reference;
// the inner "/Length 3" is ignored.
TEST(RawSyntax, ReadsTheTypeTheLengthAndOddNamesOfTheTopDictionary) {
    raw::ValueScan scan;
    ASSERT_TRUE(raw::scan_value("<< /Type /Pa#67e /Length 7 0 R /Sub << /Type /Font /Length 3 >> /N#20x 1 >>", 0,
                                scan));
    EXPECT_EQ(scan.kind, raw::ValueScan::Kind::dictionary);
    EXPECT_EQ(scan.type, "Page");
    ASSERT_TRUE(scan.length_reference);
    EXPECT_EQ(scan.length_reference->getObj(), 7);
    ASSERT_EQ(scan.odd_names.size(), 0u) << "#20 is a proper escape";
    // A broken escape (#zz) and a name holding a raw non-ASCII byte are each counted as an odd
    // name, which gives two. /Linearized in the top dictionary sets the linearized flag.
    ASSERT_TRUE(raw::scan_value("<< /Linearized 1 /A#zz 2 /\xc3\xa9 3 >>", 0, scan));
    EXPECT_TRUE(scan.linearized);
    EXPECT_EQ(scan.odd_names.size(), 2u);
    // decode_name decodes the proper escape #41 and keeps the broken #zz as it stands.
    EXPECT_EQ(raw::decode_name("/A#41#zz"), "/AA#zz");
}

TEST(RawCopy, RenumbersReplacesTheLengthAndWritesOddNamesInTheWritersForm) {
    // The body holds references 9, 4 and 5, in that order. The reference text inside (1 0 R) is a
    // string and is not among them.
    std::string body = "<< /Length 9 0 R /R [4 0 R 5 0 R] /N#zz /X\xc3\xa9 /Keep (1 0 R) >>";
    raw::ValueScan scan;
    ASSERT_TRUE(raw::scan_value(body, 0, scan));
    std::vector<std::uint32_t> numbers;
    // numbers runs parallel to scan.references: object 4 becomes 12 and every other reference
    // becomes 0, which is written as null.
    for (const raw::Reference& r : scan.references) numbers.push_back(r.og.getObj() == 4 ? 12 : 0);
    std::string out;
    // With a stream length given, the Length entry's text is cut out, which leaves "<<  /R" with
    // two blanks. The closing ">>" is then written as " /Length 321 >>". The broken escape's '#'
    // becomes #23, and the raw bytes become #C3#A9.
    append_renumbered(out, body, scan, numbers, 321);
    EXPECT_EQ(out, "<<  /R [12 0 R null] /N#23zz /X#C3#A9 /Keep (1 0 R)  /Length 321 >>");
    out.clear();
    append_renumbered(out, body, scan, numbers, std::nullopt);
    // Without a stream length, the Length entry is kept, and its reference 9 is renumbered like
    // any other reference: to 0, so null.
    EXPECT_EQ(out, "<< /Length null /R [12 0 R null] /N#23zz /X#C3#A9 /Keep (1 0 R) >>");
}

// The parsed document is kept beside its index, so the bytes the index points into live as long as
// the index. The index stays a Result so that tests can expect a refusal.
struct Indexed {
    PdfDocument document;
    Result<SourceIndex> index;
};

// Parse failure throws, because every file handed in here is meant to parse. Only the index build
// is allowed to fail and be checked.
Indexed indexed(const std::string& bytes) {
    auto document = parse_pdf(share(bytes));
    if (!document) throw std::runtime_error(document.error());
    auto index = SourceIndex::build(document->bytes, *document->qpdf);
    return {std::move(*document), std::move(index)};
}

// The writer copies what the index noted of an object instead of reading
// its text again; both must give the same text, streams or not.
TEST(RawCopy, WritesFromWhatTheIndexNotedAsFromANewScan) {
    // raw_pdf numbers these bodies from 1 in order, so object 5 ("3") is the Length of stream 4.
    // References in later bodies point back into this same list.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>",
        "<< /Length 5 0 R /K 2 0 R >>\nstream\nq Q\nendstream",  // 4: the Length first, by reference
        "3",
        "<< /A 1 0 R /B [2 0 R 3 0 R] /C (4 0 R) /D <41> >>",
        "[5 0 R 6 0 % a comment inside a reference\n R 7 0 R]",
        "<< /K 2 0 R /Length 3 /L [1 0 R] >>\nstream\nq Q\nendstream",  // 8: the Length between references
        "<< /D << /Length 5 0 R >> /Length 5 0 R /E 6 0 R >>\nstream\nq Q\nendstream",  // 9: an inner Length
        "<< /Length 5 0 R /Type /Thing >>",  // 10: no stream: its Length is a reference like any other
        "6 0 R",
        "(a string with 1 0 R)",
        "<< /A#zz 1 0 R /Length 3 >>\nstream\nq Q\nendstream",  // 13: an odd name
        "<< /Length 3 >>\nstream\nq Q\nendstream",
        "<</X 1 0 R/Length 3>>\nstream\nq Q\nendstream",  // 15: nothing between the entries
    };
    Indexed file = indexed(raw_pdf(bodies));
    ASSERT_TRUE(file.index) << file.index.error();
    const SourceIndex& index = *file.index;
    // Every third object is written as null, the others a hundred above.
    auto number_of = [](QPDFObjGen og) { return og.getObj() % 3 == 0 ? 0u : static_cast<std::uint32_t>(og.getObj() + 100); };
    std::map<int, std::string> noted_text;
    // The loop starts at 1, since object number 0 is never a real object.
    for (std::size_t n = 1; n < index.size(); ++n) {
        SCOPED_TRACE(n);
        const RawObject& object = index.at(n);
        ASSERT_TRUE(object.present);
        std::string_view body = index.body(object);
        raw::ValueScan scan;
        ASSERT_TRUE(raw::scan_value(body, 0, scan));
        // The index's odd_names flag must agree with whether a fresh scan finds any odd name.
        EXPECT_EQ(object.odd_names, !scan.odd_names.empty());
        std::optional<std::uint64_t> length;
        // 1000 is added to the data size so that the replaced Length is unmistakable. For "q Q" (3
        // bytes) it is written as 1003.
        if (object.is_stream) length = index.data(object).size() + 1000;

        std::vector<std::uint32_t> scanned_numbers;
        for (const raw::Reference& r : scan.references) scanned_numbers.push_back(number_of(r.og));
        std::string scanned;
        append_renumbered(scanned, body, scan, scanned_numbers, length);

        std::vector<std::uint32_t> noted_numbers;
        for (QPDFObjGen og : index.references(object)) noted_numbers.push_back(number_of(og));
        // The noted positions and the noted references must pair one to one, because the i-th
        // position takes numbers[i].
        ASSERT_EQ(index.reference_positions(object).size(), noted_numbers.size());
        std::string noted;
        append_renumbered(noted, body, NotedBody{index.reference_positions(object), object.length_begin, object.length_end},
                          noted_numbers, length);
        // Bodies with odd names are left out of the comparison. The noted form is for bodies
        // without odd names, and the scanned form rewrites those names.
        if (!object.odd_names) {
            EXPECT_EQ(noted, scanned);
        }
        noted_text[static_cast<int>(n)] = noted;
    }
    // In object 4, "/Length 5 0 R" is cut out, leaving two blanks after "<<". Reference 2 becomes
    // 102, and the final ">>" becomes " /Length 1003 >>".
    EXPECT_EQ(noted_text[4], "<<  /K 102 0 R  /Length 1003 >>");
    // The reference "6 0 % comment\n R" is replaced as a whole span, comment included, by null
    // because 6 is a multiple of 3. Objects 5 and 7 become 105 and 107.
    EXPECT_EQ(noted_text[7], "[105 0 R null 107 0 R]");
    // Only the top dictionary's Length is replaced. The inner /D's "/Length 5 0 R" is an ordinary
    // reference, which becomes 105, and /E 6 becomes null.
    EXPECT_EQ(noted_text[9], "<< /D << /Length 105 0 R >>  /E null  /Length 1003 >>");
    // Object 10 is no stream, so no length is passed. Its Length reference is renumbered to 105
    // like any other reference.
    EXPECT_EQ(noted_text[10], "<< /Length 105 0 R /Type /Thing >>");
    EXPECT_EQ(noted_text[11], "null");
    // Even with no white space around the entries, cutting "/Length 3" and writing " /Length 1003
    // >>" gives a well-formed dictionary. Reference 1 becomes 101.
    EXPECT_EQ(noted_text[15], "<</X 101 0 R /Length 1003 >>");
}

// The test is run for a classic table and for object streams. Each present object the index finds
// must agree with qpdf's model on stream-ness and page type. Plain streams must give the raw,
// undecoded bytes that qpdf holds.
TEST(SourceIndex, LocatesObjectsInTheFileAndInObjectStreams) {
    for (bool object_streams : {false, true}) {
        SCOPED_TRACE(object_streams);
        Indexed file = indexed(simple_pdf("Indexed", 2, object_streams));
        ASSERT_TRUE(file.index) << file.index.error();
        const SourceIndex& index = *file.index;
        std::size_t pages = 0;
        std::size_t streams = 0;
        for (std::size_t n = 1; n < index.size(); ++n) {
            const RawObject& object = index.at(n);
            if (!object.present) continue;
            // The generation comes from the index, so the lookup fails to match if the index noted
            // the wrong generation.
            QPDFObjectHandle model = file.document.qpdf->getObject(static_cast<int>(n), object.generation);
            EXPECT_EQ(object.is_stream, model.isStream()) << n;
            EXPECT_EQ(object.type == RawType::page, object_type_name(model) == "Page") << n;
            pages += object.type == RawType::page;
            if (object.is_stream && object.type == RawType::none) {
                ++streams;
                // An empty raw buffer is compared as an empty string instead of being built from
                // its buffer pointer.
                EXPECT_EQ(index.data(object), model.getRawStreamData()->getSize() > 0
                                                  ? std::string(reinterpret_cast<const char*>(
                                                                    model.getRawStreamData()->getBuffer()),
                                                                model.getRawStreamData()->getSize())
                                                  : std::string());
            }
        }
        EXPECT_EQ(pages, 2u);
        // At least two streams without a type must have been found and compared, so the data check
        // is not passed by finding none.
        EXPECT_GE(streams, 2u);
    }
}

// A file of the objects by their numbers, with a classic table of one
// subsection per object.
std::string numbered_pdf(const std::map<int, std::string>& bodies) {
    // Each object's offset is taken from file.size() before its text is appended, so the table
    // entry points at "n 0 obj".
    std::string file = "%PDF-1.4\n";
    std::string table = "xref\n0 1\n0000000000 65535 f \n";
    // The map is ordered, so the subsections ascend by number. Numbers with gaps between them
    // still get one-entry subsections of their own.
    for (const auto& [number, body] : bodies) {
        char line[64];
        // Each entry is a 10-digit offset, a 5-digit generation and " n ", preceded by its "number
        // 1" subsection line.
        std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", number, file.size());
        table += line;
        file += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    // Size is the highest number plus one, so one far object makes the table claim that many
    // numbers. The map must not be empty, because rbegin() is read.
    return file + table + "trailer\n<< /Size " + std::to_string(bodies.rbegin()->first + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

TEST(SourceIndex, RefusesFilesItCannotReadAsTheyStand) {
    const std::string good = raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>",
                                      "<< /Length 5 0 R >>\nstream\nq Q\nendstream", "3"});
    // The unchanged file must index and be accepted for the fast road before each damaged variant
    // below is checked against it.
    ASSERT_TRUE(indexed(good).index) << indexed(good).index.error();
    EXPECT_EQ(index_for_fast_road(indexed(good).document) != nullptr, true);

    std::string wrong_length = good;
    // Object 5 is stream 4's Length, 3 for "q Q". Setting it to 9 makes the stated data run past
    // endstream, and the index refuses it. The 16 characters replaced are exactly "endobj\n5 0
    // obj\n3".
    wrong_length.replace(wrong_length.find("endobj\n5 0 obj\n3"), 16, "endobj\n5 0 obj\n9");
    EXPECT_FALSE(indexed(wrong_length).index) << "a Length that misses endstream";

    std::string damaged = good;
    // A misspelled "xref" keyword leaves qpdf to rebuild the table, and the index refuses to work
    // from a rebuilt one.
    damaged.replace(damaged.find("xref"), 4, "xrfe");
    EXPECT_FALSE(indexed(damaged).index) << "a table qpdf had to rebuild";

    // The index keeps a place for every number up to the highest: a table
    // whose numbers run far beyond its objects goes through qpdf alone.
    for (auto [number, kept] : {std::pair{4000, true}, {40000000, false}}) {
        SCOPED_TRACE(number);
        const std::string far = numbered_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
                                              {number, "(far)"}});
        ASSERT_TRUE(qpdf_check_clean(far)) << qpdf_check(far).output;
        EXPECT_EQ(static_cast<bool>(indexed(far).index), kept);
    }
}

// A check box's appearances, its states on and Off, each in an object of
// its own.
QPDFObjectHandle check_box_appearances(Fixture& f, const std::string& on) {
    QPDF& q = f.qpdf();
    QPDFObjectHandle states = q.makeIndirectObject(f.parse("<< >>"));
    states.replaceKey(on, q.newStream("0 0 10 10 re f"));
    states.replaceKey("/Off", q.newStream("0 0 10 10 re S"));
    return q.makeIndirectObject(QPDFObjectHandle::newDictionary({{"/N", states}}));
}

TEST(FastRoad, WithFormsInScopeEverythingTheWidgetsReachIsInTheModel) {
    // A check box that is its own field, with its appearances and their
    // states in objects of their own, and a field above it.
    Fixture f;
    QPDF& q = f.qpdf();
    QPDFObjectHandle appearances = check_box_appearances(f, "/Yes");
    // The group is a field with no widget of its own. The box links to it by /Parent, and the
    // group lists the box in /Kids, so the two reach each other both ways.
    QPDFObjectHandle group = q.makeIndirectObject(f.parse("<< /FT /Btn /T (group) >>"));
    QPDFObjectHandle box = q.makeIndirectObject(
        f.parse("<< /Type /Annot /Subtype /Widget /T (box) /AS /Off /Rect [10 10 20 20] >>"));
    box.replaceKey("/AP", appearances);
    box.replaceKey("/Parent", group);
    group.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{box}));
    QPDFObjectHandle page = f.page("boxed");
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{box}));
    f.set_pages({page, f.page("plain")});
    f.catalog().replaceKey("/AcroForm", f.parse("<< /Fields [] >>"));
    f.catalog().getKey("/AcroForm").replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{group}));

    ModelScope forms;
    forms.forms = true;
    auto widget_on = [](PdfDocument& document, std::size_t page) {
        QPDFObjectHandle listed = document.qpdf->getAllPages().at(page);
        QPDFObjectHandle annots = listed.getKey("/Annots");
        return annots.getArrayItem(0);
    };
    const std::set<std::string> states{"/Off", "/Yes"};
    for (bool object_streams : {false, true}) {
        SCOPED_TRACE(object_streams ? "object streams" : "classic table");
        const std::string file = f.bytes(object_streams);
        // Source "a"'s page 2 is listed before its page 1, so the boxed page becomes the second
        // output page, read at index 1.
        Result<PdfDocument> reordered = assemble_document({{{"a", share(file)}}, {{"a", 2, 0}, {"a", 1, 0}}}, forms);
        ASSERT_TRUE(reordered) << reordered.error();
        ASSERT_TRUE(reordered->raw_road);
        QPDFObjectHandle widget = widget_on(*reordered, 1);
        EXPECT_EQ(widget.getKey("/AP").getKey("/N").getKeys(), states);
        EXPECT_EQ(widget.getKey("/Parent").getKey("/T").getUTF8Value(), "group");

        Result<PdfDocument> parsed = parse_pdf(share(file));
        ASSERT_TRUE(parsed) << parsed.error();
        // The whole-source road consumes the parsed document, which keeps the boxed page first.
        Result<PdfDocument> whole = whole_source_on_fast_road(std::move(*parsed), forms);
        ASSERT_TRUE(whole) << whole.error();
        ASSERT_TRUE(whole->raw_road);
        EXPECT_EQ(widget_on(*whole, 0).getKey("/AP").getKey("/N").getKeys(), states);
    }
}

TEST(FastRoad, AnInlineFieldsObjectAndWhatItReachesAreInTheModel) {
    // A check box written inline in the form's fields, with a copy on the
    // page; its appearances and their states are objects of their own.
    Fixture f;
    // unparse of the indirect appearance dictionary gives its reference text, so the inline box
    // refers to the separately stored appearances.
    const std::string box = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /AS /Off /Rect [10 10 20 20] /AP " +
                            check_box_appearances(f, "/On").unparse() + " >>";
    QPDFObjectHandle page = f.page("boxed");
    page.replaceKey("/Annots", f.parse("[" + box + "]"));
    f.set_pages({page, f.page("plain")});
    f.catalog().replaceKey("/AcroForm", f.parse("<< /Fields [" + box + "] >>"));
    const std::string file = f.bytes();

    ModelScope forms;
    forms.forms = true;
    Result<PdfDocument> parsed = parse_pdf(share(file));
    ASSERT_TRUE(parsed) << parsed.error();
    Result<PdfDocument> whole = whole_source_on_fast_road(std::move(*parsed), forms);
    Result<PdfDocument> reordered = assemble_document({{{"a", share(file)}}, {{"a", 2, 0}, {"a", 1, 0}}}, forms);
    // Both results are checked only here, after both are made. The whole document keeps the boxed
    // page at 0, and the reordered one has it at 1.
    for (auto [document, page] : {std::pair{&whole, 0}, std::pair{&reordered, 1}}) {
        ASSERT_TRUE(*document) << document->error();
        ASSERT_TRUE((*document)->raw_road);
        QPDF& model = *(*document)->qpdf;
        QPDFObjectHandle listed = model.getAllPages().at(page);
        QPDFObjectHandle widget = listed.getKey("/Annots").getArrayItem(0);
        // The inline widget must come out indirect, and the form's first field must be that same
        // object, so that filling the field changes what the page shows.
        ASSERT_TRUE(widget.isIndirect());
        QPDFObjectHandle field = model.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
        EXPECT_EQ(field.getObjGen(), widget.getObjGen());
        EXPECT_EQ(widget.getKey("/AP").getKey("/N").getKeys(), (std::set<std::string>{"/Off", "/On"}));
    }
}

// A file mapped as the export maps its sources.
SourceBytes mapped_with_its_file(const std::filesystem::path& path) {
    // Mapping failure throws with the path and the error, because the test has just written the
    // file.
    auto mapped = map_whole_file(path.string());
    if (!mapped) throw std::runtime_error("cannot map " + path.string() + ": " + mapped.error());
    return *mapped;
}

// A page under a redaction keeps its fonts out of the model; the reader
// reads them, and what they refer to, from the source's bytes.
TEST(ObjectReader, ReadsWhatTheModelHoldsAsStandInsFromTheSourcesBytes) {
    // Object 5 is the font. Its /Widths array refers to object 8 (333), /Encoding is a stream
    // (object 7), and /Gone names object 99, which is absent.
    const std::string content = "BT /F1 12 Tf (AB) Tj ET";
    const std::string file = raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /FirstChar 65 /Widths 6 0 R /Encoding 7 0 R /Gone 99 0 R >>",
        "[600 8 0 R]",
        "<< /WMode 1 /Length 2 >>\nstream\nxy\nendstream",
        "333",
    });
    ModelScope deep;
    deep.pages = {1};
    TempDir dir;
    // Held in memory, and mapped (the reader then reads the file, not the mapping).
    for (const SourceBytes& bytes : {SourceBytes(share(file)), mapped_with_its_file(dir.write("fonts.pdf", file))}) {
        Result<PdfDocument> assembled = assemble_document({{{"a", bytes}}, {{"a", 1, 0}}}, deep);
        ASSERT_TRUE(assembled) << assembled.error();
        ASSERT_TRUE(assembled->raw_road);
        QPDFObjectHandle page = assembled->qpdf->getAllPages().at(0);
        QPDFObjectHandle font_reference = page.getKey("/Resources").getKey("/Font").getKey("/F1");
        ASSERT_TRUE(font_reference.isIndirect());
        EXPECT_EQ(assembled->qpdf->getObject(font_reference.getObjGen()).getKeys(), std::set<std::string>{})
            << "the model holds the font as a stand-in";

        const ObjectReader read(*assembled);
        QPDFObjectHandle font = read.resolve(font_reference);
        ASSERT_TRUE(font.isDictionary());
        EXPECT_EQ(font.getKey("/FirstChar").getIntValue(), 65);
        QPDFObjectHandle widths = read.resolve(font.getKey("/Widths"));
        ASSERT_TRUE(widths.isArray());
        ASSERT_EQ(widths.getArrayNItems(), 2);
        // The second width is itself a reference to object 8 inside a value read from bytes, and
        // the reader resolves it to 333 as well.
        EXPECT_EQ(read.resolve(widths.getArrayItem(0)).getIntValue(), 600);
        EXPECT_EQ(read.resolve(widths.getArrayItem(1)).getIntValue(), 333);
        QPDFObjectHandle cmap = read.resolve(font.getKey("/Encoding"));
        ASSERT_TRUE(cmap.isDictionary()) << "a stream is read as its dictionary";
        EXPECT_EQ(cmap.getKey("/WMode").getIntValue(), 1);
        QPDFObjectHandle gone = font.getKey("/Gone");
        // A reference to an object the file lacks resolves to the same reference, not to null.
        EXPECT_EQ(read.resolve(gone).getObjGen(), gone.getObjGen()) << "a dangling reference is itself";

        EXPECT_EQ(read.resolve(QPDFObjectHandle::newInteger(4)).getIntValue(), 4);
        EXPECT_EQ(read.object(page.getObjGen()).getKey("/Type").getName(), "/Page");
        EXPECT_EQ(ObjectReader(*assembled->qpdf).resolve(font_reference).getKeys(), std::set<std::string>{})
            << "a reader of the qpdf document alone sees the stand-in";
    }
}

// An object is told the same whether it is named from the model (as a copy
// or a stand-in) or from a value read through the reader; the model's own
// new objects are told by their ids.
TEST(ObjectReader, TellsAnObjectTheSameWhetherNamedFromTheModelOrFromTheSource) {
    const std::string file = raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /Self 4 0 R /Page 3 0 R /Other 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 >>",
    });
    Result<PdfDocument> parsed = parse_pdf(share(file));
    ASSERT_TRUE(parsed) << parsed.error();
    Result<PdfDocument> whole = whole_source_on_fast_road(std::move(*parsed), ModelScope{});
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_TRUE(whole->raw_road);
    QPDFObjectHandle page = whole->qpdf->getAllPages().at(0);
    QPDFObjectHandle font_reference = page.getKey("/Resources").getKey("/Font").getKey("/F1");
    ASSERT_TRUE(font_reference.isIndirect());

    const ObjectReader read(*whole);
    QPDFObjectHandle font = read.resolve(font_reference);
    ASSERT_TRUE(read.identity(font_reference));
    EXPECT_EQ(read.identity(font.getKey("/Self")), read.identity(font_reference));
    // /Page 3 0 R from the source must match the model's copy of the page.
    EXPECT_EQ(read.identity(font.getKey("/Page")), read.identity(page));
    // A different source object (5) must get a different identity.
    EXPECT_NE(read.identity(font.getKey("/Other")), read.identity(font_reference));
    QPDFObjectHandle own = whole->qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    // An object made in the model after the road was built has no source origin; the test expects
    // its identity to carry the model's own id.
    EXPECT_EQ(read.identity(own), (ObjectIdentity{true, 0, own.getObjGen()}));
    // A direct value names no object, so it has no identity.
    EXPECT_EQ(read.identity(QPDFObjectHandle::newInteger(4)), std::nullopt);
}

// A page drawn on keeps its content streams out of the model; the reader
// gives their data, decoded by filters named through other objects.
TEST(ObjectReader, ReadsTheDataOfAStandInStream) {
    const std::string hex = "7120312030203020312030203020636D>";  // "q 1 0 0 1 0 0 cm"
    // Object 4's /Filter is a reference to the array in object 5. Decoding it needs that array
    // read from the source's bytes, and the hex data ends with the ">" marker of ASCIIHexDecode.
    const std::string file = raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents [4 0 R 6 0 R] >>",
        "<< /Length " + std::to_string(hex.size()) + " /Filter 5 0 R >>\nstream\n" + hex + "\nendstream",
        "[/ASCIIHexDecode]",
        "<< /Length 1 >>\nstream\nQ\nendstream",
    });
    ModelScope drawn;
    drawn.drawn_pages = {1};
    Result<PdfDocument> parsed = parse_pdf(share(file));
    ASSERT_TRUE(parsed) << parsed.error();
    Result<PdfDocument> whole = whole_source_on_fast_road(std::move(*parsed), drawn);
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_TRUE(whole->raw_road);
    QPDFObjectHandle page = whole->qpdf->getAllPages().at(0);
    QPDFObjectHandle contents = page.getKey("/Contents");
    ASSERT_EQ(contents.getArrayNItems(), 2);
    EXPECT_ANY_THROW(contents.getArrayItem(0).getRawStreamData()) << "the model holds a stand-in, without data";

    const ObjectReader read(*whole);
    EXPECT_EQ(read.stream_data(contents.getArrayItem(0)), "q 1 0 0 1 0 0 cm");
    EXPECT_EQ(read.stream_data(contents.getArrayItem(1)), "Q");
    // A value that is not a stream gives no data, rather than an empty string.
    EXPECT_EQ(read.stream_data(QPDFObjectHandle::newInteger(3)), std::nullopt);
}

// A file whose objects stand in the reverse order of their numbers, pages
// with content streams of about a MiB each (every other one with its Length
// in an object of its own).
std::string reversed_file_with_large_streams(int pages, std::vector<std::string>& contents) {
    // Slot 1 (object 2, the page tree) is filled in at the end, once every page's number is known
    // for /Kids.
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        // Objects are numbered from 1, so the next body's number is the current size plus one.
        int page = static_cast<int>(bodies.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        std::string content = "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET\n";
        while (content.size() < (1u << 20)) content += "% padding " + std::to_string(content.size()) + "\n";
        contents.push_back(content);
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                         std::to_string(page + 1) + " 0 R >>");
        // The page takes number p and its stream p+1. On odd pages the stream's Length points at
        // p+2, whose body is pushed right after the stream.
        if (i % 2 == 0) {
            bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                             "\nendstream");
        } else {
            bodies.push_back("<< /Length " + std::to_string(page + 2) + " 0 R >>\nstream\n" + content +
                             "\nendstream");
            bodies.push_back(std::to_string(content.size()));
        }
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";

    // The bodies are written in reverse order of their numbers, so the file order and the number
    // order disagree.
    return raw_pdf_backwards(bodies);
}

// The index reads a mapped file front to back and lets the pages it passed
// go; what it points at must still read as the file's bytes afterwards.
TEST(SourceIndex, ReadsAMappedFileInFileOrderAndKeepsPointingAtItsBytes) {
    std::vector<std::string> contents;
    const std::string bytes = reversed_file_with_large_streams(8, contents);
    TempDir dir;
    auto document = parse_pdf(mapped_with_its_file(dir.write("reversed.pdf", bytes)));
    ASSERT_TRUE(document) << document.error();
    auto index = SourceIndex::build(document->bytes, *document->qpdf);
    ASSERT_TRUE(index) << index.error();
    std::vector<std::string> found;
    for (std::size_t n = 1; n < index->size(); ++n) {
        const RawObject& object = index->at(n);
        ASSERT_TRUE(object.present) << n;
        // Streams come out in object-number order, which is page order, so found must equal
        // contents exactly.
        if (object.is_stream) found.emplace_back(index->data(object));
        if (object.type == RawType::page) {
            // Each page body must still read as the file's bytes after the index has moved past
            // that part of the mapping.
            EXPECT_TRUE(index->body(object).starts_with("<< /Type /Page /Parent 2 0 R")) << n;
        }
    }
    EXPECT_EQ(found, contents);

    // With an empty scope, the large streams are written from the source's bytes, so each content
    // must appear verbatim in the output.
    auto whole = whole_source_on_fast_road(std::move(*document), ModelScope{});
    ASSERT_TRUE(whole) << whole.error();
    auto written = write_pdf(*whole);
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(qpdf_check_clean(*written)) << qpdf_check(*written).output;
    EXPECT_EQ(qpdf_page_count(*written), 8);
    for (const std::string& content : contents) EXPECT_NE(written->find(content), std::string::npos);
}

// Saved to a file, a mapped source's streams that are larger than the
// buffer go to the file past it: the file must hold what the memory form
// holds, with every offset after them still right.
TEST(FastRoad, SavingAMappedSourceGivesTheMemoryForm) {
    std::vector<std::string> contents;
    const std::string bytes = reversed_file_with_large_streams(4, contents);
    TempDir dir;
    // The document is parsed again for each cross-reference kind, because
    // whole_source_on_fast_road consumes it.
    for (XrefKind kind : {XrefKind::table, XrefKind::stream}) {
        SCOPED_TRACE(kind == XrefKind::table ? "classic table" : "cross-reference stream");
        auto document = parse_pdf(mapped_with_its_file(dir.write("large.pdf", bytes)));
        ASSERT_TRUE(document) << document.error();
        auto whole = whole_source_on_fast_road(std::move(*document), ModelScope{});
        ASSERT_TRUE(whole) << whole.error();
        ASSERT_TRUE(whole->raw_road);
        // The cross-reference kind is set before both writes, so the memory form and the saved
        // file are built the same way.
        whole->xref_kind = kind;
        auto in_memory = write_pdf(*whole);
        ASSERT_TRUE(in_memory) << in_memory.error();
        auto target = dir.path() / "out.pdf";
        ASSERT_TRUE(save_pdf(*whole, target));
        const std::string saved = read_file(target);
        // The file and the memory form must match byte for byte, which covers the offsets written
        // after the large streams.
        EXPECT_TRUE(saved == *in_memory) << "the file and the memory form agree";
        EXPECT_TRUE(qpdf_check_clean(saved)) << qpdf_check(saved).output;
        EXPECT_EQ(qpdf_page_count(saved), 4);
        for (const std::string& content : contents) EXPECT_NE(saved.find(content), std::string::npos);
    }
}

}  // namespace
}  // namespace sheafmill
