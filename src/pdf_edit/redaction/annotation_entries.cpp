/*
 * Holds the tables of dictionary keys defined for each annotation subtype and answers
 * is_defined_annotation_entry from them. A key is accepted if every annotation may have it, then
 * if the subtype is flagged markup and the key is a markup entry, then for /Widget if it is a form
 * field entry, and finally if the subtype's own list names it. An unknown subtype gets the common
 * entries alone. Every comparison is an exact, case-sensitive match on the name with its slash.
 */
#include "pdf_edit/redaction/annotation_entries.hpp"

#include <algorithm>
#include <map>
#include <vector>

namespace sheafmill {
namespace {

using Entries = std::vector<std::string_view>;

// "/ca" and "/CA" are distinct entries because matching is case-sensitive.
const Entries every_annotation = {"/Type", "/Subtype", "/Rect", "/Contents", "/P",  "/NM", "/M",
                                  "/F",    "/AP",      "/AS",   "/Border",   "/C",  "/StructParent",
                                  "/OC",   "/AF",      "/ca",   "/CA",       "/BM", "/Lang"};

const Entries markup_annotation = {"/T",   "/Popup", "/RC", "/CreationDate", "/IRT",
                                   "/Subj", "/RT",   "/IT", "/ExData"};

// A widget merged with its field holds the field's entries: those of every
// field, of variable text, and of the button, text, choice and signature
// fields.
const Entries form_field = {"/FT", "/Parent", "/Kids", "/T",  "/TU",     "/TM", "/Ff", "/V",   "/DV", "/AA",
                            "/DA", "/Q",      "/DS",   "/RV", "/Opt",    "/MaxLen", "/TI", "/I", "/Lock", "/SV"};

// markup decides whether markup_annotation applies to the subtype, and entries is its own list.
struct Kind {
    bool markup = false;
    Entries entries;
};

// The table is a function-local static built on first use. Its string_view keys point at literals,
// so they stay valid for the whole program.
const std::map<std::string_view, Kind>& kinds() {
    static const std::map<std::string_view, Kind> table = {
        {"/Text", {true, {"/Open", "/Name", "/State", "/StateModel"}}},
        {"/Link", {false, {"/A", "/Dest", "/H", "/PA", "/QuadPoints", "/BS"}}},
        {"/FreeText", {true, {"/DA", "/Q", "/DS", "/CL", "/BE", "/RD", "/BS", "/LE"}}},
        {"/Line",
         {true, {"/L", "/BS", "/LE", "/IC", "/LL", "/LLE", "/Cap", "/LLO", "/CP", "/Measure", "/CO"}}},
        {"/Square", {true, {"/BS", "/IC", "/BE", "/RD"}}},
        {"/Circle", {true, {"/BS", "/IC", "/BE", "/RD"}}},
        {"/Polygon", {true, {"/Vertices", "/LE", "/BS", "/IC", "/BE", "/Measure", "/Path"}}},
        {"/PolyLine", {true, {"/Vertices", "/LE", "/BS", "/IC", "/BE", "/Measure", "/Path"}}},
        {"/Highlight", {true, {"/QuadPoints"}}},
        {"/Underline", {true, {"/QuadPoints"}}},
        {"/Squiggly", {true, {"/QuadPoints"}}},
        {"/StrikeOut", {true, {"/QuadPoints"}}},
        {"/Caret", {true, {"/RD", "/Sy"}}},
        {"/Stamp", {true, {"/Name"}}},
        {"/Ink", {true, {"/InkList", "/BS", "/Path"}}},
        {"/Popup", {false, {"/Parent", "/Open"}}},
        {"/FileAttachment", {true, {"/FS", "/Name"}}},
        {"/Sound", {true, {"/Sound", "/Name"}}},
        {"/Movie", {false, {"/T", "/Movie", "/A"}}},
        {"/Screen", {false, {"/T", "/MK", "/A", "/AA"}}},
        {"/Widget", {false, {"/H", "/MK", "/A", "/AA", "/BS", "/Parent"}}},
        {"/PrinterMark", {false, {"/MN"}}},
        {"/TrapNet", {false, {"/LastModified", "/Version", "/AnnotStates", "/FontFauxing"}}},
        {"/Watermark", {false, {"/FixedPrint"}}},
        {"/3D", {false, {"/3DD", "/3DV", "/3DA", "/3DI", "/3DB", "/3DU"}}},
        {"/Redact", {true, {"/QuadPoints", "/IC", "/RO", "/OverlayText", "/Repeat", "/DA", "/Q"}}},
        {"/Projection", {true, {}}},
        {"/RichMedia", {false, {"/RichMediaSettings", "/RichMediaContent"}}},
    };
    return table;
}

// A linear scan with exact byte comparison.
bool among(const Entries& entries, std::string_view key) { return std::ranges::find(entries, key) != entries.end(); }

}  // namespace

// ("/Widget", "/FT") is not a common entry and Widget is not markup, but the Widget branch finds
// /FT in form_field, so the result is true. ("/Popup", "/T") fails every step, since Popup is not
// markup and its list holds only /Parent and /Open.
bool is_defined_annotation_entry(std::string_view subtype, std::string_view key) {
    if (among(every_annotation, key)) return true;
    auto kind = kinds().find(subtype);
    if (kind == kinds().end()) return false;
    if (kind->second.markup && among(markup_annotation, key)) return true;
    if (subtype == "/Widget" && among(form_field, key)) return true;
    return among(kind->second.entries, key);
}

}  // namespace sheafmill
