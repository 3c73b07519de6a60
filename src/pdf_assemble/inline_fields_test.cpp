// Inline fields and widgets given objects of their own: which become one
// object, which stay apart, and what they are told of their page and field.
#include "pdf_assemble/inline_fields.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

constexpr const char* kSignature = "/Type /Annot /Subtype /Widget /FT /Sig /T (sign) /Rect [10 10 90 30]";
constexpr const char* kElsewhere = "/Type /Annot /Subtype /Widget /FT /Sig /T (sign) /Rect [0 0 5 5]";

QPDFObjectHandle form_fields(Fixture& f) { return f.catalog().getKey("/AcroForm").getKey("/Fields"); }

TEST(InlineFields, AFieldAndItsCopyOnThePageBecomeOneObject) {
    // The page's copy names the page, the form's does not: still copies.
    Fixture f;
    QPDFObjectHandle page = f.page("signed");
    f.set_pages({page, f.page("plain")});
    page.replaceKey("/Annots", f.parse(std::string("[<< ") + kSignature + " /P " + page.unparse() + " >> << " +
                                       kElsewhere + " >> << /Subtype /Link /Rect [0 0 1 1] >>]"));
    f.catalog().replaceKey("/AcroForm", f.parse(std::string("<< /Fields [<< ") + kSignature + " >>] >>"));

    std::set<QPDFObjGen> made = make_inline_fields_indirect(f.qpdf());
    QPDFObjectHandle annots = page.getKey("/Annots");
    QPDFObjectHandle field = form_fields(f).getArrayItem(0);
    ASSERT_TRUE(field.isIndirect());
    EXPECT_EQ(field.getObjGen(), annots.getArrayItem(0).getObjGen());
    EXPECT_EQ(field.getKey("/P").getObjGen(), page.getObjGen());
    EXPECT_EQ(field.getKey("/FT").getName(), "/Sig");
    // A widget that is no copy of a field gets an object of its own and
    // stays out of the form; so does any other inline annotation, as it is.
    QPDFObjectHandle other = annots.getArrayItem(1);
    ASSERT_TRUE(other.isIndirect());
    EXPECT_NE(other.getObjGen(), field.getObjGen());
    EXPECT_EQ(other.getKey("/P").getObjGen(), page.getObjGen());
    EXPECT_EQ(form_fields(f).getArrayNItems(), 1);
    QPDFObjectHandle link = annots.getArrayItem(2);
    ASSERT_TRUE(link.isIndirect());
    EXPECT_EQ(link.unparseResolved(), "<< /Rect [ 0 0 1 1 ] /Subtype /Link >>");
    EXPECT_EQ(made, (std::set<QPDFObjGen>{field.getObjGen(), other.getObjGen(), link.getObjGen()}));

    EXPECT_TRUE(make_inline_fields_indirect(f.qpdf()).empty()) << "nothing is left inline";
}

TEST(InlineFields, KidsWrittenInlineJoinTheirFieldAndTheirPage) {
    // A field of its own object with an inline kid whose copy is on the page,
    // and an inline field with an inline kid that names no field above it.
    Fixture f;
    QPDFObjectHandle page = f.page("form");
    f.set_pages({page});
    QPDFObjectHandle parent = f.qpdf().makeIndirectObject(f.parse("<< /FT /Tx /T (parent) >>"));
    const std::string kid = "/Subtype /Widget /Rect [0 0 50 20] /Parent " + parent.unparse();
    parent.replaceKey("/Kids", f.parse("[<< " + kid + " >>]"));
    page.replaceKey("/Annots", f.parse("[<< " + kid + " >>]"));
    f.catalog().replaceKey("/AcroForm", f.parse("<< /Fields [<< /FT /Tx /T (top) /Kids [<< /Subtype /Widget /T (leaf) >>] >>] >>"));
    form_fields(f).appendItem(parent);

    make_inline_fields_indirect(f.qpdf());
    QPDFObjectHandle widget = parent.getKey("/Kids").getArrayItem(0);
    ASSERT_TRUE(widget.isIndirect());
    EXPECT_EQ(widget.getObjGen(), page.getKey("/Annots").getArrayItem(0).getObjGen());
    EXPECT_EQ(widget.getKey("/Parent").getObjGen(), parent.getObjGen());
    EXPECT_EQ(widget.getKey("/P").getObjGen(), page.getObjGen());

    QPDFObjectHandle top = form_fields(f).getArrayItem(0);
    ASSERT_TRUE(top.isIndirect());
    QPDFObjectHandle leaf = top.getKey("/Kids").getArrayItem(0);
    ASSERT_TRUE(leaf.isIndirect());
    EXPECT_EQ(leaf.getKey("/Parent").getObjGen(), top.getObjGen());
}

}  // namespace
}  // namespace sheafmill
