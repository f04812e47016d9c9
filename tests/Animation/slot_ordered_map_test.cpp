#include "Animation/Managers/SlotOrderedMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VORN::ZQ_AnimationSystem {
namespace {

using Map = SlotOrderedMap<int, std::string>;

// One step of a scripted history: a key to add (value = "v" + key) or, negated, to remove.
struct OrderCase {
  const char* name;
  std::vector<int> steps;
  std::vector<int> expectedOrder;
};

TEST(SlotOrderedMap, EnumerationFollowsInsertionWithLastFreedSlotReusedFirst) {
  const std::vector<OrderCase> cases = {
      {"plain insertion", {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"removing keeps the others in place", {1, 2, 3, -2}, {1, 3}},
      {"an add after a removal takes its place", {1, 2, 3, -2, 4}, {1, 4, 3}},
      {"the most recently removed place is taken first", {1, 2, 3, 4, -2, -4, 5, 6}, {1, 6, 3, 5}},
      {"freed places are used up before appending", {1, 2, 3, -1, -3, 4, 5, 6}, {5, 2, 4, 6}},
      {"removing the first and re-adding it", {1, 2, 3, -1, 1}, {1, 2, 3}},
      {"a removed key comes back at the freed place, not its own", {1, 2, 3, -3, -1, 3}, {3, 2}},
  };
  for (const OrderCase& c : cases) {
    Map map;
    for (int step : c.steps) {
      if (step > 0) {
        map.Add(step, "v" + std::to_string(step));
      } else {
        ASSERT_TRUE(map.Remove(-step)) << c.name;
      }
    }
    EXPECT_EQ(map.Keys(), c.expectedOrder) << c.name;
    EXPECT_EQ(map.Count(), c.expectedOrder.size()) << c.name;
    for (int key : c.expectedOrder) {
      ASSERT_NE(map.Find(key), nullptr) << c.name;
      EXPECT_EQ(*map.Find(key), "v" + std::to_string(key)) << c.name;
    }
  }
}

TEST(SlotOrderedMap, SetReplacesInPlaceAndAddRejectsPresentKeys) {
  Map map;
  map.Add(1, "a");
  map.Add(2, "b");
  map.Set(1, "c");
  map.Set(3, "d");
  EXPECT_EQ(map.Keys(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(*map.Find(1), "c");
  EXPECT_THROW(map.Add(2, "e"), std::invalid_argument);
  EXPECT_EQ(*map.Find(2), "b");
  EXPECT_FALSE(map.Remove(7));
  EXPECT_EQ(map.Find(7), nullptr);
}

TEST(SlotOrderedMap, ClearForgetsFreedPlaces) {
  Map map;
  map.Add(1, "a");
  map.Add(2, "b");
  map.Add(3, "c");
  map.Remove(1);
  map.Clear();
  EXPECT_TRUE(map.Empty());
  map.Add(4, "d");
  map.Add(5, "e");
  EXPECT_EQ(map.Keys(), (std::vector<int>{4, 5}));
}

// Find remembers the slot of the key it found last; that memory must never outlive the entry.
TEST(SlotOrderedMap, FindNeverReturnsAGoneEntryThroughItsLastFoundSlot) {
  Map map;
  map.Add(1, "a");
  map.Add(2, "b");
  ASSERT_NE(map.Find(1), nullptr);
  ASSERT_TRUE(map.Remove(1));
  EXPECT_EQ(map.Find(1), nullptr);  // removed right after being found
  map.Add(3, "c");                  // takes the slot key 1 had
  EXPECT_EQ(map.Find(1), nullptr);
  ASSERT_NE(map.Find(3), nullptr);
  EXPECT_EQ(*map.Find(3), "c");
  EXPECT_EQ(*map.Find(2), "b");
  map.Set(2, "d");  // replaced in place: still found, with the new value
  EXPECT_EQ(*map.Find(2), "d");

  map.Clear();
  EXPECT_EQ(map.Find(2), nullptr);
  map.Add(2, "e");
  EXPECT_EQ(*map.Find(2), "e");

  Map moved = std::move(map);
  EXPECT_EQ(*moved.Find(2), "e");
  EXPECT_EQ(map.Find(2), nullptr);  // NOLINT(bugprone-use-after-move): a moved-from map finds nothing
  map.Clear();
  EXPECT_EQ(map.Find(2), nullptr);

  // A copy, and a map assigned over, find their own entries, never the source's last found one.
  ASSERT_NE(moved.Find(2), nullptr);
  Map copy = moved;
  copy.Set(2, "f");
  EXPECT_EQ(*copy.Find(2), "f");
  EXPECT_EQ(*moved.Find(2), "e");
  Map assigned;
  assigned.Add(2, "g");
  ASSERT_NE(assigned.Find(2), nullptr);
  assigned = moved;
  assigned.Set(2, "h");
  EXPECT_EQ(*assigned.Find(2), "h");
  EXPECT_EQ(*moved.Find(2), "e");
  Map target;
  target.Add(2, "i");
  ASSERT_NE(target.Find(2), nullptr);
  target = std::move(copy);
  EXPECT_EQ(*target.Find(2), "f");
}

// Small non-negative keys are found through a flat table, others through the hash index: a
// look-up answers the same on both sides of the table's limit, after removals and slot reuse.
TEST(SlotOrderedMap, KeysOnEitherSideOfTheFlatTableAreFoundAlike) {
  const std::vector<int> keys = {-5, 0, 7, 65535, 65536, 1 << 30, -(1 << 30)};
  Map map;
  for (const int key : keys) map.Add(key, "v" + std::to_string(key));
  for (const int key : keys) {
    ASSERT_NE(map.Find(key), nullptr) << key;
    EXPECT_EQ(*map.Find(key), "v" + std::to_string(key));
  }
  EXPECT_EQ(map.Find(8), nullptr);
  EXPECT_EQ(map.Find(65534), nullptr);
  EXPECT_EQ(map.Find(-6), nullptr);
  // Removed keys are gone whichever way they are found; their slots go to new keys.
  for (const int key : {7, 65536, -5}) ASSERT_TRUE(map.Remove(key));
  for (const int key : {7, 65536, -5}) EXPECT_EQ(map.Find(key), nullptr) << key;
  map.Add(3, "three");
  map.Add(70000, "far");
  EXPECT_EQ(*map.Find(3), "three");
  EXPECT_EQ(*map.Find(70000), "far");
  EXPECT_EQ(map.Find(7), nullptr);
  EXPECT_EQ(*map.Find(65535), "v65535");
  EXPECT_EQ(map.Count(), keys.size() - 1);
  Map moved = std::move(map);
  EXPECT_EQ(*moved.Find(3), "three");
  EXPECT_EQ(map.Find(3), nullptr);  // NOLINT(bugprone-use-after-move): a moved-from map finds nothing
  EXPECT_EQ(map.Find(70000), nullptr);
}

TEST(SlotOrderedMap, ValuesStayPutWhileAVisitorAddsAndRemovesOthers) {
  Map map;
  for (int key = 1; key <= 4; ++key) map.Add(key, "v" + std::to_string(key));
  const std::string* second = map.Find(2);
  std::vector<int> visited;
  map.ForEach([&](int key, std::string&) {
    visited.push_back(key);
    if (key == 1) {
      map.Remove(3);  // not visited any more
      for (int extra = 10; extra < 100; ++extra) map.Add(extra, "x");  // first fills 3's place
    }
  });
  EXPECT_EQ(map.Find(2), second);
  EXPECT_EQ(*second, "v2");
  ASSERT_GE(visited.size(), 4u);
  EXPECT_EQ((std::vector<int>(visited.begin(), visited.begin() + 4)), (std::vector<int>{1, 2, 10, 4}));
  EXPECT_EQ(visited.size(), map.Count());
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
