// The read-only name set the used-resource analysis hands out: the order, membership and
// lifetime a tree of strings would give.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/SortedNames.h"

namespace VORN::Engine::Data {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Names whose byte order trips a signed-char or C-string comparison: bytes above 0x7F (not
// UTF-8), an embedded zero byte, the empty name, and names that are prefixes of others.
const std::vector<std::string> kAwkward = {"b", "", std::string("a\0b", 3), "a", "\xFF", "\xC3\xA9", "ab",
                                           "B", "a\x7F", "\x80", std::string("a\0", 2), "ab"};

TEST(SortedNames, HoldsEachNameOnceInTheOrderOfASetOfStrings) {
  const std::set<std::string, std::less<>> expected(kAwkward.begin(), kAwkward.end());
  std::vector<std::string_view> sorted(expected.begin(), expected.end());
  const SortedNames fromSorted = SortedNames::FromSorted(sorted);
  EXPECT_THAT(fromSorted, ElementsAreArray(sorted));
  const SortedNames fromList{"b", "", "\xFF", "a", "ab", "B", "\x80", "a", "ab"};
  EXPECT_THAT(fromList, ElementsAre("", "B", "a", "ab", "b", "\x80", "\xFF"));
  EXPECT_TRUE(SortedNames{}.empty());
  EXPECT_THAT(SortedNames({"", ""}), ElementsAre(""));  // only empty names: no bytes at all
}

TEST(SortedNames, CountsOnlyWholeHeldNames) {
  const SortedNames names = SortedNames::FromSorted({"Archer", "Archery", "Tower"});
  struct Case {
    std::string_view name;
    std::size_t count;
  };
  const Case cases[] = {{"Archer", 1}, {"Archery", 1}, {"Tower", 1}, {"Arch", 0}, {"Archers", 0},
                        {"archer", 0}, {"", 0},        {"Zed", 0},   {std::string_view("Tower\0", 6), 0}};
  for (const Case& c : cases) EXPECT_EQ(names.count(c.name), c.count) << c.name;
  EXPECT_EQ(SortedNames({""}).count(""), 1u);
}

TEST(SortedNames, ErasesOnlyAHeldName) {
  SortedNames names{"Archer", "Archery", "Tower"};
  EXPECT_EQ(names.erase("Arch"), 0u);
  EXPECT_EQ(names.erase("Archer"), 1u);
  EXPECT_EQ(names.erase("Archer"), 0u);
  EXPECT_THAT(names, ElementsAre("Archery", "Tower"));
  EXPECT_EQ(names.count("Archer"), 0u);
  const SortedNames copy = names;  // the copy holds what is left, and compares equal
  EXPECT_EQ(copy, names);
  EXPECT_FALSE(copy == SortedNames({"Archer", "Archery", "Tower"}));
}

TEST(SortedNames, CopiesAndMovesKeepTheirNamesAfterTheSourceIsGone) {
  std::vector<std::string> owned;
  for (int i = 0; i < 10000; ++i) owned.push_back("x");  // one short name, given many times
  owned.push_back("a name longer than any short-string buffer");
  std::set<std::string, std::less<>> unique(owned.begin(), owned.end());
  std::optional<SortedNames> source = SortedNames::FromSorted({unique.begin(), unique.end()});
  owned.clear();
  unique.clear();

  SortedNames copied(*source);
  SortedNames assigned;
  assigned = *source;
  SortedNames moved(std::move(*source));
  source.reset();
  for (const SortedNames* names : {&copied, &assigned, &moved}) {
    EXPECT_THAT(*names, ElementsAre("a name longer than any short-string buffer", "x"));
    EXPECT_EQ(names->count("x"), 1u);
  }
  const SortedNames& self = assigned;
  assigned = self;  // a copy onto itself keeps the names
  EXPECT_THAT(assigned, ElementsAre("a name longer than any short-string buffer", "x"));
}

}  // namespace
}  // namespace VORN::Engine::Data
