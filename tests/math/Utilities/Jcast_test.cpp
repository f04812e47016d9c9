/*
 * Pins how the Jcast readers turn parsed JSON into scalars, texts, vectors, ranges and lists, and
 * how NorvikExtensions looks up members. The JSON kind picks the conversion; a wrong kind or array
 * length does not throw but logs an error and yields a zero, empty or null result. The keyed forms
 * fall back to the caller's default, and the NorvikExtensions lookups report failure through their
 * results, both without logging. Every reader result is therefore checked together with what a
 * CapturingLogSink has received, including that it received nothing.
 */
#include "math/Utilities/Jcast.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

namespace VORN::Engine::Common {

// A three-component fixed-point vector read like the engine's FVector.
struct TestFVector {
  FixedPointMath::FP x, y, z;
};
// Tells ReadFixedVector how many elements to expect, which target name to put in its messages and
// how to build the result. The specialization has to come before the first use of ReadFixedVector
// with this type.
template <>
struct FixedVectorTraits<TestFVector> {
  static constexpr std::size_t Count = 3;
  static constexpr std::string_view Name = "FVector3";
  static TestFVector FromArray(const std::array<FixedPointMath::FP, 3>& v) { return {v[0], v[1], v[2]}; }
};

namespace {

using FixedPointMath::FP;
using Json = nlohmann::ordered_json;
using Platform::CapturingLogSink;
using Platform::LogLevel;

// The raw value of 1, so a whole number n has the raw n * kOne.
constexpr std::int64_t kOne = FP::ONE;

// The Render overloads turn each result type into text, so one table can hold the expectations of
// all scalar readers.
std::string Render(std::int64_t v) { return std::to_string(v); }
std::string Render(std::uint64_t v) { return std::to_string(v); }
// The bit pattern makes the comparison exact to the last bit.
std::string Render(float v) { return fmt::format("{} ({:08x})", v, std::bit_cast<std::uint32_t>(v)); }
std::string Render(double v) { return fmt::format("{}", v); }
std::string Render(bool v) { return v ? "true" : "false"; }
std::string Render(const std::string& v) { return "\"" + v + "\""; }
// Shows the raw integer, so a difference of one unit is not lost in decimal rounding.
std::string Render(FP v) { return "raw " + std::to_string(v.RawValue()); }

// Wraps a typed reader into a function that returns text, which gives readers of different types
// one common signature. Render has only 64-bit integer overloads, and passing an int32 or a byte
// directly would be ambiguous, so integers are widened first according to their sign. A bool also
// counts as integral and is excluded so that it reaches its own overload.
template <class T>
std::function<std::string(const Json&)> Reader(T (*read)(const Json&)) {
  return [read](const Json& json) {
    T value = read(json);
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      if constexpr (std::is_signed_v<T>) {
        return Render(static_cast<std::int64_t>(value));
      } else {
        return Render(static_cast<std::uint64_t>(value));
      }
    } else {
      return Render(value);
    }
  };
}

// One conversion: json is parsed and passed to read, whose text must equal expected.
struct Case {
  const char* json;
  std::function<std::string(const Json&)> read;
  std::string expected;
  std::string error;  // the logged message, empty for none
};

// Builds the message for a wrong kind. JSON null is reported as None, and whole numbers as Int or
// Long depending on their size.
std::string Message(const char* kind, const char* target) {
  return fmt::format("Jcast error: Invalid JsonType <{}> to cast to {}.", kind, target);
}

TEST(JcastTest, ScalarReadersConvertEveryAcceptedKindAndLogTheRest) {
  // The explicit type fixes the function pointer type, which picks the one-argument reader over
  // the keyed form of the same name. Whole numbers pass through float, so 16777217 becomes
  // 16777216, while 16777217.0 is a Double and stays exact. 0.1 is a Double too: times 2^32 it is
  // 429496729.6, cut to 429496729.
  const auto fp = Reader<FP>(&Jcast::FP<Json>);
  // 4294967297 is 2^32 + 1, a Long, and keeps its low 32 bits, 1. The Double 1e20 saturates at
  // 2147483647 instead.
  const auto i32 = Reader<std::int32_t>(&Jcast::Int32<Json>);
  // Two routes lead to 4294967295: -1.5 truncates to -1 and wraps around, while 5e9 is too large
  // and saturates.
  const auto u32 = Reader<std::uint32_t>(&Jcast::Uint32<Json>);
  const auto i64 = Reader<std::int64_t>(&Jcast::Int64<Json>);
  // -3.5 truncates to -3 and wraps to 2^64 - 3, which is 18446744073709551613. The text
  // 18446744073709551615 exceeds int64 and counts as a Double, yet must come back as the uint64
  // maximum.
  const auto u64 = Reader<std::uint64_t>(&Jcast::Uint64<Json>);
  // Only the low byte is kept, 300 - 256 = 44. 300.7 is truncated to 300 first and gives the same
  // 44; it does not saturate at 255.
  const auto byte = Reader<std::uint8_t>(&Jcast::Byte<Json>);
  const auto f32 = Reader<float>(&Jcast::Float<Json>);
  // 9007199254740993 is 2^53 + 1, one more than a double can hold exactly, and rounds to
  // 9007199254740992.
  const auto f64 = Reader<double>(&Jcast::Double<Json>);
  // A Double is judged by its magnitude, so -0.5 is true. The smallest positive single is about
  // 1.4e-45, which puts 1e-45 below the limit and 3e-45 above it.
  const auto boolean = Reader<bool>(&Jcast::Bool<Json>);
  // Numbers and booleans are not turned into text; they log an error and give an empty string.
  const auto text = Reader<std::string>(&Jcast::String<Json>);

  const Case cases[] = {
      // FP: Int and Long through single precision, Double through double precision.
      {"16777217", fp, Render(FP::FromRaw(16777216 * kOne)), ""},
      {"16777217.0", fp, Render(FP::FromRaw(16777217 * kOne)), ""},
      {"0.1", fp, "raw 429496729", ""},
      {"-0.1", fp, "raw -429496729", ""},
      {"4294967297", fp, "raw 9223372036854775807", ""},  // 2^32 as a float saturates
      {"true", fp, Render(FP::One), ""},
      {"false", fp, "raw 0", ""},
      {"1e300", fp, Render(std::numeric_limits<std::int64_t>::max()).insert(0, "raw "), ""},
      {"-1e300", fp, Render(std::numeric_limits<std::int64_t>::min()).insert(0, "raw "), ""},
      {"\"1\"", fp, "raw 0", Message("String", "FP")},
      {"null", fp, "raw 0", Message("None", "FP")},
      {"[1]", fp, "raw 0", Message("Array", "FP")},
      {"{}", fp, "raw 0", Message("Object", "FP")},
      // Integers: Doubles truncate toward zero and saturate; Longs keep their low bits.
      {"2.9", i32, "2", ""},
      {"-2.9", i32, "-2", ""},
      {"4294967297", i32, "1", ""},
      {"1e20", i32, "2147483647", ""},
      {"-1e20", i32, "-2147483648", ""},
      {"-2147483648.9", i32, "-2147483648", ""},
      {"true", i32, "1", ""},
      {"\"5\"", i32, "0", Message("String", "int32")},
      {"-1", u32, "4294967295", ""},
      {"-1.5", u32, "4294967295", ""},
      {"5e9", u32, "4294967295", ""},
      {"4294967298", u32, "2", ""},
      {"[]", u32, "0", Message("Array", "uint32")},
      {"300", byte, "44", ""},
      {"300.7", byte, "44", ""},
      {"-1", byte, "255", ""},
      {"{}", byte, "0", Message("Object", "byte")},
      {"-2", i64, "-2", ""},
      {"-2.5", i64, "-2", ""},
      {"1e19", i64, "9223372036854775807", ""},
      {"9223372036854775807", i64, "9223372036854775807", ""},
      {"null", i64, "0", Message("None", "long")},
      {"-1", u64, "18446744073709551615", ""},
      {"18446744073709551615", u64, "18446744073709551615", ""},
      {"-3.5", u64, "18446744073709551613", ""},
      {"false", u64, "0", ""},
      {"\"\"", u64, "0", Message("String", "ulong")},
      // Floating point.
      {"16777217", f32, Render(16777216.0f), ""},
      {"0.1", f32, Render(0.1f), ""},
      {"true", f32, Render(1.0f), ""},
      {"[0]", f32, Render(0.0f), Message("Array", "float")},
      {"9007199254740993", f64, Render(9007199254740992.0), ""},
      {"0.1", f64, Render(0.1), ""},
      {"\"x\"", f64, Render(0.0), Message("String", "double")},
      // Booleans: a Double counts when it is above the smallest positive single.
      {"1e-50", boolean, "false", ""},
      {"1e-45", boolean, "false", ""},
      {"3e-45", boolean, "true", ""},
      {"-0.5", boolean, "true", ""},
      {"0", boolean, "false", ""},
      {"4294967296", boolean, "true", ""},
      {"\"true\"", boolean, "false", Message("String", "bool")},
      // Texts.
      {"\"abc\"", text, "\"abc\"", ""},
      {"5", text, "\"\"", Message("Int", "string")},
      {"5.5", text, "\"\"", Message("Double", "string")},
      {"4294967296", text, "\"\"", Message("Long", "string")},
      {"true", text, "\"\"", Message("Boolean", "string")},
  };
  for (const Case& c : cases) {
    // The sink is handed to no one: it receives messages by being alive, so it must exist before
    // the reader runs. A new one for each row keeps errors of earlier rows out of the check.
    CapturingLogSink log;
    EXPECT_EQ(c.read(Json::parse(c.json)), c.expected) << c.json;
    std::vector<std::string> expectedErrors;
    if (!c.error.empty()) expectedErrors.push_back(c.error);
    EXPECT_EQ(log.Messages(LogLevel::Error), expectedErrors) << c.json;
    // Counts the entries of every level, so a stray message below or above Error fails as well.
    EXPECT_EQ(log.Entries().size(), expectedErrors.size()) << c.json;
  }
}

TEST(JcastTest, JsonKindsFollowTheNumberText) {
  struct KindCase {
    const char* json;
    JsonType kind;
  };
  // A whole number is an Int within the int32 range, a Long beyond it and a Double past int64. A
  // decimal point or an exponent makes it a Double even when the value is whole, as in 1e2.
  for (const KindCase& c : {KindCase{"1", JsonType::Int}, KindCase{"-2147483648", JsonType::Int},
                            KindCase{"2147483648", JsonType::Long}, KindCase{"-2147483649", JsonType::Long},
                            KindCase{"1.0", JsonType::Double}, KindCase{"1e2", JsonType::Double},
                            KindCase{"1E2", JsonType::Double}, KindCase{"18446744073709551615", JsonType::Double},
                            KindCase{"null", JsonType::None}, KindCase{"\"\"", JsonType::String},
                            KindCase{"false", JsonType::Boolean}}) {
    EXPECT_EQ(GetJsonType(Json::parse(c.json)), c.kind) << c.json;
    // The kind must not depend on whether the JSON type keeps its keys in insertion order.
    EXPECT_EQ(GetJsonType(nlohmann::json::parse(c.json)), c.kind) << c.json;
  }
  // NaN has no integer value and gives 0.
  EXPECT_EQ(Detail::TruncateSaturating<std::int32_t>(std::nan("")), 0);
  // -2^63 is exactly representable as a double and is the lowest valid int64, so it sits right on
  // the limit.
  EXPECT_EQ(Detail::TruncateSaturating<std::int64_t>(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  // This is 2^64 - 2048, the largest double below 2^64; it must pass through without being
  // clamped.
  EXPECT_EQ(Detail::TruncateSaturating<std::uint64_t>(18446744073709549568.0), 18446744073709549568ull);
}

TEST(JcastTest, ArrayReadersCheckKindAndCountAndReadEachElement) {
  {
    CapturingLogSink log;
    // A bad element does not spoil the vector: it becomes zero and logs one error, and its
    // neighbours are still read.
    TestFVector v = Jcast::ReadFixedVector<TestFVector>(Json::parse("[1, \"a\", 2.5]"));
    EXPECT_EQ(v.x, FP(1));
    EXPECT_EQ(v.y, FP(0));
    EXPECT_EQ(v.z, FP::FromRaw(5 * FP::HALF));
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{Message("String", "FP")});
  }
  // The readers return different types, so each row carries a check that reduces its result to a
  // bool.
  struct ErrorCase {
    const char* json;
    std::function<bool(const Json&)> readsZero;
    std::string error;
  };
  // A wrong length discards the whole array: the first row reads x as 0 although element 0 is 1.
  // Each row must log exactly one message, which names the target and gives the kind or the number
  // of elements found.
  const ErrorCase cases[] = {
      {"[1, 2]", [](const Json& j) { return Jcast::ReadFixedVector<TestFVector>(j).x == FP(0); },
       "Jcast error: Invalid array size to cast to FVector3. Given 2"},
      {"5", [](const Json& j) { return Jcast::ReadFixedVector<TestFVector>(j).z == FP(0); }, Message("Int", "FVector3")},
      {"[1]", [](const Json& j) { return Jcast::FRangeInterval(j).Min == FP(0); },
       "Jcast error: Invalid array size to cast to FRangeInterval. Given 1"},
      {"\"r\"", [](const Json& j) { return Jcast::FRangeInterval(j).Max == FP(0); }, Message("String", "FRangeInterval")},
      {"[1, 2, 3]", [](const Json& j) { return Jcast::IntRangeInterval(j).Min == 0; },
       "Jcast error: Invalid array size to cast to RangeInterval<int>. Given 3"},
      {"{}", [](const Json& j) { return Jcast::IntRangeInterval(j).Max == 0; }, Message("Object", "RangeInterval<int>")},
      {"[1]", [](const Json& j) { return Jcast::Vector2(j) == Platform::Vector2(); },
       "Jcast error: Invalid array size to cast to Vector2. Given 1"},
      {"[]", [](const Json& j) { return Jcast::Vector3(j) == Platform::Vector3(); },
       "Jcast error: Invalid array size to cast to Vector3. Given 0"},
      {"[1, 2]", [](const Json& j) { return Jcast::Vector4(j) == Platform::Vector4(); },
       "Jcast error: Invalid array size to cast to Vector4. Given 2"},
      {"true", [](const Json& j) { return Jcast::Vector3(j) == Platform::Vector3(); }, Message("Boolean", "Vector3")},
  };
  for (const ErrorCase& c : cases) {
    CapturingLogSink log;
    EXPECT_TRUE(c.readsZero(Json::parse(c.json))) << c.json;
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{c.error}) << c.json;
  }

  // Stays alive until the end of the test, where it must still be empty: valid arrays log nothing.
  CapturingLogSink log;
  FRangeInterval range = Jcast::FRangeInterval(Json::parse("[1.5, 2]"));
  EXPECT_EQ(range.Min, FP::FromRaw(3 * FP::HALF));
  EXPECT_EQ(range.Max, FP(2));
  // The elements follow the int32 rules, so 4.9 is cut to 4.
  RangeInterval<std::int32_t> ints = Jcast::IntRangeInterval(Json::parse("[-3, 4.9]"));
  EXPECT_EQ(ints.Min, -3);
  EXPECT_EQ(ints.Max, 4);
  EXPECT_EQ(Jcast::Vector3(Json::parse("[1, 0.5, -2]")), Platform::Vector3(1.0f, 0.5f, -2.0f));
  EXPECT_EQ(Jcast::Vector4(nlohmann::json::parse("[1, 2, 3, 4]")), Platform::Vector4(1, 2, 3, 4));
  EXPECT_TRUE(log.Entries().empty());
}

TEST(JcastTest, EngineFixedPointVectorReaders) {
  // One sink collects the messages of the whole test, and the final check compares them in the
  // order of the calls. Moving a failing read means moving its message too.
  CapturingLogSink log;
  FixedPointMath::FVector2 v2 = Jcast::FVector2(Json::parse("[1, -0.5]"));
  EXPECT_EQ(v2.x, FP(1));
  EXPECT_EQ(v2.y, -FP::Half);
  FixedPointMath::FQuaternion q = Jcast::FQuaternion(Json::parse("[0, 0, 0, 2]"));  // stored as read
  EXPECT_EQ(q.w, FP(2));
  FixedPointMath::FVector mixed = Jcast::FVector(Json::parse("[1, \"a\", 3]"));
  EXPECT_EQ(mixed.x, FP(1));
  EXPECT_EQ(mixed.y, FP(0));
  EXPECT_EQ(mixed.z, FP(3));
  // Two elements are too few for three components, so even x, which was given as 1, comes back as
  // 0.
  FixedPointMath::FVector shortVector = Jcast::FVector(Json::parse("[1, 2]"));
  EXPECT_EQ(shortVector.x, FP(0));
  FixedPointMath::FVector4 notArray = Jcast::FVector4(Json::parse("{}"));
  EXPECT_EQ(notArray.w, FP(0));
  FixedPointMath::FQuaternion shortQuaternion = Jcast::FQuaternion(Json::parse("[1]"));
  EXPECT_EQ(shortQuaternion.x, FP(0));
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{Message("String", "FP"), "Jcast error: Invalid array size to cast to FVector3. Given 2",
                                      Message("Object", "FVector4"),
                                      "Jcast error: Invalid array size to cast to FQuaternion. Given 1"}));
}

TEST(JcastTest, FpListKeyedFormsAndDefaults) {
  const Json numbers = Json::parse("[1, 2, 3]");
  // The second argument limits the number of elements read: -1 reads all, 0 gives an empty list,
  // and a limit above the array size, such as 10, stops at the end of the array.
  EXPECT_EQ(Jcast::FpList(numbers, -1)->size(), 3u);
  EXPECT_EQ(Jcast::FpList(numbers, 0)->size(), 0u);
  EXPECT_EQ(Jcast::FpList(numbers, 2), (std::vector<FP>{FP(1), FP(2)}));
  EXPECT_EQ(Jcast::FpList(numbers, 10)->size(), 3u);
  {
    // The inner block ends this sink before the next one is created, so the expected error does
    // not count against the final check that nothing was logged.
    CapturingLogSink log;
    // A value that is not an array gives nullopt, which differs from the empty list returned for a
    // limit of 0.
    EXPECT_EQ(Jcast::FpList(Json::parse("{}"), -1), std::nullopt);
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{Message("Object", "FP list")});
  }

  CapturingLogSink log;
  const Json object = Json::parse(R"({"count": 3, "name": "tower", "speed": 0.5, "empty": null})");
  EXPECT_EQ(Jcast::Int32(object, "count", 7), 3);
  EXPECT_EQ(Jcast::Int32(object, "missing", 7), 7);
  // A member that is present but null counts as missing, so the default applies.
  EXPECT_EQ(Jcast::Int32(object, "empty", 7), 7);
  // A lookup in something other than an object also gives the default, without an error.
  EXPECT_EQ(Jcast::Int32(Json::parse("[1]"), "count", 7), 7);
  EXPECT_EQ(Jcast::String(object, "name", "none"), "tower");
  EXPECT_EQ(Jcast::String(object, "missing", "none"), "none");
  EXPECT_EQ(Jcast::FP(object, "speed", FP(9)), FP::Half);
  EXPECT_EQ(Jcast::FP(object, "missing", FP(9)), FP(9));
  EXPECT_TRUE(log.Entries().empty());
}

TEST(NorvikExtensionsTest, ReportPresenceAndKindWithoutLogging) {
  CapturingLogSink log;
  const Json object = Json::parse(R"({"flag": true, "gone": null, "big": 4294967297, "ratio": 2.9, "name": "n", "count": 5})");
  // Starts at -1 so that the check for 0 below proves that a failed read overwrites the output.
  std::int32_t value = -1;
  EXPECT_FALSE(NorvikExtensions::TryGetInt(&object, "flag", value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(NorvikExtensions::TryGetInt(&object, "gone", value));
  // Succeeds although the number does not fit: 4294967297 keeps its low 32 bits, 1.
  EXPECT_TRUE(NorvikExtensions::TryGetInt(&object, "big", value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(NorvikExtensions::TryGetInt(&object, "ratio", value));
  EXPECT_EQ(value, 2);
  EXPECT_EQ(NorvikExtensions::GetInt(&object, "count"), 5);
  // A text gives 0, which looks the same as a stored 0; TryGetInt tells the two apart.
  EXPECT_EQ(NorvikExtensions::GetInt(&object, "name"), 0);

  const Json* member = nullptr;
  // A null member returns false but still sets the pointer, whereas a missing key sets it to
  // nullptr. The return value alone does not separate the two cases.
  EXPECT_FALSE(NorvikExtensions::TryGetValue(&object, "gone", member));
  ASSERT_NE(member, nullptr);
  EXPECT_TRUE(member->is_null());
  EXPECT_FALSE(NorvikExtensions::TryGetValue(&object, "missing", member));
  EXPECT_EQ(member, nullptr);
  EXPECT_FALSE(NorvikExtensions::TryGetValue<Json>(nullptr, "flag", member));

  EXPECT_EQ(NorvikExtensions::GetString(&object, "name"), "n");
  // Numbers are not converted to text; the result is nullopt.
  EXPECT_EQ(NorvikExtensions::GetString(&object, "count"), std::nullopt);
  // A bare nullptr gives the compiler no JSON type to deduce, so the type is spelled out.
  EXPECT_EQ(NorvikExtensions::GetString<Json>(nullptr, "name"), std::nullopt);
  const Json array = Json::parse("[1]");
  EXPECT_EQ(NorvikExtensions::GetString(&array, "name"), std::nullopt);
  EXPECT_TRUE(log.Entries().empty());
}

}  // namespace
}  // namespace VORN::Engine::Common
