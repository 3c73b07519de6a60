// A file that only the cleared structure elements named leaves every place
// that lists it; one that what is still shown names stays everywhere.
#include "pdf_edit/redaction/redact_associated_files.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// The texts of an array, every one or every other (the keys of a leaf's
// "Names").
std::vector<std::string> texts(QPDFObjectHandle array, int step = 1) {
    std::vector<std::string> out;
    // With step 2 on a leaf's "Names", i takes 0, 2, 4…, so only the keys are read and the file
    // specifications between them are skipped.
    for (int i = 0; i < array.getArrayNItems(); i += step) out.push_back(array.getArrayItem(i).getUTF8Value());
    return out;
}

// Gives the objects an array names as a set, so order does not matter; a key that drop_from
// removed reads as a non-array and gives the empty set.
std::set<QPDFObjGen> ids_in(QPDFObjectHandle array) {
    std::set<QPDFObjGen> ids;
    if (!array.isArray()) return ids;
    for (const QPDFObjectHandle& item : array.aitems()) ids.insert(item.getObjGen());
    return ids;
}

TEST(DropCoveredFiles, AFileOnlyCoveredContentNamesLeavesEveryPlaceThatListsIt) {
    // Which place, besides the cleared element, names the covered file in each case; it decides
    // whether the file stays.
    enum class Also { nobody, kept_element, cleared_element, other_page, shown_attachment, covered_attachment };
    struct Case {
        const char* what;
        Also also;
        bool goes;
    };
    const std::vector<Case> cases = {
        {"named by nothing else", Also::nobody, true},
        {"named by an element that kept its glyphs", Also::kept_element, false},
        {"named by another cleared element", Also::cleared_element, true},
        {"named by a page without regions", Also::other_page, false},
        {"attached by an annotation that is still shown", Also::shown_attachment, false},
        {"attached by a covered annotation", Also::covered_attachment, true},
    };
    // Each case builds its own Fixture, so no drop carries over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto indirect = [&](const std::string& syntax) { return f.qpdf().makeIndirectObject(f.parse(syntax)); };
        QPDFObjectHandle math = f.qpdf().newStream("<math>covered</math>");
        // The file under test: its identities are its own object and the stream `math`.
        QPDFObjectHandle covered = indirect("<< /Type /Filespec /F (a.xml) /EF << /F " + math.unparse() + " >> >>");
        // Another specification of the same stream, as some writers list it.
        QPDFObjectHandle same_stream = indirect("<< /Type /Filespec /F (c.xml) /EF << /UF " + math.unparse() + " >> >>");
        // A file with a stream of its own that only content still shown names, so it stays in
        // every case.
        QPDFObjectHandle other = indirect("<< /Type /Filespec /F (b.xml) /EF << /F " +
                                          f.qpdf().newStream("<math>shown</math>").unparse() + " >> >>");
        // leaf_one keeps b.xml whatever happens, so its "Limits" shrink from [a.xml b.xml] to
        // [b.xml b.xml] when a.xml goes.
        QPDFObjectHandle leaf_one = indirect("<< /Limits [(a.xml) (b.xml)] /Names [(a.xml) " + covered.unparse() +
                                             " (b.xml) " + other.unparse() + "] >>");
        // leaf_two holds only the second specification of `math`, so it goes with `covered` and
        // leaves the leaf empty.
        QPDFObjectHandle leaf_two =
            indirect("<< /Limits [(c.xml) (c.xml)] /Names [(c.xml) " + same_stream.unparse() + "] >>");
        QPDFObjectHandle middle = indirect("<< /Limits [(a.xml) (c.xml)] /Kids [" + leaf_one.unparse() + " " +
                                           leaf_two.unparse() + "] >>");
        // The tree's root has no "Limits", so only middle and the leaves get new ones.
        f.catalog().replaceKey("/Names", f.parse("<< /EmbeddedFiles << /Kids [" + middle.unparse() + "] >> >>"));
        f.catalog().replaceKey("/AF", f.parse("[" + covered.unparse() + " " + other.unparse() + "]"));

        // Only the attachment cases make the annotation name `covered` by its "FS"; otherwise it
        // names `other`.
        const bool attachment = c.also == Also::shown_attachment || c.also == Also::covered_attachment;
        QPDFObjectHandle annotation =
            indirect("<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS " +
                     (attachment ? covered : other).unparse() + " >>");
        QPDFObjectHandle redacted = f.page("x", "/AF [" + covered.unparse() + " " + other.unparse() + "] /Annots [" +
                                                    annotation.unparse() + "]");
        // Only in the other_page case does the unredacted page name `covered`, which keeps it.
        QPDFObjectHandle shown = f.page("x", c.also == Also::other_page ? "/AF [" + covered.unparse() + "]" : "");
        f.set_pages({redacted, shown});

        // The tree: the cleared element (its "AF" already gone) and its
        // parent, and an element that kept its glyphs.
        QPDFObjectHandle parent = indirect("<< /Type /StructElem /S /Sect" +
                                           std::string(c.also == Also::cleared_element ? " /AF [" + covered.unparse() + "]" : "") +
                                           " >>");
        // The cleared element has no "AF" of its own; its parent is cleared too, so a parent "AF"
        // (cleared_element case) does not keep the file.
        QPDFObjectHandle cleared_element = indirect("<< /Type /StructElem /S /Formula /P " + parent.unparse() + " >>");
        parent.replaceKey("/K", QPDFObjectHandle::newArray({cleared_element}));
        // The MCR kid marks this element as content that kept its glyphs; the walk skips that kid.
        QPDFObjectHandle kept = indirect("<< /Type /StructElem /S /Formula /K [<< /Type /MCR /MCID 1 >>] /AF [" +
                                         (c.also == Also::kept_element ? covered : other).unparse() +
                                         "] >>");
        f.catalog().replaceKey("/StructTreeRoot",
                               f.parse("<< /Type /StructTreeRoot /K [" + parent.unparse() + " " + kept.unparse() + "] >>"));

        // The first set holds the cleared elements, the second the files they named.
        ClearedStructure cleared{{cleared_element.getObjGen(), parent.getObjGen()}, {covered}};
        std::set<QPDFObjGen> covered_annotations;
        // A covered annotation's "FS" keeps nothing, so only shown_attachment keeps the file
        // through the annotation.
        if (c.also == Also::covered_attachment) covered_annotations.insert(annotation.getObjGen());
        // Both pages are in the page map, but only `redacted` has its "AF" trimmed.
        drop_covered_files(f.qpdf(), {redacted.getObjGen(), shown.getObjGen()}, cleared, {redacted.getObjGen()},
                           covered_annotations, ObjectReader(f.qpdf()));

        if (c.goes) {
            EXPECT_EQ(texts(leaf_one.getKey("/Names"), 2), std::vector<std::string>{"b.xml"});
            // Kids are given limits before their parents, so middle's limits below are read from
            // leaf_one's new ones.
            EXPECT_EQ(texts(leaf_one.getKey("/Limits")), (std::vector<std::string>{"b.xml", "b.xml"}));
            // same_stream shares the stream `math` with `covered`, so it counts as the same file
            // and leaf_two loses its only pair.
            ASSERT_EQ(middle.getKey("/Kids").getArrayNItems(), 1);  // the leaf left empty went
            EXPECT_EQ(middle.getKey("/Kids").getArrayItem(0).getObjGen(), leaf_one.getObjGen());
            EXPECT_EQ(texts(middle.getKey("/Limits")), (std::vector<std::string>{"b.xml", "b.xml"}));
            EXPECT_EQ(ids_in(f.catalog().getKey("/AF")), std::set{other.getObjGen()});
            EXPECT_EQ(ids_in(redacted.getKey("/AF")), std::set{other.getObjGen()});
        } else {
            EXPECT_EQ(texts(leaf_one.getKey("/Names"), 2), (std::vector<std::string>{"a.xml", "b.xml"}));
            EXPECT_EQ(texts(leaf_one.getKey("/Limits")), (std::vector<std::string>{"a.xml", "b.xml"}));
            EXPECT_EQ(middle.getKey("/Kids").getArrayNItems(), 2);
            EXPECT_EQ(texts(middle.getKey("/Limits")), (std::vector<std::string>{"a.xml", "c.xml"}));
            EXPECT_EQ(ids_in(f.catalog().getKey("/AF")), (std::set{covered.getObjGen(), other.getObjGen()}));
            EXPECT_EQ(ids_in(redacted.getKey("/AF")), (std::set{covered.getObjGen(), other.getObjGen()}));
        }
        EXPECT_TRUE(kept.hasKey("/AF"));  // the elements' own lists are not this one's to change
    }
}

// The empty `cleared` makes the first call return before any walk, so the page keeps its "AF".
TEST(DropCoveredFiles, AListLeftEmptyGoesAndADocumentWithoutFilesIsLeftAlone) {
    Fixture f;
    // Without "EF", the file's only identity is its own object.
    QPDFObjectHandle covered = f.qpdf().makeIndirectObject(f.parse("<< /Type /Filespec /F (a.xml) >>"));
    QPDFObjectHandle page = f.page("x", "/AF [" + covered.unparse() + "]");
    f.set_pages({page});
    f.catalog().replaceKey("/AF", covered);  // one file alone, not in an array
    const ObjectReader read(f.qpdf());
    drop_covered_files(f.qpdf(), {page.getObjGen()}, {}, {page.getObjGen()}, {}, read);
    EXPECT_TRUE(page.hasKey("/AF"));  // nothing was cleared

    // Both lists named only `covered`: the page's array left empty loses its key, and the
    // catalog's lone dictionary is removed whole.
    drop_covered_files(f.qpdf(), {page.getObjGen()}, {{}, {covered}}, {page.getObjGen()}, {}, read);
    EXPECT_FALSE(page.hasKey("/AF"));
    EXPECT_FALSE(f.catalog().hasKey("/AF"));
}

}  // namespace
}  // namespace sheafmill
