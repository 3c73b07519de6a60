// The structure elements of content a redaction took away lose their
// replacement texts, titles and associated files, and so do the elements above them;
// the other elements keep theirs.
#include "pdf_edit/redaction/redact_structure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

QPDFObjectHandle indirect(Fixture& f, const std::string& syntax) {
    return f.qpdf().makeIndirectObject(f.parse(syntax));
}

// Each test element gets all five keys; its "AF" holds one file specification, so each cleared
// element adds one entry to `files`.
constexpr const char* texts =
    "/Alt (said) /ActualText (said) /E (said) /T (said) /AF [<< /Type /Filespec /F (said.xml) >>]";

// True while any of the five keys remains, so a false result means every one of them went.
bool has_texts(QPDFObjectHandle element) {
    return std::ranges::any_of(std::vector<std::string>{"/Alt", "/ActualText", "/E", "/T", "/AF"},
                               [&](const std::string& key) { return element.hasKey(key); });
}

// Two lost sequences on the page and one in the form lead, through an intermediate parent-tree
// node, to two owners and their ancestors; sibling elements listed in the same parent-tree entries
// stay as they are.
TEST(ClearStructureTexts, TheElementsOfLostContentAndTheirAncestorsLoseTheirTexts) {
    Fixture f;
    // "StructParents" 0 selects the parent tree's key 0, the entry listing the page's owners.
    QPDFObjectHandle page = f.page("x", "/StructParents 0");
    QPDFObjectHandle form = f.qpdf().newStream("BT ET");
    // Key 7 selects the form's entry; the form's content is "BT ET", so ownership comes only from
    // the tree.
    form.getDict().replaceKey("/StructParents", QPDFObjectHandle::newInteger(7));
    f.set_pages({page});

    // The root is no "StructElem": the upward walk stops there, and the root is not among the
    // cleared elements.
    QPDFObjectHandle root = indirect(f, "<< /Type /StructTreeRoot >>");
    QPDFObjectHandle document = indirect(f, "<< /Type /StructElem /S /Document " + std::string(texts) + " /P " +
                                                root.unparse() + " >>");
    QPDFObjectHandle section = indirect(f, "<< /Type /StructElem /S /Sect " + std::string(texts) + " /P " +
                                               document.unparse() + " >>");
    // Each element names its marked content in its kids.
    auto element = [&](QPDFObjectHandle parent, const std::string& kids) {
        return indirect(f, "<< /Type /StructElem /S /Formula " + std::string(texts) + " /P " + parent.unparse() +
                               " " + kids + " >>");
    };
    // On the page an element names its sequence by "Pg" plus an integer "K", which is the MCID.
    const std::string on_page = "/Pg " + page.unparse() + " /K ";
    // In the form the kid is a marked-content reference whose "Stm" names the form's stream.
    const std::string in_form = "/K << /Type /MCR /Stm " + form.unparse() + " /MCID ";
    QPDFObjectHandle lost_on_page = element(section, on_page + "1");
    QPDFObjectHandle kept_on_page = element(document, on_page + "0");
    QPDFObjectHandle lost_in_form = element(document, in_form + "0 >>");
    QPDFObjectHandle kept_in_form = element(document, in_form + "1 >>");
    // The parent tree with an intermediate node, as long trees are written.
    QPDFObjectHandle leaf = indirect(f, "<< /Limits [0 7] /Nums [0 [" + kept_on_page.unparse() + " " +
                                            lost_on_page.unparse() + "] 7 [" + lost_in_form.unparse() + " " +
                                            kept_in_form.unparse() + "]] >>");
    root.replaceKey("/ParentTree", f.parse("<< /Kids [" + leaf.unparse() + "] >>"));
    f.catalog().replaceKey("/StructTreeRoot", root);

    // MCID 5 on the page has no owner among entry 0's elements, so it is passed over;
    // `covered_pages` is empty.
    const ClearedStructure cleared = clear_structure_texts(
        f.qpdf(), {{page.getObjGen(), 1}, {page.getObjGen(), 5}, {form.getObjGen(), 0}}, {}, ObjectReader(f.qpdf()));
    // lost_on_page climbs through section to document; lost_in_form reaches document too, and the
    // set holds document once: four elements.
    EXPECT_EQ(cleared.elements, (std::set<QPDFObjGen>{lost_on_page.getObjGen(), section.getObjGen(),
                                                      document.getObjGen(), lost_in_form.getObjGen()}));
    EXPECT_EQ(cleared.files.size(), 4u);  // the file each of them named
    EXPECT_FALSE(has_texts(lost_on_page));
    EXPECT_FALSE(has_texts(section));
    EXPECT_FALSE(has_texts(document));
    EXPECT_FALSE(has_texts(lost_in_form));
    // Clearing document does not reach down to its other children.
    EXPECT_TRUE(has_texts(kept_on_page));
    EXPECT_TRUE(has_texts(kept_in_form));
}

TEST(ClearStructureTexts, ADocumentWithoutATreeOrWithoutStructParentsIsLeftAlone) {
    Fixture f;
    QPDFObjectHandle page = f.page("x");
    f.set_pages({page});
    const ObjectReader read(f.qpdf());
    // Without a "StructTreeRoot" the call has nothing to walk.
    clear_structure_texts(f.qpdf(), {{page.getObjGen(), 0}}, {}, read);  // no tree at all
    QPDFObjectHandle element = indirect(f, "<< /Type /StructElem /S /P " + std::string(texts) + " >>");
    f.catalog().replaceKey("/StructTreeRoot",
                           f.parse("<< /Type /StructTreeRoot /ParentTree << /Nums [0 [" + element.unparse() +
                                   "]] >> >>"));
    // Key 0 lists the element, but the page has no "StructParents" to reach it.
    clear_structure_texts(f.qpdf(), {{page.getObjGen(), 0}}, {}, read);  // the page has no StructParents
    EXPECT_TRUE(has_texts(element));
}

TEST(PointStructureAtCopies, MarkedContentAndObjectReferencesLeadToTheCopies) {
    Fixture f;
    QPDFObjectHandle form = f.qpdf().newStream("BT ET");
    form.getDict().replaceKey("/StructParents", QPDFObjectHandle::newInteger(3));
    QPDFObjectHandle form_copy = f.qpdf().newStream("BT ET");
    // The shallow copy of the dictionary keeps "StructParents" 3, as a copy must for the tree to
    // stay consistent.
    form_copy.replaceDict(form.getDict().shallowCopy());
    QPDFObjectHandle image = f.qpdf().newStream("x");
    image.getDict().replaceKey("/StructParent", QPDFObjectHandle::newInteger(4));
    QPDFObjectHandle image_copy = f.qpdf().newStream("y");
    image_copy.replaceDict(image.getDict().shallowCopy());
    QPDFObjectHandle other = f.qpdf().newStream("z");

    // The second reference's "Stm" is a stream that `copies` does not map, so it must keep
    // pointing at that stream.
    QPDFObjectHandle in_form = indirect(f, "<< /Type /StructElem /S /P /K [<< /Type /MCR /MCID 0 /Stm " +
                                               form.unparse() + " >> << /Type /MCR /MCID 1 /Stm " + other.unparse() +
                                               " >>] >>");
    QPDFObjectHandle figure =
        indirect(f, "<< /Type /StructElem /S /Figure /K << /Type /OBJR /Obj " + image.unparse() + " >> >>");
    // Key 4 maps straight to the figure, not to an array: a "StructParent" names one element.
    f.catalog().replaceKey("/StructTreeRoot",
                           f.parse("<< /Type /StructTreeRoot /ParentTree << /Nums [3 [" + in_form.unparse() + "] 4 " +
                                   figure.unparse() + "] >> >>"));

    point_structure_at_copies(f.qpdf(), {{form.getObjGen(), form_copy.getObjGen()},
                                         {image.getObjGen(), image_copy.getObjGen()}});
    EXPECT_EQ(in_form.getKey("/K").getArrayItem(0).getKey("/Stm").getObjGen(), form_copy.getObjGen());
    EXPECT_EQ(in_form.getKey("/K").getArrayItem(1).getKey("/Stm").getObjGen(), other.getObjGen());
    // The object reference's "Obj" now names the image copy instead of the original.
    EXPECT_EQ(figure.getKey("/K").getKey("/Obj").getObjGen(), image_copy.getObjGen());
}

}  // namespace
}  // namespace sheafmill
