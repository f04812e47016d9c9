// Where the first JSON object of a stream of bare objects ends, over the texts a lobby client may
// send: back-to-back and nested objects, braces and escaped quotes inside strings, objects still
// arriving, and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "platform/servers/JsonObjectEnd.h"

namespace VORN::Platform::Servers {
namespace {

constexpr std::size_t Unfinished = std::string_view::npos;

TEST(JsonObjectEnd, FindsTheEndOfTheFirstObjectOnlyWhereItsBracesBalanceOutsideStrings) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text;
    std::size_t end;
  };
  const Case cases[] = {
      {"{}"sv, 2},
      {R"({"cmd":"a"}{"cmd":"b"})"sv, 11},
      {"{\"cmd\":1}\r\n{\"cmd\":2}"sv, 9},
      {R"({"a":{"b":{"c":[{}]}}})"sv, 22},
      {R"({"a":"}{"})"sv, 10},
      {R"({"a":"{{{"})"sv, 11},
      {R"({"a":"\"}"})"sv, 11},
      {R"({"a":"\\"})"sv, 10},
      {R"({"a":"\\\"}"}{)"sv, 13},
      // Still arriving: an open brace, an open string, an escape cut at the end, nothing yet.
      {R"({"a":{"b":1})"sv, Unfinished},
      {R"({"a":"})"sv, Unfinished},
      {R"({"a":"\)"sv, Unfinished},
      {R"({"a":"\")"sv, Unfinished},
      {""sv, Unfinished},
      // Bytes that are not UTF-8, in a string, escaped, cut in the middle of a sequence, outside.
      {"{\"a\":\"\xff\xfe\"}"sv, 10},
      {"{\"a\":\"\\\xff\"}"sv, 10},
      {"{\"a\":\"\xc3\"}{}"sv, 9},
      {"{\x80\x7f}"sv, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonObjectEnd(c.text), c.end) << c.text;
}

}  // namespace
}  // namespace VORN::Platform::Servers
