// Tests of the record decoders, the value descriptions and the
// encoder of ImageFileInfo.
#include "records/records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sheafmill {
namespace {

// Read as the command channel reads its requests.
Json parse(const std::string& text) {
    // parse_json_text reports bad input by returning a discarded value instead of throwing, as the
    // JsonText test shows; the helper keeps that value away from every decoder.
    Json value = parse_json_text(text);
    // Throwing here makes a malformed fixture stop the test at that row. Without it, a decoder
    // would receive the discarded value and its error text would be compared as though the fixture
    // were valid JSON.
    if (value.is_discarded()) throw std::invalid_argument("not JSON: " + text);
    return value;
}

// Runs a decoder on JSON text and gives back its error text, or "" on success.
using ErrorOf = std::function<std::string(const Json&)>;

// Wraps any decoder of the shape Result<T>(const Json&) as one std::function type, so rows for
// different records can share one ErrorCase table. T is deduced from the pointer:
// &decode_norm_rect_object gives T = NormRect.
template <class T>
ErrorOf error_of(Result<T> (*decoder)(const Json&)) {
    // The plain function pointer is captured by value, so the returned ErrorOf stays usable after
    // error_of returns.
    return [decoder](const Json& value) -> std::string {
        auto result = decoder(value);
        // Success becomes the empty string, which is why an expected text of "" in a row means
        // "decodes". The decoded value is dropped, so field values need their own tests.
        if (result) return "";
        return result.error();
    };
}

// One row of a table test: a label for the trace, the wrapped decoder, the fixture JSON text and
// the exact error text wanted.
struct ErrorCase {
    const char* what;
    ErrorOf decoder;
    const char* json;
    std::string expected;  // "" means it decodes
};

// EXPECT_EQ does not stop the loop, so every row runs even after one fails.
void run_error_cases(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
        // SCOPED_TRACE tags each failure with the row's label and its JSON, so the failing row can
        // be found among dozens.
        SCOPED_TRACE(std::string(c.what) + ": " + c.json);
        // Parsing inside the loop means a malformed fixture throws from parse and ends the whole
        // test at that row.
        EXPECT_EQ(c.decoder(parse(c.json)), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Value descriptions.

TEST(DescribeJsonValue, EveryKind) {
    // Each row pairs a JSON literal with the exact text describe_json_value must give for it.
    struct Case {
        const char* json;
        std::string expected;
    };
    // An integer literal stays "integer" and anything with a fraction or exponent is "floating
    // point", so "1e2" reads as `100.0`. In every float row the number is written in plain
    // positional form with at least one fractional digit and no exponent: "1e-7" gives
    // `0.0000001`. A double keeps its nearest value: 9007199254740993.0 has no exact double and
    // reads as 9007199254740992.0. Integers beyond 64 bits keep their written digits. The same
    // value with ".0" or "e0" is a float, shown by its shortest round-trip digits padded with
    // zeros: 18446744073709552000.0.
    const std::vector<Case> cases = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"0", "integer `0`"},
        {"-5", "integer `-5`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"1.5", "floating point `1.5`"},
        {"1.0", "floating point `1.0`"},
        {"1e2", "floating point `100.0`"},
        {"-0.0", "floating point `-0.0`"},
        {"0.1", "floating point `0.1`"},
        {"1e-7", "floating point `0.0000001`"},
        {"-2.5e-3", "floating point `-0.0025`"},
        {"123.456", "floating point `123.456`"},
        {"1e21", "floating point `1000000000000000000000.0`"},
        {"9007199254740993.0", "floating point `9007199254740992.0`"},
        {"5e-324", "floating point `0." + std::string(323, '0') + "5`"},
        {"1.7976931348623157e308", "floating point `17976931348623157" + std::string(292, '0') + ".0`"},
        {"1.5e300", "floating point `15" + std::string(299, '0') + ".0`"},
        // Integers beyond 64 bits are named as written.
        {"18446744073709551616", "integer `18446744073709551616`"},
        {"-9223372036854775809", "integer `-9223372036854775809`"},
        {"123456789012345678901234567890", "integer `123456789012345678901234567890`"},
        {"18446744073709551616.0", "floating point `18446744073709552000.0`"},
        {"18446744073709551616e0", "floating point `18446744073709552000.0`"},
        {"[]", "sequence"},
        {"[1,2]", "sequence"},
        {"{}", "map"},
        {R"({"a":1})", "map"},
        {R"("")", R"(string "")"},
        {R"("0.5")", R"(string "0.5")"},
        {R"("a\"b")", R"(string "a\"b")"},
        {R"("a\\b")", R"(string "a\\b")"},
        {R"("l1\nl2\r\t")", R"(string "l1\nl2\r\t")"},
        {R"("\u0000")", R"(string "\0")"},
        {R"("\u0001\u001f\u007f")", R"(string "\u{1}\u{1f}\u{7f}")"},
        {R"("\u0080\u009f")", R"(string "\u{80}\u{9f}")"},
        {R"("\b\f")", R"(string "\u{8}\u{c}")"},
        {R"("/'é€😀")", "string \"/'é€😀\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(describe_json_value(parse(c.json)), c.expected);
    }
}

// Pins the reader and writer that the command channel and these tests share.
TEST(JsonText, ReadsRequestsAndWritesAnyBytes) {
    // Rejected inputs include an unclosed object, a truncated array, empty text, a second value
    // after a wide integer, and 1e400, which is too large for a double. Each comes back discarded
    // rather than as a value.
    for (const char* broken : {"{not json", "[1,", "", "18446744073709551616 1", "1e400"}) {
        EXPECT_TRUE(parse_json_text(broken).is_discarded()) << broken;
    }
    // wide_integer_digits recovers the written digits of an integer that does not fit 64 bits,
    // here 2^64 as an array element.
    EXPECT_EQ(wide_integer_digits(parse("[18446744073709551616]")[0]), "18446744073709551616");
    // A value that fits, such as u64 max, gives a falsy result, so callers can tell the wide case
    // apart.
    EXPECT_FALSE(wide_integer_digits(parse("18446744073709551615")));
    // json_text writes compact JSON with keys in byte order ("n" before "path"). It replaces the
    // invalid byte 0xFF with the UTF-8 replacement character EF BF BD instead of failing, so any
    // path bytes can be sent back.
    EXPECT_EQ(json_text(Json{{"path", "/d/\xFF.pdf"}, {"n", 1}}), "{\"n\":1,\"path\":\"/d/\xEF\xBF\xBD.pdf\"}");
}

// ---------------------------------------------------------------------------
// Field types, seen through records.

TEST(FieldTypes, ErrorTexts) {
    // The plain field readers are reached through record fields: sourcePage for u32, NormRect x
    // for f64, and SourcePathRef id for string.
    const auto page_ref = error_of(&decode_assemble_page_ref_object);
    const auto rect = error_of(&decode_norm_rect_object);
    const auto source = error_of(&decode_source_path_ref_object);
    // Two error shapes are pinned. "invalid type" means the JSON kind is wrong, so a float is
    // refused as u32 even when whole (1.0). "invalid value" means the kind is integer but out of
    // range: -1, 4294967296 (2^32), u64 max, and integers beyond 64 bits, which are named with
    // their written digits.
    run_error_cases({
        // u32
        {"u32 integer", page_ref, R"({"sourceId":"a","sourcePage":1})", ""},
        {"u32 zero", page_ref, R"({"sourceId":"a","sourcePage":0})", ""},
        {"u32 max", page_ref, R"({"sourceId":"a","sourcePage":4294967295})", ""},
        {"u32 1.0", page_ref, R"({"sourceId":"a","sourcePage":1.0})",
         "invalid type: floating point `1.0`, expected u32"},
        {"u32 1e2", page_ref, R"({"sourceId":"a","sourcePage":1e2})",
         "invalid type: floating point `100.0`, expected u32"},
        {"u32 1.5", page_ref, R"({"sourceId":"a","sourcePage":1.5})",
         "invalid type: floating point `1.5`, expected u32"},
        {"u32 -1", page_ref, R"({"sourceId":"a","sourcePage":-1})",
         "invalid value: integer `-1`, expected u32"},
        // "-0" is an integer literal (no fraction, no exponent) of value 0.
        {"u32 -0", page_ref, R"({"sourceId":"a","sourcePage":-0})", ""},
        {"u32 too big", page_ref, R"({"sourceId":"a","sourcePage":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {"u32 u64 max", page_ref, R"({"sourceId":"a","sourcePage":18446744073709551615})",
         "invalid value: integer `18446744073709551615`, expected u32"},
        {"u32 beyond 64 bits", page_ref, R"({"sourceId":"a","sourcePage":18446744073709551616})",
         "invalid value: integer `18446744073709551616`, expected u32"},
        {"u32 far beyond 64 bits", page_ref, R"({"sourceId":"a","sourcePage":1000000000000000000000000})",
         "invalid value: integer `1000000000000000000000000`, expected u32"},
        {"u32 below the 64-bit range", page_ref, R"({"sourceId":"a","sourcePage":-9223372036854775809})",
         "invalid value: integer `-9223372036854775809`, expected u32"},
        {"u32 beyond 64 bits as a float", page_ref, R"({"sourceId":"a","sourcePage":18446744073709551616.0})",
         "invalid type: floating point `18446744073709552000.0`, expected u32"},
        {"string beyond 64 bits", source, R"({"id":18446744073709551616,"path":"p"})",
         "invalid type: integer `18446744073709551616`, expected a string"},
        {"u32 string", page_ref, R"({"sourceId":"a","sourcePage":"1"})",
         R"(invalid type: string "1", expected u32)"},
        {"u32 null", page_ref, R"({"sourceId":"a","sourcePage":null})",
         "invalid type: null, expected u32"},
        {"u32 bool", page_ref, R"({"sourceId":"a","sourcePage":true})",
         "invalid type: boolean `true`, expected u32"},
        {"u32 array", page_ref, R"({"sourceId":"a","sourcePage":[1]})",
         "invalid type: sequence, expected u32"},
        {"u32 object", page_ref, R"({"sourceId":"a","sourcePage":{}})",
         "invalid type: map, expected u32"},
        // f64
        {"f64 integer", rect, R"({"x":1,"y":-2,"w":0,"h":3})", ""},
        {"f64 string", rect, R"({"x":"0.5","y":0,"w":0,"h":0})",
         R"(invalid type: string "0.5", expected f64)"},
        {"f64 null", rect, R"({"x":null,"y":0,"w":0,"h":0})", "invalid type: null, expected f64"},
        {"f64 bool", rect, R"({"x":false,"y":0,"w":0,"h":0})",
         "invalid type: boolean `false`, expected f64"},
        {"f64 array", rect, R"({"x":[],"y":0,"w":0,"h":0})",
         "invalid type: sequence, expected f64"},
        {"f64 object", rect, R"({"x":{},"y":0,"w":0,"h":0})", "invalid type: map, expected f64"},
        // string
        {"string empty", source, R"({"id":"","path":""})", ""},
        {"string integer", source, R"({"id":5,"path":"p"})",
         "invalid type: integer `5`, expected a string"},
        {"string negative", source, R"({"id":-5,"path":"p"})",
         "invalid type: integer `-5`, expected a string"},
        {"string float", source, R"({"id":1.5,"path":"p"})",
         "invalid type: floating point `1.5`, expected a string"},
        {"string null", source, R"({"id":null,"path":"p"})",
         "invalid type: null, expected a string"},
        {"string bool", source, R"({"id":true,"path":"p"})",
         "invalid type: boolean `true`, expected a string"},
        {"string array", source, R"({"id":["a"],"path":"p"})",
         "invalid type: sequence, expected a string"},
        {"string object", source, R"({"id":{"a":1},"path":"p"})",
         "invalid type: map, expected a string"},
    });
}

// Any integer or float is accepted as f64, with the nearest double kept.
TEST(FieldTypes, F64Values) {
    // 1e-3 compares equal to the literal 0.001 because both round to the same double.
    auto rect = decode_norm_rect_object(parse(R"({"x":1,"y":-2,"w":0.25,"h":1e-3})"));
    ASSERT_TRUE(rect) << rect.error();
    EXPECT_EQ(rect->x, 1.0);
    EXPECT_EQ(rect->y, -2.0);
    EXPECT_EQ(rect->w, 0.25);
    EXPECT_EQ(rect->h, 0.001);

    // u64 max, 18446744073709551615, has no exact double and becomes 2^64 =
    // 18446744073709551616.0. -2^63 is exact.
    auto big = decode_norm_rect_array(parse("[18446744073709551615,-9223372036854775808,0,0]"));
    ASSERT_TRUE(big) << big.error();
    EXPECT_EQ(big->x, 18446744073709551616.0);
    EXPECT_EQ(big->y, -9223372036854775808.0);

    // Integers beyond 64 bits are still accepted as f64. 2^64 stays exact, and -10^20 becomes
    // -1e20.
    auto wider = decode_norm_rect_array(parse("[18446744073709551616,-100000000000000000000,0,0]"));
    ASSERT_TRUE(wider) << wider.error();
    EXPECT_EQ(wider->x, 18446744073709551616.0);
    EXPECT_EQ(wider->y, -1e20);
}

TEST(DecodeString, Kinds) {
    auto ok = decode_string(parse(R"("a\u0000b")"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, std::string("a\0b", 3));
    EXPECT_EQ(decode_string(parse("[]")).error(), "invalid type: sequence, expected a string");
}

// ---------------------------------------------------------------------------
// AssemblePageRef and SourcePathRef.

TEST(AssemblePageRef, Decodes) {
    // In the object form rotate is optional and defaults to 0.
    auto object = decode_assemble_page_ref_object(parse(R"({"sourceId":"s1","sourcePage":3})"));
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->sourceId, "s1");
    EXPECT_EQ(object->sourcePage, 3u);
    EXPECT_EQ(object->rotate, 0u);

    // The order of members in the object does not matter when all are valid. 4294967295 is the
    // largest sourcePage accepted.
    auto rotated = decode_assemble_page_ref_object(
        parse(R"({"rotate":90,"sourceId":"s1","sourcePage":4294967295})"));
    ASSERT_TRUE(rotated) << rotated.error();
    EXPECT_EQ(rotated->sourcePage, 4294967295u);
    EXPECT_EQ(rotated->rotate, 90u);

    // The array form is positional: sourceId, sourcePage, then an optional rotate. A pair leaves
    // rotate at 0.
    auto pair = decode_assemble_page_ref_array(parse(R"(["s2",7])"));
    ASSERT_TRUE(pair) << pair.error();
    EXPECT_EQ(pair->sourceId, "s2");
    EXPECT_EQ(pair->sourcePage, 7u);
    EXPECT_EQ(pair->rotate, 0u);

    auto triple = decode_assemble_page_ref_array(parse(R"(["s2",7,180])"));
    ASSERT_TRUE(triple) << triple.error();
    EXPECT_EQ(triple->rotate, 180u);

    // The decoders do not check meanings.
    auto zero = decode_assemble_page_ref_object(parse(R"({"sourceId":"","sourcePage":0,"rotate":45})"));
    // Rotation 45, an empty id and page 0 all decode, so checks on ranges and meanings are left to
    // the callers.
    ASSERT_TRUE(zero) << zero.error();
    EXPECT_EQ(zero->rotate, 45u);
}

TEST(AssemblePageRef, Errors) {
    // In the object form members are read in byte order of their keys, and the first bad member
    // wins. After that, missing fields are reported in declaration order (sourceId, then
    // sourcePage). Unknown members and the empty key are ignored, and key matching is
    // case-sensitive.
    const auto object = error_of(&decode_assemble_page_ref_object);
    // In the array form the positions that belong to the record are decoded first, and only then
    // is the length checked. So ["a",1,-1,0] reports the bad -1, while ["a",1,0,"x"] reports
    // length 4. A short array also decodes what it has first: [1] gives a type error, not a length
    // error. The length message names 3, the full count, even though 2 elements are accepted.
    const auto array = error_of(&decode_assemble_page_ref_array);
    // A list accepts each element in the form that matches its kind and stops at the first failing
    // element. That element's error passes up unchanged. A scalar element is named against "struct
    // AssemblePageRef".
    const auto list = error_of(&decode_assemble_page_refs);
    run_error_cases({
        {"too long", array, R"(["a",1,0,0])", "invalid length 4, expected fewer elements in array"},
        {"much too long", array, R"(["a",1,0,0,0,0])",
         "invalid length 6, expected fewer elements in array"},
        {"too long with bad extra", array, R"(["a",1,0,"x"])",
         "invalid length 4, expected fewer elements in array"},
        {"too long with bad field", array, R"(["a",1,-1,0])",
         "invalid value: integer `-1`, expected u32"},
        {"one element", array, R"(["a"])",
         "invalid length 1, expected struct AssemblePageRef with 3 elements"},
        {"empty array", array, "[]",
         "invalid length 0, expected struct AssemblePageRef with 3 elements"},
        {"short, bad first", array, "[1]", "invalid type: integer `1`, expected a string"},
        {"array bad u32", array, R"(["a",1.0])", "invalid type: floating point `1.0`, expected u32"},
        // Key order decides: "rotate" sorts before "sourcePage".
        {"rotate before sourcePage", object, R"({"sourcePage":-1,"rotate":1.5,"sourceId":"a"})",
         "invalid type: floating point `1.5`, expected u32"},
        {"sourceId before sourcePage", object, R"({"sourcePage":"x","sourceId":7})",
         "invalid type: integer `7`, expected a string"},
        // A bad member is reported before any missing field.
        {"bad member and missing", object, R"({"sourcePage":-1})",
         "invalid value: integer `-1`, expected u32"},
        {"both missing", object, "{}", "missing field `sourceId`"},
        {"both missing, rotate given", object, R"({"rotate":90})", "missing field `sourceId`"},
        {"sourcePage missing", object, R"({"sourceId":"a"})", "missing field `sourcePage`"},
        {"keys are case-sensitive", object, R"({"sourceid":"a","SourcePage":1,"sourceId":"a"})",
         "missing field `sourcePage`"},
        {"unknown members", object,
         R"({"sourceId":"a","sourcePage":1,"extra":{"x":[null]},"zzz":-1.5,"":null})", ""},
        {"object given to array form", array, "{}",
         "invalid type: map, expected struct AssemblePageRef"},
        {"array given to object form", object, "[]",
         "invalid type: sequence, expected struct AssemblePageRef"},
        // List: elements take the form of their kind.
        {"list mixed forms", list, R"([["a",1],{"sourceId":"b","sourcePage":2}])", ""},
        {"list empty", list, "[]", ""},
        {"list not array", list, "{}", "invalid type: map, expected a sequence"},
        {"list null", list, "null", "invalid type: null, expected a sequence"},
        {"list string", list, R"("x")", R"(invalid type: string "x", expected a sequence)"},
        {"list element number", list, "[5]",
         "invalid type: integer `5`, expected struct AssemblePageRef"},
        {"list element string", list, R"(["a"])",
         R"(invalid type: string "a", expected struct AssemblePageRef)"},
        {"list element null", list, "[null]", "invalid type: null, expected struct AssemblePageRef"},
        {"list first failing element", list, R"([{"sourceId":"a"},["b"]])",
         "missing field `sourcePage`"},
        {"list second failing element", list, R"([["a",1],["b"]])",
         "invalid length 1, expected struct AssemblePageRef with 3 elements"},
    });
}

// The list keeps input order across mixed forms, and the third element's optional rotate (270)
// survives.
TEST(AssemblePageRef, ListKeepsOrder) {
    auto list = decode_assemble_page_refs(
        parse(R"([["c",3],{"sourcePage":1,"sourceId":"a"},["b",2,270]])"));
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].sourceId, "c");
    EXPECT_EQ((*list)[1].sourceId, "a");
    EXPECT_EQ((*list)[2].sourceId, "b");
    EXPECT_EQ((*list)[2].rotate, 270u);
}

// Object members may appear in any order.
TEST(SourcePathRef, DecodesAndFails) {
    auto object = decode_source_path_ref_object(parse(R"({"path":"/tmp/a.pdf","id":"s1"})"));
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->id, "s1");
    EXPECT_EQ(object->path, "/tmp/a.pdf");

    auto list = decode_source_path_refs(parse(R"([["s1","/a"],{"id":"s1","path":"/b"}])"));
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);  // duplicates are kept; the export takes the first
    EXPECT_EQ((*list)[1].path, "/b");

    const auto object_error = error_of(&decode_source_path_ref_object);
    const auto array_error = error_of(&decode_source_path_ref_array);
    const auto list_error = error_of(&decode_source_path_refs);
    // When both fields are missing, id is named first by declaration order. "Id" and "PATH" do not
    // count because keys are case-sensitive. The short-array message names 2 elements.
    run_error_cases({
        {"missing path", object_error, R"({"id":"a"})", "missing field `path`"},
        {"missing id", object_error, R"({"path":"a"})", "missing field `id`"},
        {"missing both", object_error, R"({"Id":"a","PATH":"b"})", "missing field `id`"},
        {"short", array_error, R"(["a"])",
         "invalid length 1, expected struct SourcePathRef with 2 elements"},
        {"long", array_error, R"(["a","b","c"])",
         "invalid length 3, expected fewer elements in array"},
        {"wrong kind", list_error, "[true]",
         "invalid type: boolean `true`, expected struct SourcePathRef"},
        {"float kind", list_error, "[2.5]",
         "invalid type: floating point `2.5`, expected struct SourcePathRef"},
    });
}

// ---------------------------------------------------------------------------
// FormValue.

TEST(FormValue, ValueIsStoredUnchanged) {
    // A form value may be any JSON and is stored as given, apart from the rounding of integers
    // beyond 64 bits.
    struct Case {
        const char* json;
        const char* value;
    };
    // Each row pairs an input in either form with the JSON text its stored value must equal.
    const std::vector<Case> cases = {
        {R"({"id":"12R","value":null})", "null"},
        {R"({"id":"12R","value":true})", "true"},
        {R"({"id":"name","value":"text"})", "\"text\""},
        {R"({"id":"n","value":-3})", "-3"},
        {R"({"id":"n","value":1.5})", "1.5"},
        {R"({"id":"n","value":[1,{"b":2,"a":1}]})", "[1,{\"a\":1,\"b\":2}]"},
        {R"(["n",null])", "null"},
        {R"(["n",{"x":[]}])", "{\"x\":[]}"},
        // An integer beyond 64 bits is the nearest double, as a plain reader gives it.
        {R"({"id":"n","value":[18446744073709551616,{"a":-100000000000000000000}]})",
         "[1.8446744073709552e19,{\"a\":-1e20}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Json input = parse(c.json);
        // The decoder is chosen by the input's kind, the same choice decode_pdf_edits makes for
        // whole edit sets.
        auto decoded = input.is_array() ? decode_form_value_array(input)
                                        : decode_form_value_object(input);
        ASSERT_TRUE(decoded) << decoded.error();
        // nlohmann's equality treats numbers of equal value as equal across integer and float, so
        // the type check that follows is what catches -3 turning into a float.
        EXPECT_EQ(decoded->value, parse(c.value));
        EXPECT_EQ(decoded->value.type(), parse(c.value).type());
    }
    auto named = decode_form_value_object(parse(R"({"id":"12R","value":null})"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->id, "12R");
    EXPECT_TRUE(named->value.is_null());
    EXPECT_EQ(named->sourceId, "");  // the first output page's source

    // sourceId is an optional third field in the object form and an optional third element in the
    // array form.
    auto with_source = decode_form_value_object(parse(R"({"id":"12R","value":1,"sourceId":"src-2"})"));
    ASSERT_TRUE(with_source);
    EXPECT_EQ(with_source->sourceId, "src-2");
    auto three = decode_form_value_array(parse(R"(["12R",1,"src-3"])"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->sourceId, "src-3");
}

TEST(FormValue, AValueNestedFarDeeperThanAnyStackDecodes) {
    // 200,000 arrays around a wide integer, as a request of 400 KB writes it.
    const int depth = 200000;
    // The request is 200,000 '[' characters, one 2^64 literal and 200,000 ']' characters. The test
    // passes only if neither reading nor decoding fails at this depth.
    const Json input = parse(R"({"id":"n","value":)" + std::string(depth, '[') + "18446744073709551616" +
                             std::string(depth, ']') + "}");
    auto decoded = decode_form_value_object(input);
    ASSERT_TRUE(decoded) << decoded.error();
    const Json* inner = &decoded->value;
    int levels = 0;
    // A loop walks down through single-element arrays by pointer, counting levels without
    // recursion, and stops at the innermost scalar.
    for (; inner->is_array() && inner->size() == 1; inner = &(*inner)[0]) ++levels;
    EXPECT_EQ(levels, depth);
    // Inside a form value the wide integer becomes the double 2^64, unlike describe_json_value,
    // which keeps the written digits.
    EXPECT_TRUE(inner->is_number_float());
    EXPECT_EQ(inner->get<double>(), 18446744073709551616.0);
}

// The third array element (source) must be a string. The array form takes 2 or 3 elements, and its
// short message names 3. The list reports the second element's missing value.
TEST(FormValue, Errors) {
    const auto object = error_of(&decode_form_value_object);
    const auto array = error_of(&decode_form_value_array);
    const auto list = error_of(&decode_form_values);
    run_error_cases({
        {"missing value", object, R"({"id":"a"})", "missing field `value`"},
        {"missing id", object, R"({"value":null})", "missing field `id`"},
        {"bad id", object, R"({"id":null,"value":1})", "invalid type: null, expected a string"},
        {"short", array, R"(["a"])", "invalid length 1, expected struct FormValue with 3 elements"},
        {"bad source", array, R"(["a",1,2])", "invalid type: integer `2`, expected a string"},
        {"long", array, R"(["a",1,"s",2])", "invalid length 4, expected fewer elements in array"},
        {"list", list, R"([{"id":"a","value":1},{"id":"b"}])", "missing field `value`"},
    });
}

// ---------------------------------------------------------------------------
// TextBoxEdit.

TEST(TextBoxEdit, ArrayDefaults) {
    // Seven elements are the minimum: page, the four fractions, text and fontSize. Color and
    // background fall back to the struct defaults.
    auto seven = decode_text_box_edit_array(parse(R"([2,0.1,0.2,0.3,0.4,"Hi",12])"));
    ASSERT_TRUE(seven) << seven.error();
    EXPECT_EQ(seven->pageNumber, 2u);
    EXPECT_EQ(seven->x, 0.1);
    EXPECT_EQ(seven->y, 0.2);
    EXPECT_EQ(seven->w, 0.3);
    EXPECT_EQ(seven->h, 0.4);
    EXPECT_EQ(seven->text, "Hi");
    EXPECT_EQ(seven->fontSize, 12.0);
    EXPECT_EQ(seven->color, "#111827");
    EXPECT_EQ(seven->background, "white");

    // An eighth element sets color only; background keeps its default.
    auto eight = decode_text_box_edit_array(parse(R"([2,0,0,0,0,"Hi",12,"#ff0000"])"));
    ASSERT_TRUE(eight) << eight.error();
    EXPECT_EQ(eight->color, "#ff0000");
    EXPECT_EQ(eight->background, "white");

    auto nine =
        decode_text_box_edit_array(parse(R"([2,0,0,0,0,"Hi",12,"#ff0000","transparent"])"));
    ASSERT_TRUE(nine) << nine.error();
    EXPECT_EQ(nine->background, "transparent");
}

TEST(TextBoxEdit, ObjectForm) {
    // The object form ignores "id" and unknown members, and accepts empty text.
    auto decoded = decode_text_box_edit_object(parse(
        R"({"id":"tb-1","pageNumber":1,"x":0,"y":0.5,"w":1,"h":0.1,"text":"","fontSize":9.5,"unknown":[{}]})"));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->text, "");
    EXPECT_EQ(decoded->fontSize, 9.5);
    EXPECT_EQ(decoded->y, 0.5);
    EXPECT_EQ(decoded->color, "#111827");
    EXPECT_EQ(decoded->background, "white");
}

TEST(TextBoxEdit, Errors) {
    const auto object = error_of(&decode_text_box_edit_object);
    const auto array = error_of(&decode_text_box_edit_array);
    // The short-array message names 9, the full count, although 7 is the minimum. [1,"0.5"]
    // reports the bad second element before its length. In the object form "color" sorts before
    // "pageNumber", and "Z" sorts before both, so color's error is reported ahead of the bad -1.
    run_error_cases({
        {"six elements", array, R"([2,0,0,0,0,"Hi"])",
         "invalid length 6, expected struct TextBoxEdit with 9 elements"},
        {"ten elements", array, R"([2,0,0,0,0,"Hi",12,"c","b","x"])",
         "invalid length 10, expected fewer elements in array"},
        {"bad 2nd and short", array, R"([1,"0.5"])",
         R"(invalid type: string "0.5", expected f64)"},
        {"bad fontSize", array, R"([1,0,0,0,0,"t","12"])",
         R"(invalid type: string "12", expected f64)"},
        {"bad color", array, R"([1,0,0,0,0,"t",12,0])",
         "invalid type: integer `0`, expected a string"},
        {"missing text", object, R"({"pageNumber":1,"x":0,"y":0,"w":0,"h":0,"fontSize":1})",
         "missing field `text`"},
        // Declaration order: pageNumber first, then x, ...
        {"missing all", object, "{}", "missing field `pageNumber`"},
        {"missing h and text", object, R"({"pageNumber":1,"x":0,"y":0,"w":0})",
         "missing field `h`"},
        // Byte order of keys: "fontSize" < "h" < "pageNumber" < "text" < "w" < "x" < "y".
        {"fontSize before x", object, R"({"x":"a","fontSize":"b"})",
         R"(invalid type: string "b", expected f64)"},
        {"upper case sorts first", object, R"({"pageNumber":-1,"Z":1,"color":5})",
         "invalid type: integer `5`, expected a string"},
        {"bad pageNumber", object,
         R"({"pageNumber":1.0,"x":0,"y":0,"w":0,"h":0,"text":"t","fontSize":1})",
         "invalid type: floating point `1.0`, expected u32"},
        {"not a record", object, "3", "invalid type: integer `3`, expected struct TextBoxEdit"},
    });
}

// ---------------------------------------------------------------------------
// HighlightEdit, RegionEdit, SignatureEdit, ImageEdit.

TEST(HighlightEdit, DecodesAndFails) {
    // Without color or rects, a highlight keeps "yellow" and an empty rect list.
    auto plain = decode_highlight_edit_object(parse(R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1})"));
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->color, "yellow");
    EXPECT_TRUE(plain->rects.empty());

    // Seven positions: page, four fractions, color and rects. Each rect in the list may take
    // either form.
    auto with_rects = decode_highlight_edit_array(
        parse(R"([3,0,0,1,1,"pink",[[0.1,0.2,0.3,0.4],{"h":4,"w":3,"y":2,"x":1}]])"));
    ASSERT_TRUE(with_rects) << with_rects.error();
    EXPECT_EQ(with_rects->color, "pink");
    ASSERT_EQ(with_rects->rects.size(), 2u);
    EXPECT_EQ(with_rects->rects[0].x, 0.1);
    EXPECT_EQ(with_rects->rects[0].h, 0.4);
    EXPECT_EQ(with_rects->rects[1].x, 1.0);
    EXPECT_EQ(with_rects->rects[1].y, 2.0);
    EXPECT_EQ(with_rects->rects[1].w, 3.0);
    EXPECT_EQ(with_rects->rects[1].h, 4.0);

    const auto object = error_of(&decode_highlight_edit_object);
    const auto array = error_of(&decode_highlight_edit_array);
    const auto rects = error_of(&decode_norm_rects);
    // Nested rect errors pass up unchanged, with no path prefix. A short rect names 4 elements,
    // and a short highlight array names 7 although 5 decode.
    run_error_cases({
        {"rects as object", object, R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"rects":{}})",
         "invalid type: map, expected a sequence"},
        {"rects as null", object, R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"rects":null})",
         "invalid type: null, expected a sequence"},
        {"rect short", object, R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"rects":[[1,2,3]]})",
         "invalid length 3, expected struct NormRect with 4 elements"},
        {"rect missing", object, R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"rects":[{"x":1}]})",
         "missing field `y`"},
        {"rect wrong kind", array, R"([1,0,0,1,1,"yellow",[true]])",
         "invalid type: boolean `true`, expected struct NormRect"},
        {"too long", array, R"([1,0,0,1,1,"yellow",[],0])",
         "invalid length 8, expected fewer elements in array"},
        {"short", array, "[1,0,0,1]",
         "invalid length 4, expected struct HighlightEdit with 7 elements"},
        {"norm rects list", rects, R"([[1,2,3,4,5]])",
         "invalid length 5, expected fewer elements in array"},
    });
}

TEST(RegionEdit, DecodesAndFails) {
    // A region is exactly five positions: page and the four fractions.
    auto decoded = decode_region_edit_array(parse("[4,0.5,0.25,0.125,1]"));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->pageNumber, 4u);
    EXPECT_EQ(decoded->w, 0.125);

    // Page 0 and negative sizes decode, since no range is checked.
    auto negative = decode_region_edit_object(parse(R"({"pageNumber":0,"x":-1,"y":-1,"w":-2,"h":-2})"));
    ASSERT_TRUE(negative) << negative.error();
    EXPECT_EQ(negative->w, -2.0);

    const auto array = error_of(&decode_region_edit_array);
    const auto list = error_of(&decode_region_edits);
    // A map keyed by index is not accepted as a list.
    run_error_cases({
        {"long", array, "[4,0,0,0,0,0]", "invalid length 6, expected fewer elements in array"},
        {"short", array, "[4,0,0,0]", "invalid length 4, expected struct RegionEdit with 5 elements"},
        {"list not array", list, R"({"0":[1,0,0,0,0]})", "invalid type: map, expected a sequence"},
    });
}

TEST(SignatureEdit, DecodesAndFails) {
    // When absent, strokeWidth falls back to 0.003 and strokes to an empty list.
    auto plain = decode_signature_edit_object(parse(R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1})"));
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->strokeWidth, 0.003);
    EXPECT_TRUE(plain->strokes.empty());

    // Five elements are enough in the array form; strokeWidth and strokes are optional trailing
    // positions.
    auto short_array = decode_signature_edit_array(parse("[1,0,0,1,1]"));
    ASSERT_TRUE(short_array) << short_array.error();
    EXPECT_EQ(short_array->strokeWidth, 0.003);

    // Strokes nest three deep: a list of strokes, each a list of points, each point in either
    // form. An empty stroke is kept as an empty entry.
    auto inked = decode_signature_edit_array(
        parse(R"([1,0,0,1,1,0.01,[[[0.1,0.2],{"y":0.4,"x":0.3}],[],[[1,2]]]])"));
    ASSERT_TRUE(inked) << inked.error();
    EXPECT_EQ(inked->strokeWidth, 0.01);
    ASSERT_EQ(inked->strokes.size(), 3u);
    ASSERT_EQ(inked->strokes[0].size(), 2u);
    EXPECT_EQ(inked->strokes[0][0].x, 0.1);
    EXPECT_EQ(inked->strokes[0][0].y, 0.2);
    EXPECT_EQ(inked->strokes[0][1].x, 0.3);
    EXPECT_EQ(inked->strokes[0][1].y, 0.4);
    EXPECT_TRUE(inked->strokes[1].empty());
    EXPECT_EQ(inked->strokes[2][0].y, 2.0);

    const auto object = error_of(&decode_signature_edit_object);
    const auto strokes = error_of(&decode_strokes);
    const auto points = error_of(&decode_ink_points);
    const auto point = error_of(&decode_ink_point_object);
    // A stroke must itself be an array, so [[0,0]] is read as one stroke whose points are the
    // integers 0 and 0. That is why the error names InkPoint rather than the stroke.
    run_error_cases({
        {"strokes not array", object,
         R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"strokes":{}})",
         "invalid type: map, expected a sequence"},
        {"stroke not array", object,
         R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"strokes":[{"x":0,"y":0}]})",
         "invalid type: map, expected a sequence"},
        {"stroke a number", strokes, "[[[0,0]],5]", "invalid type: integer `5`, expected a sequence"},
        {"flat points", strokes, "[[0,0]]", "invalid type: integer `0`, expected struct InkPoint"},
        {"point short", strokes, "[[[0]]]",
         "invalid length 1, expected struct InkPoint with 2 elements"},
        {"point long", points, "[[0,0,0]]", "invalid length 3, expected fewer elements in array"},
        {"point missing y", point, R"({"x":1})", "missing field `y`"},
        {"bad strokeWidth", object,
         R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"strokeWidth":"thin"})",
         R"(invalid type: string "thin", expected f64)"},
    });
}

TEST(ImageEdit, DecodesAndFails) {
    // mime and dataBase64 are required, and both are stored as the text given, with no check or
    // decoding.
    auto decoded = decode_image_edit_object(parse(
        R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"mime":"image/png","dataBase64":"iVBORw=="})"));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->mime, "image/png");
    EXPECT_EQ(decoded->dataBase64, "iVBORw==");

    const auto object = error_of(&decode_image_edit_object);
    const auto array = error_of(&decode_image_edit_array);
    run_error_cases({
        // "dataBase64" < "mime": the missing field is found in declaration order.
        {"missing both", object, R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1})",
         "missing field `mime`"},
        {"missing data", object, R"({"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"mime":"image/png"})",
         "missing field `dataBase64`"},
        {"short", array, R"([1,0,0,1,1,"image/png"])",
         "invalid length 6, expected struct ImageEdit with 7 elements"},
        {"long", array, R"([1,0,0,1,1,"image/png","",""])",
         "invalid length 8, expected fewer elements in array"},
    });
}

// ---------------------------------------------------------------------------
// PdfEdits.

TEST(PdfEdits, ObjectForm) {
    // Every list in PdfEdits is optional, so {} yields six empty lists.
    auto empty = decode_pdf_edits(parse("{}"));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->forms.empty());
    EXPECT_TRUE(empty->textBoxes.empty());
    EXPECT_TRUE(empty->highlights.empty());
    EXPECT_TRUE(empty->redactions.empty());
    EXPECT_TRUE(empty->signatures.empty());
    EXPECT_TRUE(empty->images.empty());

    // Object keys match the field names, and unknown keys such as "other" are ignored. Inside each
    // list the elements may mix object and array forms.
    auto full = decode_pdf_edits_object(parse(R"({
        "forms": [{"id":"12R","value":"x"}],
        "textBoxes": [{"id":"tb","pageNumber":1,"x":0,"y":0,"w":1,"h":1,"text":"a","fontSize":12}],
        "highlights": [[1,0,0,1,1]],
        "redactions": [[2,0,0,1,1],{"pageNumber":3,"x":0,"y":0,"w":1,"h":1}],
        "signatures": [{"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"strokes":[[[0,0],[1,1]]]}],
        "images": [[1,0,0,1,1,"image/jpeg","/9j/"]],
        "other": 5
    })"));
    ASSERT_TRUE(full) << full.error();
    ASSERT_EQ(full->forms.size(), 1u);
    EXPECT_EQ(full->forms[0].value, "x");
    ASSERT_EQ(full->textBoxes.size(), 1u);
    EXPECT_EQ(full->textBoxes[0].text, "a");
    ASSERT_EQ(full->highlights.size(), 1u);
    EXPECT_EQ(full->highlights[0].color, "yellow");
    ASSERT_EQ(full->redactions.size(), 2u);
    EXPECT_EQ(full->redactions[1].pageNumber, 3u);
    ASSERT_EQ(full->signatures.size(), 1u);
    EXPECT_EQ(full->signatures[0].strokes[0][1].x, 1.0);
    ASSERT_EQ(full->images.size(), 1u);
    EXPECT_EQ(full->images[0].mime, "image/jpeg");
}

TEST(PdfEdits, ArrayForm) {
    // The array form is positional in the order forms, textBoxes, highlights, redactions,
    // signatures, images. A shorter array leaves the remaining lists empty.
    auto empty = decode_pdf_edits(parse("[]"));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->forms.empty());

    auto two = decode_pdf_edits_array(parse(R"([[["f","v"]],[[1,0,0,1,1,"t",10]]])"));
    ASSERT_TRUE(two) << two.error();
    ASSERT_EQ(two->forms.size(), 1u);
    EXPECT_EQ(two->forms[0].id, "f");
    ASSERT_EQ(two->textBoxes.size(), 1u);
    EXPECT_TRUE(two->highlights.empty());

    // The fourth position is redactions.
    auto six = decode_pdf_edits(parse("[[],[],[],[[1,0,0,1,1]],[],[]]"));
    ASSERT_TRUE(six) << six.error();
    EXPECT_EQ(six->redactions.size(), 1u);
}

TEST(PdfEdits, Errors) {
    const auto edits = error_of(&decode_pdf_edits);
    const auto object = error_of(&decode_pdf_edits_object);
    const auto array = error_of(&decode_pdf_edits_array);
    // Nested errors pass up unchanged, whatever the depth. Members are read in key order, so
    // images (null) is reported before textBoxes (5). More than six positions is a length error,
    // and a scalar is named against "struct PdfEdits".
    run_error_cases({
        {"nested missing text", edits,
         R"({"textBoxes":[{"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"fontSize":12}]})",
         "missing field `text`"},
        {"nested missing in array form", edits, R"([[],[{"id":"tb"}]])",
         "missing field `pageNumber`"},
        {"nested bad rect", edits,
         R"({"highlights":[{"pageNumber":1,"x":0,"y":0,"w":1,"h":1,"rects":[[0,0,0,"1"]]}]})",
         R"(invalid type: string "1", expected f64)"},
        // "forms" < "highlights" < "images" < "redactions" < "signatures" < "textBoxes".
        {"first bad member by key", edits, R"({"textBoxes":5,"images":null,"forms":[]})",
         "invalid type: null, expected a sequence"},
        {"list of wrong kind", edits, R"({"forms":{}})", "invalid type: map, expected a sequence"},
        {"too long", array, "[[],[],[],[],[],[],[]]",
         "invalid length 7, expected fewer elements in array"},
        {"edits null", edits, "null", "invalid type: null, expected struct PdfEdits"},
        {"edits string", edits, R"("{}")", R"(invalid type: string "{}", expected struct PdfEdits)"},
        {"edits number", edits, "1.5", "invalid type: floating point `1.5`, expected struct PdfEdits"},
        {"edits boolean", edits, "false", "invalid type: boolean `false`, expected struct PdfEdits"},
        {"object form given array", object, "[]", "invalid type: sequence, expected struct PdfEdits"},
        {"array form given object", array, "{}", "invalid type: map, expected struct PdfEdits"},
    });
}

// ---------------------------------------------------------------------------
// ImageFileInfo.

TEST(ImageFileInfo, Encodes) {
    // Keys come out in the fixed order mime, dataBase64, width, height, not sorted, with no
    // spaces.
    EXPECT_EQ(encode_image_file_info({"image/png", "iVBORw0KGgo=", 640, 480}),
              R"({"mime":"image/png","dataBase64":"iVBORw0KGgo=","width":640,"height":480})");
    // An empty string and the u32 maximum are written in full.
    EXPECT_EQ(encode_image_file_info({"image/jpeg", "", 0, 4294967295u}),
              R"({"mime":"image/jpeg","dataBase64":"","width":0,"height":4294967295})");
    EXPECT_EQ(encode_image_file_info({"a\"b\\c\n\x01", "+/=", 1, 2}),
              R"({"mime":"a\"b\\c\n\u0001","dataBase64":"+/=","width":1,"height":2})");
    // The text is valid JSON that reads back to the same values.
    const auto back = parse(encode_image_file_info({"image/png", "AAAA", 640, 480}));
    // Reading the output back through parse gives the same four values, so the text is valid JSON.
    EXPECT_EQ(back["mime"], "image/png");
    EXPECT_EQ(back["dataBase64"], "AAAA");
    EXPECT_EQ(back["width"], 640);
    EXPECT_EQ(back["height"], 480);
}

}  // namespace
}  // namespace sheafmill
