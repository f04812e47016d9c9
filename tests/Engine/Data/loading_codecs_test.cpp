// The loader's codecs: JSON text read as the JSON library reads it but in linear time and with
// a depth bound, values taken apart without allocating, a read that runs out of memory at any
// allocation failing cleanly, and gzip streams bounded by what they may expand to.
//
// This program replaces the global allocation functions, so that a test can count what a piece
// of code allocates or make the n-th allocation fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/LoadingCodecs.h"

namespace {

long g_counted = 0;    // allocations while counting
bool g_counting = false;
long g_budget = -1;    // allocations left before one fails; negative: no limit

void* Allocate(std::size_t size) {
  if (g_counting) ++g_counted;
  if (g_budget == 0) throw std::bad_alloc();
  if (g_budget > 0) --g_budget;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace VORN::Engine::QVBridge {
namespace {

// Counts the allocations made while it lives.
struct CountedAllocations {
  CountedAllocations() {
    g_counted = 0;
    g_counting = true;
  }
  ~CountedAllocations() { g_counting = false; }
  long Count() const { return g_counted; }
};

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> list = {
        "{}", "[]", "null", "true", "-0", "12345678901234567890", "-9223372036854775808", "1.5e300", " \n\t{ \"a\" : 1 } ",
        R"({"a": 1, "b": 2, "a": 3})",  // a repeated name keeps its place and takes the last value
        R"({"s": "[{\"}]\\", "u": "\u00e9\ud83d\ude00", "e": "", "t": [true, false, null]})",
        R"([{"a": [{"b": {}}, []]}, {"a": {"c": [1, [2, [3]]]}}])",
    };
    // Objects past the size where names are looked up through an index, with repeats.
    std::string wide = "{";
    for (int i = 0; i < 90; ++i) wide += "\"k" + std::to_string(i % 47) + "\": " + std::to_string(i) + (i + 1 < 90 ? ", " : "");
    list.push_back(wide + "}");
    list.push_back("[" + wide + "}, " + wide + ", \"k3\": {\"k3\": 1}}]");
    return list;
  }();
  return texts;
}

TEST(LoadingCodecs, JsonTextReadsAsTheLibraryReadsIt) {
  for (const std::string& text : Texts()) {
    const JsonValue expected = JsonValue::parse(text);
    const JsonValue read = ParseJsonText(text);
    EXPECT_EQ(read, expected) << text;
    EXPECT_EQ(read.dump(), expected.dump()) << text;  // members in the same order
  }
  const auto libraryRead = [](const std::string& text) { return JsonValue::parse(text); };
  for (const std::string text : {"", "{", "[1,]", R"({"a" 1})", "{} x", "\"open", "[\"\xff\"]", "{\"a\":}", "nul", "01"}) {
    EXPECT_THROW(libraryRead(text), nlohmann::json::exception) << text;
    EXPECT_THROW(ParseJsonText(text), nlohmann::json::exception) << text;
  }
}

TEST(LoadingCodecs, JsonNestsAtMostTheBoundAndLongContainersRead) {
  const std::string deepest = std::string(MaxJsonDepth, '[') + std::string(MaxJsonDepth, ']');
  EXPECT_EQ(ParseJsonText(deepest).dump(), deepest);
  for (const std::string& deeper : {"[" + deepest + "]", "{\"a\":" + std::string(MaxJsonDepth, '[') + "1" + std::string(MaxJsonDepth, ']') + "}"}) {
    try {
      ParseJsonText(deeper);
      ADD_FAILURE() << "read JSON nested deeper than the bound";
    } catch (const nlohmann::json::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find("JSON nested deeper than 512"), std::string::npos) << e.what();
    }
  }
  // An object of many members with a repeated name, and an array of many objects: the library's
  // own readers take time quadratic in their length for these.
  std::string members = "{";
  for (int i = 0; i < 200000; ++i) members += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  const JsonValue object = ParseJsonText(members + "\"m7\":-1}");
  ASSERT_EQ(object.size(), 200000u);
  EXPECT_EQ(object["m7"], -1);
  EXPECT_EQ(std::next(object.begin(), 7).key(), "m7");
  std::string objects = "[";
  for (int i = 0; i < 200000; ++i) objects += "{},";
  EXPECT_EQ(ParseJsonText(objects + "{}]").size(), 200001u);
}

// The library's destructor allocates a list of a large value's members; DismantleJson does
// not, so a value read from a file can die when memory has run out.
TEST(LoadingCodecs, ValuesAreTakenApartWithoutAllocating) {
  for (const std::string& text : Texts()) {
    JsonValue value = ParseJsonText(text);
    CountedAllocations counted;
    DismantleJson(value);
    EXPECT_EQ(counted.Count(), 0) << text;
    EXPECT_TRUE(value.is_null());
  }
  JsonValue deepest = ParseJsonText(std::string(MaxJsonDepth, '[') + std::string(MaxJsonDepth, ']'));
  {
    CountedAllocations counted;
    DismantleJson(deepest);
    EXPECT_EQ(counted.Count(), 0);
  }
  // What the test sees: the library's destructor of the same value does allocate.
  auto wide = std::make_unique<JsonValue>(ParseJsonText(Texts().back()));
  CountedAllocations counted;
  wide.reset();
  EXPECT_GT(counted.Count(), 0);
}

// Memory running out at any allocation of a read: the read fails with std::bad_alloc and
// releases what it built, never ending the program from a destructor.
TEST(LoadingCodecs, AReadThatRunsOutOfMemoryFailsCleanly) {
  for (const std::string& text : {Texts()[10], Texts()[11], Texts().back()}) {
    bool completed = false;
    for (long budget = 0; !completed && budget < 10000; ++budget) {
      g_budget = budget;
      try {
        const JsonValue value = ParseJsonText(text);
        g_budget = -1;
        completed = true;
        EXPECT_EQ(value, JsonValue::parse(text));
      } catch (const std::bad_alloc&) {
        g_budget = -1;
      }
    }
    EXPECT_TRUE(completed) << text;
  }
}

TEST(LoadingCodecs, GzipStreamsExpandAtMostToTheirBound) {
  const std::string limit(1u << 20, 'x');
  const std::string packed = GzipCompress(limit);
  EXPECT_EQ(GzipDecompress(packed, "Terrain.gz.bytes", 1u << 20), limit);
  try {
    GzipDecompress(GzipCompress(limit + "x"), "Terrain.gz.bytes", 1u << 20);
    ADD_FAILURE() << "expanded beyond its bound";
  } catch (const LevelLoadError& e) {
    EXPECT_STREQ(e.what(), "Invalid gzip stream in Terrain.gz.bytes: expands to more than 1 MiB");
  }
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
