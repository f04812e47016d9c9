// The module merge: settings combine, definitions layer over dependency and explicit parents,
// cycles and mixed parents are reported, and nothing is lost or reordered.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Data/Loading/ClearSettingsVisitor.h"
#include "Engine/Data/Loading/DataDependencyResolver.h"
#include "Engine/Data/Loading/SharedDataExtensions.h"
#include "proto/support/Message.h"
#include "tests/Engine/Data/DataTransformTesting.h"

namespace VORN::Engine::Data::Normalizer {
namespace {

namespace pb = vorn::engine::proto;
using Test::FromText;
using Test::MapKeys;
using Test::SameAsText;
using Module = DataDependencyResolver::ModuleData;
using LogEntries = VORN::Test::Entries;

// Feeds small modules written as text through ResolveDependencies and compares the merged file,
// the settings of the dependencies and the logged messages with what is expected. M builds a
// module, Resolve consumes the list, and UnitOf picks one unit out of the result. The order of the
// list carries meaning: later modules are laid over earlier ones, and the last one is the "self"
// that settingsWithoutSelf leaves out. Where messages are checked, the log sink has to exist
// before Resolve runs. The closing tests cover the settings visitor, the field visitor and the
// overlay of dictionaries by key.
Module M(std::string name, std::string_view text) { return {std::move(name), FromText<pb::DataFile>(text)}; }

// The list is taken by value and moved on, so the modules are used up by the call. Tests that
// resolve the same text twice therefore build the module anew.
DataDependencyResolver::Result Resolve(std::vector<Module> modules) {
  return DataDependencyResolver::ResolveDependencies(std::move(modules));
}

// Walks the entries in order and returns the first with that name. The reference points into the
// given file, which has to outlive it. A missing name records a failure and yields an empty static
// unit, so the caller can go on comparing without a dangling reference.
const pb::Unit& UnitOf(const pb::DataFile& file, const std::string& name) {
  for (const auto& entry : file.units()) {
    if (entry.key() == name) return entry.value();
  }
  ADD_FAILURE() << "no unit " << name;
  static const pb::Unit none;
  return none;
}

// The rows build up the layering rule: an explicit parent lies lowest, the unit's own fields lie
// on top, and without an explicit parent the same name in an earlier module takes the parent's
// place.
TEST(ResolveDependencies, UnitsLayerOverDependencyAndExplicitParents) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> modules;  // name, DataFile text
    std::map<std::string, std::string> expected;               // unit name -> Unit text
  };
  // In the first row B comes before its parent A, yet gets display_name "a" and keeps its own
  // level 2, so the listing order inside a module does not matter. Merging over a parent removes
  // the parent field. The two "Nope" rows show the difference: with nothing to merge over, X keeps
  // parent: "Nope", and with an earlier X below it the field is gone. In the row with the late A,
  // C sits in Base but still receives "late" from module L.
  const Case cases[] = {
      {"single module: explicit parents within it",
       {{"L", R"(units { key: "B" value { parent: "A" level: 2 } } units { key: "A" value { level: 1 display_name: "a" } })"}},
       {{"A", R"(level: 1 display_name: "a")"}, {"B", R"(level: 2 display_name: "a")"}}},
      {"a later module's fields win, the earlier ones survive",
       {{"Base", R"(units { key: "A" value { level: 1 display_name: "a" } })"},
        {"L", R"(units { key: "A" value { level: 2 } })"}},
       {{"A", R"(level: 2 display_name: "a")"}}},
      {"explicit parent from a dependency; the parent is unchanged",
       {{"Base", R"(units { key: "A" value { level: 1 display_name: "a" } })"},
        {"L", R"(units { key: "B" value { parent: "A" display_name: "b" } })"}},
       {{"A", R"(level: 1 display_name: "a")"}, {"B", R"(level: 1 display_name: "b")"}}},
      {"explicit parent taken from the last module defining it",
       {{"Base", R"(units { key: "A" value { level: 1 } } units { key: "C" value { parent: "A" } })"},
        {"L", R"(units { key: "A" value { display_name: "late" } })"}},
       {{"A", R"(level: 1 display_name: "late")"}, {"C", R"(level: 1 display_name: "late")"}}},
      {"a parent naming nothing without an earlier definition stays as written",
       {{"Base", R"(units { key: "Z" value { level: 9 } })"}, {"L", R"(units { key: "X" value { parent: "Nope" level: 3 } })"}},
       {{"Z", "level: 9"}, {"X", R"(parent: "Nope" level: 3)"}}},
      {"a parent naming nothing with an earlier definition merges over it",
       {{"Base", R"(units { key: "X" value { level: 1 display_name: "x" } })"},
        {"L", R"(units { key: "X" value { parent: "Nope" level: 3 } })"}},
       {{"X", R"(level: 3 display_name: "x")"}}},
      {"three modules layer in module order; lists accumulate",
       {{"A", R"(units { key: "U" value { level: 1 references { weapon_list: "w1" } } })"},
        {"B", R"(units { key: "U" value { display_name: "b" references { weapon_list: "w2" } } })"},
        {"C", R"(units { key: "U" value { level: 3 } })"}},
       {{"U", R"(level: 3 display_name: "b" references { weapon_list: "w1" weapon_list: "w2" })"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One sink per row, created before the call, so that messages of one row cannot show up in the
    // next.
    Platform::CapturingLogSink log;
    std::vector<Module> modules;
    for (const auto& [name, text] : c.modules) modules.push_back(M(name, text));
    const auto result = Resolve(std::move(modules));
    // The loop below looks up expected names only, so an extra unit in the result would be noticed
    // by this count alone.
    ASSERT_EQ(result.data.units_size(), static_cast<int>(c.expected.size()));
    for (const auto& [name, text] : c.expected) EXPECT_TRUE(SameAsText(UnitOf(result.data, name), text)) << name;
    // Holds for the "Nope" rows too: a parent that names nothing is passed over without a message.
    EXPECT_TRUE(log.Entries().empty());
  }
}

// X exists in both modules and the later one names a parent, so X could lie over either. The
// explicit parent wins and the dependency's X is dropped whole.
TEST(ResolveDependencies, ExplicitParentReplacesTheDependencyParent) {
  struct Case {
    const char* what;
    const char* dependencyX;
    bool warns;
  };
  // The warning depends on whether the dependency's X names the same parent. "A" and no parent at
  // all both warn, while "B" stays silent, although display_name "dep" is lost in that row as
  // well.
  const Case cases[] = {
      {"another parent", R"(parent: "A" display_name: "dep")", true},
      {"no parent at all", R"(display_name: "dep")", true},
      {"the same parent", R"(parent: "B" display_name: "dep")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Platform::CapturingLogSink log;
    const std::string dep = std::string(R"(units { key: "A" value { level: 1 } } units { key: "X" value { )") +
                            c.dependencyX + " } }";
    // B gives level 2 and the icon, and X adds card_name. A level of 1 would mean the dependency's
    // parent A had been used, and a display_name that the dependency's X had been merged in.
    const auto result = Resolve({M("Dep", dep), M("Lvl", R"(units { key: "B" value { level: 2 ingame_icon: "b" } }
                                                           units { key: "X" value { parent: "B" card_name: "x" } })")});
    // None of the dependency's X fields survive.
    EXPECT_TRUE(SameAsText(UnitOf(result.data, "X"), R"(level: 2 ingame_icon: "b" card_name: "x")"));
    // Messages name a definition as name@module. The whole list is compared, so the silent row
    // also proves that nothing else was logged.
    const LogEntries expected =
        c.warns ? LogEntries{{Platform::LogLevel::Warning, "X@Lvl has an explicit parent and also a dependency parent."}}
                : LogEntries{};
    EXPECT_EQ(log.Entries(), expected);
  }
}

// A cycle does not stop the merge. The link that closes the circle is ignored, its owner stays as
// written, and the definitions above it are then merged as usual.
TEST(ResolveDependencies, ParentCyclesAreReportedAndBroken) {
  {
    Platform::CapturingLogSink log;
    // The walk starts at A, goes to B and meets A again, so B's link is the one cut. B keeps its
    // text including parent: "A", and A is laid over B, which gives level 1 from A and
    // display_name "b" from B.
    const auto result = Resolve({M("m", R"(units { key: "A" value { parent: "B" level: 1 } }
                                          units { key: "B" value { parent: "A" display_name: "b" } })")});
    EXPECT_EQ(log.Entries(), (LogEntries{
                                 {Platform::LogLevel::Error, "Found circular dependency: A@m => B@m => A@m."},
                                 {Platform::LogLevel::Error, "B@m's parent A is ignored due to circular dependency."},
                             }));
    EXPECT_TRUE(SameAsText(UnitOf(result.data, "B"), R"(parent: "A" display_name: "b")"));
    EXPECT_TRUE(SameAsText(UnitOf(result.data, "A"), R"(level: 1 display_name: "b")"));
  }
  {
    Platform::CapturingLogSink log;
    // The shortest cycle, a unit that is its own parent. It takes the same route as a longer one,
    // with two errors and the unit left as written.
    const auto result = Resolve({M("m", R"(units { key: "X" value { parent: "X" level: 1 } })")});
    EXPECT_EQ(log.Entries(), (LogEntries{
                                 {Platform::LogLevel::Error, "Found circular dependency: X@m => X@m."},
                                 {Platform::LogLevel::Error, "X@m's parent X is ignored due to circular dependency."},
                             }));
    EXPECT_TRUE(SameAsText(UnitOf(result.data, "X"), R"(parent: "X" level: 1)"));
  }
  {
    // A cycle reached through a dependency parent: the level's X has none of its own, its
    // dependency X names Y, whose parent is the level's X.
    Platform::CapturingLogSink log;
    // X@l stands on X@d, X@d names Y, and Y's parent "X" means the X of the last module, which
    // closes the circle at Y@l. With that link cut, X is built from the bottom up: card_name "y"
    // from Y, level 1 from X@d, display_name "x" from X@l.
    const auto result = Resolve({M("d", R"(units { key: "X" value { parent: "Y" level: 1 } })"),
                                 M("l", R"(units { key: "X" value { display_name: "x" } }
                                          units { key: "Y" value { parent: "X" card_name: "y" } })")});
    EXPECT_EQ(log.Entries(), (LogEntries{
                                 {Platform::LogLevel::Error, "Found circular dependency: X@l => X@d => Y@l => X@l."},
                                 {Platform::LogLevel::Error, "Y@l's parent X is ignored due to circular dependency."},
                             }));
    EXPECT_TRUE(SameAsText(UnitOf(result.data, "Y"), R"(parent: "X" card_name: "y")"));
    EXPECT_TRUE(SameAsText(UnitOf(result.data, "X"), R"(card_name: "y" level: 1 display_name: "x")"));
  }
}

// A name keeps the place where it was first seen, and a later module changes only its content. Q
// and B return in later modules but stay first and second, while the new names Z and A are
// appended in module order, not sorted.
TEST(ResolveDependencies, ResultListsNamesOnceInOrderOfFirstAppearance) {
  Platform::CapturingLogSink log;
  const auto result = Resolve({M("a", R"(units { key: "Q" value {} } units { key: "B" value {} }
                                        spawn_waves { key: "Wave01" value { total_gold: 1 } }
                                        spawn_waves { key: "Wave02" value { total_gold: 2 } })"),
                               M("b", R"(units { key: "Z" value {} } units { key: "Q" value { level: 2 } }
                                        spawn_waves { key: "Wave03" value {} }
                                        spawn_waves { key: "Wave01" value { bonus_gold: 5 } })"),
                               M("c", R"(units { key: "A" value {} } units { key: "B" value {} })")});
  EXPECT_EQ(MapKeys(result.data.units()), (std::vector<std::string>{"Q", "B", "Z", "A"}));
  EXPECT_EQ(MapKeys(result.data.spawn_waves()), (std::vector<std::string>{"Wave01", "Wave02", "Wave03"}));
  // Wave01 is defined in modules a and b, so the entry in first place carries fields of both.
  EXPECT_TRUE(SameAsText(result.data.spawn_waves(0).value(), "total_gold: 1 bonus_gold: 5"));
}

// These kinds have no parent to follow, so each later module is merged straight into what the
// earlier ones left. Module b gives the localization entry no text, so "a" stands until module c
// replaces it with "c".
TEST(ResolveDependencies, KindsWithoutParentMergeIntoTheBase) {
  Platform::CapturingLogSink log;
  const auto result = Resolve({
      M("a", R"(localization_entries { key: "k" value { text: "a" translations { key: "en" value { text: "A" } } } }
               upgrades { key: "u" value { effect_modifications { effect: "e1" } } })"),
      M("b", R"(localization_entries { key: "k" value { translations { key: "de" value { text: "B" } } } })"),
      M("c", R"(localization_entries { key: "k" value { text: "c" translations { key: "en" value { origin: "o" } } } }
               upgrades { key: "u" value { effect_modifications { effect: "e2" } } })"),
  });
  // A later map entry replaces the earlier one of its key whole and keeps its place.
  EXPECT_TRUE(SameAsText(result.data.localization_entries(0).value(),
                         R"(text: "c" translations { key: "en" value { origin: "o" } }
                            translations { key: "de" value { text: "B" } })"));
  // Lists grow instead of being replaced: e1 and e2 are both kept, in module order. Module b does
  // not mention the upgrade and leaves it as it was.
  EXPECT_TRUE(SameAsText(result.data.upgrades(0).value(),
                         R"(effect_modifications { effect: "e1" } effect_modifications { effect: "e2" })"));
  EXPECT_TRUE(log.Entries().empty());
}

// Settings are merged field by field across all modules. Single values such as focal_point_x take
// the later module's 2, pitch_angle_degree 40 survives because only the dependency sets it, and
// lists such as music_names are joined.
TEST(ResolveDependencies, SettingsCombineAndSettingsWithoutSelfHoldTheDependencies) {
  const auto result = Resolve({
      M("dep", R"(music_settings { music_names: "a" } camera_settings { pitch_angle_degree: 40 focal_point_x: 1 }
                 display_settings { orientation: PORTRAIT } settings { dependencies: "x" }
                 units { key: "U" value {} })"),
      M("lvl", R"(music_settings { music_names: "b" } camera_settings { focal_point_x: 2 }
                 display_settings { orientation: LANDSCAPE } settings { dependencies: "y" }
                 graphics_settings { use_simple_shadows: false })"),
  });
  EXPECT_TRUE(SameAsText(result.data.music_settings(), R"(music_names: "a" music_names: "b")"));
  EXPECT_TRUE(SameAsText(result.data.camera_settings(), "pitch_angle_degree: 40 focal_point_x: 2"));
  EXPECT_TRUE(SameAsText(result.data.display_settings(), "orientation: LANDSCAPE"));
  EXPECT_TRUE(SameAsText(result.data.settings(), R"(dependencies: "x" dependencies: "y")"));
  // Checks that the message is present and not what it holds, as its only field is written as
  // false.
  EXPECT_TRUE(result.data.has_graphics_settings());
  // The same combination without the last module, so focal_point_x is still 1 here. It holds
  // settings only: unit U of the dependency does not appear.
  EXPECT_TRUE(SameAsText(result.settingsWithoutSelf,
                         R"(music_settings { music_names: "a" } camera_settings { pitch_angle_degree: 40 focal_point_x: 1 }
                            display_settings { orientation: PORTRAIT } settings { dependencies: "x" })"));

  // A lone module has no dependencies, so the settings without it serialize to zero bytes, while
  // its own settings still reach the result.
  const auto single = Resolve({M("only", R"(music_settings { music_names: "a" } units { key: "U" value {} })")});
  EXPECT_EQ(single.settingsWithoutSelf.ByteSizeLong(), 0u);
  EXPECT_TRUE(single.data.has_music_settings());
}

// Callers have to pass at least one module; an empty list throws instead of giving an empty
// result.
TEST(ResolveDependencies, EmptyModuleListIsAnError) { EXPECT_THROW(Resolve({}), std::out_of_range); }

// B and C both stand on A, and lists accumulate, which makes any write into the shared parent
// visible. If B were merged into A itself, A would hold "a" and "b", and C would come out as "a",
// "b", "c".
TEST(ResolveDependencies, SharedParentIsNotChangedByItsChildren) {
  const auto result = Resolve({M("d", R"(units { key: "A" value { references { ability_list: "a" } } })"),
                               M("l", R"(units { key: "B" value { parent: "A" references { ability_list: "b" } } }
                                        units { key: "C" value { parent: "A" references { ability_list: "c" } } })")});
  EXPECT_TRUE(SameAsText(UnitOf(result.data, "A"), R"(references { ability_list: "a" })"));
  EXPECT_TRUE(SameAsText(UnitOf(result.data, "B"), R"(references { ability_list: "a" ability_list: "b" })"));
  EXPECT_TRUE(SameAsText(UnitOf(result.data, "C"), R"(references { ability_list: "a" ability_list: "c" })"));
}

TEST(ResolveDependencies, LongParentChainsAndRepeatedKeysAreSafe) {
  // 10,000 units, each the parent of the next, listed child first: resolved root first without
  // deep recursion.
  constexpr int kCount = 10000;
  pb::DataFile file;
  // Counts down, so U9999 lands at index 0 and the root U0 at index 9999. Each unit names the one
  // listed after it, and U0 gets no parent, which ends the chain.
  for (int i = kCount - 1; i >= 0; --i) {
    auto* entry = file.add_units();
    entry->set_key("U" + std::to_string(i));
    if (i > 0) entry->mutable_value()->set_parent("U" + std::to_string(i - 1));
  }
  file.mutable_units(kCount - 1)->mutable_value()->set_level(7);  // U0, the root
  std::vector<Module> modules;
  modules.push_back({"m", std::move(file)});
  const auto result = Resolve(std::move(modules));
  ASSERT_EQ(result.data.units_size(), kCount);
  // Index 0 is U9999, so the level 7 set on U0 has come down through 9999 links. The exact text
  // also shows that no parent field is left on it.
  EXPECT_TRUE(SameAsText(result.data.units(0).value(), "level: 7"));

  // A hand-built map naming one key twice: one result entry, at the first place, last value.
  Platform::CapturingLogSink log;
  // The entries A, B, A become A, B, and A carries level 2 from its second mention.
  const auto twice = Resolve({M("m", R"(units { key: "A" value { level: 1 } } units { key: "B" value {} }
                                       units { key: "A" value { level: 2 } })")});
  EXPECT_EQ(MapKeys(twice.data.units()), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(SameAsText(twice.data.units(0).value(), "level: 2"));
}

TEST(ResolveDependencies, ASingleModuleComesOutAsWrittenButForItsEntriesUnknownFields) {
  // A plain single module: every entry in place, values untouched, the module left empty.
  const char* plain = R"(units { key: "Z" value { level: 3 } } units { key: "A" value { display_name: "a" } }
                         effects { key: "E" value { damage {} } })";
  const auto same = Resolve({M("m", plain)});
  EXPECT_TRUE(SameAsText(same.data, plain));

  // Unknown fields on a map entry itself are not carried, however many modules there are.
  for (int modules : {1, 2}) {
    // Built anew in each round, because Resolve uses up the list and the unknown field has to go
    // onto a fresh module.
    std::vector<Module> list;
    if (modules == 2) list.push_back(M("dep", ""));
    list.push_back(M("m", plain));
    // The unknown field goes onto the map entry of "Z", beside key and value, and not into the
    // unit. The entry has to lose it while the unit inside stays as written, which the two checks
    // below test separately.
    list.back().data.mutable_units(0)->GetReflection()->MutableUnknownFields(list.back().data.mutable_units(0))->AddVarint(900, 1);
    const auto result = Resolve(std::move(list));
    ASSERT_EQ(result.data.units_size(), 2) << modules;
    EXPECT_TRUE(result.data.units(0).GetReflection()->GetUnknownFields(result.data.units(0)).empty()) << modules;
    EXPECT_TRUE(SameAsText(result.data, plain)) << modules;
  }
}

// A single module known to be as read is not searched for repeated names and unknown fields,
// but still for parents: its result is the same as without that knowledge.
TEST(ResolveDependencies, ASingleModuleKnownAsReadResolvesAsAnyOther) {
  // The first text has no parents at all. The second has one that resolves and one, "Missing",
  // that names nothing, so the search for parents has something to find in both outcomes.
  const char* cases[] = {
      R"(units { key: "Z" value { level: 3 } } units { key: "A" value { display_name: "a" } })",
      R"(units { key: "Base" value { level: 3 display_name: "b" } } units { key: "Child" value { parent: "Base" level: 4 } }
         weapons { key: "W" value { parent: "Missing" } })",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Module known = M("m", text);
    // A promise by the caller that the module is as it was read. It holds here because the module
    // comes straight from parsed text and is not touched afterwards.
    known.noUnknownFields = true;
    const auto withKnowledge = Resolve({std::move(known)});
    const auto without = Resolve({M("m", text)});
    EXPECT_TRUE(Proto::Equals(withKnowledge.data, without.data));
  }
  // The loop only shows that both ways agree, which they would also do if neither followed
  // parents. Child receiving "b" from Base rules that out.
  const auto resolved = Resolve({M("m", cases[1])});
  EXPECT_EQ(UnitOf(resolved.data, "Child").display_name(), "b");
}

// A large single module is taken whole only when no name repeats: a repeat anywhere among
// thousands of names, also the first name given again as the last, goes the entry-by-entry way.
TEST(ResolveDependencies, ALargeSingleModuleWithARepeatedNameKeepsOneEntryPerName) {
  constexpr int kCount = 10000;
  // Here -1 means no repeat. The others repeat the first name, the one in the middle (5000) and
  // the last (9999), where the two equal names stand side by side.
  for (const int repeatOf : {-1, 0, kCount / 2, kCount - 1}) {
    SCOPED_TRACE(repeatOf);
    pb::DataFile file;
    for (int i = 0; i < kCount; ++i) {
      auto* unit = file.add_units();
      unit->set_key("Unit_" + std::to_string(i));
      // Each level equals its index, so a unit that ended up in the wrong place is recognized by
      // its value. The repeat uses -1, which no index can produce.
      unit->mutable_value()->set_level(i);
    }
    if (repeatOf >= 0) {
      auto* again = file.add_units();
      again->set_key("Unit_" + std::to_string(repeatOf));
      again->mutable_value()->set_level(-1);
    }
    std::vector<Module> modules;
    modules.push_back({"m", std::move(file)});
    const auto result = Resolve(std::move(modules));
    // The repeat makes 10001 entries going in, yet 10000 must come out: it replaces the value at
    // the name's first place and adds no entry of its own.
    ASSERT_EQ(result.data.units_size(), kCount);
    for (int i = 0; i < kCount; ++i) {
      // ASSERT ends the test at the first wrong entry, where an EXPECT could report thousands.
      ASSERT_EQ(result.data.units(i).key(), "Unit_" + std::to_string(i));
      ASSERT_EQ(result.data.units(i).value().level(), i == repeatOf ? -1 : i);
    }
  }
}

// Lanes are a list, so merging one wave from two modules puts them one after another and can
// repeat their names. Names are then given anew by position, and references between sub-waves have
// to follow.
TEST(ResolveDependencies, MergedWavesNeverRepeatLaneOrSubWaveNames) {
  Platform::CapturingLogSink log;
  const auto result = Resolve({
      M("Base", R"(spawn_waves { key: "Wave01" value {
                     spawn_lanes { name: "L01" sub_waves { name: "L01.G01" } sub_waves { name: "L01.G02" yield_group: "L01.G01" } } } })"),
      M("Lvl", R"(spawn_waves { key: "Wave01" value {
                     spawn_lanes { name: "L01" sub_waves { name: "L01.G01" yield_group: "L01.G02" } sub_waves { name: "L01.G02" } } } })"),
  });
  // Both modules bring a lane L01. The first keeps its names because they already match its
  // position, and the second becomes L02 with L02.G01 and L02.G02. Its yield_group moves from
  // L01.G02 to L02.G02; left alone, it would point into the other lane.
  EXPECT_TRUE(SameAsText(result.data.spawn_waves(0).value(), R"(
      spawn_lanes { name: "L01" sub_waves { name: "L01.G01" } sub_waves { name: "L01.G02" yield_group: "L01.G01" } }
      spawn_lanes { name: "L02" sub_waves { name: "L02.G01" yield_group: "L02.G02" } sub_waves { name: "L02.G02" } })"));
  // One warning covers the whole wave, however many lane and sub-wave names in it are repeated.
  EXPECT_EQ(log.Entries(), (LogEntries{{Platform::LogLevel::Warning,
                                           "SpawnWave Wave01@Lvl repeats lane or sub-wave names of the same wave in an "
                                           "earlier module; the merged wave's lanes and sub-waves are renamed by "
                                           "position."}}));

  // Distinct names after the merge are left as they are, without a message.
  log.Clear();
  const auto distinct = Resolve({
      M("Base", R"(spawn_waves { key: "W" value { spawn_lanes { name: "North" sub_waves { name: "a" } } } })"),
      M("Lvl", R"(spawn_waves { key: "W" value { spawn_lanes { name: "South" sub_waves { name: "b" } } } })"),
  });
  EXPECT_TRUE(SameAsText(distinct.data.spawn_waves(0).value(),
                         R"(spawn_lanes { name: "North" sub_waves { name: "a" } }
                            spawn_lanes { name: "South" sub_waves { name: "b" } })"));
  EXPECT_TRUE(log.Entries().empty());
}

TEST(ClearSettingsVisitor, LeavesOnlyDefinitions) {
  // Most of these settings are written as empty messages on purpose. A present but empty message
  // still takes up its tag and length when serialized, so a single one left behind would make the
  // size checked below greater than zero.
  auto settingsOnly = FromText<pb::DataFile>(R"(settings { version: "1" } custom_asset_settings {}
      player_settings {} display_settings {} input_settings {} graphics_settings {} camera_settings {}
      music_settings {} weather_settings {} trigger_settings {} font_settings {} ingame_settings {})");
  // The constructor takes the file to be cleared and VisitDataFile the file to be walked. Here
  // they are the same object.
  QVBridge::ClearSettingsVisitor clear(settingsOnly);
  clear.VisitDataFile(settingsOnly);
  EXPECT_EQ(settingsOnly.ByteSizeLong(), 0u);

  // Visiting another file clears the result's settings and nothing of the visited one.
  auto result = FromText<pb::DataFile>(R"(settings { version: "1" } units { key: "U" value { level: 1 } })");
  auto other = FromText<pb::DataFile>(R"(settings { version: "2" })");
  // Now the two differ: other is walked, but the settings are removed from result. Unit U has to
  // stay, since only settings are cleared.
  QVBridge::ClearSettingsVisitor clearResult(result);
  clearResult.VisitDataFile(other);
  EXPECT_TRUE(SameAsText(result, R"(units { key: "U" value { level: 1 } })"));
  EXPECT_TRUE(other.has_settings());
}

// The file is empty, so the visitor has to call on fields whether or not they are set.
TEST(DataFileVisitor, VisitsEveryFieldOnce) {
  pb::DataFile empty;
  DataFileVisitor::SimpleCountVisitor counter;
  counter.VisitDataFile(empty);
  EXPECT_EQ(counter.Count, pb::DataFile::descriptor()->field_count());
  // The fixed number makes a new field in DataFile fail here even when the visitor already handles
  // it, so this line has to be changed along with the message.
  EXPECT_EQ(counter.Count, 34);
}

// Merge overwrites the values of known keys where they stand and adds unknown keys behind them.
// The source is passed by pointer and may be null.
TEST(SharedDataExtensions, OverlaysByKey) {
  using Ordered = std::vector<std::pair<std::string, std::string>>;
  Ordered target{{"k2", "c"}, {"k3", "d"}};
  const Ordered source{{"k1", "a"}, {"k2", "b"}};
  // The source is k1=a, k2=b: k2 changes from "c" to "b" in first place, k3 is untouched, and k1
  // goes to the end although it comes first in the source.
  QVBridge::SharedDataExtensions::Merge(target, &source);
  EXPECT_EQ(target, (Ordered{{"k2", "b"}, {"k3", "d"}, {"k1", "a"}}));
  // The cast gives the null pointer a type, since a bare nullptr does not tell a template which
  // dictionary is meant. A null source changes nothing.
  QVBridge::SharedDataExtensions::Merge(target, static_cast<const Ordered*>(nullptr));
  EXPECT_EQ(target, (Ordered{{"k2", "b"}, {"k3", "d"}, {"k1", "a"}}));
  QVBridge::SharedDataExtensions::Merge(target, &target);  // the same dictionary: nothing changes
  EXPECT_EQ(target, (Ordered{{"k2", "b"}, {"k3", "d"}, {"k1", "a"}}));

  // The same overlay on a std::map. The container sorts its keys, so k1 comes first here and not
  // last, and k2 again takes the source's value, 2 in place of 3.
  std::map<std::string, int> sorted{{"k2", 3}, {"k3", 4}};
  const std::map<std::string, int> more{{"k1", 1}, {"k2", 2}};
  QVBridge::SharedDataExtensions::Merge(sorted, &more);
  EXPECT_EQ(sorted, (std::map<std::string, int>{{"k1", 1}, {"k2", 2}, {"k3", 4}}));
}

}  // namespace
}  // namespace VORN::Engine::Data::Normalizer
