// Field-tree walks: their order, cycles, the one depth limit at its edge,
// and trees far deeper than any stack.
#include "pdf_assemble/field_tree.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// A chain of `levels` fields, each the only kid of the one before; the
// first is the top field.
std::vector<QPDFObjectHandle> chain(Fixture& f, int levels) {
    // Each field gets both links, "Parent" up and a one-item "Kids" down, so the same chain serves
    // the downward walk and the upward climb.
    std::vector<QPDFObjectHandle> fields;
    for (int i = 0; i < levels; ++i) {
        QPDFObjectHandle field = f.qpdf().makeIndirectObject(QPDFObjectHandle::newDictionary());
        if (!fields.empty()) {
            field.replaceKey("/Parent", fields.back());
            fields.back().replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{field}));
        }
        fields.push_back(field);
    }
    return fields;
}

TEST(FieldTree, WalksInPreOrderOnceEachAndStopsWhereAsked) {
    Fixture f;
    QPDF& q = f.qpdf();
    auto a = q.makeIndirectObject(f.parse("<< /T (a) >>"));
    auto b = q.makeIndirectObject(f.parse("<< /T (b) >>"));
    auto c = q.makeIndirectObject(f.parse("<< /T (c) >>"));
    auto d = q.makeIndirectObject(f.parse("<< /T (d) >>"));
    auto kids_array = q.makeIndirectObject(QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{d}));
    // a lists itself among its own kids, which makes a cycle the walk must drop.
    a.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{b, a, c}));
    b.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{d}));
    c.replaceKey("/Kids", kids_array);
    std::vector<std::pair<QPDFObjGen, int>> seen;
    // Trace: a is popped first at depth 0 and its kids array gives b at 1. b stops there, so d is
    // never reached. The second a is skipped. c is met at depth 1 through a's kids, its indirect
    // "Kids" array is visited at 2, and the later c at depth 0 is skipped.
    walk_field_tree(QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{a, c}), [&](QPDFObjectHandle field, int depth) {
        seen.emplace_back(field.getObjGen(), depth);
        return field.getObjGen() != b.getObjGen();  // not below b
    });
    // a leads back to itself, c is met once, and c's Kids by reference is
    // visited as that object, not gone through.
    EXPECT_EQ(seen, (std::vector<std::pair<QPDFObjGen, int>>{
                        {a.getObjGen(), 0}, {b.getObjGen(), 1}, {c.getObjGen(), 1}, {kids_array.getObjGen(), 2}}));
}

TEST(FieldTree, OneDepthLimitAtItsEdge) {
    Fixture f;
    // 257 levels put the deepest field at depth 256, just within the limit; 258 levels go one past
    // it.
    for (int levels : {kMaxFieldTreeDepth + 1, kMaxFieldTreeDepth + 2}) {
        SCOPED_TRACE(levels);
        std::vector<QPDFObjectHandle> fields = chain(f, levels);
        const bool within = levels == kMaxFieldTreeDepth + 1;  // the deepest at depth kMaxFieldTreeDepth
        int deepest = -1;
        auto walk = [&] { walk_field_tree(fields.front(), [&](QPDFObjectHandle, int depth) { return (deepest = depth), true; }); };
        if (within) {
            EXPECT_NO_THROW(walk());
            EXPECT_EQ(deepest, kMaxFieldTreeDepth);
            // The climb from the deepest field holds it and its 256 ancestors.
            EXPECT_EQ(field_and_ancestors(fields.back()).size(), static_cast<std::size_t>(levels));
        } else {
            EXPECT_THROW(walk(), FieldTreeTooDeep);
            EXPECT_THROW(field_and_ancestors(fields.back()), FieldTreeTooDeep);
            // inherited_entry climbs through field_and_ancestors, so it throws at the same depth.
            EXPECT_THROW(inherited_entry(fields.back(), "/FT"), FieldTreeTooDeep);
        }
    }
    EXPECT_STREQ(FieldTreeTooDeep().what(), "The form's field tree is deeper than 256 levels");
}

TEST(FieldTree, ATreeDeeperThanAnyStackFailsCleanly) {
    Fixture f;
    // 40000 levels: the walk throws once it reaches depth 257, and the climb throws once its chain
    // has 257 entries, without a call frame for each level.
    std::vector<QPDFObjectHandle> fields = chain(f, 40000);
    EXPECT_THROW(walk_field_tree(fields.front(), [](QPDFObjectHandle, int) { return true; }), FieldTreeTooDeep);
    EXPECT_THROW(field_and_ancestors(fields.back()), FieldTreeTooDeep);
}

TEST(FieldTree, InheritedEntriesComeFromTheNearestFieldAndCyclesEnd) {
    Fixture f;
    std::vector<QPDFObjectHandle> fields = chain(f, 3);
    fields[0].replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
    fields[0].replaceKey("/Ff", QPDFObjectHandle::newInteger(1));
    fields[1].replaceKey("/Ff", QPDFObjectHandle::newInteger(2));
    EXPECT_EQ(inherited_entry(fields[2], "/FT").getName(), "/Tx");
    // "Ff" is on both fields[0] and fields[1]; the nearer fields[1] wins and gives 2.
    EXPECT_EQ(inherited_entry(fields[2], "/Ff").getIntValue(), 2);
    EXPECT_TRUE(inherited_entry(fields[2], "/Q").isNull());
    // The climb from fields[2] goes to fields[1], then fields[0], then back to fields[2], already
    // seen, so it stops at 3.
    fields[0].replaceKey("/Parent", fields[2]);  // a cycle
    EXPECT_EQ(field_and_ancestors(fields[2]).size(), 3u);
    EXPECT_TRUE(is_widget(f.parse("<< /Subtype /Widget >>")));
    EXPECT_FALSE(is_widget(f.parse("<< /Subtype /Link >>")));
}

}  // namespace
}  // namespace sheafmill
