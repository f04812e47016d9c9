// The level host's music, and resource loading with its timing lines and the loading-time file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Engine/Presentation/Sound/SoundManager.h"
#include "platform/log/Log.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Host/LevelHostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using ::testing::HasSubstr;
using Testing::CallLog;
using Testing::InOrder;
using Testing::LevelHost;
using Testing::OggBytes;
using Testing::PumpLoad;
using Testing::SampleSource;

// ---- Music

struct MusicCase {
  const char* name;
  // Adds "music_battle_meadow" to the sound manager's tables; with it present the host picks that
  // track over "Battle1".
  bool registerFirstName;
  // Has PlayMusic called between the load and the first tick, standing in for a level script.
  bool scriptPlaysFirst;
  const char* expectedLoad;  // the music address loaded, "" for none of the host's
};

// Each case builds a fresh sound manager and host, steps exactly two ticks, and reads the choice
// of music from the addresses the catalog was asked for.
TEST_F(LevelHost, MusicStartsAfterTheSecondTickAScriptsMusicFirstThenTheLevelsThenTheDefault) {
  Platform::AssetCatalog catalog;
  const Platform::ScopedAssetCatalog useCatalog(catalog);
  for (const MusicCase& c : {MusicCase{"default", false, false, "Music/Battle1"}, MusicCase{"first name", true, false, "Music/meadow"},
                             MusicCase{"script", true, true, ""}}) {
    SCOPED_TRACE(c.name);
    VORNPlayer::OverridingLevelSource = SampleSource();
    Platform::Host::RecordingBackend backend;
    Platform::Host::FrameTime time;
    Presentation::SoundManager sound(backend.GetMixer(), time, Platform::Preferences::Shared());
    // The two lists run in parallel: a name's address sits at the same index, so both must grow
    // together.
    std::vector<std::string> names{"Battle1", "script_music"}, addresses{"Music/Battle1", "Music/script"};
    if (c.registerFirstName) {
      names.push_back("music_battle_meadow");
      addresses.push_back("Music/meadow");
    }
    sound.Init(names, addresses);
    HostScene scene;
    // The scene holds a plain pointer, so the sound manager is declared before the host and
    // outlives it.
    scene.Sound = &sound;
    VORNPlayer host(scene);
    host.RandomSeed = 0;
    host.CallWaves = true;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    EXPECT_TRUE(sound.SuppressSound);
    // This runs while sound is still suppressed, and PlayMusic still accepts the request.
    if (c.scriptPlaysFirst) {
      EXPECT_TRUE(sound.PlayMusic(nullptr, "script_music", false));
    }
    // Counted after the script's call, so the script's own track is not mistaken for one the host
    // requested.
    const std::size_t loadsBefore = catalog.RequestedKeys().size();
    host.StepHeadless();  // tick 1
    EXPECT_TRUE(sound.SuppressSound);
    EXPECT_EQ(catalog.RequestedKeys().size(), loadsBefore);
    host.StepHeadless();  // tick 2
    // Routines are pumped before the requests are read, so that a load begun in a routine by tick
    // 2 gets to run.
    host.PumpRoutines();
    EXPECT_FALSE(sound.SuppressSound);
    // Keeps only the keys added since the count: with 5 requests before and 6 now, the slice holds
    // just the sixth.
    const std::vector<std::string> requested(catalog.RequestedKeys().begin() + static_cast<std::ptrdiff_t>(loadsBefore),
                                             catalog.RequestedKeys().end());
    if (*c.expectedLoad == 0) {
      EXPECT_TRUE(requested.empty()) << ::testing::PrintToString(requested);
    } else {
      // Contains rather than equality, so other assets requested during these ticks do not fail
      // the case.
      EXPECT_THAT(requested, ::testing::Contains(std::string(c.expectedLoad)));
    }
    EXPECT_TRUE(sound.IsPlayMusicCalled());
    host.RemoveWorld();
  }
}

// ---- Resource loading and the loading-time file

TEST_F(LevelHost, ResourceStagesLogTheirLinesAndTheLoadingTimeFileReadsBack) {
  CallLog log;
  LevelSource source = SampleSource();
  const std::string ogg = OggBytes(m_folder.Path());
  Platform::Host::Image image{2, 2, std::vector<std::uint8_t>(16, 200)};
  const std::string png = Platform::Host::EncodePng(Platform::Host::View(image));
  // The hook captures the byte strings by reference, so they have to stay alive until the load has
  // finished.
  source.OnAfterDataLoad = [&](const std::string&, Simulation::SharedData& data) {
    data.CustomAssetsRawData[{"Sounds/theme.ogg", CustomAssetType::Audio}] = ogg;
    data.CustomAssetsRawData[{"logo.png", CustomAssetType::Image}] = png;
    data.CustomAssetsRawData[{"broken.png", CustomAssetType::Image}] = "not an image";
    // The same bytes as theme.ogg under another extension: since that one loads, the refusal below
    // comes from the name and not from the content.
    data.CustomAssetsRawData[{"tune.flac", CustomAssetType::Audio}] = ogg;
  };
  VORNPlayer::OverridingLevelSource = source;
  VORNPlayer host;
  host.RandomSeed = 0;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  // The sound stage reports 0/0 although two custom sounds were added, so custom assets are not
  // part of its total.
  EXPECT_TRUE(InOrder(log.calls, {
      "timing ====> Loading gpu animations 0/0",
      "timing Finish loading gpu animtions",
      "timing ====> Loading particle animations 0/0",
      "timing Finish loading particle animations",
      "timing ====> Loading beam animations 0/0",
      "timing Finish loading  beam animations",
      "timing ====> Loading prop model 0/0",
      "timing Finish loading prop model",
      "timing Finish loading world space sprites",
      "timing ====> Loading sound assets 0/0",
      "timing Finish loading sound assets",
  }));
  // A custom asset that cannot be loaded is logged and skipped; the host was already found running
  // above.
  EXPECT_THAT(log.calls, ::testing::Contains("Error Custom image with name \"broken.png (Sprite)\" cannot be loaded."));
  EXPECT_THAT(log.calls, ::testing::Contains(HasSubstr("Custom sound with name \"tune.flac (AudioClip)\" cannot be loaded")));
  const LevelResources& resources = host.LoadedResources();
  // Clips are keyed without folder or extension, "Sounds/theme.ogg" becoming "theme". The assert
  // stops the test before at() could throw on a missing key.
  ASSERT_TRUE(resources.UsedSoundClips.contains("theme"));
  EXPECT_EQ(resources.UsedSoundClips.at("theme")->Type, AudioType::OggVorbis);
  EXPECT_FALSE(resources.UsedSoundClips.contains("tune"));
  EXPECT_TRUE(resources.LoadedSprites.contains("logo"));
  EXPECT_EQ(host.LoadingStatus, "Loading sound effects");

  // The loading-time file: under the level's folder, valid JSON with its four parts in order.
  const std::filesystem::path file = m_folder.Path() / "sample" / ("LoadingTime-" + std::to_string(::getpid()) + ".json");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_THAT(log.calls, ::testing::Contains("Warning Loading time stats written to \"" + file.generic_string() + "\""));
  // The quotes keep a path with spaces as one shell word. The check needs python3 on the path,
  // since a failed command also gives a nonzero status.
  const std::string check = "python3 -m json.tool '" + file.string() + "' > /dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::ifstream in(file);
  // The ordered type keeps the keys as written; plain nlohmann::json would sort them and the order
  // checks below would mean nothing.
  const nlohmann::ordered_json written = nlohmann::ordered_json::parse(in);
  std::vector<std::string> parts, times;
  for (const auto& [key, value] : written.items()) parts.push_back(key);
  for (const auto& [key, value] : written["time"].items()) times.push_back(key);
  EXPECT_EQ(parts, (std::vector<std::string>{"time", "levels", "resources", "loadedCustomImages"}));
  EXPECT_EQ(times, (std::vector<std::string>{"data", "terrain", "weather", "gpuAnimation", "particle", "beam", "propModel",
                                             "sound", "TriggerUsedAssets", "CustomAssets", "pathFinding", "uiXml",
                                             "overrideFonts"}));
  // Only the image that decoded is listed; broken.png leaves no entry.
  EXPECT_EQ(written["loadedCustomImages"], nlohmann::ordered_json::array({"logo"}));
  EXPECT_TRUE(written["resources"].contains("Sound"));
  EXPECT_GT(VORNPlayer::GetLevelLoadingTime(), 0.0);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
