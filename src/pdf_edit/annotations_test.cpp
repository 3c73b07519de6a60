// Listing a page's annotations and taking one kind off every page.
#include "pdf_edit/annotations.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// Lists the subtype names of the page's annotations in array order, with the slash; qpdf is unused
// and the cast silences the warning.
std::vector<std::string> subtypes_on(QPDF& qpdf, QPDFObjectHandle page) {
    std::vector<std::string> out;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return out;
    for (auto& a : annots.aitems()) out.push_back(a.getKey("/Subtype").getName());
    (void)qpdf;
    return out;
}

TEST(PageAnnotationRefs, ReadsReferencesOnly) {
    Fixture f;
    auto a = f.qpdf().makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Text >>"));
    auto b = f.qpdf().makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Ink >>"));
    auto direct = f.page("direct");
    // Mixes references with an inline dictionary, which the call must skip.
    direct.replaceKey("/Annots", f.parse("[ " + a.unparse() + " << /Subtype /Inline >> " + b.unparse() + " ]"));
    auto by_reference = f.page("by reference");
    // An indirect /Annots array is followed and read like a direct one.
    by_reference.replaceKey("/Annots",
                            f.qpdf().makeIndirectObject(f.parse("[ " + b.unparse() + " " + a.unparse() + " ]")));
    auto not_an_array = f.page("not an array");
    // /Annots here is a dictionary, not an array, so the page yields nothing.
    not_an_array.replaceKey("/Annots", f.qpdf().makeIndirectObject(f.parse("<< /Subtype /Text >>")));
    auto none = f.page("none");
    f.set_pages({direct, by_reference, not_an_array, none});

    using Ids = std::vector<QPDFObjGen>;
    EXPECT_EQ(page_annotation_refs(f.qpdf(), direct.getObjGen()), (Ids{a.getObjGen(), b.getObjGen()}));
    EXPECT_EQ(page_annotation_refs(f.qpdf(), by_reference.getObjGen()), (Ids{b.getObjGen(), a.getObjGen()}));
    EXPECT_TRUE(page_annotation_refs(f.qpdf(), not_an_array.getObjGen()).empty());
    EXPECT_TRUE(page_annotation_refs(f.qpdf(), none.getObjGen()).empty());
    // The annotation's id stands for a dictionary with no /Annots key.
    EXPECT_TRUE(page_annotation_refs(f.qpdf(), a.getObjGen()).empty());  // no Annots on an annotation
    // Object 999 does not exist, which must still give an empty list rather than an error.
    EXPECT_TRUE(page_annotation_refs(f.qpdf(), QPDFObjGen(999, 0)).empty());
}

TEST(RemoveAnnotationsBySubtype, KeepsOtherKindsAndRewritesAnnots) {
    Fixture f;
    auto make = [&](const std::string& subtype) {
        return f.qpdf().makeIndirectObject(f.parse("<< /Type /Annot /Subtype " + subtype + " >>"));
    };
    // lower_ink has the subtype /ink, which must survive a case-exact match on Ink.
    auto ink = make("/Ink"), text = make("/Text"), lower_ink = make("/ink"), link = make("/Link");
    auto mixed = f.page("mixed");
    mixed.replaceKey("/Annots", f.parse("[ " + ink.unparse() + " " + text.unparse() + " " + lower_ink.unparse() +
                                        " << /Subtype /Ink >> ]"));
    auto only_ink = f.page("only ink");
    only_ink.replaceKey("/Annots", f.parse("[ " + ink.unparse() + " ]"));
    auto shared_array = f.page("shared array");
    // An indirect array holding only a link checks that an untouched page's array is still
    // rewritten.
    auto array = f.qpdf().makeIndirectObject(f.parse("[ " + link.unparse() + " ]"));
    shared_array.replaceKey("/Annots", array);
    auto inline_only = f.page("inline only");
    inline_only.replaceKey("/Annots", f.parse("[ << /Subtype /Ink >> ]"));
    f.set_pages({mixed, only_ink, shared_array, inline_only});

    // The subtype is passed without its slash.
    ASSERT_TRUE(remove_annotations_by_subtype(f.qpdf(), "Ink"));

    // Letter case counts; the inline dictionary goes with the rewrite.
    EXPECT_EQ(subtypes_on(f.qpdf(), mixed), (std::vector<std::string>{"/Text", "/ink"}));
    EXPECT_FALSE(only_ink.hasKey("/Annots"));
    // A referenced array becomes a direct one, even with nothing removed.
    EXPECT_FALSE(shared_array.getKey("/Annots").isIndirect());
    EXPECT_EQ(subtypes_on(f.qpdf(), shared_array), (std::vector<std::string>{"/Link"}));
    // Without any reference the page is left as it was.
    EXPECT_EQ(inline_only.getKey("/Annots").unparse(), "[ << /Subtype /Ink >> ]");
}

}  // namespace
}  // namespace sheafmill
