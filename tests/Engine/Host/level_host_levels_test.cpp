// The level host's transition maps, visited one level at a time, and the current language's font
// overrides of a level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/assets/ObjectTemplate.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Host/LevelHostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Testing::CallLog;
using Testing::FramePlay;
using Testing::LevelHost;
using Testing::PumpLoad;
using Testing::Recorder;
using Testing::SampleSource;

// ---- Transition maps

// The sample three times under one levels folder: "first" lists "second" and "third" as its
// transition maps (and itself, which is never visited again).
std::filesystem::path TransitionLevels(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  for (const char* name : {"first", "second", "third"})
    std::filesystem::copy(std::string(VORN_SAMPLE_LEVELS) + "/sample", root / name, std::filesystem::copy_options::recursive);
  const std::filesystem::path settings = root / "first" / "Settings.json";
  std::ifstream in(settings);
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(in);
  json["settings"]["transitionMaps"] = {"second", "first", "third"};
  std::ofstream(settings) << json.dump();
  return root;
}

TEST_F(LevelHost, TransitionMapsAreVisitedOneLevelAtATimeThreeSecondsAfterEachLoad) {
  const std::filesystem::path root = TransitionLevels(m_folder.Path() / "levels");
  CallLog log;
  Recorder recorder;
  recorder.log = &log.calls;
  std::vector<std::int32_t> progress;
  VORNPlayer::SetTraversingTransitionMaps([&progress](std::int32_t remaining) { progress.push_back(remaining); });
  const auto played = [&log] {
    std::vector<std::string> calls;
    for (const std::string& call : log.calls)
      if (call.starts_with("hud.PlayLevel")) calls.push_back(call);
    return calls;
  };
  // Each level in a scene of its own, as the UI hub's level switch reloads the scene.
  const auto playLevel = [&](const char* level, std::vector<std::int32_t> expectedProgress, std::vector<std::string> expectedPlays) {
    SCOPED_TRACE(level);
    log.calls.clear();
    progress.clear();
    VORNPlayer::OverridingLevelSource = StandAloneSource(root / level, std::string(VORN_PACKAGES), LevelOrigin::Bundled);
    FramePlay play(60, HostScene{.Hud = &recorder});
    play.host->RandomSeed = 1;
    play.host->WriteLoadingTimeFile = false;
    play.host->Start();
    play.RunUntilTicks(1);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    play.RunUntilTicks(2);  // the traversal step follows the start of the loops
    EXPECT_EQ(progress, expectedProgress);
    // Nothing is played before the 3 seconds are up, then the next level once.
    for (int frame = 0; frame < 170; ++frame) play.loop.RunFrame(), play.clock.Advance(1.0 / 60);
    EXPECT_TRUE(played().empty()) << ::testing::PrintToString(played());
    for (int frame = 0; frame < 30; ++frame) play.loop.RunFrame(), play.clock.Advance(1.0 / 60);
    EXPECT_EQ(played(), expectedPlays);
  };
  playLevel("first", {2}, {"hud.PlayLevel second ''"});
  ASSERT_TRUE(VORNPlayer::m_transitionMapPaths.has_value());
  EXPECT_EQ(*VORNPlayer::m_transitionMapPaths, (std::vector<std::string>{"second", "third"}));
  playLevel("second", {1}, {"hud.PlayLevel third ''"});
  playLevel("third", {0}, {});
  EXPECT_FALSE(VORNPlayer::m_transitionMapPaths.has_value());
  EXPECT_FALSE(VORNPlayer::OnTransitionMapsTraverseProgressCallback);
  // Switched off, a level with transition maps plays none of them.
  playLevel("first", {}, {});
}

// ---- Font overrides

struct FontCase {
  const char* name;
  const char* language;
  std::vector<std::pair<std::string, std::string>> overrides;  // (language, font)
  bool bothSources;
  std::vector<std::string> loads;         // the font files asked of the catalogue
  std::vector<std::string> commonAssets;  // the names of the assets each source then holds
  std::vector<std::string> fontAssets;
};

std::vector<std::string> AssetNames(const Platform::LanguageSource& source) {
  std::vector<std::string> names;
  for (const auto& asset : source.Assets()) names.push_back(asset->Name);
  return names;
}

TEST_F(LevelHost, FontOverridesOfTheCurrentLanguagePatchTheSourceAtThatLanguagesPosition) {
  const std::filesystem::path folder = m_folder.Path() / "fonts";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "comic.txt") << "font";
  std::ofstream(folder / "outline.txt") << "material";
  ResourceCollection resources;
  resources.Fonts.Add("Comic", "Fonts/Comic.asset");
  resources.Fonts.Add("Gothic", "Fonts/Gothic.asset");
  const std::vector<std::string> comic = {"Fonts/Comic.asset", "Fonts/Comic Outline.mat"};
  const FontCase cases[] = {
      // French is the second language: the second source is patched, its terms name both assets.
      {"french", "French", {{"German", "Gothic"}, {"French", "Comic"}, {"French", "Unknown"}}, true, comic, {}, {"Bulle", "Défaut"}},
      // English is the first: the first source gets the assets, which it has no terms to rename
      // (the fixture's files load without names).
      {"english", "English", {{"English", "Comic"}}, true, comic, {"", ""}, {}},
      // No source at the language's position: loaded all the same, nothing patched.
      {"one source", "French", {{"French", "Comic"}}, false, comic, {}, {}},
      {"another language only", "French", {{"German", "Comic"}}, true, {}, {}, {}},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    Platform::AssetCatalog catalog(folder);
    catalog.AddFromJson(R"({"assets": [
        {"address": "Fonts/Comic.asset", "type": "TextAsset", "labels": ["Comic"], "file": "comic.txt"},
        {"address": "Fonts/Comic Outline.mat", "type": "TextAsset", "labels": ["Comic Outline"], "file": "outline.txt"}]})");
    const Platform::ScopedAssetCatalog useCatalog(catalog);
    Platform::Scene::ClearKeptObjects();
    const auto keep = [](const std::string& json) {
      Platform::Scene::KeepAcrossSceneChanges(std::dynamic_pointer_cast<Platform::ObjectTemplate>(Platform::ObjectTemplate::FromFile(json)));
    };
    keep(R"({"name": "Common", "components": {"LanguageSource": {"languages": ["English", "French"], "terms": {"Play": ["Play", "Jouer"]}}}})");
    if (c.bothSources)
      keep(R"({"name": "Fonts", "components": {"LanguageSource": {"languages": ["English", "French"],
             "terms": {"SpeechBubbleFont": ["Bubble", "Bulle"], "DefaultFont": ["Default", "Défaut"]}}}})");
    Platform::LocalizationManager::UpdateSources();
    Platform::LocalizationManager::SetCurrentLanguage(c.language);

    LevelSource source = SampleSource();
    source.OverrideFontData = c.overrides;
    VORNPlayer::OverridingLevelSource = source;
    VORNPlayer host;
    host.Resources = &resources;
    host.RandomSeed = 0;
    host.WriteLoadingTimeFile = false;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    std::vector<std::string> loads;
    for (const std::string& key : catalog.RequestedKeys())
      if (key.starts_with("Fonts/")) loads.push_back(key);
    EXPECT_EQ(loads, c.loads);
    const auto sources = Platform::LocalizationManager::Sources();
    ASSERT_EQ(sources.size(), c.bothSources ? 2u : 1u);
    EXPECT_EQ(AssetNames(*sources[0]), c.commonAssets);
    if (c.bothSources) {
      EXPECT_EQ(AssetNames(*sources[1]), c.fontAssets);
    }
  }
  Platform::Scene::ClearKeptObjects();
  Platform::LocalizationManager::UpdateSources();
  Platform::LocalizationManager::SetCurrentLanguage("");
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
