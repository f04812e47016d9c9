// The culture order of names: the one order behind every catalog id.
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <utility>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Data/ByteOrderWords.h"
#include "Engine/Data/CultureCompare.h"

namespace VORN::Engine::Data {
namespace {

TEST(CultureCompare, OrdersNamesAsPeopleRead) {
  struct Case {
    const char* before;
    const char* after;
    const char* why;
  };
  const Case cases[] = {
      {"archer", "Barracks", "letters before case: an ordinal order puts Barracks first"},
      {"Tower 10", "Tower 9", "digits compare as characters, not numbers"},
      {"tower", "Tower", "same letters: lower case first"},
      {"Tower", "towers", "case only breaks ties of the letters"},
      {"a b", "ab", "a blank sorts before letters"},
      {"Tower 9", "Tower9", "a blank sorts before digits"},
      {"cote", "c\xC3\xB4te", "accents only break ties of the letters"},
      {"c\xC3\xB4te", "coter", "an accent is weaker than a further letter"},
      {"", "a", "the empty name first"},
      {"\xC3\x84pfel", "Zed", "an accented letter sorts with its base letter"},
  };
  for (const Case& c : cases) {
    EXPECT_LT(CultureCompare(c.before, c.after), 0) << c.why;
    EXPECT_GT(CultureCompare(c.after, c.before), 0) << c.why;
  }
}

TEST(CultureCompare, IsATotalOrderOnDistinctBytes) {
  // Canonically equivalent spellings (precomposed and combining e-acute), ignorable characters
  // and malformed UTF-8 collate equal; bytes break the tie, so only identical names are equal.
  const std::vector<std::string> ties = {
      "caf\xC3\xA9", "cafe\xCC\x81",                 // NFC and NFD
      "ab", "a\xE2\x80\x8B" "b",                     // with a zero-width space
      std::string("x\xFF", 2), std::string("x\xFE", 2),  // bytes that are not UTF-8
  };
  for (size_t i = 0; i + 1 < ties.size(); i += 2) {
    const int forward = CultureCompare(ties[i], ties[i + 1]);
    EXPECT_NE(forward, 0) << i;
    EXPECT_EQ(CultureCompare(ties[i + 1], ties[i]), -forward) << i;
    EXPECT_EQ(CultureCompare(ties[i], ties[i]), 0);
  }
  // A name cut inside a multi-byte character still compares without fault.
  EXPECT_NE(CultureCompare("\xE2\x80", "a"), 0);
}

TEST(CultureCompare, SortDoesNotDependOnInputOrder) {
  std::vector<std::string> names = {"Tower 9", "archer", "Barracks", "tower", "Tower 10", "cafe\xCC\x81",
                                    "caf\xC3\xA9", "Tower", "a b", "ab"};
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  SortCultureAware(names);
  SortCultureAware(reversed);
  EXPECT_EQ(names, reversed);
  EXPECT_EQ(names.front(), "a b");
}

TEST(CultureCompare, SortKeysAgreeWithTheComparison) {
  // The catalogs sort by keys; every pair must order as the comparison orders it.
  const std::vector<std::string> names = {
      "", "a", "A", "ab", "a b", "Tower 9", "Tower 10", "Tower9", "tower", "caf\xC3\xA9", "cafe\xCC\x81", "cafe",
      "\xC3\x84pfel", "Zed", "a\xE2\x80\x8B" "b", std::string("x\xFF", 2), std::string("x\xFE", 2), "\xE2\x80",
      "\xE6\x97\xA5\xE6\x9C\xAC", "-1", "_x", std::string(600, 'q') + "a", std::string(600, 'q') + "B",
      // Ill-formed UTF-8 (overlong, a surrogate, a cut-off four-byte sequence), a NUL inside,
      // supplementary characters and a long non-ASCII name.
      "\xC0\x80", "\xED\xA0\x80", "\xF0\x9F\x98", "\xF0\x9F\x98\x80", std::string("a\0b", 3), "\xEF\xBF\xBD",
      std::string(300, 'q') + "\xC3\xA9", std::string(300, 'q') + "e\xCC\x81"};
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      int byKey = CultureSortKey(a).compare(CultureSortKey(b));
      if (byKey == 0) byKey = a.compare(b);
      const int sign = byKey < 0 ? -1 : (byKey > 0 ? 1 : 0);
      EXPECT_EQ(sign, CultureCompare(a, b)) << a << " / " << b;
    }
  }
  std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::string> sorted;
  for (size_t position : CultureOrder(views)) sorted.push_back(names[position]);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), CultureLess{}));
}

TEST(CultureCompare, NamesOfLettersDigitsAndUnderscoresSortAsTheComparisonOrdersThem) {
  // Such lists are sorted without the collator; the result must be the collator's order.
  std::vector<std::string> names = {"", "_", "__", "0", "9", "a", "A", "aa", "aA", "Aa", "AA", "a_", "a0", "a9", "ab",
                                    "aB", "Ab", "a_b", "ab_", "Unit_10", "Unit_9", "unit_9", "Unit9", "z", "Z", "Z_"};
  std::mt19937 random(7);
  const std::string alphabet = "_09aAbBmMzZ";
  for (int n = 0; n < 400; ++n) {
    std::string name(random() % 7, ' ');
    for (char& c : name) c = alphabet[random() % alphabet.size()];
    names.push_back(name);
  }
  names.push_back(names[30]);  // a name twice
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::string> sorted;
  for (size_t position : CultureOrder(views)) sorted.push_back(names[position]);
  ASSERT_EQ(sorted.size(), names.size());
  for (size_t i = 1; i < sorted.size(); ++i) {
    EXPECT_LE(CultureCompare(sorted[i - 1], sorted[i]), 0) << sorted[i - 1] << " / " << sorted[i];
  }
  // One other name in the list: the collator's keys for all, the same order.
  std::vector<std::string> mixed = names;
  mixed.push_back("caf\xC3\xA9");
  const std::vector<std::string_view> mixedViews(mixed.begin(), mixed.end());
  std::vector<std::string> mixedSorted;
  for (size_t position : CultureOrder(mixedViews)) {
    if (position + 1 != mixed.size()) mixedSorted.push_back(mixed[position]);
  }
  EXPECT_EQ(mixedSorted, sorted);
}

// Sorts compare byte strings by their first 8 or 16 bytes as big-endian words before comparing
// the strings: words that differ must order the strings as their bytes do, including prefixes,
// NUL bytes (which pad alike), bytes above 0x7F and differences just past a word's end.
TEST(ByteOrderWords, WordsThatDifferOrderStringsAsTheirBytes) {
  using namespace std::string_literals;
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "\0"s,
                                          "a\0"s,
                                          "ab",
                                          "abcdefg",
                                          "abcdefgh",
                                          "abcdefgh\0"s,
                                          "abcdefghi",
                                          "abcdefgi",
                                          "\xff",
                                          "\x80" "a",
                                          "A",
                                          "abcdefghijklmnop",
                                          "abcdefghijklmnoq",
                                          "abcdefghijklmnopq",
                                          "abcdefghijklmnop\xff"};
  int decided = 0;
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      const auto wordsA = std::pair(BigEndianWord(a), BigEndianWord(a, 8));
      const auto wordsB = std::pair(BigEndianWord(b), BigEndianWord(b, 8));
      if (wordsA == wordsB) continue;
      ++decided;
      EXPECT_EQ(wordsA < wordsB, std::string_view(a) < std::string_view(b)) << testing::PrintToString(a) << " vs "
                                                                              << testing::PrintToString(b);
    }
  }
  EXPECT_GT(decided, 200);
  static_assert(BigEndianWord("\x01\x02") == 0x0102000000000000U);
  static_assert(BigEndianWord("abcdefgh12", 8) == 0x3132000000000000U);
  // The unaligned fast path reads the same word as the byte loop.
  EXPECT_EQ(BigEndianWord(std::string_view("xabcdefgh", 9), 1), 0x6162636465666768U);
}

TEST(CultureCompare, OrderOfLongListsIsTheStableSortByComparison) {
  // Long lists are sorted by eight key bytes at a time; the order must still be that of one
  // stable sort by the comparison: equal names in input order, names that share prefixes far
  // longer than eight bytes (or thousands), names that end inside those bytes, and lists with a
  // name the plain keys cannot take.
  std::mt19937 random(11);
  const auto pick = [&](const std::string& alphabet, size_t most) {
    std::string name(random() % (most + 1), ' ');
    for (char& c : name) c = alphabet[random() % alphabet.size()];
    return name;
  };
  struct Case {
    const char* what;
    std::string prefix;
    std::string alphabet;
    size_t longest;  // of the part after the prefix
    size_t count;
  };
  const Case cases[] = {
      {"short names, many equal", "", "_0aAB", 3, 2000},
      {"one long shared prefix", "Tower_Enhance_Level_", "_09aAzZ", 6, 1500},
      {"prefixes of other names", "Unit_", "0123456789", 4, 3000},
      {"a name that is not plain", "caf\xC3\xA9_", "_09aA", 5, 600},
      {"bytes that are not UTF-8", std::string("x\xFF\0", 3), "\xFE\xFF" "ab", 4, 400},
      {"a shared prefix of 20,000 bytes", std::string(20000, 'a'), "_09aA", 3, 200},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (size_t i = 0; i < c.count; ++i) {
      // Every third name drops the prefix, so that runs sharing it sit among others.
      names.push_back((i % 3 == 0 ? std::string() : c.prefix) + pick(c.alphabet, c.longest));
    }
    std::vector<size_t> expected(names.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](size_t a, size_t b) { return CultureCompare(names[a], names[b]) < 0; });
    const std::vector<std::string_view> views(names.begin(), names.end());
    EXPECT_EQ(CultureOrder(views), expected) << c.what;
  }
}

}  // namespace
}  // namespace VORN::Engine::Data
