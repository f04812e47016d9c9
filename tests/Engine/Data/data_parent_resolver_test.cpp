// Template parents inside one data file and the merges of one definition over another.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Data/Loading/DataParentResolver.h"
#include "tests/Engine/Data/DataTransformTesting.h"

namespace VORN::Engine::Data::Normalizer {
namespace {

namespace pb = vorn::engine::proto;
using LogEntries = VORN::Test::Entries;
using Test::FromText;
using Test::MapKeys;
using Test::SameAsText;
using Test::SameMessage;

// The units stand in the order child, parent, root, so resolving them simply from first to last
// would give C a B that had not yet received anything from A.
TEST(ResolveDataParenting, ChainsResolveRootFirstWhateverTheOrder) {
  Platform::CapturingLogSink log;
  auto data = FromText<pb::DataFile>(R"(
      units { key: "C" value { parent: "B" card_name: "c" references { weapon_list: "wc" } } }
      units { key: "B" value { parent: "A" level: 2 references { weapon_list: "wb" } } }
      units { key: "A" value { level: 1 display_name: "a" references { weapon_list: "wa" } } }
      units { key: "Orphan" value { parent: "Missing" level: 5 } }
      spawn_waves { key: "W" value { total_gold: 1 } }
      spawn_patterns { key: "P" value {} })");
  // Kept for the spawn waves and patterns, which have no parent to resolve and must come out
  // exactly as they went in.
  const auto untouched = data;
  DataParentResolver::ResolveDataParenting(data);
  // Resolution must not reorder the entries; the indexes used below rely on this too.
  EXPECT_EQ(MapKeys(data.units()), (std::vector<std::string>{"C", "B", "A", "Orphan"}));
  EXPECT_TRUE(SameAsText(data.units(2).value(), R"(level: 1 display_name: "a" references { weapon_list: "wa" })"));
  // B's own level 2 beats A's 1, display_name is inherited, and the lists are joined with the
  // parent's entries first. The parent field is gone once it has been applied.
  EXPECT_TRUE(SameAsText(data.units(1).value(),
                         R"(level: 2 display_name: "a" references { weapon_list: "wa" weapon_list: "wb" })"));
  // C names only B but also receives A's display_name and weapon, because B was completed before
  // it was merged.
  EXPECT_TRUE(SameAsText(data.units(0).value(), R"(level: 2 display_name: "a" card_name: "c"
                                                   references { weapon_list: "wa" weapon_list: "wb" weapon_list: "wc" })"));
  // An unknown parent leaves the unit as it is, parent name included, and the empty log below
  // shows that this is not reported.
  EXPECT_TRUE(SameAsText(data.units(3).value(), R"(parent: "Missing" level: 5)"));
  EXPECT_TRUE(SameMessage(data.spawn_waves(0), untouched.spawn_waves(0)));
  EXPECT_TRUE(SameMessage(data.spawn_patterns(0), untouched.spawn_patterns(0)));
  EXPECT_TRUE(log.Entries().empty());
}

// In each pair the child comes first and has nothing but a parent, so the comment found at index 0
// must have been inherited, and the parent field must have been removed.
TEST(ResolveDataParenting, EachParentedKindIsResolved) {
  auto data = FromText<pb::DataFile>(R"(
      abilities { key: "a2" value { parent: "a1" } } abilities { key: "a1" value { comment: "1" } }
      actors { key: "c2" value { parent: "c1" } } actors { key: "c1" value { comment: "1" } }
      weapons { key: "w2" value { parent: "w1" } } weapons { key: "w1" value { comment: "1" } }
      behaviors { key: "b2" value { parent: "b1" } } behaviors { key: "b1" value { comment: "1" } }
      effects { key: "e2" value { parent: "e1" } } effects { key: "e1" value { comment: "1" } })");
  DataParentResolver::ResolveDataParenting(data);
  EXPECT_TRUE(SameAsText(data.abilities(0).value(), R"(comment: "1")"));
  EXPECT_TRUE(SameAsText(data.actors(0).value(), R"(comment: "1")"));
  EXPECT_TRUE(SameAsText(data.weapons(0).value(), R"(comment: "1")"));
  EXPECT_TRUE(SameAsText(data.behaviors(0).value(), R"(comment: "1")"));
  EXPECT_TRUE(SameAsText(data.effects(0).value(), R"(comment: "1")"));
}

// A cycle is cut at the link that leads back to a definition already on the path. From A the walk
// goes to B and back to A, so B's link is ignored: B serves as the root and keeps its parent text,
// while A is merged over B and loses its own.
TEST(ResolveDataParenting, CyclesEndAndAreReported) {
  struct Case {
    const char* what;
    const char* units;
    LogEntries log;
    const char* expected;  // DataFile text after resolution
  };
  // In the last row the walk starts at D, but the reported cycle begins at A, where it really
  // closes. D still inherits from the finished A and so gets level 1 and card_name "b".
  const Case cases[] = {
      {"two units naming each other",
       R"(units { key: "A" value { parent: "B" level: 1 } } units { key: "B" value { parent: "A" card_name: "b" } })",
       {{Platform::LogLevel::Error, "Found circular dependency: A => B => A."},
        {Platform::LogLevel::Error, "B's parent A is ignored due to circular dependency."}},
       R"(units { key: "A" value { level: 1 card_name: "b" } } units { key: "B" value { parent: "A" card_name: "b" } })"},
      {"a unit naming itself", R"(units { key: "X" value { parent: "X" level: 1 } })",
       {{Platform::LogLevel::Error, "Found circular dependency: X => X."},
        {Platform::LogLevel::Error, "X's parent X is ignored due to circular dependency."}},
       R"(units { key: "X" value { parent: "X" level: 1 } })"},
      {"a chain into a cycle",
       R"(units { key: "D" value { parent: "A" } } units { key: "A" value { parent: "B" level: 1 } }
          units { key: "B" value { parent: "A" card_name: "b" } })",
       {{Platform::LogLevel::Error, "Found circular dependency: A => B => A."},
        {Platform::LogLevel::Error, "B's parent A is ignored due to circular dependency."}},
       R"(units { key: "D" value { level: 1 card_name: "b" } } units { key: "A" value { level: 1 card_name: "b" } }
          units { key: "B" value { parent: "A" card_name: "b" } })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Platform::CapturingLogSink log;
    auto data = FromText<pb::DataFile>(c.units);
    DataParentResolver::ResolveDataParenting(data);
    EXPECT_EQ(log.Entries(), c.log);
    EXPECT_TRUE(SameAsText(data, c.expected));
  }
}

TEST(ResolveDataParenting, LongChainDoesNotRecurseDeeply) {
  constexpr int kCount = 20000;
  pb::DataFile data;
  // Counting down puts E19999 at index 0 and E0 at the end, so the first entry visited has the
  // whole chain of ancestors still unresolved. A resolver that recursed once per parent would need
  // about 20000 nested calls.
  for (int i = kCount - 1; i >= 0; --i) {
    auto* entry = data.add_effects();
    entry->set_key("E" + std::to_string(i));
    if (i > 0) entry->mutable_value()->set_parent("E" + std::to_string(i - 1));
  }
  // The last entry added is E0, the one without a parent.
  data.mutable_effects(kCount - 1)->mutable_value()->set_comment("root");
  DataParentResolver::ResolveDataParenting(data);
  // The comment has to pass through 19999 parent links to arrive here.
  EXPECT_TRUE(SameAsText(data.effects(0).value(), R"(comment: "root")"));
}

// The merge returns a new message, so shared defaults can be reused for further waves.
TEST(DataParentResolver, MergesCopyTheParentAndLeaveBothArguments) {
  const auto defaults = FromText<pb::SpawnWave>(R"(call_wave_countdown: 30 total_gold: 1
                                                   spawn_lanes { name: "D" })");
  const auto wave = FromText<pb::SpawnWave>(R"(total_gold: 0 spawn_lanes { name: "W" })");
  const auto merged = DataParentResolver::MergeSpawnWave(defaults, wave);
  // An explicit total_gold of 0 overrides the default 1, whereas the countdown, not set in the
  // wave, falls back to 30. Lanes are appended, defaults first.
  EXPECT_TRUE(SameAsText(merged, R"(call_wave_countdown: 30 total_gold: 0 spawn_lanes { name: "D" } spawn_lanes { name: "W" })"));
  EXPECT_TRUE(SameAsText(defaults, R"(call_wave_countdown: 30 total_gold: 1 spawn_lanes { name: "D" })"));
  EXPECT_TRUE(SameAsText(wave, R"(total_gold: 0 spawn_lanes { name: "W" })"));

  // Aliased arguments: a definition merged over itself.
  const auto unit = FromText<pb::Unit>(R"(parent: "P" level: 1 references { ability_list: "a" })");
  // With the same object on both sides the list is doubled, and the parent is absent from the
  // result although both arguments carry it.
  EXPECT_TRUE(SameAsText(DataParentResolver::MergeUnit(unit, unit), R"(level: 1 references { ability_list: "a" ability_list: "a" })"));
  EXPECT_TRUE(SameAsText(unit, R"(parent: "P" level: 1 references { ability_list: "a" })"));
}

}  // namespace
}  // namespace VORN::Engine::Data::Normalizer
