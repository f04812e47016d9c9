/*
 * Runs HudSoundManager against a real mixer, preferences file and asset catalogue, and checks its
 * state through the sources it keeps per address. A first play or a load ahead only starts an
 * asset load, so a source appears after the catalogue and the manager's routines have been pumped
 * for a few rounds. Once a source exists, playing and stopping act on it at once, without a pump.
 * The last test repeats the play against the sample's own catalogue, so an address without a
 * usable clip there fails by name.
 */
#include "Engine/Ui/Hud/HudSoundManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Engine/Data/Loading/CustomMedia.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/WavWriter.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Ui::Hud {
namespace {

constexpr std::string_view Menu = HudSounds::TowerSlotMenuOpen;
constexpr std::string_view Targeting = HudSounds::TargetingLooping;
constexpr std::string_view Missing = "Assets/Bundles/Sound/UI/none.wav";

// Two of the HUD's addresses in a catalogue of their own, the switch at its default.
struct Hud {
  // Declaration order matters: the folder comes first because the preferences and the catalogue
  // are built from its path, and the manager comes last so that it is destroyed before the mixer
  // and preferences it was given.
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "preferences.json"};
  Platform::Host::Mixer mixer;
  Platform::AssetCatalog catalog{folder.Path()};
  std::optional<Platform::ScopedAssetCatalog> scoped;
  HudSoundManager sounds{mixer, preferences};

  Hud() {
    QVBridge::RegisterMediaAssetTypes();
    for (const char* file : {"menu.wav", "loop.wav"}) {
      // Each clip is 4800 mono samples at the mixer's default rate; Mix below relies on that
      // length. The writer goes out of scope at the end of each round, before a load can open the
      // file.
      Platform::Host::WavWriter wav(folder.Path() / file, Platform::Host::Mixer::DefaultSampleRate, 1);
      wav.Write(std::vector<float>(4800, 0.25f));
    }
    catalog.AddFromJson(std::string(R"({"assets": [{"address": ")") + std::string(Menu) +
                        R"(", "type": "AudioClip", "file": "menu.wav"}, {"address": ")" + std::string(Targeting) +
                        R"(", "type": "AudioClip", "file": "loop.wav"}]})");
    // Put in scope only once the entries are in. As a member declared after the catalogue, it also
    // ends before the catalogue does.
    scoped.emplace(catalog);
  }
  // Rendered frames until the loads started so far have ended.
  void Frames(int count = 4) {
    for (int i = 0; i < count; ++i) {
      // The catalogue goes first, so that a load it completes can be picked up by the manager's
      // routines in the same round.
      catalog.Pump();
      sounds.PumpRoutines();
    }
  }
  void Mix(std::size_t frames) {
    // Two floats per frame, one for each output channel. The sound is thrown away; mixing only
    // moves the playing sources forward.
    std::vector<float> out(frames * 2);
    mixer.Mix(out);
  }
};

TEST(HudSoundManagerTest, TheSwitchOffNeitherPlaysNorLoadsButStillStops) {
  Hud h;
  EXPECT_TRUE(h.sounds.IsPlaySound());  // default 1
  h.preferences.SetInt(HudSoundManager::PlaySoundKey, 2);
  EXPECT_FALSE(h.sounds.IsPlaySound());  // on means exactly 1
  h.sounds.SetPlaySound(true);
  EXPECT_EQ(h.preferences.GetInt(HudSoundManager::PlaySoundKey), 1);

  h.sounds.PlaySound(Targeting, true);
  h.Frames();
  auto* looping = h.sounds.Source(Targeting);
  ASSERT_NE(looping, nullptr);
  EXPECT_TRUE(looping->IsPlaying());
  EXPECT_EQ(looping->Name(), Targeting);

  h.sounds.SetPlaySound(false);
  EXPECT_EQ(h.preferences.GetInt(HudSoundManager::PlaySoundKey), 0);
  // Menu was not requested earlier in this test, so a null source after the frames shows that no
  // load took place, not merely that nothing was heard.
  h.sounds.PlaySound(Menu, false);
  h.Frames();
  EXPECT_EQ(h.sounds.Source(Menu), nullptr);
  h.sounds.StopSound(Targeting);
  EXPECT_FALSE(looping->IsPlaying());
  h.sounds.StopSound(Missing);  // no source: nothing
}

TEST(HudSoundManagerTest, ALoopedSoundRestartsWhenPlayedAgainAndStops) {
  Hud h;
  h.sounds.PlaySound(Targeting, true);
  h.sounds.PlaySound(Targeting, true);  // before the load ends: a second load, one source
  h.Frames();
  auto* source = h.sounds.Source(Targeting);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_TRUE(source->Loop());
  // 6000 frames against 4800 samples: a source played once would have run out 1200 frames earlier.
  h.Mix(6000);  // past the clip's end: a looped source goes on
  EXPECT_TRUE(source->IsPlaying());
  h.sounds.PlaySound(Targeting, false);  // restarts at once, now played once
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_FALSE(source->Loop());
  h.sounds.StopSound(Targeting);
  EXPECT_FALSE(source->IsPlaying());
  // Stopping keeps the source under its address, so the pointer stays the same.
  EXPECT_EQ(h.sounds.Source(Targeting), source);
}

TEST(HudSoundManagerTest, LoadingAheadMakesTheFirstPlayImmediateAndMissingClipsAreRetried) {
  Hud h;
  h.sounds.LoadSound(Menu);
  h.Frames();
  auto* source = h.sounds.Source(Menu);
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(source->IsPlaying());
  const auto clip = source->Clip();
  h.sounds.LoadSound(Menu);  // loaded: nothing happens
  h.Frames();
  EXPECT_EQ(source->Clip(), clip);
  h.sounds.PlaySound(Menu, false);
  EXPECT_TRUE(source->IsPlaying());  // no frame needed

  Platform::CapturingLogSink log;
  // The failed load leaves no source and must not be remembered as a failure, or the second play
  // below would not look again.
  h.sounds.PlaySound(Missing, false);
  h.Frames();
  EXPECT_EQ(h.sounds.Source(Missing), nullptr);
  // The address appears in the catalogue: the next play finds it.
  h.catalog.AddFromJson(std::string(R"({"assets": [{"address": ")") + std::string(Missing) +
                        R"(", "type": "AudioClip", "file": "menu.wav"}]})");
  h.sounds.PlaySound(Missing, false);
  h.Frames();
  ASSERT_NE(h.sounds.Source(Missing), nullptr);
  EXPECT_TRUE(h.sounds.Source(Missing)->IsPlaying());
}

TEST(HudSoundManagerTest, TheSampleCatalogueHoldsEveryHudSound) {
  QVBridge::RegisterMediaAssetTypes();
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "preferences.json"};
  Platform::Host::Mixer mixer;
  auto catalog = Platform::AssetCatalog::FromFolder(VORN_ASSETS_DIR);
  Platform::ScopedAssetCatalog scoped(*catalog);
  HudSoundManager sounds(mixer, preferences);
  for (std::string_view path : {HudSounds::RallyPointPlaced, HudSounds::TowerSlotMenuOpen, HudSounds::CallWaveV2, HudSounds::CallWaveV4,
                                HudSounds::TargetingLooping}) {
    // Nothing is mixed in this test, so even a short clip played once still counts as playing when
    // it is checked.
    sounds.PlaySound(path, false);
    for (int i = 0; i < 4; ++i) {
      catalog->Pump();
      sounds.PumpRoutines();
    }
    auto* source = sounds.Source(path);
    ASSERT_NE(source, nullptr) << path;
    EXPECT_TRUE(source->IsPlaying()) << path;
    ASSERT_TRUE(source->Clip()) << path;
    EXPECT_GT(source->Clip()->Samples.size(), 1000u) << path;
  }
}

}  // namespace
}  // namespace VORN::Engine::Ui::Hud
