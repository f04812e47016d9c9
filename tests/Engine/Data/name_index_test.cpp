// The catalogs' name index, against an ordered map as the oracle: exact lookups, the value of a
// name inserted again, insertion order, growth and clear, under the standard hash and under
// hashes that make names collide, so that both the probed table and the side table for names
// whose probe is full are used.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Data/Catalogs/NameIndex.h"

namespace VORN::Engine::Data {
namespace {

struct OneHash {
  size_t operator()(std::string_view) const { return 42; }
};
// Few distinct hashes, the same high half: many names share a home slot and a tag.
struct FewHashes {
  size_t operator()(std::string_view name) const { return name.size() % 3; }
};

// Names that a lookup must tell apart byte by byte.
std::vector<std::string> Names() {
  std::vector<std::string> names = {"", "a", "A", "ab", "a\0b", "\xff\xfe", "Unit", "unit", "Unit ", std::string(5000, 'x'),
                                    std::string(5000, 'x') + "y"};
  names[4] = std::string("a\0b", 3);
  for (int i = 0; i < 300; ++i) names.push_back("Unit_" + std::to_string(i));
  return names;
}

template <class Index>
void CheckAgainstOracle(bool reserve) {
  const std::vector<std::string> names = Names();
  Index index;
  if (reserve) index.reserve(names.size());
  std::map<std::string, int> oracle;
  std::vector<std::string> order;
  for (size_t i = 0; i < names.size(); ++i) {
    index[names[i]] = static_cast<int>(i);
    oracle[names[i]] = static_cast<int>(i);
    order.push_back(names[i]);
  }
  // Inserted again: the new value, the first place.
  for (size_t i = 0; i < names.size(); i += 7) {
    index[names[i]] = -static_cast<int>(i);
    oracle[names[i]] = -static_cast<int>(i);
  }
  ASSERT_EQ(index.size(), oracle.size());
  for (const auto& [name, value] : oracle) {
    const auto it = index.find(name);
    ASSERT_NE(it, index.end()) << name;
    EXPECT_EQ(it->first, name);
    EXPECT_EQ(it->second, value) << name;
  }
  for (const std::string_view absent : {std::string_view("Unit_300"), std::string_view("Unit_"), std::string_view("b"),
                                        std::string_view("a\0", 2), std::string_view("a\0bc", 4),
                                        std::string_view("UNIT"), std::string_view("x")}) {
    EXPECT_EQ(index.find(absent), index.end()) << absent;
  }
  std::vector<std::string> iterated;
  for (const auto& [name, value] : index) iterated.emplace_back(name);
  EXPECT_EQ(iterated, order);

  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find("Unit_1"), index.end());
  index["Unit_1"] = 5;
  ASSERT_NE(index.find("Unit_1"), index.end());
  EXPECT_EQ(index.find("Unit_1")->second, 5);
  EXPECT_EQ(index.find("Unit_2"), index.end());
}

TEST(NameIndex, LookupsMatchAnOrderedMap) {
  CheckAgainstOracle<NameIndex<int>>(false);
  CheckAgainstOracle<NameIndex<int>>(true);
}

TEST(NameIndex, CollidingNamesGoToTheSideTable) {
  CheckAgainstOracle<NameIndex<int, OneHash>>(false);
  CheckAgainstOracle<NameIndex<int, OneHash>>(true);
  CheckAgainstOracle<NameIndex<int, FewHashes>>(false);
  CheckAgainstOracle<NameIndex<int, FewHashes>>(true);
}

// Ten thousand names under one hash: each costs a bounded probe and a tree search.
TEST(NameIndex, ManyCollidingNames) {
  NameIndex<int, OneHash> index;
  for (int i = 0; i < 10000; ++i) index["n" + std::to_string(i)] = i;
  for (int i = 0; i < 10000; ++i) index["n" + std::to_string(i)] += 1;
  ASSERT_EQ(index.size(), 10000u);
  for (int i = 0; i < 10000; i += 97) EXPECT_EQ(index.find("n" + std::to_string(i))->second, i + 1);
  EXPECT_EQ(index.find("n10000"), index.end());
}

}  // namespace
}  // namespace VORN::Engine::Data
