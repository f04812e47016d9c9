// Reading level modules: locations and keys, data files and packages.
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "platform/prefs/PersistentData.h"
#include "platform/threads/Task.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "platform/pathfinding/PathfindingData.h"
#include "tests/Engine/Data/LoadingTesting.h"
#include "tests/Engine/Data/ModuleLoadingTesting.h"
#include "vorn/engine/terrain.pb.h"
#include "vorn/engine/waypoints.pb.h"

namespace VORN::Engine::QVBridge {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Test::RunToEnd;
using Test::TempTree;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Testing::DiskLoader;
using Testing::Levels;

// Tests level data loading from the outside: resolvers and builders are set up by hand, load
// routines are stepped to their end with RunToEnd, and the delivered data is checked together with
// the log messages. The helper here loads one folder under a given key, requires that the routine
// ends without an exception and that the callback runs exactly once, and hands the data back.
// Tests of failing loads call RunToEnd directly, because there the exception itself is the result.
// The normalizer hook is set without naming a loader, so a test that sets it clears it again after
// its load.
DataFile ReadModule(SharedDataLoader& loader, const std::string& key, const std::string& folder) {
  DataFile result;
  int calls = 0;
  EXPECT_FALSE(RunToEnd(loader.LoadDataOnly(key, {{ModuleLocationType::DiskPath, folder}}, [&](DataFile data) {
    result = std::move(data);
    ++calls;
  })));
  EXPECT_EQ(calls, 1);
  return result;
}

// ---- Keys, locations, options ----

TEST(ModuleLocations, KeysResolveToTheFolderOrAddressOfEachMode) {
  // An empty package name counts as no package, so both forms give the bare module name; a real
  // package is put in front with "://".
  EXPECT_EQ(SharedDataExtensions::GetModuleKey(std::nullopt, "Main"), "Main");
  EXPECT_EQ(SharedDataExtensions::GetModuleKey("", "Main"), "Main");
  EXPECT_EQ(SharedDataExtensions::GetModuleKey("X@2", "Main"), "X@2://Main");

  // The default folders lie under the data folder, so the expected paths are built from this
  // scoped one.
  Platform::ScopedDataFolder data;
  const std::string dataPath = data.Path().generic_string();
  struct Case {
    ModuleResolver resolver;
    std::optional<std::string> package;
    std::string name;
    ModuleLocations expected;
  };
  const std::map<std::string, std::string> mapped = {{"X@2://Main", "/mods/x"}, {"Level", "/mods/level"}};
  // Resolver fields are the disk flag, the levels folder, the packages folder and the mapping. An
  // unset or empty folder falls back to the data folder. A mapped path is taken as the final
  // folder, so "X@2" and "Main" give "/mods/x" with no "Data/Main" added. With the flag false,
  // folders and mapping are both ignored and the asset address results.
  const std::vector<Case> cases = {
      {{true, "/levels", std::nullopt, std::nullopt}, std::nullopt, "Level", {{ModuleLocationType::DiskPath, "/levels/Level"}}},
      {{true, std::nullopt, std::nullopt, std::nullopt}, std::nullopt, "Level",
       {{ModuleLocationType::DiskPath, dataPath + "/Bundles/Levels/Level"}}},
      {{true, "", "", std::nullopt}, "X@2", "Main", {{ModuleLocationType::DiskPath, dataPath + "/Bundles/Levels/Packages/X@2/Data/Main"}}},
      {{true, "/levels", "/packs", std::nullopt}, "X@2", "Main", {{ModuleLocationType::DiskPath, "/packs/X@2/Data/Main"}}},
      {{true, "/levels", "/packs", mapped}, "X@2", "Main", {{ModuleLocationType::DiskPath, "/mods/x"}}},
      {{true, "/levels", "/packs", mapped}, std::nullopt, "Level", {{ModuleLocationType::DiskPath, "/mods/level"}}},
      {{false, "/levels", "/packs", mapped}, std::nullopt, "Level", {{ModuleLocationType::Fetchable, "Assets/Bundles/Levels/Level"}}},
      {{false, std::nullopt, std::nullopt, std::nullopt}, "X@2", "Main",
       {{ModuleLocationType::Fetchable, "Assets/Bundles/Levels/Packages/X@2/Data/Main"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.resolver.ResolveModule(c.package, c.name), c.expected) << c.name;
  }
}

TEST(ModuleLocations, NamesThatWouldLeaveTheirFolderAreRefused) {
  CapturingLogSink log;
  const ModuleResolver resolver(true, "/levels", "/packs", std::nullopt);
  // The last name is built with an explicit length of 3 to keep its embedded NUL; from the bare
  // literal the string would end at "a", which is an acceptable name.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../x", "a/b", "a\\b", "/etc", "C:", std::string("a\0b", 3)}) {
    EXPECT_TRUE(resolver.ResolveModule(std::nullopt, name).empty()) << name;
    // The module name is valid here, so an empty result can come only from the check on the
    // package name.
    EXPECT_TRUE(resolver.ResolveModule("../pack@1", "Main").empty());
  }
  EXPECT_FALSE(log.Messages(LogLevel::Error).empty());
  // Dots inside a name are fine; "." and ".." are refused as whole names, not for containing a
  // dot.
  EXPECT_EQ(resolver.ResolveModule("pack@1.0", "Main.v2").size(), 1u);
}

TEST(ModuleLocations, DependencyKeyAndCacheUse) {
  DataFile data;
  EXPECT_EQ(CalculateDependencyKey(data), std::nullopt);
  // Touching the submessage makes it present though still empty. The key then changes from nullopt
  // to ":", which keeps "no settings" apart from "settings without dependencies".
  data.mutable_settings();
  EXPECT_EQ(CalculateDependencyKey(data), ":");
  data.mutable_settings()->add_dependencies("Core");
  data.mutable_settings()->add_dependencies("Heroes");
  auto* registry = data.mutable_settings()->add_registry_dependencies();
  registry->set_identifier("pack");
  registry->set_version("1");
  // Plain dependencies are joined with commas, then a colon, then the registry identifiers. The
  // version is left out, so going from "1" to "2" below keeps the same key.
  EXPECT_EQ(CalculateDependencyKey(data), "Core,Heroes:pack");
  registry->set_version("2");
  EXPECT_EQ(CalculateDependencyKey(data), "Core,Heroes:pack");

  // Each call starts from a fresh builder, so a result depends on that one change alone.
  auto canUse = [](auto change) {
    SharedDataLoader::Builder builder("L");
    change(builder);
    return builder.Build()->CanUseCache();
  };
  EXPECT_TRUE(canUse([](auto&) {}));
  EXPECT_FALSE(canUse([](auto& b) { b.LoadFromDisk("/x", std::nullopt); }));
  // emplace() gives a map that is present but empty; for this override presence alone rules out
  // the cache.
  EXPECT_FALSE(canUse([](auto& b) { b.ModifiedDataModules.emplace(); }));
  EXPECT_FALSE(canUse([](auto& b) { b.ModifiedUiXmlData.emplace(); }));
  // An empty waypoints string still allows the cache, while an empty pathing string two lines down
  // does not: the overrides don't share one rule for empty values.
  EXPECT_TRUE(canUse([](auto& b) { b.ModifiedWaypointsData = ""; }));
  EXPECT_FALSE(canUse([](auto& b) { b.ModifiedTerrainData = "{}"; }));
  EXPECT_FALSE(canUse([](auto& b) { b.ModifiedPathingData = ""; }));
  EXPECT_TRUE(canUse([](auto& b) { b.AdditionalUsedUnits.emplace(); }));
  // Extra units count only when the list holds something; the present but empty list above leaves
  // the cache usable.
  EXPECT_FALSE(canUse([](auto& b) { b.AdditionalUsedUnits = std::vector<std::string>{"U"}; }));
  EXPECT_TRUE(canUse([](auto& b) { b.PatchFiles.emplace(); b.ModifiedPackageInfo.emplace(); }));
}

TEST(ModuleLocations, ListingMatchesPatternsSortedWithoutLinks) {
  struct PatternCase {
    const char* name;
    const char* pattern;
    bool match;
  };
  // The pattern must cover the whole name and case matters. A star may match nothing, as in
  // ".lua.txt" against "*.lua.txt", but each literal part must still be found: "ab" has no "c" for
  // "a*b*c".
  for (const PatternCase& c : std::vector<PatternCase>{{"a.lua.txt", "*.lua.txt", true}, {"a.txt", "*.lua.txt", false},
                                                       {".lua.txt", "*.lua.txt", true}, {"A.PNG", "*.png", false},
                                                       {"x.png.bak", "*.png", false}, {"abc", "a*c", true}, {"ab", "a*b*c", false}}) {
    EXPECT_EQ(SharedDataExtensions::MatchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
  }
  TempTree tree;
  tree.Write("s/z.png", "");
  tree.Write("s/b/a.png", "");
  tree.Write("s/a.jpg", "");
  tree.Write("s/c.txt", "");
  tree.Write("outside.png", "");
  // Both links would match "*", so their absence from the result shows that links are skipped.
  // Following "loop" would lead back to the parent of "s", and so into "s" again.
  std::filesystem::create_symlink(tree.Path("outside.png"), tree.Path("s/link.png"));
  std::filesystem::create_directory_symlink(tree.Path(), tree.Path("s/loop"));
  const std::string root = tree.Path("s");
  // The png and jpg files match two patterns each but are listed once. Sorting is by full path,
  // which puts "b/a.png" between "a.jpg" and "c.txt" instead of grouping files by folder.
  EXPECT_THAT(SharedDataExtensions::GetFiles(root, {"*.png", "*.jpg", "*"}),
              ElementsAre(root + "/a.jpg", root + "/b/a.png", root + "/c.txt", root + "/z.png"));
  EXPECT_TRUE(SharedDataExtensions::GetFiles(tree.Path("missing"), {"*"}).empty());
  EXPECT_TRUE(SharedDataExtensions::GetFiles(root, {}).empty());
}

// ---- One module's data file ----

TEST(ModuleDataFile, SectionFilesMergeInTableOrderLaterWinning) {
  auto loader = DiskLoader("Main");
  TempTree tree;
  tree.Write("M/Unit.json", R"({"units": {"Hero": {"displayName": "unit"}, "Other": {}}})");
  // "Hero" appears in two sections. Settings.json is merged after Unit.json, so its display name
  // wins, while "Other" survives from the first file and the total stays at 2 units.
  tree.Write("M/Settings.json", R"({"units": {"Hero": {"displayName": "settings"}}, "settings": {"identifier": "m"}})");
  tree.Write("M/Actor.json", R"({"notAField": {"deep": [1, 2]}, "actors": {}})");
  CapturingLogSink log;
  const DataFile data = ReadModule(*loader, "M", tree.Path("M"));
  ASSERT_EQ(data.units_size(), 2);
  EXPECT_EQ(data.units(0).key(), "Hero");
  EXPECT_EQ(data.units(0).value().display_name(), "settings");
  EXPECT_EQ(data.settings().identifier(), "m");
  // Eight required files are missing; the unknown member of Actor.json is skipped silently.
  const auto errors = log.Messages(LogLevel::Error);
  // The next test counts 11 required files; the 3 written above leave 8 to report.
  EXPECT_EQ(errors.size(), 8u);
  EXPECT_TRUE(VORN::Test::Contains(errors, "Failed to load file Weapon.json from data module M"));
  EXPECT_FALSE(VORN::Test::Contains(errors, "Failed to load file Actor.json from data module M"));
  EXPECT_TRUE(log.Messages(LogLevel::Warning).empty());
}

TEST(ModuleDataFile, AnEmptyModuleReportsEveryRequiredFileInOrder) {
  auto loader = DiskLoader("Main");
  CapturingLogSink log;
  // The folder doesn't exist at all, which is handled like a folder with every file missing:
  // errors are logged and the load still delivers empty data. The messages name the key "Nothing",
  // not the path.
  const DataFile data = ReadModule(*loader, "Nothing", Levels + "/NoSuchModule");
  EXPECT_EQ(data.ByteSizeLong(), 0u);
  std::vector<std::string> expected;
  for (const std::string& file : SharedDataLoader::DataModuleFiles()) {
    if (!SharedDataLoader::IsOptionalDataModuleFile(file)) expected.push_back("Failed to load file " + file + " from data module Nothing");
  }
  // The expected list comes from the loader's own file table, so a file dropped from that table
  // would vanish from both sides of the comparison below. The fixed count catches that.
  EXPECT_EQ(expected.size(), 11u);
  EXPECT_EQ(log.Messages(LogLevel::Error), expected);
}

TEST(ModuleDataFile, BrokenSectionsAreReportedAndSkipped) {
  auto loader = DiskLoader("Broken");
  CapturingLogSink log;
  const DataFile data = ReadModule(*loader, "Broken", Levels + "/Broken");
  EXPECT_EQ(data.units_size(), 1);
  const auto errors = log.Messages(LogLevel::Error);
  // Two kinds of damage are told apart: text that isn't JSON gives an error, while JSON that
  // doesn't fit the message gives a warning. Either way the "Failed to load" error follows, and
  // the remaining sections still load.
  EXPECT_EQ(VORN::Test::CountStartingWith(errors, "Input file Weapon.json is not a valid json file: "), 1);
  EXPECT_TRUE(VORN::Test::Contains(errors, "Failed to load file Weapon.json from data module Broken"));
  EXPECT_EQ(VORN::Test::CountStartingWith(log.Messages(LogLevel::Warning), "Input file Effect.json is not a valid proto json file: "), 1);
  EXPECT_TRUE(VORN::Test::Contains(errors, "Failed to load file Effect.json from data module Broken"));
  EXPECT_FALSE(VORN::Test::Contains(errors, "Failed to load file Actor.json from data module Broken"));
}

TEST(ModuleDataFile, TheNormalizerRunsOnEverySection) {
  int calls = 0;
  LoaderHooks::SetNormalize([&calls](DataFile& data) {
    ++calls;
    // Returning true marks the section as using deprecated fields, which produces the error
    // checked below.
    return data.units_size() > 0;  // pretend units are deprecated
  });
  auto loader = DiskLoader("Main");
  CapturingLogSink log;
  ReadModule(*loader, "Main", Levels + "/Main");
  // The hook holds a reference to the local counter, so it must be gone before this test returns;
  // left in place, it would also run during later tests.
  LoaderHooks::SetNormalize(nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(VORN::Test::Contains(log.Messages(LogLevel::Error),
                             "Input file Unit.json is using deprecated data fields. Please fix it by loading and saving it using the data editor."));
}

// Sections merge in file order by key; a section a normalizer changed is merged even into a
// module's empty data (it may hold a key twice, which the merge keeps once).
TEST(ModuleDataFile, SectionsMergeByKeyWhetherTakenWholeOrMerged) {
  TempTree tree;
  // With nothing in the first section, the units of Actor.json arrive while the module is still
  // empty. Weapon.json then meets an existing "A" and raises its level from 1 to 3, leaving "B" as
  // it was.
  tree.Write("M/Unit.json", "{}");
  tree.Write("M/Actor.json", R"({"units": {"A": {"level": 1}, "B": {}}})");
  tree.Write("M/Weapon.json", R"({"units": {"A": {"level": 3}}, "weapons": {"W": {}}})");
  auto loader = DiskLoader("M", tree.Path());
  {
    CapturingLogSink log;
    const DataFile data = ReadModule(*loader, "M", tree.Path("M"));
    ASSERT_EQ(data.units_size(), 2);
    EXPECT_EQ(data.units(0).key(), "A");
    EXPECT_EQ(data.units(0).value().level(), 3);
    EXPECT_EQ(data.units(1).key(), "B");
    ASSERT_EQ(data.weapons_size(), 1);
  }

  tree.Write("M/Unit.json", R"({"units": {"A": {"level": 1}}})");
  tree.Write("M/Actor.json", "{}");
  tree.Write("M/Weapon.json", "{}");
  LoaderHooks::SetNormalize([](DataFile& data) {
    // Only Unit.json has exactly one unit in this round, so only that section gets a second "A".
    // The hook returns false, so the change isn't reported as deprecated data.
    if (data.units_size() == 1) {
      auto* again = data.add_units();
      again->set_key("A");
      again->mutable_value()->set_level(2);
    }
    return false;
  });
  CapturingLogSink log;
  const DataFile data = ReadModule(*loader, "M", tree.Path("M"));
  LoaderHooks::SetNormalize(nullptr);
  // Taking the changed section over whole would leave two entries for "A". Merging it by key
  // leaves one, with the later level 2.
  ASSERT_EQ(data.units_size(), 1);
  EXPECT_EQ(data.units(0).value().level(), 2);
}

TEST(ModuleDataFile, BakedFileWinsAndEmptyCountsAsPresent) {
  TempTree tree;
  tree.Write("M/Unit.json", R"({"units": {"FromJson": {}}})");
  // Zero bytes are a valid serialized message with no fields set. The file therefore counts as
  // found, Unit.json isn't read, and the absent section files aren't reported.
  tree.Write("M/data.bytes", "");
  auto loader = DiskLoader("M", tree.Path());
  CapturingLogSink log;
  EXPECT_EQ(ReadModule(*loader, "M", tree.Path("M")).ByteSizeLong(), 0u);
  EXPECT_TRUE(VORN::Test::NoProblems(log));

  DataFile baked;
  (*baked.add_units()).set_key("FromBytes");
  // The same loader is used again, so this also shows that it reads the file anew on each load.
  tree.Write("M/data.bytes", Proto::ToBinary(baked));
  const DataFile data = ReadModule(*loader, "M", tree.Path("M"));
  ASSERT_EQ(data.units_size(), 1);
  EXPECT_EQ(data.units(0).key(), "FromBytes");
}

TEST(ModuleDataFile, DamagedBakedFileFailsTheLoadInBothModes) {
  TempTree tree;
  tree.Write("M/data.bytes", std::string("\x0a\xff\xff\xff\x0f", 5));  // a length past the end
  // A readable section file is present, so falling back to JSON would show up as a callback.
  // Unlike a broken section, a damaged baked file ends the whole load with an exception.
  tree.Write("M/Unit.json", R"({"units": {"FromJson": {}}})");
  for (bool background : {false, true}) {
    auto loader = DiskLoader("M", tree.Path(), background);
    bool called = false;
    const std::exception_ptr failure = RunToEnd(
        loader->LoadDataOnly("M", {{ModuleLocationType::DiskPath, tree.Path("M")}}, [&](DataFile) { called = true; }));
    EXPECT_THAT(VORN::Test::FailureText(failure), HasSubstr("Failed to load file data.bytes from data module M: not a valid DataFile"))
        << background;
    EXPECT_FALSE(called);
  }
}

TEST(ModuleDataFile, OverridesAndPatchesComeFirst) {
  DataFile replaced;
  (*replaced.add_units()).set_key("Replaced");
  SharedDataLoader::Builder builder("Main");
  builder.LoadFromDisk(Levels, std::nullopt);
  // Overrides are looked up by module key and hold serialized data. The real Main folder is passed
  // below, yet only "Replaced" comes back: the override replaces the module and isn't merged with
  // it.
  builder.ModifiedDataModules = std::map<std::string, std::string>{{"Main", Proto::ToBinary(replaced)}};
  auto loader = builder.Build();
  const DataFile data = ReadModule(*loader, "Main", Levels + "/Main");
  ASSERT_EQ(data.units_size(), 1);
  EXPECT_EQ(data.units(0).key(), "Replaced");

  // A patch file stands in for an asset at its full address, without waiting; a missing asset
  // is reported by its address.
  SharedDataLoader::Builder assets("L");
  // Without LoadFromDisk the level's location is an asset address. The patch key is that address
  // plus "/" and the file name.
  assets.PatchFiles = std::map<std::string, std::string>{{"Assets/Bundles/Levels/L/data.bytes", Proto::ToBinary(replaced)}};
  auto assetLoader = assets.Build();
  CapturingLogSink log;
  std::optional<std::string> bytes;
  int frames = 0;
  EXPECT_FALSE(RunToEnd(assetLoader->LoadRawData(assetLoader->LevelLocations()[0], "data.bytes",
                                                 [&](std::string b) { bytes = std::move(b); }),
                        &frames));
  EXPECT_EQ(bytes, Proto::ToBinary(replaced));
  EXPECT_EQ(frames, 0);  // done inside the first step
  // Cleared so that an empty value after the next load proves the callback didn't run. A missing
  // asset is only a warning, and the routine still ends normally.
  bytes.reset();
  EXPECT_FALSE(RunToEnd(assetLoader->LoadRawData(assetLoader->LevelLocations()[0], "Trigger.lua.txt",
                                                 [&](std::string b) { bytes = std::move(b); })));
  EXPECT_FALSE(bytes);
  EXPECT_THAT(log.Messages(LogLevel::Warning), ElementsAre("Failed to load file from fetchable Assets/Bundles/Levels/L/Trigger.lua.txt"));
}

TEST(ModuleDataFile, UnknownLocationTypeEndsTheRoutine) {
  auto loader = DiskLoader("Main");
  // The cast builds a type that matches neither kind of location used in these tests; the routine
  // must end with an exception naming the number.
  const ModuleLocation bad{static_cast<ModuleLocationType>(7), "x"};
  EXPECT_EQ(VORN::Test::FailureText(RunToEnd(loader->LoadRawData(bad, "data.bytes", [](std::string) {}))), "Unknown location type 7");
}

// ---- Packages ----

TEST(Packages, DiskTableChecksNamesManifestsAndPins) {
  CapturingLogSink log;
  // Being optional, it tells a callback that never ran apart from one that delivered an empty
  // table.
  std::optional<SharedDataLoader::PackageTable> table;
  auto loader = DiskLoader("Main");
  EXPECT_FALSE(RunToEnd(loader->LoadPackageInfo([&](SharedDataLoader::PackageTable t) { table = std::move(t); })));
  ASSERT_TRUE(table);
  // pack@2 is listed after pack@1 and wins; the evil package is in the table (its entry is
  // refused when it is loaded).
  ASSERT_EQ(table->count("pack"), 1u);
  EXPECT_EQ(table->at("pack").version(), "2");
  EXPECT_EQ(table->at("pack").entry(), "Core");
  EXPECT_EQ(table->size(), 2u);
  const std::string packages = Levels + "/Packages";
  EXPECT_THAT(log.Messages(LogLevel::Warning),
              ElementsAre("Package " + packages + "/renamed is ignored because its name doesn't match its manifest info."));
  const auto errors = log.Messages(LogLevel::Error);
  // A manifest that can't be used is an error, while a folder name that disagrees with a good
  // manifest is only the warning above. In both cases the package is left out and the scan goes
  // on.
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_THAT(errors[0], HasSubstr("Package " + packages + "/array@1 is ignored because its manifest.json is not valid: not a JSON object"));
  EXPECT_THAT(errors[1], HasSubstr("notjson@1 is ignored because its manifest.json is not valid: not valid JSON"));
  EXPECT_THAT(errors[2], HasSubstr("number@1 is ignored because its manifest.json is not valid: \"version\" is missing or not a string"));
  EXPECT_TRUE(VORN::Test::Contains(log.Messages(LogLevel::Info), "Add " + packages + "/pack@1 to package lookup list."));

  SharedDataLoader::Builder pinned("Main");
  pinned.LoadFromDisk(Levels, std::nullopt);
  // The pin reverses the outcome above: pack@2 is skipped instead of replacing pack@1.
  pinned.ResolvedModuleVersions = std::map<std::string, std::string>{{"pack", "1"}};
  // Messages from the first load would otherwise still be in the sink and mix with those of the
  // pinned one.
  log.Clear();
  table.reset();
  // The built loader is a temporary; it lives until the end of the full expression, which is after
  // RunToEnd has returned.
  EXPECT_FALSE(RunToEnd(pinned.Build()->LoadPackageInfo([&](SharedDataLoader::PackageTable t) { table = std::move(t); })));
  EXPECT_EQ(table->at("pack").version(), "1");
  EXPECT_TRUE(VORN::Test::Contains(log.Messages(LogLevel::Info), "Skip " + packages + "/pack@2 because version doesn't match."));

  // No packages folder: an empty table, no message.
  TempTree empty;
  log.Clear();
  table.reset();
  EXPECT_FALSE(RunToEnd(DiskLoader("L", empty.Path())->LoadPackageInfo([&](SharedDataLoader::PackageTable t) { table = std::move(t); })));
  EXPECT_TRUE(table && table->empty());
  EXPECT_TRUE(VORN::Test::NoProblems(log));
}

TEST(Packages, AssetListIsReadAndMalformedEntriesAreSkipped) {
  auto table = [](std::string list) {
    SharedDataLoader::Builder builder("L");
    // The list is supplied as a patch file at its asset address, so no real asset is needed.
    builder.PatchFiles = std::map<std::string, std::string>{{"Assets/Bundles/Levels/Packages/packages.json", std::move(list)}};
    std::optional<SharedDataLoader::PackageTable> result;
    EXPECT_FALSE(RunToEnd(builder.Build()->LoadPackageInfo([&](SharedDataLoader::PackageTable t) { result = std::move(t); })));
    return result;
  };
  CapturingLogSink log;
  // Only "pack" is usable: its extra member is ignored, the numeric entry of "bad" and the array
  // in "worse" cost one error each, and neither spoils the rest of the list.
  auto good = table(R"({"pack": {"entry": "Core", "version": "3", "more": 1}, "bad": {"entry": 5, "version": "1"}, "worse": []})");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->size(), 1u);
  EXPECT_EQ(good->at("pack").identifier(), "pack");
  EXPECT_EQ(good->at("pack").version(), "3");
  EXPECT_EQ(log.Messages(LogLevel::Error).size(), 2u);
  log.Clear();
  // If the list as a whole is unusable, the callback isn't called and no table arrives, though the
  // routine itself ends without an exception. The same goes for valid JSON that isn't an object.
  EXPECT_FALSE(table("{not json"));
  EXPECT_EQ(VORN::Test::CountStartingWith(log.Messages(LogLevel::Error), "Failed to parse json file packages.json: "), 1);
  EXPECT_FALSE(table("[1]"));

  // One identifier given 10,000 times: one entry, the last value.
  std::string repeated = "{";
  for (int i = 0; i < 10000; ++i) repeated += R"("pack": {"entry": "Core", "version": ")" + std::to_string(i) + "\"},";
  // Each appended entry ends in a comma; overwriting the last one with the closing brace makes the
  // text valid JSON.
  repeated.back() = '}';
  auto last = table(repeated);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->size(), 1u);
  EXPECT_EQ(last->at("pack").version(), "9999");
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
