/*
 * Puts tags on units and reads back what the tag system made of them: how names become ids, and
 * how entries are counted, timed out and removed, singly or as a bundle. Each test builds a fresh
 * world, so ids, uids and buffers start over. It then acts through the tag system and compares the
 * unit's buffer, whose order is part of what is checked. Within a test the steps build on the
 * entries left by earlier ones, so they cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Simulation/Tags/TagSystem.h"
#include "SimulationTesting.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Platform::Ecs::ComponentType;
using Platform::Ecs::Entity;
using Element = TagSystem::UnitTagBufferElement;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A world whose tag table holds the empty name and five others (six entries).
struct TagFixture : Testing::SimulationFixture {
  TagSystem& Tags = *World->GetExistingSimulationSystem<TagSystem>();

  // Two tests rely on the size of this table: a name added at run time gets the number of entries
  // plus 2, here 6 + 2 = 8. One more name here would shift those ids.
  TagFixture() { Tags.LoadTagNames(TagDictionary{{"", 0}, {"Stun", 2}, {"Fire", 3}, {"Slow", 4}, {"Armor", 5}, {"Boss", 6}}); }

  // The buffer holds the tag entries; the component holds the unit's last effect tree id, which
  // NextEffectTreeId reads and writes.
  Entity Unit() {
    return Manager.CreateEntity({ComponentType::ReadWrite<Element>(), ComponentType::ReadWrite<Components::UnitTagComponent>()});
  }
  // Returns a copy, so a test can keep the entries and compare them after later changes to the
  // buffer.
  std::vector<Element> Entries(Entity e) { return Manager.GetBuffer<Element>(e).ToVector(); }
  std::vector<std::int32_t> Counts(Entity e) {
    std::vector<std::int32_t> counts;
    for (const Element& entry : Entries(e)) counts.push_back(entry.Count);
    return counts;
  }
};

TEST(TagNames, IgnoreCaseAndRunTimeNamesTakeTheNextIds) {
  TagFixture f;
  const Entity u = f.Unit();
  // The arguments after the unit are the effect tree, the name, the duration, the count and the
  // bundle uid. Tree -1 makes the entry global, a duration of zero makes it untimed, and uid -1
  // asks for a new uid.
  f.Tags.AddTag(u, -1, "STUN", FP::Zero, 1, -1);
  EXPECT_TRUE(f.Tags.HasTag(u, "stun"));
  EXPECT_EQ(f.Entries(u)[0].TagNameId, 2);
  EXPECT_EQ(f.Tags.GetTagName(5), "Armor");
  EXPECT_EQ(f.Tags.GetTagName(99), "");
  EXPECT_EQ(f.Tags.GetGlobalTagId("nothing"), -1);

  CapturingLogSink log;
  f.Tags.AddTag(u, -1, "Poison", FP::Zero, 1, -1);
  f.Tags.AddTag(u, -1, "poison", FP::Zero, 1, -1);  // the same name: no second id, no second error
  f.Tags.AddTag(u, -1, "\xff\xfe", FP::Zero, 1, -1);  // not UTF-8: still a name, compared byte for byte
  EXPECT_EQ(f.Tags.GetGlobalTagId("POISON"), 8);  // 6 entries: the first run-time name gets 6 + 2
  // The second new name follows the same rule: the table has 7 entries by now, and 7 + 2 = 9.
  EXPECT_EQ(f.Tags.GetGlobalTagId("\xff\xfe"), 9);
  EXPECT_EQ(f.Tags.GetGlobalTagCount(u, "Poison"), 2);
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{
                "Tag system adds a new tag[Poison] at runtime. All tags should be converted to integers when loading.",
                "Tag system adds a new tag[\xff\xfe] at runtime. All tags should be converted to integers when loading."}));

  // Only AddTag adds names: every other operation treats an unknown name as absent.
  f.Tags.RemoveTag(u, "Unknown");
  f.Tags.RemoveTagCount(u, "Unknown", 1);
  f.Tags.AddGlobalTagCount(u, "Unknown", FP(1), 1);
  EXPECT_EQ(f.Tags.GetGlobalTagId("Unknown"), -1);
  // Every AddTag made an entry of its own, also for a name the unit already had: STUN, Poison,
  // poison and the byte name. The calls with the unknown name added none.
  EXPECT_EQ(f.Entries(u).size(), 4u);
}

TEST(TagNames, ACachedIdFollowsEveryChangeOfTheTable) {
  TagFixture f;
  Components::TagIdCache cache;
  // A miss is remembered in the cache too, so the name added below must make that answer invalid.
  EXPECT_EQ(f.Tags.GetGlobalTagId("Poison", cache), -1);
  const Entity u = f.Unit();
  CapturingLogSink quiet;
  f.Tags.AddTag(u, -1, "Poison", FP::Zero, 1, -1);  // a name added at run time
  EXPECT_EQ(f.Tags.GetGlobalTagId("Poison", cache), 8);
  f.Tags.LoadTagNames(TagDictionary{{"", 0}, {"Poison", 3}});  // a new table of the same size class
  EXPECT_EQ(f.Tags.GetGlobalTagId("Poison", cache), 3);
  // Id 3, which the cache now holds for Poison, belongs to Fire in this table. A cache that was
  // not renewed would answer with another tag's id.
  f.Tags.LoadTagNames(TagDictionary{{"", 0}, {"Fire", 3}});
  EXPECT_EQ(f.Tags.GetGlobalTagId("Poison", cache), -1);
  // A cache (one per name) read from one tag system is not taken for another's.
  Components::TagIdCache stun;
  // The table loaded last has no Stun, so this cache holds a miss from the first system. The other
  // system must answer from its own table, where Stun is 2.
  EXPECT_EQ(f.Tags.GetGlobalTagId("Stun", stun), -1);
  TagFixture other;
  EXPECT_EQ(other.Tags.GetGlobalTagId("Stun", stun), 2);
}

TEST(TagExpiry, TimedTagGoesAtThe32ndPassAndUntimedStays) {
  TagFixture f;
  const Entity u = f.Unit();
  f.Tags.AddTag(u, -1, "Slow", FP(2), 1, -1);
  f.Tags.AddTag(u, -1, "Fire", FP::Zero, 1, -1);
  // A negative duration means untimed, just as zero does.
  f.Tags.AddTag(u, -1, "Stun", -FP::One, 1, -1);
  // Slow was added first and holds index 0, so index 1 is Fire.
  const Element untimed = f.Entries(u)[1];
  EXPECT_TRUE(untimed.InfiniteDuration);
  EXPECT_EQ(untimed.Duration, FP::MaxValue);
  EXPECT_EQ(untimed.Period, FP::MaxValue);

  // 2 seconds in steps of 1/16 take 32 passes. After 31 of them 2 - 31/16 = 1/16 is left, exactly
  // one step, while Period keeps the full 2.
  const FP step = FP(1) / FP(16);
  for (int pass = 1; pass <= 31; ++pass) f.Tags.RemoveExpiredTags(step);
  EXPECT_TRUE(f.Tags.HasTag(u, "Slow"));
  EXPECT_EQ(f.Entries(u)[0].Duration, step);
  EXPECT_EQ(f.Entries(u)[0].Period, FP(2));
  f.Tags.RemoveExpiredTags(step);
  EXPECT_FALSE(f.Tags.HasTag(u, "Slow"));
  // The untimed entries keep their order and their values.
  ASSERT_EQ(f.Entries(u).size(), 2u);
  EXPECT_EQ(f.Entries(u)[0].TagNameId, 3);
  EXPECT_EQ(f.Entries(u)[1].TagNameId, 2);
}

TEST(TagExpiry, RunsOnceInEveryAdmittedTick) {
  TagFixture f;
  // Steps once before any tag exists, so the delta time can be checked and this tick takes nothing
  // from the durations below.
  f.Step();
  ASSERT_EQ(f.Input.ScaledDeltaTime(), FP(1) / FP(16));
  const Entity u = f.Unit();
  const Entity other = f.Unit();
  f.Tags.AddTag(u, -1, "Slow", FP(2), 1, -1);
  // An entry of an effect tree runs out by the same clock as a global one.
  f.Tags.AddTag(other, 7, "Slow", FP(1), 1, -1);
  for (int tick = 1; tick <= 31; ++tick) f.Step();
  EXPECT_TRUE(f.Tags.HasTag(u, "Slow"));
  EXPECT_TRUE(f.Entries(other).empty());  // 1 s: gone at the 16th tick
  f.Step();
  EXPECT_FALSE(f.Tags.HasTag(u, "Slow"));
}

TEST(TagQueries, GlobalAndLocalEntries) {
  TagFixture f;
  const Entity u = f.Unit();
  // Fire is held by tree 7 alone, so the queries that look only at global entries do not see it.
  f.Tags.AddTag(u, 7, "Fire", FP::Zero, 3, -1);
  EXPECT_EQ(f.Tags.GetGlobalTagCount(u, "Fire"), 0);
  EXPECT_FALSE(f.Tags.HasTag(u, "Fire"));
  const std::vector<std::string> fire{"Fire"};
  EXPECT_TRUE(f.Tags.HasAnyTag(u, 7, fire));
  EXPECT_FALSE(f.Tags.HasAnyTag(u, 8, fire));
  EXPECT_EQ(f.Tags.GetLocalTagCount(u, 7, "Fire"), 3);
  EXPECT_EQ(f.Tags.GetLocalTagCount(u, 8, "Fire"), 0);

  f.Tags.AddTag(u, -1, "Stun", FP::Zero, 2, -1);
  EXPECT_EQ(f.Tags.GetLocalTagCount(u, -1, "Stun"), 0);  // tree -1 never counts locally
  EXPECT_EQ(f.Tags.GetLocalTagCount(u, 7, "Stun"), 0);   // exactly that tree
  const std::vector<std::string> both{"Stun", "Fire"};
  EXPECT_TRUE(f.Tags.HasAllTags(u, 7, both));  // a global entry matches every tree
  // Stun is global and matches, but Fire belongs to tree 7, so tree 8 lacks one of the two.
  EXPECT_FALSE(f.Tags.HasAllTags(u, 8, both));

  // The unknown name comes first: it is enough to fail HasAllTags, while HasAnyTag has to go on to
  // Stun.
  const std::vector<std::string> withUnknown{"Unknown", "Stun"};
  EXPECT_FALSE(f.Tags.HasAllTags(u, 7, withUnknown));
  EXPECT_TRUE(f.Tags.HasAnyTag(u, 7, withUnknown));
  // With an empty list nothing is missing, so "all" holds, and nothing is found, so "any" does
  // not.
  EXPECT_TRUE(f.Tags.HasAllTags(u, 7, {}));
  EXPECT_FALSE(f.Tags.HasAnyTag(u, 7, {}));

  // A unit that is gone (or never had tags) has none.
  const Entity gone = f.Unit();
  f.Manager.DestroyEntity(gone);
  EXPECT_EQ(f.Tags.GetGlobalTagCount(gone, "Stun"), 0);
  EXPECT_FALSE(f.Tags.HasAllTags(gone, 7, both));
  // Reading the counter uses up a uid itself, so a second read of next + 1 shows that the AddTag
  // between them took none.
  const std::int32_t next = f.Tags.GetNextTagInstanceBundleId();
  EXPECT_EQ(f.Tags.AddTag(gone, -1, "Stun", FP::Zero, 1, -1), 0);
  EXPECT_EQ(f.Tags.GetNextTagInstanceBundleId(), next + 1) << "no uid handed out for a unit that is gone";
}

TEST(TagCounts, RemoveTagCountTakesFromEveryEntry) {
  struct Case {
    const char* name;
    std::int32_t count;
    std::vector<std::int32_t> left;
  };
  // The count is taken from each Slow entry and not from their sum. Taking 2 from 3 and 2 leaves 1
  // and 0, and an entry that reaches 0 is dropped, hence {1}. Zero is the special value that
  // removes every entry of the name.
  for (const Case& c : {Case{"two from 3 and 2", 2, {1}}, Case{"zero removes all", 0, {}}, Case{"more than any", 5, {}},
                        Case{"one from each", 1, {2, 1}}, Case{"negative changes nothing", -2, {3, 2}}}) {
    SCOPED_TRACE(c.name);
    TagFixture f;
    const Entity u = f.Unit();
    f.Tags.AddTag(u, -1, "Slow", FP::Zero, 3, -1);
    // One Slow entry is global and one belongs to tree 4: the removal looks at the name alone.
    f.Tags.AddTag(u, 4, "Slow", FP::Zero, 2, -1);
    f.Tags.AddTag(u, -1, "Armor", FP::Zero, 9, -1);
    f.Tags.RemoveTagCount(u, "Slow", c.count);
    std::vector<std::int32_t> expected = c.left;
    expected.push_back(9);
    // The Armor entry keeps its place behind what is left of Slow.
    std::vector<std::int32_t> counts = f.Counts(u);
    EXPECT_EQ(counts.back(), 9);
    EXPECT_EQ(counts, expected);
  }
}

TEST(TagCounts, AddGlobalTagCountChangesOnlyTheFirstGlobalEntry) {
  TagFixture f;
  const Entity u = f.Unit();
  f.Tags.AddTag(u, 7, "Boss", FP(3), 1, -1);
  f.Tags.AddGlobalTagCount(u, "Boss", FP(1), 1);
  EXPECT_EQ(f.Counts(u), (std::vector<std::int32_t>{1})) << "a local entry is not touched";

  f.Tags.AddTag(u, -1, "Boss", FP(3), 1, -1);
  f.Tags.AddTag(u, -1, "Boss", FP(3), 1, -1);
  f.Tags.AddGlobalTagCount(u, "Boss", FP(2), 4);
  f.Tags.AddGlobalTagCount(u, "Boss", FP::Zero, -1);  // neither grows
  const auto entries = f.Entries(u);
  // In buffer order: the local entry is untouched, the first global one has 1 + 4 = 5 and the
  // second stays at 1. The duration grew to 3 + 2 = 5 while Period kept the 3 it was added with.
  EXPECT_EQ(f.Counts(u), (std::vector<std::int32_t>{1, 5, 1}));
  EXPECT_EQ(entries[1].Duration, FP(5));
  EXPECT_EQ(entries[1].Period, FP(3));
  EXPECT_EQ(entries[2].Duration, FP(3));

  // Counts and durations saturate instead of wrapping.
  f.Tags.AddGlobalTagCount(u, "Boss", FP::MaxValue, kMax);
  EXPECT_EQ(f.Entries(u)[1].Count, kMax);
  EXPECT_EQ(f.Entries(u)[1].Duration, FP::FromRaw(std::numeric_limits<std::int64_t>::max()));
  // The sum over the global entries saturates too: kMax and the 1 of the second entry would not
  // fit.
  EXPECT_EQ(f.Tags.GetGlobalTagCount(u, "Boss"), kMax);
}

TEST(TagBundles, AddedTogetherRemovedTogether) {
  TagFixture f;
  const Entity u = f.Unit();
  const std::vector<std::pair<std::string, std::int32_t>> list{{"Stun", 1}, {"Fire", 2}, {"Slow", 0}};
  const std::int32_t first = f.Tags.AddTag(u, -1, "Armor", FP::Zero, 1, -1);
  // The last argument is a stack that multiplies each count in the list, and one uid is shared by
  // all entries of the call.
  const std::int32_t bundle = f.Tags.AddTags(u, 5, list, 3);
  EXPECT_EQ(bundle, first + 1);
  EXPECT_EQ(f.Counts(u), (std::vector<std::int32_t>{1, 3, 6}));  // Slow: 3 x 0 adds nothing
  for (const Element& entry : f.Entries(u)) {
    // Armor (id 5) was added alone, as a global entry with its own uid, so it is left out of the
    // bundle checks.
    if (entry.TagNameId != 5) {
      EXPECT_EQ(entry.InstanceBundleUid, bundle);
      EXPECT_EQ(entry.EffectTreeId, 5);
      EXPECT_TRUE(entry.InfiniteDuration);
    }
  }
  // Replaces the count instead of adding to it: Fire goes from 6 to 11. The uid picks the bundle
  // and the name, in any case, the entry within it.
  f.Tags.SetTagCount(u, bundle, "fire", 11);
  f.Tags.SetTagCount(u, 0, "Fire", 99);  // no bundle
  EXPECT_EQ(f.Counts(u), (std::vector<std::int32_t>{1, 3, 11}));
  // With a number instead of a name, RemoveTag takes every entry of that bundle, Stun and Fire
  // here, and leaves Armor.
  f.Tags.RemoveTag(u, bundle);
  EXPECT_EQ(f.Counts(u), (std::vector<std::int32_t>{1}));
  // Neither 0 nor a negative number is the uid of a bundle, so both calls leave the buffer as it
  // is.
  f.Tags.RemoveTag(u, 0);
  f.Tags.RemoveTag(u, -5);
  EXPECT_EQ(f.Counts(u), (std::vector<std::int32_t>{1}));

  // Stack 0 still takes a uid; an empty list takes none.
  const std::int32_t empty = f.Tags.AddTags(u, 5, list, 0);
  EXPECT_EQ(empty, bundle + 1);
  EXPECT_EQ(f.Tags.AddTags(u, 5, {}, 3), 0);
  // The uid straight after the stack 0 call shows that the empty list used none.
  EXPECT_EQ(f.Tags.GetNextTagInstanceBundleId(), empty + 1);
  // A product beyond the int32 range saturates instead of wrapping negative.
  f.Tags.AddTags(u, 5, std::vector<std::pair<std::string, std::int32_t>>{{"Boss", kMax}}, 2);
  EXPECT_EQ(f.Tags.GetLocalTagCount(u, 5, "Boss"), kMax);
  // A count below 1 adds nothing and returns 0, whatever uid is given.
  EXPECT_EQ(f.Tags.AddTag(u, -1, "Boss", FP::Zero, 0, 17), 0);
  // A uid passed in is used as given and returned; no new one is taken from the counter.
  EXPECT_EQ(f.Tags.AddTag(u, -1, "Boss", FP::Zero, 1, 17), 17);
}

TEST(TagCounters, BundleUidsAndEffectTreeIdsWrap) {
  TagFixture f;
  EXPECT_EQ(f.Tags.GetNextTagInstanceBundleId(), 1);
  EXPECT_EQ(f.Tags.GetNextTagInstanceBundleId(), 2);
  f.Tags.SetCurrentTagBundleUidForTest(kMax - 1);
  EXPECT_EQ(f.Tags.GetNextTagInstanceBundleId(), kMax - 1);  // 2147483646 bundles so far
  // The counter goes from kMax - 1 back to 1. It hands out neither kMax nor 0, which AddTags
  // returns when it made no bundle.
  EXPECT_EQ(f.Tags.GetNextTagInstanceBundleId(), 1);
  EXPECT_EQ(f.Tags.GetNextTagInstanceBundleId(), 2);

  const Entity u = f.Unit();
  EXPECT_EQ(TagSystem::NextEffectTreeId(f.Manager, u), 1);
  EXPECT_EQ(TagSystem::NextEffectTreeId(f.Manager, u), 2);
  EXPECT_EQ(TagSystem::NextEffectTreeId(f.Manager, u), 3);
  // Tree ids are counted per unit in this component. From kMax the next id is 2, although a fresh
  // unit begins at 1, and the new value is stored back.
  f.Manager.SetComponentData(u, Components::UnitTagComponent{kMax});
  EXPECT_EQ(TagSystem::NextEffectTreeId(f.Manager, u), 2);
  EXPECT_EQ(f.Manager.GetComponentData<Components::UnitTagComponent>(u).LastEffectTreeId, 2);
}

TEST(TagNames, AWorldWithoutLevelDataStartsWithAnEmptyTable) {
  Testing::SimulationFixture f;
  TagSystem& tags = *f.World->GetExistingSimulationSystem<TagSystem>();
  // One load is counted even though no level supplied any names.
  EXPECT_EQ(tags.LoadCount(), 1);
  // Has the tag buffer but no UnitTagComponent: adding a tag needs only the buffer.
  const Entity u = f.Manager.CreateEntity({ComponentType::ReadWrite<Element>()});
  CapturingLogSink log;
  tags.AddTag(u, -1, "First", FP::Zero, 1, -1);
  EXPECT_EQ(tags.GetGlobalTagId("First"), 2);  // empty table: 0 + 2
}

}  // namespace
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Simulation {
namespace {

TEST(TagQueriesInterface, CountsThroughTheEvaluationInterface) {
  TagFixture f;
  const Entity u = f.Unit();
  f.Tags.AddTag(u, -1, "Fire", FP::Zero, 2, -1);
  f.Tags.AddTag(u, 9, "Fire", FP::Zero, 5, -1);
  // Called through the base interface, the queries must give the same answers: names in any case,
  // the global count 2 apart from the 5 of tree 9, and nothing for tree -1.
  const TagQueries& queries = f.Tags;
  EXPECT_EQ(queries.GetGlobalTagCount(u, "fire"), 2);
  EXPECT_EQ(queries.GetLocalTagCount(u, 9, "FIRE"), 5);
  EXPECT_EQ(queries.GetLocalTagCount(u, -1, "Fire"), 0);
  EXPECT_EQ(queries.GetGlobalTagCount(u, "Unknown"), 0);

  // The jobs' form reads the buffer through the world view, by id.
  const WorldView view(f.Tags, true);
  // This form takes an id, so the name has to be resolved through the tag system first.
  EXPECT_EQ(TagSystem::GetGlobalTagCount(view, u, f.Tags.GetGlobalTagId("Fire")), 2);
  const Entity bare = f.Manager.CreateEntity();
  // A second view is built because bare was created after the first one.
  const WorldView later(f.Tags, true);
  // An entity without a tag buffer counts 0, just like one without the tag.
  EXPECT_EQ(TagSystem::GetGlobalTagCount(later, bare, 3), 0);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
