// The JSON codec of the support layer, on the test-only schema vorn_test/layer.proto.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Maps.h"
#include "proto/support/Message.h"
#include "tests/proto/SchemaJsonTesting.h"
#include "vorn_test/layer.pb.h"

namespace VORN::Proto {
namespace {

using Test::FromJson;
using Test::JsonErrorOf;
using vorn::test::Loose;
using vorn::test::Record;
using vorn::test::Scalars;

// Wraps innermost in the given number of objects: Nested("nested", 2, "{}") gives
// {"nested":{"nested":{}}}. The innermost text must be a complete value, because only the wrapping
// braces are closed here. The member name goes in unescaped, and levels must not be negative,
// since the cast would turn it into a huge count.
std::string Nested(const std::string& member, int levels, const std::string& innermost) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "{\"" + member + "\":";
  text += innermost;
  text.append(static_cast<std::size_t>(levels), '}');
  return text;
}

// ---------------------------------------------------------------------------------------------
// Member names

TEST(JsonNames, JsonNameAndSchemaNameFillTheSameField) {
  for (const char* text : {R"({"tagName":"a"})", R"({"tag_name":"a"})"}) {
    const Record r = FromJson<Record>(text);
    EXPECT_TRUE(r.has_tag_name()) << text;
    EXPECT_EQ(r.tag_name(), "a");
  }
  for (const char* text : {R"({"baseUnit":"p"})", R"({"parent":"p"})"}) {
    const Record r = FromJson<Record>(text);
    EXPECT_TRUE(r.has_parent()) << text;
    EXPECT_EQ(r.parent(), "p");
  }
  // The map is read through size and index accessors because it is held as a list of entry
  // messages. That is what lets it keep an order, which later tests depend on.
  for (const char* text : {R"({"counts":{"x":1}})", R"({"deprecated_counts":{"x":1}})"}) {
    const Record r = FromJson<Record>(text);
    ASSERT_EQ(r.deprecated_counts_size(), 1) << text;
    EXPECT_EQ(r.deprecated_counts(0).key(), "x");
  }
  EXPECT_EQ(FromJson<Record>(R"({"Shape":"s"})").shape(), "s");
}

TEST(JsonNames, OtherSpellingsNameNoField) {
  // Names match exactly; the camel-case form of a field with a declared JSON name is no name.
  for (const char* text : {R"({"deprecatedCounts":{"x":1}})", R"({"TagName":"a"})", R"({"tagname":"a"})",
                           R"({"shape":"s"})", R"({"BaseUnit":"p"})", R"({"parent ":"p"})"}) {
    // A name that matches no field is skipped and is not an error, so parsing succeeds and the
    // proof of a mismatch is that the message stays empty.
    const Record r = FromJson<Record>(text);
    EXPECT_EQ(ToJson(r), "{}") << text;
  }
}

TEST(JsonNames, WriterUsesJsonNamesInFieldNumberOrder) {
  Record r;
  // The setters run in an order unlike that of the field numbers, so output in call order or
  // declaration order would not match the expected text.
  r.set_late(1);  // declared first, numbered 30
  r.set_shape("s");
  r.set_number(4);
  auto* count = r.add_deprecated_counts();
  count->set_key("x");
  count->set_value(2);
  r.set_tag_name("t");
  r.set_parent("p");
  EXPECT_EQ(ToJson(r), R"({"baseUnit":"p","tagName":"t","counts":{"x":2},"Shape":"s","number":4,"late":1})");
}

// ---------------------------------------------------------------------------------------------
// Oneofs

TEST(JsonOneofs, TwoMembersOfOneOneofFail) {
  // Each single field sits in a oneof of its own, named dummy_oneof_for_ plus the field name,
  // while "choice" groups several fields. Naming a single field twice is therefore the same fault
  // as naming two members of "choice". A null counts as naming the member too:
  // {"text":null,"nested":{}} fails although null sets nothing.
  const struct {
    const char* text;
    const char* oneof;
  } cases[] = {
      {R"({"tagName":"a","tag_name":"b"})", "dummy_oneof_for_tag_name"},
      {R"({"baseUnit":"a","parent":"b"})", "dummy_oneof_for_parent"},
      {R"({"late":1,"late":1})", "dummy_oneof_for_late"},
      {R"({"number":1,"text":"a"})", "choice"},
      {R"({"text":null,"nested":{}})", "choice"},
      {R"({"scalars":{"i32":1,"i32":null}})", "dummy_oneof_for_i32"},
      {R"({"nested":{"leaf":{},"nested":{}}})", "choice"},
  };
  for (const auto& c : cases) {
    Record r;
    const JsonResult result = ParseJson(c.text, r);
    EXPECT_EQ(result.error, JsonError::Schema) << c.text;
    // Looks only for the part that names the oneof, so the rest of the message may change without
    // breaking this test.
    EXPECT_NE(result.message.find(std::string("Multiple values specified for oneof ") + c.oneof), std::string::npos)
        << c.text << ": " << result.message;
  }
}

// Lists and maps belong to no oneof, so repeating them is legal. The list appends to [1,2,3]. For
// the map, both spellings feed the same field, and the second value for "a" replaces the first,
// leaving a=2 and b=3.
TEST(JsonOneofs, ListsAndMapsNamedTwiceAccumulate) {
  const Record r = FromJson<Record>(R"({"numbers":[1],"numbers":[2,3],"counts":{"a":1},"deprecated_counts":{"a":2,"b":3}})");
  EXPECT_EQ(ToJson(r), R"({"numbers":[1,2,3],"counts":{"a":2,"b":3}})");
}

// An empty object is enough to select a member, in the root and again one level down, and the
// writer has to keep it as {} so that the choice survives.
TEST(JsonOneofs, AMemberSelectsItsChoice) {
  const Record r = FromJson<Record>(R"({"nested":{"leaf":{}}})");
  ASSERT_EQ(r.choice_case(), Record::kNested);
  EXPECT_EQ(r.nested().choice_case(), Record::kLeaf);
  EXPECT_EQ(ToJson(r), R"({"nested":{"leaf":{}}})");
}

// ---------------------------------------------------------------------------------------------
// null

TEST(JsonNull, LeavesEveryFieldAbsent) {
  const Record r = FromJson<Record>(
      R"({"late":null,"tagName":null,"scalars":null,"numbers":null,"records":null,"counts":null,"number":null})");
  EXPECT_FALSE(r.has_late());
  EXPECT_FALSE(r.has_tag_name());
  EXPECT_FALSE(r.has_scalars());
  EXPECT_EQ(r.numbers_size(), 0);
  EXPECT_EQ(r.records_size(), 0);
  EXPECT_EQ(r.choice_case(), Record::CHOICE_NOT_SET);
  // Empty binary output is a stronger check than the accessors above: it covers the fields not
  // asked about one by one, and unknown fields too.
  EXPECT_EQ(ToBinary(r), "");

  // Repeats the check with one null for each scalar type, since each of them could be handled by a
  // separate path in the reader.
  const Scalars s = FromJson<Scalars>(
      R"({"i32":null,"i64":null,"u32":null,"u64":null,"s32":null,"s64":null,"fx32":null,"fx64":null,)"
      R"("sfx32":null,"sfx64":null,"d":null,"f":null,"b":null,"s":null,"by":null,"e":null})");
  EXPECT_EQ(ToBinary(s), "");
  EXPECT_TRUE(Equals(s, Scalars()));
}

TEST(JsonNull, MergeClearsWhatTheMessageHeld) {
  Record r = FromJson<Record>(R"({"late":5,"numbers":[1],"number":3,"records":{"a":{}},"scalars":{"b":true}})");
  // The null names "text" while "number" is the active member of the same oneof. Clearing the
  // whole oneof at this point would lose the number 3.
  ASSERT_TRUE(MergeJson(R"({"text":null})", r).ok());
  EXPECT_EQ(r.choice_case(), Record::kNumber) << "null for another member leaves the choice";
  // In a merge, null removes what was held, while an object is merged member by member. "scalars"
  // thus loses only b and stays present, which leaves {"scalars":{}}.
  ASSERT_TRUE(MergeJson(R"({"late":null,"numbers":null,"number":null,"records":null,"scalars":{"b":null}})", r).ok());
  EXPECT_EQ(ToJson(r), R"({"scalars":{}})");
}

// A list element or a map value cannot be absent the way a field can, so null has no meaning there
// and is refused instead of being dropped or read as a default.
TEST(JsonNull, NullListElementsAndMapValuesFail) {
  for (const char* text : {R"({"numbers":[1,null]})", R"({"children":[null]})", R"({"counts":{"a":null}})",
                           R"({"records":{"a":null}})"}) {
    EXPECT_EQ(JsonErrorOf<Record>(text), JsonError::Schema) << text;
  }
}

// ---------------------------------------------------------------------------------------------
// Members that name no field

TEST(JsonUnknown, MembersThatNameNoFieldAreSkippedWhateverTheirShape) {
  // 100,000 nested arrays go far beyond the 100 levels allowed for messages. Skipped values are
  // not bound by that limit, and a skipper that recursed once per bracket would risk running out
  // of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 1e999 is too large for a double but passes, because a skipped number is checked for its form
  // and never converted. The inner "late":"x" must not be taken for the root's own "late", where
  // it would be an error.
  for (const std::string& value : std::vector<std::string>{R"({"a":[1,{"b":null}],"late":"x"})", "[]", R"("x")",
                                                           "1e999", "-0.5", "true", "null", "{}", deep}) {
    const std::string text = R"({"zz":)" + value + R"(,"late":1})";
    Record r;
    const JsonResult result = ParseJson(text, r);
    ASSERT_TRUE(result.ok()) << value.substr(0, 40) << ": " << result.message;
    // Comparing the binary forms would also reveal a skipped member that had been kept as an
    // unknown field.
    EXPECT_EQ(ToBinary(r), ToBinary(FromJson<Record>(R"({"late":1})"))) << "no trace of the skipped member";
  }
}

// Skipping still checks the grammar to the end of the value, down to a single bad escape such as
// \x inside a string.
TEST(JsonUnknown, SyntaxErrorsInsideSkippedMembersStillFail) {
  for (const char* text : {R"({"zz":[1,],"late":1})", R"({"zz":{"a"},"late":1})", R"({"zz":tru})", R"({"zz":"\x"})"}) {
    EXPECT_EQ(JsonErrorOf<Record>(text), JsonError::Syntax) << text;
  }
}

// ---------------------------------------------------------------------------------------------
// Enums

TEST(JsonEnums, ReadByNameOrByAnyNumber) {
  EXPECT_EQ(FromJson<Scalars>(R"({"e":"RED"})").e(), vorn::test::RED);
  EXPECT_EQ(FromJson<Scalars>(R"({"e":2})").e(), vorn::test::GREEN);
  // A number without a name is kept as it is and not refused, so the result is cast to int before
  // comparing.
  EXPECT_EQ(static_cast<int>(FromJson<Scalars>(R"({"e":7})").e()), 7);
  EXPECT_EQ(static_cast<int>(FromJson<Scalars>(R"({"e":-3})").e()), -3);
  // Numbers that have a name come back as that name (2 as GREEN), the others stay numbers (5 and
  // 9). The colors come first in the output because the writer goes by field number, not by
  // reading order.
  const Record r = FromJson<Record>(R"({"palette":["RED",2,5,"COLOR_NONE"],"colors":{"a":"GREEN","b":9}})");
  EXPECT_EQ(ToJson(r), R"({"colors":{"a":"GREEN","b":9},"palette":["RED","GREEN",5,"COLOR_NONE"]})");
}

// Names are case-sensitive, and a number inside quotes is not taken as a number. 4294967296 is
// 2^32, which plain narrowing to 32 bits would silently turn into 0, so the range has to be
// checked first.
TEST(JsonEnums, UnknownNamesAndOtherShapesFail) {
  for (const char* text : {R"({"scalars":{"e":"BLUE"}})", R"({"scalars":{"e":"red"}})", R"({"scalars":{"e":"1"}})",
                           R"({"scalars":{"e":1.5}})", R"({"scalars":{"e":true}})", R"({"scalars":{"e":4294967296}})",
                           R"({"palette":["RED","BLUE"]})", R"({"colors":{"a":"X"}})"}) {
    Record r;
    const JsonResult result = ParseJson(text, r);
    EXPECT_EQ(result.error, JsonError::Schema) << text;
  }
  Scalars s;
  EXPECT_NE(ParseJson(R"({"e":"BLUE"})", s).message.find("BLUE"), std::string::npos);
}

TEST(JsonEnums, WrittenByNameUnlessNumbersAreAskedFor) {
  Scalars s;
  s.set_e(vorn::test::RED);
  EXPECT_EQ(ToJson(s), R"({"e":"RED"})");
  EXPECT_EQ(ToJson(s, {.enumsAsIntegers = true}), R"({"e":1})");
  // A value without a name has to fall back to its number even when names are wanted, or the text
  // could not be read back.
  s.set_e(static_cast<vorn::test::Color>(7));
  EXPECT_EQ(ToJson(s), R"({"e":7})");
}

// ---------------------------------------------------------------------------------------------
// Numbers, booleans, strings and bytes

TEST(JsonScalars, ValuesReadAndWrittenBack) {
  // Each input reads, and writes back as the second text.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"i32":5})", R"({"i32":5})"},
      {R"({"i32":"-5"})", R"({"i32":-5})"},
      {R"({"i32":1e2})", R"({"i32":100})"},
      {R"({"i32":5.0})", R"({"i32":5})"},
      {R"({"i32":"2.5e1"})", R"({"i32":25})"},
      {R"({"i32":-2147483648})", R"({"i32":-2147483648})"},
      {R"({"i32":"2147483647"})", R"({"i32":2147483647})"},
      {R"({"u32":4294967295})", R"({"u32":4294967295})"},
      {R"({"u32":-0})", R"({"u32":0})"},
      {R"({"s32":-3,"fx32":7,"sfx32":-7})", R"({"s32":-3,"fx32":7,"sfx32":-7})"},
      {R"({"i64":"9223372036854775807"})", R"({"i64":"9223372036854775807"})"},
      {R"({"i64":9223372036854775807})", R"({"i64":"9223372036854775807"})"},
      {R"({"i64":-9223372036854775808})", R"({"i64":"-9223372036854775808"})"},
      {R"({"u64":"18446744073709551615"})", R"({"u64":"18446744073709551615"})"},
      {R"({"s64":"-1","fx64":1,"sfx64":"-2"})", R"({"s64":"-1","fx64":"1","sfx64":"-2"})"},
      {R"({"d":0.1})", R"({"d":0.1})"},
      {R"({"d":"2.5"})", R"({"d":2.5})"},
      {R"({"d":1E300})", R"({"d":1e+300})"},
      {R"({"d":1e-400})", R"({"d":0})"},
      {R"({"d":-1e-400})", R"({"d":-0})"},
      {R"({"d":-0.0})", R"({"d":-0})"},
      {R"({"d":"NaN"})", R"({"d":"NaN"})"},
      {R"({"d":"Infinity"})", R"({"d":"Infinity"})"},
      {R"({"d":"-Infinity"})", R"({"d":"-Infinity"})"},
      {R"({"d":4.9e-324})", R"({"d":5e-324})"},
      {R"({"f":0.1})", R"({"f":0.1})"},
      {R"({"f":"-Infinity"})", R"({"f":"-Infinity"})"},
      {R"({"f":3.4028234663852886e38})", R"({"f":3.4028235e+38})"},
      {R"({"b":true})", R"({"b":true})"},
      {R"({"b":false})", R"({"b":false})"},
      {R"({"s":"a\"b\\c\/d\b\f\n\r\t\u0001\u007f"})", R"({"s":"a\"b\\c/d\b\f\n\r\t\u0001\u007f"})"},
      {R"({"s":"\u00e9\ud83d\ude00\u2028"})", "{\"s\":\"\xC3\xA9\xF0\x9F\x98\x80\\u2028\"}"},
      {R"({"by":"AAEC/w=="})", R"({"by":"AAEC/w=="})"},
      {R"({"by":"AAEC_w"})", R"({"by":"AAEC/w=="})"},
      {R"({"by":"YWI"})", R"({"by":"YWI="})"},
      {R"({"by":""})", R"({"by":""})"},
  };
  // Integers may be quoted or use an exponent, as long as the value is whole: "2.5e1" reads as 25.
  // 64-bit integers are written as strings, since many JSON readers hold numbers as doubles and
  // would round them. Tiny doubles fall to zero and keep their sign, so -1e-400 writes -0.
  for (const auto& [in, out] : cases) {
    Scalars s;
    const JsonResult result = ParseJson(in, s);
    ASSERT_TRUE(result.ok()) << in << ": " << result.message;
    // The output has one fixed form. Doubles use a short text that reads back to the same value
    // (4.9e-324 becomes 5e-324), floats round to float first, URL-safe or unpadded base64 becomes
    // the standard padded form, and U+2028 is escaped while other printable characters stay raw
    // UTF-8.
    EXPECT_EQ(ToJson(s), out) << in;
  }
}

// These texts are all well-formed JSON, so the error must be Schema and not Syntax. Range edges
// are tried one step outside: 2147483648 for i32, -1 and 4294967296 for u32. Overflow such as
// 1e400 fails for a double, although underflow is accepted. Strings, numbers and booleans are not
// converted into each other, except for quoted numbers in numeric fields.
TEST(JsonScalars, ValuesThatDoNotFitFail) {
  for (const char* text : {
           R"({"i32":1.5})", R"({"i32":2147483648})", R"({"i32":-2147483649})", R"({"i32":"1.5"})", R"({"i32":" 1"})",
           R"({"i32":"0x10"})", R"({"i32":"NaN"})", R"({"i32":""})", R"({"i32":true})", R"({"i32":[1]})",
           R"({"i32":{}})", R"({"i32":1e400})", R"({"u32":-1})", R"({"u32":4294967296})", R"({"u64":"-1"})",
           R"({"u64":18446744073709551616})", R"({"i64":"9223372036854775808"})", R"({"i64":9.3e18})",
           R"({"d":1e400})", R"({"d":"-1e400"})", R"({"d":"nan"})", R"({"d":"+1"})", R"({"d":true})", R"({"f":3.5e38})",
           R"({"b":"true"})", R"({"b":1})", R"({"s":5})", R"({"s":true})", R"({"by":"A"})", R"({"by":"AA=A"})",
           R"({"by":"AAA=="})", R"({"by":"A*=="})", R"({"by":5})"}) {
    Scalars s;
    const JsonResult result = ParseJson(text, s);
    EXPECT_EQ(result.error, JsonError::Schema) << text << ": " << result.message;
  }
}

TEST(JsonScalars, DoublesKeepTheirBitsThroughJson) {
  Scalars s;
  s.set_d(-0.0);
  Scalars back = FromJson<Scalars>(ToJson(s));
  // Checks the sign bit because -0.0 == 0.0 is true, so an ordinary comparison would not notice a
  // lost sign.
  EXPECT_TRUE(std::signbit(back.d()));
  // Includes the smallest positive double and the largest finite one, where a writer with too few
  // digits or a reader with sloppy rounding fails first.
  for (double d : {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -123456.789e-30}) {
    s.set_d(d);
    back = FromJson<Scalars>(ToJson(s));
    const double read = back.d();
    // Compares bytes, so a result off by one unit in the last place fails.
    EXPECT_EQ(std::memcmp(&d, &read, sizeof d), 0) << ToJson(s);
  }
  // 0.1f must be written with the digits a float needs and still read back to the same float.
  // Equality is enough here, since the list has neither zeros nor NaN.
  for (float f : {0.1f, 3.4028235e38f, 1e-45f, -2.5f}) {
    s.set_f(f);
    back = FromJson<Scalars>(ToJson(s));
    EXPECT_EQ(back.f(), f) << ToJson(s);
  }
}

TEST(JsonScalars, TextThatIsNotUtf8IsWrittenAsValidJson) {
  Scalars s;
  // The literal is split because \xff followed directly by b would be read as one longer hex
  // escape. Of its 4 bytes, \xff can never occur in UTF-8 and the last, \xc3, starts a sequence
  // that does not continue; each is replaced by one U+FFFD.
  s.set_s(std::string("a\xff" "b\xc3", 4));
  EXPECT_EQ(ToJson(s), R"({"s":"a\ufffdb\ufffd"})");
}

// ---------------------------------------------------------------------------------------------
// The two kinds of failure

TEST(JsonErrors, SyntaxAndSchemaErrorsAreTold) {
  // Syntax means that the text is not JSON, Schema that it is JSON but does not fit the message. A
  // syntax error wins even when it comes later in the text, so the reader has to go on checking
  // the grammar after the first schema fault.
  const std::pair<std::string, JsonError> cases[] = {
      {"", JsonError::Syntax},
      {"   ", JsonError::Syntax},
      {"{", JsonError::Syntax},
      {"}", JsonError::Syntax},
      {R"({"late":1,})", JsonError::Syntax},
      {R"({"late" 1})", JsonError::Syntax},
      {R"({'late':1})", JsonError::Syntax},
      {R"({late:1})", JsonError::Syntax},
      {R"({"late":1} x)", JsonError::Syntax},
      {R"({"late":1}{})", JsonError::Syntax},
      {"// note\n{}", JsonError::Syntax},
      {R"({"late":01})", JsonError::Syntax},
      {R"({"late":+1})", JsonError::Syntax},
      {R"({"late":.5})", JsonError::Syntax},
      {R"({"late":1.})", JsonError::Syntax},
      {R"({"late":-})", JsonError::Syntax},
      {R"({"scalars":{"d":NaN}})", JsonError::Syntax},
      {R"({"tagName":"a	b"})", JsonError::Syntax},  // a raw tab
      {R"({"tagName":"\ud800"})", JsonError::Syntax},
      {R"({"tagName":"\udc00\ud800"})", JsonError::Syntax},
      {R"({"tagName":"\u12"})", JsonError::Syntax},
      {"{\"tagName\":\"\xff\"}", JsonError::Syntax},
      {"{\"tagName\":\"\xc0\xaf\"}", JsonError::Syntax},  // overlong
      {R"({"tagName":"open)", JsonError::Syntax},
      {"[]", JsonError::Schema},
      {"1", JsonError::Schema},
      {"null", JsonError::Schema},
      {R"({"late":"x"})", JsonError::Schema},
      {R"({"late":true})", JsonError::Schema},
      {R"({"scalars":[]})", JsonError::Schema},
      {R"({"numbers":{}})", JsonError::Schema},
      {R"({"numbers":[[1]]})", JsonError::Schema},
      {R"({"children":[1]})", JsonError::Schema},
      {R"({"records":[]})", JsonError::Schema},
      // The first fault does not fit the schema, but the text is no JSON at all.
      {R"({"late":"x","zz":[})", JsonError::Syntax},
      {R"({"late":true} trailing)", JsonError::Syntax},
  };
  for (const auto& [text, error] : cases) {
    Record r;
    const JsonResult result = ParseJson(text, r);
    EXPECT_EQ(result.error, error) << text << ": " << result.message;
    // Callers may show the message as it is, so each failure must come with some text.
    EXPECT_FALSE(result.message.empty()) << text;
  }
}

TEST(JsonErrors, MessagesSayWhere) {
  Record r;
  // Lines and columns count from 1, and the position is that of the value: two spaces, six
  // characters of "late" with its quotes, a colon and a space put true in column 11.
  EXPECT_EQ(ParseJson("{\n  \"late\": true\n}", r).message, "field \"late\" of vorn.test.Record expects a number at line 2, column 11");
  const JsonResult syntax = ParseJson("{\n  \"late\": 1,\n}", r);
  EXPECT_EQ(syntax.error, JsonError::Syntax);
  // For a trailing comma the position is that of the closing brace, where a member name was
  // expected, and not that of the comma.
  EXPECT_NE(syntax.message.find("at line 3, column 1"), std::string::npos) << syntax.message;
}

TEST(JsonErrors, AByteOrderMarkIsAllowed) { EXPECT_EQ(FromJson<Record>("\xEF\xBB\xBF{\"late\":2}").late(), 2); }

TEST(JsonErrors, FailedParseLeavesTheMessageClearedAndFailedMergeLeavesItUnchanged) {
  Record r = FromJson<Record>(R"({"late":1,"numbers":[1]})");
  // "numbers" is read before the fault in "late", so an empty message afterwards shows that both
  // the old content and the part already read are gone.
  EXPECT_FALSE(ParseJson(R"({"numbers":[2],"late":"x"})", r).ok());
  EXPECT_TRUE(Equals(r, Record()));

  r = FromJson<Record>(R"({"late":1,"numbers":[1],"records":{"a":{}}})");
  const std::string before = ToBinary(r);
  // The list and the map come before the bad member on purpose: a merge that wrote straight into
  // the target would have added 2 and "b" by the time it fails.
  EXPECT_FALSE(MergeJson(R"({"numbers":[2],"records":{"b":{}},"late":"x"})", r).ok());
  EXPECT_EQ(ToBinary(r), before);
}

TEST(JsonErrors, MessagesNestUpToOneHundredLevels) {
  // The top-level message and 100 nested ones read; one more fails, in JSON as in binary.
  for (int nested : {99, 100, 101, 150}) {
    Record r;
    // Each wrapping object is one nested message and the innermost {} is the last of them, so the
    // text has the same depth as the chain built below.
    const JsonResult json = ParseJson(Nested("nested", nested, "{}"), r);
    Record chain;
    Record* at = &chain;
    // mutable_nested creates the child, so each pass adds one level of present but empty messages.
    for (int i = 0; i < nested; ++i) at = at->mutable_nested();
    Record fromBinary;
    const bool binary = ParseBinary(ToBinary(chain), fromBinary);
    EXPECT_EQ(json.ok(), nested <= 100) << nested << ": " << json.message;
    EXPECT_EQ(binary, nested <= 100) << nested;
    if (!json.ok()) {
      EXPECT_EQ(json.error, JsonError::Schema);
    }
  }
  // Map values nest through the map's object, as their binary form nests through the entry.
  for (int levels : {50, 51}) {
    std::string text;
    Record chain;
    Record* at = &chain;
    for (int i = 0; i < levels; ++i) {
      // Opens two objects per level, the map and the value's message, and so 2 * levels braces are
      // closed at the end. 50 levels use exactly the 100 allowed, and 51 would need 102.
      text += R"({"records":{"k":)";
      auto* entry = at->add_records();
      entry->set_key("k");
      // The chain goes on inside the entry's value, so the binary form also spends two levels per
      // step, one for the entry and one for the value.
      at = entry->mutable_value();
    }
    text += "{}" + std::string(static_cast<std::size_t>(2 * levels), '}');
    Record r;
    EXPECT_EQ(ParseJson(text, r).ok(), levels <= 50) << levels;
    EXPECT_EQ(ParseBinary(ToBinary(chain), r), levels <= 50) << levels;
  }
}

// ---------------------------------------------------------------------------------------------
// Maps

TEST(JsonMaps, KeysOfEveryKind) {
  // The members are already in writer order and the keys are unsorted ("true" before "false"), so
  // equal text also proves that entries keep their reading order. An empty string is a valid key
  // for a string map, and the largest unsigned 64-bit number must not be rounded.
  const char* text =
      R"({"labels":{"-5":"a","7":"b"},"colors":{"":"RED"},"flags":{"true":"1","false":"-2"},)"
      R"("weights":{"18446744073709551615":0.5,"0":-1}})";
  EXPECT_EQ(ToJson(FromJson<Record>(text)), text);
}

// The later value replaces the earlier one as a whole, even for messages: "x" ends with only its
// tagName, without the late=1 read first.
TEST(JsonMaps, ARepeatedKeyKeepsItsFirstPlaceAndTheLastValue) {
  const Record r = FromJson<Record>(R"({"counts":{"a":1,"b":2,"a":3},"records":{"x":{"late":1},"y":{},"x":{"tagName":"t"}}})");
  EXPECT_EQ(ToJson(r), R"({"records":{"x":{"tagName":"t"},"y":{}},"counts":{"a":3,"b":2}})");
}

// Integer keys must be plain decimal digits within range: "1.0" is refused although a quoted
// number value may have a fraction, and 2147483648 is one past the 32-bit limit. Boolean keys are
// exactly true and false.
TEST(JsonMaps, InvalidKeysFail) {
  for (const char* text : {R"({"labels":{"x":"a"}})", R"({"labels":{"1.0":"a"}})", R"({"labels":{"2147483648":"a"}})",
                           R"({"labels":{" 1":"a"}})", R"({"labels":{"":"a"}})", R"({"flags":{"yes":"1"}})",
                           R"({"flags":{"True":"1"}})", R"({"weights":{"-1":1}})"}) {
    EXPECT_EQ(JsonErrorOf<Record>(text), JsonError::Schema) << text;
  }
}

// Merging stops at the map entry: the new "a" loses its old tagName instead of being combined with
// it. It keeps its first place, "b" is untouched, and the new key "c" goes to the end.
TEST(JsonMaps, MergeReplacesTheValuesOfEqualKeysInPlace) {
  Record r = FromJson<Record>(R"({"records":{"a":{"late":1,"tagName":"x"},"b":{}}})");
  ASSERT_TRUE(MergeJson(R"({"records":{"c":{},"a":{"late":2}}})", r).ok());
  EXPECT_EQ(ToJson(r), R"({"records":{"a":{"late":2},"b":{},"c":{}}})");
}

// A map named once per entry, 10,000 times in one object, with keys that come back, next to a
// second map and a list named as often, inside a nested object that does the same, merged into
// a message that already holds some of the keys. The outcome must be that of putting every entry
// by key in reading order: a key keeps the place where it first appeared and takes the last
// value given for it; the list keeps every element.
TEST(JsonMaps, AMapNamedTenThousandTimesInOneObjectIsPutEntryByEntry) {
  constexpr int kMembers = 10000;
  // 997 is prime, so stepping by 7 reaches each key once in every 997 rounds. With 10,000 members
  // each key therefore comes back at least ten times, in an order that is not sorted.
  constexpr int kKeys = 997;
  std::string members;
  // Each round adds three separate members, each followed by a comma; round 0 gives
  // "counts":{"k0":0},"labels":{"0":"v0"},"numbers":[0]. The "late" member added later closes the
  // list without a trailing comma.
  for (int i = 0; i < kMembers; ++i) {
    const std::string n = std::to_string(i);
    members += "\"counts\":{\"k" + std::to_string(i * 7 % kKeys) + "\":" + n + "},\"labels\":{\"" +
               std::to_string(i % 3) + "\":\"v" + n + "\"},\"numbers\":[" + n + "],";
  }
  // The nested object comes first and repeats the same member names, so anything the reader
  // remembers about a map has to be kept apart for each object. Mixing the two up would put
  // entries into the wrong message.
  const std::string text = "{\"nested\":{" + members + "\"late\":1}," + members + "\"late\":2}";
  // Builds the reference result the slow, plain way, one PutEntry per key in the order of the
  // text, without going through the JSON reader.
  auto put = [&](Record& r) {
    for (int i = 0; i < kMembers; ++i) {
      PutEntry(*r.mutable_deprecated_counts(), "k" + std::to_string(i * 7 % kKeys)).set_value(i);
      PutEntry(*r.mutable_labels(), i % 3).set_value("v" + std::to_string(i));
      r.add_numbers(i);
    }
  };
  // "k5" comes back in the text, so it must keep its first place and take a new value, while "zz"
  // never does and must survive. The nested label "2" checks the same one level down.
  const char* held = R"({"late":30,"counts":{"k5":-1,"zz":-2},"nested":{"labels":{"2":"x"}}})";

  Record expected = FromJson<Record>(held);
  put(expected);
  expected.set_late(2);
  put(*expected.mutable_nested());
  expected.mutable_nested()->set_late(1);
  // 997 keys from the text, with "k5" among them, plus "zz".
  ASSERT_EQ(expected.deprecated_counts_size(), kKeys + 1);

  Record merged = FromJson<Record>(held);
  ASSERT_TRUE(MergeJson(text, merged).ok());
  EXPECT_EQ(ToJson(merged), ToJson(expected));

  Record parsed = FromJson<Record>(text);
  // Starts the reference again without the held entries, since a parse into a new message must not
  // see them.
  expected.Clear();
  put(expected);
  expected.set_late(2);
  put(*expected.mutable_nested());
  expected.mutable_nested()->set_late(1);
  EXPECT_EQ(ToJson(parsed), ToJson(expected));
  EXPECT_EQ(parsed.deprecated_counts(0).key(), "k0");
  EXPECT_EQ(parsed.deprecated_counts(1).key(), "k7");
  // "k7" is written in rounds 1, 998, 1995 and so on; the last one below 10,000 is 1 + 10 * 997 =
  // 9971.
  EXPECT_EQ(parsed.deprecated_counts(1).value(), 1 + 10 * kKeys);
}

// ---------------------------------------------------------------------------------------------
// Masked fields

TEST(JsonMasked, TextAndBytesValuesOfMaskedFieldsAreWrittenAsStars) {
  // Masks every field the predicate is asked about that has one of these names; numbers, enums
  // and messages are never masked whatever it says.
  JsonWriteOptions options;
  // The list deliberately includes number, enum and message fields, to show that a predicate
  // answering true has no effect on them. It compares schema names, so "tag_name" matches although
  // the output says tagName.
  options.masked = [](const google::protobuf::FieldDescriptor* f) {
    for (const char* name : {"tag_name", "names", "labels", "colors", "numbers", "scalars", "by", "s", "records"}) {
      if (f->name() == name) return true;
    }
    return false;
  };
  const Record r = FromJson<Record>(
      R"({"tagName":"","names":["a","b"],"labels":{"7":"x","-1":""},"colors":{"c":"RED"},"numbers":[1],)"
      R"("scalars":{"s":"t","by":"AP8=","i32":3},"records":{"k":{"tagName":"in"}},"text":"shown"})");
  // Empty values become stars too, so the output does not reveal which ones were empty. Map keys
  // stay readable and only the values are hidden. A message that is named, like "records", is
  // still written out, and the predicate applies again to the fields inside it.
  EXPECT_EQ(ToJson(r, options),
            R"({"tagName":"***","scalars":{"i32":3,"s":"***","by":"***"},"numbers":[1],"names":["***","***"],)"
            R"("records":{"k":{"tagName":"***"}},"labels":{"7":"***","-1":"***"},"colors":{"c":"RED"},"text":"shown"})");
  // Masking affects only the written text: the same message written without options still shows
  // its values.
  EXPECT_EQ(ToJson(r), R"({"tagName":"","scalars":{"i32":3,"s":"t","by":"AP8="},"numbers":[1],"names":["a","b"],)"
                       R"("records":{"k":{"tagName":"in"}},"labels":{"7":"x","-1":""},"colors":{"c":"RED"},"text":"shown"})");
}

// ---------------------------------------------------------------------------------------------
// Presence

TEST(JsonPresence, PresentDefaultsAreWrittenAndReadBack) {
  const char* text =
      R"({"i32":0,"i64":"0","u32":0,"u64":"0","s32":0,"s64":"0","fx32":0,"fx64":"0","sfx32":0,"sfx64":"0",)"
      R"("d":0,"f":0,"b":false,"s":"","by":"","e":"COLOR_NONE"})";
  const Scalars s = FromJson<Scalars>(text);
  EXPECT_EQ(ToJson(s), text);
  EXPECT_FALSE(Equals(s, Scalars()));
  // Makes sure that no value ended up among the unknown fields, where it could survive a binary
  // round trip without being readable by name.
  EXPECT_EQ(s.GetReflection()->GetUnknownFields(s).field_count(), 0);
  std::vector<const google::protobuf::FieldDescriptor*> present;
  s.GetReflection()->ListFields(s, &present);
  // ListFields reports only fields that are present, so 16 means that each scalar field counts as
  // set although it holds its default.
  EXPECT_EQ(present.size(), 16u);
  EXPECT_EQ(ToJson(Scalars()), "{}");
  EXPECT_EQ(ToJson(FromJson<Record>(R"({"scalars":{}})")), R"({"scalars":{}})");
}

TEST(JsonPresence, FieldsWithoutPresenceWriteDefaultsUnlessTheyAreOmitted) {
  Loose loose;
  // "count" and "label" cannot tell unset from default, so by default they are written anyway. The
  // message field "inner" does have presence and is left out while unset.
  EXPECT_EQ(ToJson(loose), R"({"count":0,"label":""})");
  EXPECT_EQ(ToJson(loose, {.omitDefaults = true}), "{}");
  // ToString gives the short form, as if omitDefaults were set.
  EXPECT_EQ(ToString(loose), "{}");
  loose.set_count(5);
  loose.mutable_inner();
  // omitDefaults drops default values, not presence: "inner" was created and is still written,
  // although it is empty.
  EXPECT_EQ(ToJson(loose, {.omitDefaults = true}), R"({"count":5,"inner":{}})");
  // Outside a oneof a field may be named twice; the last value holds.
  EXPECT_EQ(FromJson<Loose>(R"({"count":1,"count":2})").count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Round trip

TEST(JsonRoundTrip, JsonToBinaryToJsonKeepsEverything) {
  // Written exactly in the writer's order and number style, because the final checks compare whole
  // strings. The value -9007199254740993 lies just beyond 2^53 and would change if it passed
  // through a double.
  const char* text =
      R"({"baseUnit":"p","tagName":"t\n","scalars":{"i32":-1,"i64":"-9007199254740993","u64":"18446744073709551615",)"
      R"("d":"NaN","f":1.5,"b":false,"s":")" "\xC3\xBC" R"(","by":"AP8=","e":"GREEN"},"numbers":[3,1,3],"names":["",""],)"
      R"("children":[{"number":0},{},{"nested":{"text":""}}],"records":{"z":{"late":0},"a":{"records":{"":{}}}},)"
      R"("labels":{"3":"c","-1":""},"colors":{"k":"RED"},"flags":{"false":"0"},"weights":{"2":-0},)"
      R"("palette":["COLOR_NONE",9],"samples":["Infinity",-0,1e-300],"counts":{"n":0},"Shape":"S",)"
      R"("leaf":{"u32":0},"late":7})";
  const Record r = FromJson<Record>(text);
  Record back;
  ASSERT_TRUE(ParseBinary(ToBinary(r), back));
  // Holds although "d" is NaN, which the == operator would call unequal to itself, so Equals must
  // treat two NaN values as the same.
  EXPECT_TRUE(Equals(r, back));
  EXPECT_EQ(ToJson(back), text);
  EXPECT_EQ(ToString(back), text);
}

// ---------------------------------------------------------------------------------------------
// Threads

// The entries of the root object's maps, counted on the text: by JSON or schema name, a map
// named twice counting both times, repeated keys each time; maps below the root, other members
// and a null map count nothing.
TEST(JsonCount, MapMembersOfTheRootAreCountedWithoutReading) {
  // The root's closing brace is left off, so the same string serves as a valid text with "}" added
  // and as two broken ones further down: unfinished, and with one brace too many.
  const std::string text = R"({"records": {"a": {"records": {"x": {}, "y": {}}}, "b": {"late": 1}}, "late": 3,
      "counts": {"n": 1, "n": 2, "m": [1, {"q": 0}]}, "unknown": {"records": {"z": {}}}, "labels": null,
      "children": [{"records": {"c": {}}}], "deprecated_counts": {"o": 4}, "records": {})";
  std::vector<std::size_t> counts;
  ASSERT_TRUE(CountJsonMapMembers(text + "}", Record::descriptor(), {7, 14, 8}, counts));
  // The counts follow the order of the requested field numbers. The records are a and b, with
  // nothing from the second, empty object. The counts are n twice, m, and o under the schema name,
  // which makes 4. The value of m would not fit its field, but only the grammar matters here.
  EXPECT_EQ(counts, (std::vector<std::size_t>{2, 4, 0}));
  // The vector held three counts before and must now hold exactly one, so results replace earlier
  // content instead of being appended.
  ASSERT_TRUE(CountJsonMapMembers(" {} ", Record::descriptor(), {7}, counts));
  EXPECT_EQ(counts, std::vector<std::size_t>{0});
  // Text that is no such object: false, with what was counted before the fault.
  for (const std::string& bad : {std::string("[]"), std::string(""), text, text + "}}", std::string(R"({"records": {"a": {}, "b" {}}})")}) {
    EXPECT_FALSE(CountJsonMapMembers(bad, Record::descriptor(), {7}, counts)) << bad;
  }
  // Left by the last broken text, where "a" was counted before the missing colon after "b" ended
  // the count.
  EXPECT_EQ(counts, std::vector<std::size_t>{1});
}

// Messages are counted on the text as the reader builds them: each case's count is that of the
// read tree (members that name no field are skipped, so nothing in them counts; null leaves a
// field absent). Past the limit the count stops at the limit and one.
TEST(JsonCount, MessagesAreCountedAsTheReaderBuildsThem) {
  const char* cases[] = {
      R"({"late": 1, "numbers": [1, 2]})",
      R"({"scalars": {}, "nested": {"nested": {"leaf": {}}}})",
      R"({"children": [{}, {"children": [{}], "unknown": [{}, {}]}, {}], "scalars": null})",
      R"({"records": {"a": {"scalars": {}}, "b": {}}, "counts": {"n": 1}, "labels": {"2": "x"}})",
      R"({"unknown": {"records": {"z": {}}}, "children": [], "records": {}, "baseUnit": "u"})",
  };
  for (const char* text : cases) {
    Record read;
    ASSERT_TRUE(ParseJson(text, read).ok()) << text;
    // Takes the expected number from the tree that was really read, so the counter is held to what
    // the reader does and not to figures worked out by hand.
    const std::size_t expected = VORN::Test::BuiltMessages(read);
    // Starts at a wrong value, so a call that never set the count would be noticed, even where the
    // answer is 0.
    std::size_t count = 99;
    // The limit is inclusive: a text with exactly that many messages still succeeds.
    ASSERT_TRUE(CountJsonMessages(text, Record::descriptor(), expected, count)) << text;
    EXPECT_EQ(count, expected) << text;
    // There is no limit below zero to try, and count - 1 would wrap around to the largest size_t.
    if (count == 0) continue;
    EXPECT_FALSE(CountJsonMessages(text, Record::descriptor(), count - 1, count)) << text;
    EXPECT_EQ(count, expected) << text << ": one past the limit";
  }
  std::size_t count = 0;
  // The reader builds each entry of a repeated key before it keeps one: each counts.
  ASSERT_TRUE(CountJsonMessages(R"({"records": {"a": {}, "a": {}}})", Record::descriptor(), 1000, count));
  // Two entries and two value messages make 4, although the finished map keeps only one entry.
  EXPECT_EQ(count, 4u);
  // Five million empty elements stop at the limit.
  std::string many = R"({"children": [{})";
  for (int i = 0; i < 5'000'000; ++i) many += ",{}";
  // A count of 1001 instead of 5,000,001 shows that counting ended right past the limit, so a huge
  // text costs no more than a small one.
  EXPECT_FALSE(CountJsonMessages(many + "]}", Record::descriptor(), 1000, count));
  EXPECT_EQ(count, 1001u);
  // Text that is no such object, or breaks off: false, never more than the reader would build.
  for (const std::string& bad : {std::string("[]"), std::string(""), std::string(R"({"children": [{}, {}, 3]})"),
                                 std::string(R"({"children": [{}, {}, {}])"), std::string(R"({"scalars": [], "children": [{}]})")}) {
    EXPECT_FALSE(CountJsonMessages(bad, Record::descriptor(), 1000, count)) << bad;
    // The largest of these texts has three children before it breaks, so a higher count would mean
    // that something was counted twice or after the fault.
    EXPECT_LE(count, 3u) << bad;
  }
}

TEST(JsonThreads, ManyThreadsReadAndWriteAtOnce) {
  // The per-type tables are built on first use; here by several threads at the same moment.
  const std::string text = R"({"children":[{"nested":{"leaf":{"d":1}}}],"records":{"a":{"scalars":{"e":"RED"}}},"late":3})";
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<std::string> written(8);
  for (std::size_t t = 0; t < written.size(); ++t) {
    // The index is captured by value because the loop changes it while the threads are running;
    // text and written are shared by reference and outlive them.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        Record r;
        if (!ParseJson(text, r).ok()) return;
        written[t] = ToJson(r);
      }
    });
  }
  // Joining first makes the strings written by the threads visible here, and a std::thread
  // destroyed while still joinable would end the program.
  for (std::thread& t : threads) t.join();
  for (const std::string& w : written) EXPECT_EQ(w, text);
}

}  // namespace
}  // namespace VORN::Proto
