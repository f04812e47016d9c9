/*
 * Exercises a process-wide registry that counts live objects by type through a tracker member in
 * each owner. Count() reports only owners still alive, whereas TotalCount() keeps dead entries
 * until a later registration prunes them. Because the registry is shared by the whole test
 * program, the tests use owner types of their own and compare totals with a value taken
 * beforehand.
 */
#include "math/Utilities/ObjectTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

namespace VORN::Engine::Common {
namespace {

struct SharedData {
  ObjectTracker<SharedData> m_tracker;
};
struct UiManager {
  ObjectTracker<UiManager> m_tracker;
};
struct ActionSystem {
  ObjectTracker<ActionSystem> m_tracker;
};
struct Pruned {
  ObjectTracker<Pruned> m_tracker;
};
struct Raced {
  ObjectTracker<Raced> m_tracker;
};

// An empty result means the type was never registered; zero means it was registered but its owners
// are gone.
std::optional<std::int32_t> CountOf(std::type_index type) {
  for (const auto& entry : ObjectTracker<>::Count()) {
    if (entry.Type == type) return entry.Count;
  }
  return std::nullopt;
}

TEST(ObjectTrackerTest, CountsLiveOwnersAndKeepsTypesWhoseOwnersAreGone) {
  const std::type_index type(typeid(SharedData));
  EXPECT_EQ(CountOf(type), std::nullopt);
  {
    // Three owners minus b leaves 2, the copy makes 3, and the end of the block destroys all of
    // them, giving 0.
    std::optional<SharedData> a, b, c;
    a.emplace();
    b.emplace();
    c.emplace();
    b.reset();
    EXPECT_EQ(CountOf(type), 2);
    SharedData copy = *a;  // a copy is another live instance
    EXPECT_EQ(CountOf(type), 3);
  }
  EXPECT_EQ(CountOf(type), 0);
  auto counts = ObjectTracker<>::Count();
  auto entry = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.Type == type; });
  ASSERT_NE(entry, counts.end());
  // The reported name carries no namespace, although the type sits in a nested one.
  EXPECT_EQ(entry->Name, "SharedData");
}

TEST(ObjectTrackerTest, TrackersListsTypesInFirstRegistrationOrderAndOwnersInCreationOrder) {
  UiManager first;
  ActionSystem action;
  UiManager second;
  std::vector<std::shared_ptr<const ObjectTracker<>::Registration>> trackers = ObjectTracker<>::Trackers();
  std::vector<std::shared_ptr<const ObjectTracker<>::Registration>> ours;
  for (const auto& tracker : trackers) {
    // Other tests may have left entries in the registry, so only the three registrations made here
    // are kept, in the order found.
    if (tracker == first.m_tracker.GetRegistration() || tracker == second.m_tracker.GetRegistration() ||
        tracker == action.m_tracker.GetRegistration()) {
      ours.push_back(tracker);
    }
  }
  // Owners are grouped by type, so second comes before action although it was created later.
  EXPECT_EQ(ours, (std::vector<std::shared_ptr<const ObjectTracker<>::Registration>>{
                      first.m_tracker.GetRegistration(), second.m_tracker.GetRegistration(),
                      action.m_tracker.GetRegistration()}));
}

TEST(ObjectTrackerTest, UpdateAddsOneAndSubtractsWhatItPrunes) {
  std::optional<Pruned> a, b;
  a.emplace();
  b.emplace();
  const std::int32_t before = ObjectTracker<>::TotalCount();
  a.reset();
  b.reset();
  EXPECT_EQ(ObjectTracker<>::TotalCount(), before);  // nothing prunes until the next registration
  Pruned c;
  // With a total of 10 before, the two resets leave it at 10 and registering c brings it to 9.
  EXPECT_EQ(ObjectTracker<>::TotalCount(), before + 1 - 2);

  ObjectTracker<>::ReferenceList references;
  auto alive = std::make_shared<const ObjectTracker<>::Registration>(std::type_index(typeid(int)));
  // The list holds weak references, so this temporary expires at the end of the statement and
  // leaves a dead entry. Only the middle entry survives, because alive still owns it.
  references.push_back(std::make_shared<const ObjectTracker<>::Registration>(std::type_index(typeid(int))));
  references.push_back(alive);
  references.push_back(std::make_shared<const ObjectTracker<>::Registration>(std::type_index(typeid(int))));
  EXPECT_EQ(ObjectTracker<>::UpdateWeakReferenceList(references), 2);
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(references[0].lock(), alive);
  EXPECT_EQ(ObjectTracker<>::UpdateWeakReferenceList(references), 0);
}

// Run under the sanitizers, this shows the count and the registry are free of data races.
TEST(ObjectTrackerTest, RegistrationFromManyThreadsKeepsTheCountExact) {
  const std::int32_t before = ObjectTracker<>::TotalCount();
  std::vector<std::thread> threads;
  // Each thread fills its own list, so the registry is the only thing they share. The lists
  // outlive the joins, which keeps all 4 * 200 owners alive for the final counts.
  std::vector<std::vector<Raced>> owners(4);
  for (auto& list : owners) {
    threads.emplace_back([&list] {
      // Growing the vector would copy or move owners and so register extra trackers; reserving
      // keeps it at one registration per element.
      list.reserve(200);
      for (int i = 0; i < 200; ++i) {
        list.emplace_back();
        (void)ObjectTracker<>::TotalCount();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ObjectTracker<>::TotalCount(), before + 800);
  EXPECT_EQ(CountOf(std::type_index(typeid(Raced))), 800);
}

}  // namespace
}  // namespace VORN::Engine::Common
