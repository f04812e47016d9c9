// The level launch from the shell: the level host's slots as the shell fills them, and the
// published projects from the scripts' table.

#include <cstdint>
#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <functional>
#include <iterator>
#include <variant>

#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Shell/Levels/PackageFormat.h"
#include "Shell/Levels/PackagePublish.h"
#include "Shell/Lua/BindLevels.h"
#include "platform/servers/GameServer.h"
#include "vorn/engine/publish.pb.h"
#include "tests/Shell/Levels/LevelLaunchTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::LevelOrigin;
using Engine::QVBridge::LevelSource;
using Engine::QVBridge::VORNPlayer;
using vorn::engine::proto::PublishedBundle;
using vorn::engine::proto::PublishedModule;
using Testing::EndOfSample;
using Testing::ExpectBackHome;
using Testing::PlayToEnd;
using Testing::ShellLevel;

// ---- The slots as each operation fills them

TEST(LevelLaunchSlots, PlayLevelAndPreloadLevelFillTheirRecords) {
  Testing::ShellFixture fixture;
  // No app configuration: none of the three switches.
  LevelSource plain = SimulationManager::PlayLevelSource("a/b", "Name", Engine::QVBridge::DataContextMap{{"k", 1}}, "base");
  // The record is checked with no app configuration installed, so this block has to run before the
  // loop below, which puts an app with a configuration into App::Instance().
  EXPECT_EQ(plain.Level, "a/b");
  EXPECT_EQ(plain.LevelName, "Name");
  EXPECT_EQ(plain.BaseLevelEntry, "base");
  ASSERT_TRUE(plain.DataContext);
  EXPECT_EQ(plain.DataContext->at("k"), 1);
  EXPECT_FALSE(plain.NoBrackMoor);
  EXPECT_FALSE(plain.PortraitMode);
  EXPECT_FALSE(plain.DisableNavmeshObstaclesInRvo);
  EXPECT_EQ(plain.Origin, LevelOrigin::Bundled);

  using Orientation = vorn::platform::proto::ResolutionConfiguration;
  // An empty orientation leaves the resolution setting unwritten. The portrait field is the
  // expected result, not an input.
  struct Case {
    std::optional<Orientation::OrientationType> orientation;
    bool navmesh;
    bool portrait;
  };
  // Only PORTRAIT may turn the portrait switch on: BOTH and LANDSCAPE leave it off. The last case
  // sets the navmesh switch without any orientation, which shows that the two settings are read
  // independently.
  for (const Case& c : {Case{Orientation::PORTRAIT, true, true}, Case{Orientation::BOTH, false, false},
                        Case{Orientation::LANDSCAPE, false, false}, Case{std::nullopt, true, false}}) {
    // Each case gets a new app, so no switch set by an earlier case can carry over into the next
    // one.
    auto app = std::make_shared<Platform::App>();
    app->Configuration.emplace();
    if (c.orientation) app->Configuration->mutable_resolution()->set_orientation(*c.orientation);
    if (c.navmesh) app->Configuration->mutable_game()->set_disable_navmesh_obstacles_in_rvo(true);
    Platform::App::Instance() = app;
    const LevelSource source = SimulationManager::PlayLevelSource("l", "", std::nullopt, "");
    // Expected in all four cases, even where neither other switch is on: a configuration being
    // present is enough, whatever it holds.
    EXPECT_TRUE(source.NoBrackMoor);
    EXPECT_EQ(source.PortraitMode, c.portrait);
    EXPECT_EQ(source.DisableNavmeshObstaclesInRvo, c.navmesh);
  }

  Platform::SceneWorld world;
  SimulationManager* manager = SimulationManager::Create(world);
  manager->PreloadLevel("next");
  ASSERT_TRUE(VORNPlayer::PreloadLevelSource);
  EXPECT_EQ(VORNPlayer::PreloadLevelSource->Level, "next");
  EXPECT_TRUE(VORNPlayer::PreloadLevelSource->LevelName.empty());
  // An empty path clears the slot. It does not store a record whose Level is empty, so code
  // reading the slot can test it for presence alone.
  manager->PreloadLevel("");
  EXPECT_FALSE(VORNPlayer::PreloadLevelSource);

  SimulationManager::SceneFog() = true;
  manager->EnterPlayMode();
  EXPECT_FALSE(SimulationManager::SceneFog());
  // Raised again because EnterPlayMode has already cleared it. Without this line the last check
  // would pass even if ExitPlayMode did nothing.
  SimulationManager::SceneFog() = true;
  manager->ExitPlayMode();
  EXPECT_FALSE(SimulationManager::SceneFog());
}

// Appends a module and returns a reference into the bundle. Protobuf keeps the elements of a
// repeated message field in place as it grows, so callers may go on filling a module after adding
// others. An empty package leaves the module field unset, which gives the module a key of its name
// alone.
PublishedModule& AddModule(PublishedBundle& bundle, const std::string& package, const std::string& name) {
  PublishedModule& module = *bundle.add_modules();
  if (!package.empty()) module.set_module(package);
  module.set_name(name);
  return module;
}

// A level "Lvl" depending on "Art" (which depends back on "Lvl") and on the registry package
// "pkg" 1.0 whose entry is "Mod"; "Loose" has no data; "Lvl" turns portrait.
PublishedBundle ProjectBundle() {
  // The order of the modules matters: Mod is 0, Art 1, Loose 2 and Lvl 3. The failure cases below
  // spoil modules by these indices, so a new module belongs at the end.
  PublishedBundle bundle;
  auto* info = bundle.add_packages();
  info->set_identifier("pkg");
  info->set_version("1.0");
  info->set_entry("Mod");
  PublishedModule& mod = AddModule(bundle, "pkg@1.0", "Mod");
  // Asking for the mutable message marks the data as present although it stays empty. That is what
  // separates Mod from Loose, whose data is never touched.
  mod.mutable_data();
  mod.set_trigger("mod trigger");
  auto* modImage = mod.mutable_image_data()->add_images();
  modImage->set_name("shared.png");
  // No other module has an image of this name, so finding it in the record proves that the walk
  // reached the package's entry.
  modImage->set_data("from-mod");
  PublishedModule& art = AddModule(bundle, "", "Art");
  art.mutable_data()->mutable_settings()->add_dependencies("Lvl");
  auto* artImage = art.mutable_image_data()->add_images();
  artImage->set_name("banner.png");
  artImage->set_data("from-art");
  auto* script = art.mutable_additional_scripts_data()->add_additional_scripts();
  script->set_name("tools/Helper.lua.txt");
  script->set_data("helper");
  AddModule(bundle, "", "Loose");
  PublishedModule& level = AddModule(bundle, "", "Lvl");
  auto* settings = level.mutable_data()->mutable_settings();
  settings->add_dependencies("Art");
  settings->add_dependencies("Missing");
  settings->add_registry_dependencies()->set_identifier("pkg");
  level.mutable_data()->mutable_display_settings()->set_orientation(vorn::engine::proto::DisplaySettings::PORTRAIT);
  auto* font = level.mutable_data()->mutable_font_settings()->add_override_fonts();
  font->set_language("ja");
  font->set_font("Gothic");
  level.set_terrain("terrain");
  level.set_waypoints("waypoints");
  level.set_gameentitylist("entities");
  level.set_pathfinding("AAEC");  // bytes 0, 1, 2
  level.set_ui_xml("<ui/>");
  // Has the same name as Art's image on purpose, so the two compete for one asset key.
  auto* own = level.mutable_image_data()->add_images();
  own->set_name("banner.png");
  own->set_data("from-level");
  auto* sound = level.mutable_audio_data()->add_audios();
  sound->set_name("horn.ogg");
  sound->set_data("ogg");
  // One name for each suffix: ".lua.txt" is cut from the script's name, while a plain ".lua"
  // stays. The data repeats the full file name, so the expected list also shows that only the name
  // is trimmed, not the content.
  for (const char* name : {"Main.lua.txt", "Plain.lua"}) {
    auto* levelScript = level.mutable_additional_scripts_data()->add_additional_scripts();
    levelScript->set_name(name);
    levelScript->set_data(name);
  }
  bundle.set_entry_point("Lvl");
  return bundle;
}

TEST(LevelLaunchSlots, APublishedLevelBecomesTheRecordsOverrides) {
  Testing::ShellFixture fixture;
  const PublishedBundle bundle = ProjectBundle();
  const std::optional<LevelSource> found =
      ProjectLevelSource(bundle, "Project", "Lvl", Engine::QVBridge::DataContextMap{{"a", "b"}}, "mode-x");
  ASSERT_TRUE(found);
  const LevelSource& source = *found;
  EXPECT_EQ(source.Level, "Lvl");
  EXPECT_EQ(source.LevelName, "Project");
  EXPECT_EQ(source.Multiplayer, "mode-x");
  EXPECT_TRUE(source.NoBrackMoor);
  // Here the portrait flag follows the level's own display settings, which ProjectBundle sets to
  // PORTRAIT.
  EXPECT_TRUE(source.PortraitMode);
  EXPECT_EQ(source.Origin, LevelOrigin::Downloaded);
  EXPECT_TRUE(source.PatchFiles.empty());
  EXPECT_TRUE(source.BaseLevelEntry.empty());
  // Keyed by the bare identifier, without the version that appears in the module keys.
  ASSERT_EQ(source.ModifiedPackageInfo.size(), 1u);
  EXPECT_EQ(source.ModifiedPackageInfo.at("pkg").entry(), "Mod");
  // Module keys: the name alone without a package, else package "://" name.
  EXPECT_EQ(source.ModifiedTriggerData, (std::map<std::string, std::string>{
                                            {"pkg@1.0://Mod", "mod trigger"}, {"Art", ""}, {"Loose", ""}, {"Lvl", ""}}));
  EXPECT_EQ(source.ModifiedUiXmlData.at("Lvl"), "<ui/>");
  // A module with no UI text still gets an entry, an empty string, just as modules without a
  // trigger do in the map above.
  EXPECT_EQ(source.ModifiedUiXmlData.at("Loose"), "");
  // The bundle's four modules less Loose. Unlike the trigger and UI maps, this one leaves a module
  // out when it has nothing to give.
  EXPECT_EQ(source.ModifiedDataModules.size(), 3u);
  EXPECT_FALSE(source.ModifiedDataModules.contains("Loose")) << "a module without data";
  EXPECT_EQ(source.ModifiedTerrainData, "terrain");
  EXPECT_EQ(source.ModifiedWaypointsData, "waypoints");
  EXPECT_EQ(source.ModifiedGameEntityData, "entities");
  // The length must be given because the first byte is zero: built from the literal alone, the
  // expected string would end there and be empty.
  EXPECT_EQ(source.ModifiedPathingData, std::string("\0\1\2", 3));
  ASSERT_TRUE(source.OverrideFontData);
  EXPECT_EQ(*source.OverrideFontData, (std::vector<std::pair<std::string, std::string>>{{"ja", "Gothic"}}));
  // The walk: Art (its cycle back to Lvl walked once), the missing module skipped, the package's
  // entry; the level's own image wins over Art's.
  using Engine::QVBridge::CustomAssetType;
  // Three images and one sound come in, and three entries come out, because a key is the name
  // together with the type and both "banner.png" images share one.
  EXPECT_EQ(source.CustomAssetsRawData, (std::map<Engine::QVBridge::CustomAssetKey, std::string>{
                                            {{"banner.png", CustomAssetType::Image}, "from-level"},
                                            {{"shared.png", CustomAssetType::Image}, "from-mod"},
                                            {{"horn.ogg", CustomAssetType::Audio}, "ogg"}}));
  // The folder part of the script's name is kept; only the suffix goes.
  EXPECT_EQ(source.AdditionalScriptData.at("Art"), (Engine::QVBridge::ScriptList{{"tools/Helper", "helper"}}));
  EXPECT_EQ(source.AdditionalScriptData.at("Lvl"),
            (Engine::QVBridge::ScriptList{{"Main", "Main.lua.txt"}, {"Plain.lua", "Plain.lua"}}));
}

TEST(LevelLaunchSlots, APublishedLevelThatCannotBePlayedStoresNothing) {
  Testing::ShellFixture fixture;
  PlatformManager::Project project("P", 3);
  project.Bundle = std::make_shared<PublishedBundle>(ProjectBundle());
  // A recognisable record is put in the slot first, so a failed call that overwrote or cleared it
  // would show up in the check for "before" below.
  VORNPlayer::OverridingLevelSource = SimulationManager::PlayLevelSource("before", "", std::nullopt, "");
  int turns = 0;
  // The callback is static but captures a local by reference, so it has to be removed before this
  // test returns.
  PlatformManager::OnScreenOrientation = [&turns](bool) { ++turns; };
  PlatformManager platform;

  // A level name that matches no module is an ordinary refusal: false and one logged error. The
  // spoiled bundles below throw instead.
  EXPECT_FALSE(platform.PlayProjectLevel(project, "x", std::nullopt, ""));
  EXPECT_EQ(fixture.Errors(), std::vector<std::string>{"Failed to find entry point for \"x\"."});

  // Each case starts from a fresh bundle, so the one change made by spoil is the only reason for
  // the throw. The level asked for stays "Lvl", which does exist.
  auto expectThrows = [&](const std::function<void(PublishedBundle&)>& spoil) {
    PublishedBundle bundle = ProjectBundle();
    spoil(bundle);
    project.Bundle = std::make_shared<PublishedBundle>(bundle);
    EXPECT_THROW(platform.PlayProjectLevel(project, "Lvl", std::nullopt, ""), ProjectLevelError);
  };
  // Lists the package "pkg" twice.
  expectThrows([](PublishedBundle& b) { *b.add_packages() = b.packages(0); });
  // Module 3 is the level itself. The space and the exclamation mark are outside the base64
  // alphabet, so its pathfinding cannot be decoded.
  expectThrows([](PublishedBundle& b) { b.mutable_modules(3)->set_pathfinding("not base64!"); });
  expectThrows([](PublishedBundle& b) {
    // The package's entry is a second "Art" with scripts of its own.
    b.mutable_packages(0)->set_entry("Art");
    b.mutable_modules(0)->set_name("Art");
    b.mutable_modules(0)->mutable_additional_scripts_data()->add_additional_scripts()->set_name("x.lua.txt");
  });
  // Loose shows that a bundle may hold a module without data, but the level being played must have
  // some.
  expectThrows([](PublishedBundle& b) { b.mutable_modules(3)->clear_data(); });
  EXPECT_EQ(turns, 0) << "the screen turns only for a level that plays";
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Level, "before");

  // A level written with backslashes: one error, played with forward slashes.
  PublishedBundle slashed = ProjectBundle();
  // Art still depends on "Lvl", which now names no module; that dependency is passed over as
  // "Missing" is, and the level plays.
  slashed.mutable_modules(3)->set_name("maps/Lvl");
  project.Bundle = std::make_shared<PublishedBundle>(slashed);
  // The failed call for "x" has left its error in the log, and the check below expects exactly one
  // entry.
  fixture.log.Clear();
  EXPECT_TRUE(platform.PlayProjectLevel(project, "maps\\Lvl", std::nullopt, ""));
  EXPECT_EQ(fixture.Errors(),
            std::vector<std::string>{"Level path \"maps\\Lvl\" contains invalid character '\\', please use '/' instead."});
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Level, "maps/Lvl");
  EXPECT_EQ(turns, 1);
  PlatformManager::OnScreenOrientation = nullptr;
  // The slot is static and would otherwise carry this level into whatever test runs next in the
  // process.
  VORNPlayer::OverridingLevelSource.reset();
}

// ---- Published projects from the scripts' table: the cached package of the project they name

struct CachedProjectShell : ShellLevel {
  CachedProjectShell() {
    // The same key is used twice: base64 encoded in the deployment settings for reading the
    // package, and raw in MakePackage for writing it. The two must agree or the package cannot be
    // decoded.
    const std::string aesKey(32, '\x2a');
    Platform::DeploymentSettings settings;
    settings.PackageKey = Packages::EncodeBase64(aesKey);
    settings.PackagePublicKey = key.PublicKeyHex();
    // Has to come before DecodeProject, which is handed no keys of its own and so depends on the
    // deployment applied here.
    PlatformManager::ApplyDeployment(settings);
    platform = PlatformManager::Create(world);
    Lua::BindPlatformService(env.State());
    // The id 7 appears again in MakePackage and in the scripts' { id = 7 } tables; all of them
    // must match for the cached package to be found.
    PlatformManager::Project project("Published sample", 7);
    const PublishedBundle bundle = Packages::BundleLevelFolder(fs::path(VORN_SOURCE_DIR) / "levels/sample",
                                                               (fs::path(VORN_SOURCE_DIR) / "packages").string());
    const std::string package = Packages::MakePackage(bundle, 7, aesKey, Packages::RandomIv(),
                                                      [this](std::string_view text) { return key.SignHex(text); });
    // Zero means success. A constructor cannot use the ASSERT macros, since they return from the
    // function, so a failure here is reported and the test carries on.
    EXPECT_EQ(PlatformManager::DecodeProject(project, package), 0);
    cachedData = project.DataPath();
  }
  // This body runs before the members and the ShellLevel base are destroyed, so the statics are
  // reset while the world given to Create still exists.
  ~CachedProjectShell() { PlatformManager::ResetStatics(); }

  // Initialised after the ShellLevel base and before the constructor's body, which needs the
  // public half for the settings and the private half for signing.
  Platform::Servers::SigningKey key = Platform::Servers::SigningKey::Create(Platform::PersistentData::Folder() / "package-key.pem");
  PlatformManager* platform = nullptr;
  fs::path cachedData;
};

TEST(LevelLaunchFromLua, ThePublishedSamplePlaysFromItsCachedPackage) {
  CachedProjectShell shell;
  // Played is a Lua global, not a local, so that the separate chunk below can read it.
  shell.env.DoString(R"(
    Played = PlatformService.PlayProject({ id = 7, name = "Published sample", user = { name = "moor" } }, "single", { Note = "from Lua" })
    Scene.Load(SimulationService.LevelScene))", "play");
  EXPECT_EQ(shell.env.DoString("return tostring(Played)", "c")[0].AsString(), "true");
  // The record is inspected before PlayToEnd plays the level from it.
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->LevelName, "Published sample");
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Multiplayer, "single");
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Origin, LevelOrigin::Downloaded);
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource->DataContext);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->DataContext->at("Note"), "from Lua");
  const EndOfSample end = PlayToEnd(shell, true);
  // These three values pin one exact run of the sample. A deliberate change to the level or the
  // simulation that alters the run means updating them together.
  EXPECT_EQ(end.ticks, 4222);
  EXPECT_EQ(end.checkpoint, 0x0C589900u);
  EXPECT_EQ(end.state, 0xd76187fc0985bc49ull);
  ExpectBackHome(shell);
}

TEST(LevelLaunchFromLua, AProjectWithoutAValidCachedPackageOrLevelStoresNothing) {
  CachedProjectShell shell;
  // The package is valid and only the module name is unknown, so the script gets false and no
  // error is raised.
  EXPECT_EQ(shell.env.DoString("return tostring(PlatformService.PlayProjectLevel({ id = 7 }, 'no-such-module', nil, 'single'))", "c")[0]
                .AsString(),
            "false");
  EXPECT_FALSE(VORNPlayer::OverridingLevelSource);
  // In turn: an id with no cached package, a number in place of the project table, a data context
  // that is not a table, and a call without its level name. These are Lua errors, not a false
  // result.
  for (const char* call : {"PlatformService.PlayProject({ id = 8 }, 'single')", "PlatformService.PlayProject(7, 'single')",
                           "PlatformService.PlayProject({ id = 7 }, 'single', 5)", "PlatformService.PlayProjectLevel({ id = 7 })"}) {
    EXPECT_THROW(shell.env.DoString(call, "bad"), Lua::LuaError) << call;
  }
  // A cache changed after the download is refused like a missing one.
  {
    // Opening for both reading and writing edits the file in place without truncating it. The
    // enclosing block closes the stream, so the changed byte is on disk before the script reads
    // the package.
    std::fstream data(shell.cachedData, std::ios::in | std::ios::out | std::ios::binary);
    data.seekg(40);
    const char byte = static_cast<char>(data.get());
    // Reading moved the position on to 41, so it must be set back to overwrite the same byte; a
    // file stream also needs a seek between a read and a write.
    data.seekp(40);
    data.put(static_cast<char>(byte ^ 0x01));  // flipped, so the file always changes
  }
  EXPECT_THROW(shell.env.DoString("PlatformService.PlayProject({ id = 7 }, 'single')", "tampered"), Lua::LuaError);
  EXPECT_FALSE(VORNPlayer::OverridingLevelSource);
}


}  // namespace
}  // namespace VORN::BrackMoor
