// The line art of a content under the regions, operation by operation: what
// is cut, what is written as it was read, and what a fill-and-stroke, a
// clip and a shading become.
#include "pdf_edit/redaction/scrub_paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_edit/redaction/scrub_interpreter.hpp"

namespace sheafmill {
namespace {

// The encoded result of a scrub, or in text the failing stage with its message; changed and
// emptied come from the scrub result.
struct Scrubbed {
    std::string text;
    bool changed = false;
    std::vector<MarkedContentRef> emptied;
};

// Parses, scrubs against the regions and encodes the content. An error at any stage becomes the
// text, so a comparison with the expected content fails and shows that error.
Scrubbed scrub(const std::string& content, const std::vector<PdfRect>& regions) {
    Result<std::vector<ParsedOperation>> parsed = parse_content(content);
    if (!parsed) return {"parse error: " + parsed.error(), false, {}};
    Result<ScrubbedContent> scrubbed = scrub_content(*parsed, {}, regions, {}, nullptr);
    if (!scrubbed) return {"scrub error: " + scrubbed.error(), false, {}};
    Result<std::string> encoded = encode_scrubbed(*scrubbed);
    if (!encoded) return {"encode error: " + encoded.error(), false, {}};
    return {*encoded, scrubbed->changed, scrubbed->emptied_marked_content};
}

// The content as the scrub writes what it keeps: one operation a line.
std::string as_kept(const std::string& content) {
    Result<std::vector<ParsedOperation>> parsed = parse_content(content);
    if (!parsed) return "parse error";
    std::vector<ContentOperation> copies;
    for (const ParsedOperation& operation : *parsed) copies.push_back(unchanged_operation(operation));
    Result<std::string> encoded = encode_content(copies);
    return encoded ? *encoded : "encode error";
}

// The one region used throughout: the square on the page from 100 100 to 200 200.
const PdfRect region{100, 100, 200, 200};

struct PathCase {
    const char* what;
    std::string content;
    std::string expected;  // the content written, one operation a line
};

// For example, "50 120 100 20 re f" spans x 50 to 150, so only x 50 to 100 stays. That part is
// written as m, three l and h, starting where the cut met the edge at 100 140. The background case
// checks that a fill around the whole region is kept as it was read.
TEST(ScrubPaths, CutsWhatEntersARegionAndWritesTheRestAsItWasRead) {
    const std::vector<PathCase> cases = {
        {"a square wholly inside goes, with its painting", "1 0 0 rg 120 120 20 20 re f 0 g",
         "1 0 0 rg\n0 g"},
        {"a subpath inside goes, one apart from it stays as it was read",
         "120 120 20 20 re 300.50 300 10 10 re f", "300.50 300 10 10 re\nf"},
        {"a square crossing the edge keeps the part outside", "50 120 100 20 re f",
         "100 140 m\n50 140 l\n50 120 l\n100 120 l\nh\nf"},
        {"a line crossing the edge is cut there", "2 w 50 150 m 250 150 l S",
         "2 w\n50 150 m\n100 150 l\n200 150 m\n250 150 l\nS"},
        {"a closed stroke cut opens where it was cut", "50 50 m 150 50 l 150 150 l 50 150 l h S",
         "100 150 m\n50 150 l\n50 50 l\n150 50 l\n150 100 l\nS"},
        {"a dashed line cut at a region goes on with its dashes where they were",
         "[3 2] 1 d 50 150 m 250 150 l S",
         "[3 2] 1 d\nq\n[3 2] 1 d\n50 150 m\n100 150 l\nS\nQ\nq\n[3 2] 151 d\n200 150 m\n250 150 l\nS\nQ"},
        {"a fill-and-stroke becomes a fill and a stroke of different paths", "50 120 100 20 re B",
         "100 140 m\n50 140 l\n50 120 l\n100 120 l\nh\nf\n100 140 m\n50 140 l\n50 120 l\n100 120 l\nS"},
        {"a path that also clips keeps its clip as it was", "50 120 100 20 re W n 50 120 100 20 re W* f",
         "50 120 100 20 re\nW\nn\n100 140 m\n50 140 l\n50 120 l\n100 120 l\nh\nf\n50 120 100 20 re\nW*\nn"},
        {"a background under the whole region stays", "0 0 612 792 re f", "0 0 612 792 re\nf"},
        {"a curve near a region that does not enter it stays", "90 90 m 102 150 102 150 90 210 c S",
         "90 90 m\n102 150 102 150 90 210 c\nS"},
        {"a path that something interrupts stays as it was read", "120 120 m 0 g 140 140 l S",
         "120 120 m\n0 g\n140 140 l\nS"},
        {"a path built and never painted stays", "120 120 m 140 140 l", "120 120 m\n140 140 l"},
        {"a path ended without painting stays", "120 120 m 140 140 l n", "120 120 m\n140 140 l\nn"},
        {"a shading under no clip is clipped out of the region", "/Sh0 sh",
         "q\n100002 100002 m\n-100002 100002 l\n-100002 -100002 l\n100002 -100002 l\nh\n"
         "100 100 m\n100 200 l\n200 200 l\n200 100 l\nh\nW\nn\n/Sh0 sh\nQ"},
        {"a shading clipped away from the region stays", "q 300 300 50 50 re W n /Sh0 sh Q",
         "q\n300 300 50 50 re\nW\nn\n/Sh0 sh\nQ"},
        {"a shading clipped within the region goes", "q 120 120 50 50 re W n /Sh0 sh Q",
         "q\n120 120 50 50 re\nW\nn\nQ"},
    };
    for (const PathCase& c : cases) {
        // Names the case in any failure message.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scrub(c.content, {region}).text, c.expected);
    }
}

TEST(ScrubPaths, DrawnThroughTheMatrixAreCutInPageSpaceAndWrittenInUserSpace) {
    // Twice the size from 0 0: the square from 25 60 to 75 70 reaches 50 120
    // to 150 140 on the page.
    EXPECT_EQ(scrub("q 2 0 0 2 0 0 cm 25 60 50 10 re f Q", {region}).text,
              "q\n2 0 0 2 0 0 cm\n50 70 m\n25 70 l\n25 60 l\n50 60 l\nh\nf\nQ");
}

TEST(ScrubPaths, ContentWithoutLineArtUnderTheRegionsIsWrittenAsItWasRead) {
    // Every construction operator appears, all of them far from the region. The page-size "re W n"
    // only clips, so the result must equal the content copied unchanged, and the scrub must report
    // no change.
    const std::string drawing =
        "q 0.5 w 1 0 0 RG 10 10 m 20 20 l 30 10 40 20 50 10 c 60 20 70 10 v 80 20 90 10 y h S "
        "0 0 1 rg 300 300 50 50 re 310 310 m 320 320 l h f* 0 0 612 792 re W n Q";
    const Scrubbed scrubbed = scrub(drawing, {region});
    EXPECT_EQ(scrubbed.text, as_kept(drawing));
    EXPECT_FALSE(scrubbed.changed);
}

TEST(ScrubPaths, ASequenceAroundRemovedLineArtCountsAsEmptied) {
    // The sequence marked 3 holds only a square inside the region, so everything in it goes and it
    // is reported as emptied. The sequence marked 4, far from the region, keeps its square.
    const Scrubbed scrubbed =
        scrub("/Figure <</MCID 3>> BDC 120 120 20 20 re f EMC /Figure <</MCID 4>> BDC 300 300 20 20 re f EMC",
              {region});
    EXPECT_TRUE(scrubbed.changed);
    ASSERT_EQ(scrubbed.emptied.size(), 1u);
    EXPECT_EQ(scrubbed.emptied[0].mcid, 3);
}

TEST(ScrubPaths, CoordinatesBeyondReachFailTheScrub) {
    // Coordinates this large make cutting the line art fail; only the failing stage and the start
    // of the message are checked.
    EXPECT_TRUE(scrub("150 150 m 100000000000000000 150 l 100000000000000000 160 l f", {region})
                    .text.starts_with("scrub error: cut line art"));
}

}  // namespace
}  // namespace sheafmill
