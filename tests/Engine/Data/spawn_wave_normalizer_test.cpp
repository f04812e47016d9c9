// The canonical shape of spawn waves: keyed forms migrated, waves, lanes and sub-waves named by
// position, links following their sub-waves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Loading/DataNormalizer.h"
#include "Engine/Data/Loading/SpawnWaveNormalizer.h"
#include "tests/Engine/Data/DataTransformTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using LogEntries = VORN::Test::Entries;
using Test::FromText;
using Test::MapKeys;
using Test::SameAsText;
using Test::SameMessage;

// Parses the text and runs the naming pass alone on the result, in place, so the deprecated keyed
// forms are not migrated here. A test that checks messages has to create its log sink before
// calling this, because the pass logs while it runs.
pb::DataFile Named(std::string_view text) {
  auto data = FromText<pb::DataFile>(text);
  SpawnWaveNormalizer::NormalizeWaveNames(*data.mutable_spawn_waves());
  return data;
}

// Each row goes through the pass twice: the first run has to give the expected text without a
// message, the second has to change nothing.
TEST(NormalizeWaveNames, NamesFollowPositionsAndLinksFollowTheirSubWaves) {
  struct Case {
    const char* what;
    const char* data;
    const char* expected;
  };
  // Links are resolved in one of two ways. A free name counts within its lane, so "A" wanted from
  // the second lane finds no sub-wave there and the link goes. A positional name such as "L02.G01"
  // is looked up across lanes. In the swapped case the first lane's "L02.G01" becomes "L01.G01"
  // while the second lane's "L01.G01" becomes "L02.G01", so links have to be mapped from old names
  // to new ones; comparing them with names already rewritten would make the link point at its own
  // sub-wave.
  const Case cases[] = {
      {"waves numbered in file order, not key order",
       R"(spawn_waves { key: "Boss" value { total_gold: 9 } } spawn_waves { key: "First" value { total_gold: 1 } })",
       R"(spawn_waves { key: "Wave01" value { total_gold: 9 } } spawn_waves { key: "Wave02" value { total_gold: 1 } })"},
      {"free names: a link within the lane is rewritten",
       R"(spawn_waves { key: "W" value { spawn_lanes { name: "North" sub_waves { name: "A" } sub_waves { name: "B" yield_group: "A" } } } })",
       R"(spawn_waves { key: "Wave01" value { spawn_lanes { name: "L01" sub_waves { name: "L01.G01" }
          sub_waves { name: "L01.G02" yield_group: "L01.G01" } } } })"},
      {"free names: a link into another lane is removed",
       R"(spawn_waves { key: "W" value { spawn_lanes { sub_waves { name: "A" } }
                                         spawn_lanes { sub_waves { name: "C" yield_group: "A" } } } })",
       R"(spawn_waves { key: "Wave01" value { spawn_lanes { name: "L01" sub_waves { name: "L01.G01" } }
                                              spawn_lanes { name: "L02" sub_waves { name: "L02.G01" } } } })"},
      {"an unknown link is removed, the others keep their order",
       R"(spawn_waves { key: "W" value { spawn_lanes { sub_waves { name: "A" } sub_waves { name: "B" }
          sub_waves { name: "C" yield_group: "A" yield_group: "Zed" yield_group: "B" } } } })",
       R"(spawn_waves { key: "Wave01" value { spawn_lanes { name: "L01" sub_waves { name: "L01.G01" } sub_waves { name: "L01.G02" }
          sub_waves { name: "L01.G03" yield_group: "L01.G01" yield_group: "L01.G02" } } } })"},
      {"positional names after swapped lanes: links follow across lanes",
       R"(spawn_waves { key: "Wave01" value {
            spawn_lanes { name: "L02" sub_waves { name: "L02.G01" } }
            spawn_lanes { name: "L01" sub_waves { name: "L01.G01" yield_group: "L02.G01" } } } })",
       R"(spawn_waves { key: "Wave01" value {
            spawn_lanes { name: "L01" sub_waves { name: "L01.G01" } }
            spawn_lanes { name: "L02" sub_waves { name: "L02.G01" yield_group: "L01.G01" } } } })"},
      {"a wave without lanes only gets its key",
       R"(spawn_waves { key: "X" value { start_delay: 2 } })", R"(spawn_waves { key: "Wave01" value { start_delay: 2 } })"},
      {"an empty map stays empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh sink for each row, made before the pass runs. The check for no entries also covers
    // the rows that lose a link, so dropping a link is silent.
    Platform::CapturingLogSink log;
    const auto data = Named(c.data);
    EXPECT_TRUE(SameAsText(data, c.expected));
    EXPECT_TRUE(log.Entries().empty());
    // Canonical data stays as it is.
    auto again = data;
    // The second run starts from names such as "L01.G01", which are positional, so rows that began
    // with free names now take the other way of matching links and must still come out the same.
    SpawnWaveNormalizer::NormalizeWaveNames(*again.mutable_spawn_waves());
    EXPECT_TRUE(SameMessage(again, data));
  }
}

// Two digits are a minimum width, not a limit: index 6 gives "Wave07", and index 99 gives
// "Wave100".
TEST(NormalizeWaveNames, NumbersGrowPastTwoDigits) {
  pb::DataFile data;
  for (int i = 0; i < 100; ++i) data.add_spawn_waves()->set_key("w" + std::to_string(i));
  // Refers to the wave at index 99 and is read again after the pass, so the pass has to rename
  // this entry where it stands; rebuilding the list would leave the reference dangling.
  auto& tenth = *data.mutable_spawn_waves(99)->mutable_value();
  // Ten lanes hold a sub-wave with the same free name "s". That is no duplicate, since free names
  // need to be unique just within their lane; otherwise the pass would stop and "L10.G01" below
  // would not be reached.
  for (int l = 0; l < 10; ++l) tenth.add_spawn_lanes()->add_sub_waves()->set_name("s");
  SpawnWaveNormalizer::NormalizeWaveNames(*data.mutable_spawn_waves());
  EXPECT_EQ(data.spawn_waves(6).key(), "Wave07");
  EXPECT_EQ(data.spawn_waves(99).key(), "Wave100");
  EXPECT_EQ(tenth.spawn_lanes(9).name(), "L10");
  EXPECT_EQ(tenth.spawn_lanes(9).sub_waves(0).name(), "L10.G01");
}

// Waves are processed in order and their keys are replaced only after all of them succeed. A
// failure in the second wave therefore leaves the first one with new inner names but its old key.
TEST(NormalizeWaveNames, RepeatedKeyStopsThePass) {
  Platform::CapturingLogSink log;
  const auto data = Named(R"(
      spawn_waves { key: "First" value { spawn_lanes { name: "n" sub_waves { name: "a" } } } }
      spawn_waves { key: "Second" value { spawn_lanes { sub_waves { name: "X" } sub_waves { name: "X" } } } }
      spawn_waves { key: "Third" value { spawn_lanes { name: "t" sub_waves { name: "b" } } } })");
  // The reported ID joins the lane's positional name "L01" with the free name "X", even though the
  // lane itself is left unnamed. The wave appears as "Second" because the keys have not been
  // replaced at this point.
  EXPECT_EQ(log.Entries(), (LogEntries{{Platform::LogLevel::Error,
                                        "Error on normalizing data. SpawnWave has duplicate or invalid ID <L01X> in Wave <Second>."}}));
  // The first wave is renamed inside, every key stays, the failing and later waves are untouched.
  EXPECT_TRUE(SameAsText(data, R"(
      spawn_waves { key: "First" value { spawn_lanes { name: "L01" sub_waves { name: "L01.G01" } } } }
      spawn_waves { key: "Second" value { spawn_lanes { sub_waves { name: "X" } sub_waves { name: "X" } } } }
      spawn_waves { key: "Third" value { spawn_lanes { name: "t" sub_waves { name: "b" } } } })"));
}

TEST(NormalizeWaveNames, OneNameTenThousandTimes) {
  // Free names repeated in one lane: the first repeat ends the pass with one error.
  Platform::CapturingLogSink log;
  pb::DataFile data;
  auto* entry = data.add_spawn_waves();
  entry->set_key("W");
  auto* lane = entry->mutable_value()->add_spawn_lanes();
  // The second "same" already collides with the first, so the remaining 9998 must not add errors
  // of their own.
  for (int i = 0; i < 10000; ++i) lane->add_sub_waves()->set_name("same");
  // With a single wave that fails, nothing at all may change: the lane stays unnamed and the key
  // stays "W". A full copy taken beforehand lets the comparison cover the whole message.
  const auto before = data;
  SpawnWaveNormalizer::NormalizeWaveNames(*data.mutable_spawn_waves());
  EXPECT_EQ(log.Entries(), (LogEntries{{Platform::LogLevel::Error,
                                        "Error on normalizing data. SpawnWave has duplicate or invalid ID <L01same> in Wave <W>."}}));
  EXPECT_TRUE(SameMessage(data, before));
}

// The first two blocks run the whole normalizer, so migration is followed by naming. The last one
// calls the migration step directly and sees names that no later step has replaced.
TEST(NormalizeSpawnWaveSubWaves, KeyedFormsBecomeLists) {
  {
    // Keyed lanes move silently; keyed sub-waves are reported with the lane as JSON.
    Platform::CapturingLogSink log;
    // "g1" stands before "g0" on purpose: the list follows the order in the data, so the group
    // with count 2 becomes "L01.G01" although its key sorts last.
    auto data = FromText<pb::DataFile>(R"(spawn_waves { key: "Boss" value { deprecated_lanes { key: "North" value {
        route_name: "r" deprecated_spawn_groups { key: "g1" value { count: 2 } } deprecated_spawn_groups { key: "g0" value {} } } } } })");
    // This result comes from the keyed sub-waves, not from the keyed lane: the next block moves a
    // lane alone and gets NoDeprecatedFields.
    EXPECT_EQ(DataNormalizer::Normalize(data, NormalizeLevel::NoUpdate, LogLevel::WarningLog, LogLevel::ErrorLog),
              NormalizeResult::DeprecatedFieldsUpdated);
    EXPECT_TRUE(SameAsText(data, R"(spawn_waves { key: "Wave01" value { spawn_lanes { name: "L01" route_name: "r"
        sub_waves { name: "L01.G01" count: 2 } sub_waves { name: "L01.G02" } } } })"));
    // The message shows the lane halfway through the move. Its name is already the old key "North"
    // and the list is filled, but the keyed groups are still present, and the wave is still
    // "Boss". Logging after the groups are cleared or after the naming pass would change this
    // text.
    EXPECT_EQ(log.Entries(),
              (LogEntries{{Platform::LogLevel::Warning,
                           "[DataIssue] Deprecated field <Spawn Group> Detected. It's replaced by <SubWave>. in lane "
                           R"(<{"name":"North","routeName":"r","subWaves":[{"name":"g1","count":2},{"name":"g0"}],)"
                           R"("spawnGroups":{"g1":{"count":2},"g0":{}}}> in wave <Boss>)"}}));
  }
  {
    // A keyed lane without sub-waves moves without any message or mark.
    Platform::CapturingLogSink log;
    auto data = FromText<pb::DataFile>(R"(spawn_waves { key: "W" value { deprecated_lanes { key: "North" value {} } } })");
    EXPECT_EQ(DataNormalizer::Normalize(data, NormalizeLevel::NoUpdate, LogLevel::WarningLog, LogLevel::ErrorLog),
              NormalizeResult::NoDeprecatedFields);
    EXPECT_TRUE(SameAsText(data, R"(spawn_waves { key: "Wave01" value { spawn_lanes { name: "L01" } } })"));
    EXPECT_TRUE(log.Entries().empty());
  }
  {
    // Keyed forms beside non-empty lists are left as they are.
    Platform::CapturingLogSink log;
    // Both levels are covered: "Old" stands beside a filled lane list, and "g" beside a filled
    // sub-wave list. Neither is merged into its list or deleted.
    pb::SpawnWave wave = FromText<pb::SpawnWave>(R"(
        deprecated_lanes { key: "Old" value {} }
        spawn_lanes { name: "x" sub_waves { name: "s" } deprecated_spawn_groups { key: "g" value {} } })");
    const auto before = wave;
    // False goes with an untouched message here; the copy taken before the call proves that
    // nothing was moved.
    EXPECT_FALSE(SpawnWaveNormalizer::NormalizeSpawnWaveSubWaves("W", wave, LogLevel::WarningLog));
    EXPECT_TRUE(SameMessage(wave, before));
    EXPECT_TRUE(log.Entries().empty());
  }
}

TEST(NormalizeWaveNames, PositionalNamesCountCharactersNotBytes) {
  // Seven characters with a full stop fourth count as positional even when some take two bytes;
  // then a link is matched by the name as it stands, across lanes.
  Platform::CapturingLogSink log;
  // The text parser turns the two octal escapes into one two-byte character. The name is then
  // eight bytes but seven characters, with the full stop as the fourth, so counting bytes would
  // treat it as a free name and lose the link from the second lane.
  const auto data = Named(R"(spawn_waves { key: "W" value {
      spawn_lanes { sub_waves { name: "\303\20401.G01" } }
      spawn_lanes { sub_waves { name: "b" yield_group: "\303\20401.G01" } } } })");
  EXPECT_TRUE(SameAsText(data, R"(spawn_waves { key: "Wave01" value {
      spawn_lanes { name: "L01" sub_waves { name: "L01.G01" } }
      spawn_lanes { name: "L02" sub_waves { name: "L02.G01" yield_group: "L01.G01" } } } })"));
  // Eight bytes that are not UTF-8 are no positional name: the link stays within its lane.
  const auto raw = Named(R"(spawn_waves { key: "W" value {
      spawn_lanes { sub_waves { name: "\377\37701.G01" } }
      spawn_lanes { sub_waves { name: "b" yield_group: "\377\37701.G01" } } } })");
  // The second lane has no sub-wave of that name, so a link confined to its lane finds no target
  // and is removed.
  EXPECT_EQ(raw.spawn_waves(0).value().spawn_lanes(1).sub_waves(0).yield_group_size(), 0);
  // The one sink spans both runs, so neither the rewritten link nor the removed one may be
  // reported.
  EXPECT_TRUE(log.Entries().empty());
}

}  // namespace
}  // namespace VORN::Engine::Data
