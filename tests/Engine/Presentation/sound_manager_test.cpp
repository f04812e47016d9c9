/*
 * Checks the sound manager by listening to it: what it plays is mixed into samples, and the tests
 * compare the resulting levels. Clips hold one constant value, so a level tells which sounds are
 * playing and at what volume. Nothing advances by itself: mixing moves playback on, while frames,
 * fades and music loading move only when a test pumps them. The clip cache is shared by all
 * managers in the process, so an address loaded or seeded in one test stays known to later ones,
 * and the loading tests use different addresses.
 */
#include "Engine/Presentation/Sound/SoundManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/assets/AssetCatalog.h"
#include "platform/host/WavWriter.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Presentation {
namespace {

using Platform::Host::Mixer;

// The constant samples make the level equal to the value times the volumes, wherever playback
// stands. The default length outlasts what the tests mix, so such a play does not end midway;
// short clips are used where looping or ending matters.
std::shared_ptr<AudioClip> Clip(float value, std::size_t frames = 48000, std::string name = "clip") {
  auto clip = std::make_shared<AudioClip>();
  clip->Name = std::move(name);
  clip->Channels = 1;
  clip->Frequency = Mixer::DefaultSampleRate;
  clip->Samples.assign(frames, value);
  return clip;
}

// The order of the members matters. C++ builds them from top to bottom and destroys them in
// reverse: the preferences need the folder's path, and the manager works with the mixer, time and
// preferences declared above it. Later changes to time and preferences are seen by the manager.
struct Sound {
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "preferences.json"};
  Mixer mixer;
  Platform::Host::FrameTime time;
  SoundManager manager{mixer, time, preferences};
  SoundClipMap used;

  // The left channel of the next `frames` mixed frames.
  std::vector<float> Mix(std::size_t frames) {
    // The mix is interleaved stereo, two samples per frame, so the left channel is every even
    // index. Mixing also moves playback on by that many frames.
    std::vector<float> out(frames * 2);
    mixer.Mix(out);
    std::vector<float> left;
    for (std::size_t i = 0; i < frames; ++i) left.push_back(out[2 * i]);
    return left;
  }
  // Reading the level uses up one frame of playback.
  float Level() { return Mix(1)[0]; }
  // The next rendered frame as far as the manager sees it.
  void NextFrame(float deltaTime = 1.0f / 60.0f) {
    // The time step is set before the manager runs, because fades running in this frame use it.
    time.DeltaTime = deltaTime;
    manager.Update();
    manager.PumpRoutines();
  }
};

// Play n, counted from 0, adds 0.05 * 0.8^n: 0.05, then 0.04, down to about 0.0054 for the
// eleventh. The twelfth adds nothing, yet the call still returns true, so the result does not tell
// whether the sound is heard.
TEST(SoundManagerTest, ElevenPlaysOfAClipAreHeardInAFrameEachQuieterAndTheTwelfthIsDropped) {
  Sound s;
  s.used["hit"] = Clip(0.05f);
  s.used["other"] = Clip(0.01f);
  float level = 0.0f;
  for (int n = 0; n < 12; ++n) {
    ASSERT_TRUE(s.manager.TryPlaySoundByNameOrPath(&s.used, "hit", 1.0f));
    // Earlier plays go on sounding, so the part of the newest one is the difference from the level
    // before it.
    const float now = s.Mix(4)[3];
    const float expected = n <= 10 ? 0.05f * static_cast<float>(std::pow(0.8, n)) : 0.0f;
    EXPECT_NEAR(now - level, expected, 1e-6f) << "play " << n + 1;
    level = now;
  }
  // Another clip is counted apart, and at full volume when asked for 0 or less.
  s.manager.TryPlaySoundByNameOrPath(&s.used, "other", 0.0f);
  EXPECT_NEAR(s.Mix(1)[0] - level, 0.01f, 1e-6f);
  // The next frame counts again from 0.
  s.NextFrame();
  const float before = s.Level();
  s.manager.TryPlaySoundByNameOrPath(&s.used, "hit", 0.5f);
  // 0.05 * 0.5 with no further reduction, which shows the count for this clip was cleared by the
  // new frame.
  EXPECT_NEAR(s.Level() - before, 0.025f, 1e-6f);
  EXPECT_EQ(s.manager.OneShotSource()->Name(), "SoundManager");
}

TEST(SoundManagerTest, PushedMusicComesBackWhenTheTopIsPopped) {
  Sound s;
  s.used["calm"] = Clip(0.1f, 480);
  s.used["battle"] = Clip(0.2f, 480);
  EXPECT_FALSE(s.manager.StopMusic(true));  // no music source yet
  EXPECT_TRUE(s.manager.PlayMusic(&s.used, "calm", false));
  EXPECT_TRUE(s.manager.IsPlayMusicCalled());
  EXPECT_EQ(s.manager.MusicSource()->Name(), "Sound_calm");
  EXPECT_NEAR(s.Level(), 0.1f, 1e-6f);
  // The clip has 480 frames, so 1000 mixed frames cross its end twice.
  s.Mix(1000);
  EXPECT_NEAR(s.Level(), 0.1f, 1e-6f);  // music loops

  // The last argument pushes the current music onto the stack before the new one starts. The stack
  // holds only what waits underneath, so its size is 1 while two pieces are known.
  EXPECT_TRUE(s.manager.PlayMusic(&s.used, "battle", true));
  EXPECT_EQ(s.manager.MusicStackSize(), 1u);
  EXPECT_NEAR(s.Level(), 0.2f, 1e-6f);
  // The result tells whether earlier music came back. It is false both with an empty stack, where
  // the music stops, and before any music source exists.
  EXPECT_TRUE(s.manager.StopMusic(true));
  EXPECT_NEAR(s.Level(), 0.1f, 1e-6f);
  EXPECT_FALSE(s.manager.StopMusic(true));  // the stack is empty: the music stops
  EXPECT_FALSE(s.manager.MusicSource()->IsPlaying());
  EXPECT_EQ(s.Level(), 0.0f);

  // Music that cannot be found is reported and changes nothing.
  Platform::CapturingLogSink log;
  EXPECT_FALSE(s.manager.PlayMusic(&s.used, "missing", false));
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            std::vector<std::string>{"Cannot find sound \"missing\". Did you add the sound name in settings?"});
}

TEST(SoundManagerTest, AMusicVolumeAboveOneAmplifiesAndSaturates) {
  Sound s;
  s.used["quiet"] = Clip(0.3f, 480);
  s.used["loud"] = Clip(0.7f, 480);
  s.manager.PlayMusic(&s.used, "quiet", false);
  s.manager.SetMusicVolume(2.0f);
  // The source's own volume stays within 1, and the amplifier supplies what lies above it: 0.3 * 1
  // * 2 = 0.6.
  EXPECT_EQ(s.manager.MusicSource()->Volume(), 1.0f);
  ASSERT_NE(s.manager.MusicSource()->Amplifier(), nullptr);
  EXPECT_EQ(s.manager.MusicSource()->Amplifier()->Volume(), 2.0f);
  EXPECT_NEAR(s.Level(), 0.6f, 1e-6f);
  // The volume belongs to the manager's music and not to the clip, so the new piece is doubled as
  // well.
  s.manager.PlayMusic(&s.used, "loud", false);
  EXPECT_EQ(s.Level(), 1.0f);  // 1.4 saturates instead of wrapping
  s.manager.SetMusicVolume(0.5f);
  EXPECT_EQ(s.manager.MusicSource()->Volume(), 0.5f);
  // At 1 or below the amplifier must go back to 1, otherwise the old factor would still apply.
  // Here 0.7 * 0.5 = 0.35.
  EXPECT_EQ(s.manager.MusicSource()->Amplifier()->Volume(), 1.0f);
  EXPECT_NEAR(s.Level(), 0.35f, 1e-6f);
}

TEST(SoundManagerTest, FadesMoveTheMusicVolumeFrameByFrame) {
  Sound s;
  s.used["theme"] = Clip(0.5f, 480);
  s.manager.PlayMusic(&s.used, "theme", false);
  // The time step is set by hand because the fade takes its first step inside the call, before any
  // NextFrame. Going from 1 to 0.5 in one second moves 0.125 per 0.25 s, so 0.875 is expected at
  // once.
  s.time.DeltaTime = 0.25f;
  s.manager.FadeMusicVolumeTo(0.5f, 1.0f);  // the first step runs at once
  EXPECT_FLOAT_EQ(s.manager.MusicSource()->Volume(), 0.875f);
  // The target is reached in the third of these frames, and the repeated 0.5 checks that the fade
  // stops there.
  for (const float expected : {0.75f, 0.625f, 0.5f, 0.5f}) {
    s.NextFrame(0.25f);
    EXPECT_FLOAT_EQ(s.manager.MusicSource()->Volume(), expected);
  }
  s.manager.LowerMusicVolume();
  for (int i = 0; i < 4; ++i) s.NextFrame(0.25f);
  EXPECT_FLOAT_EQ(s.manager.MusicSource()->Volume(), SoundManager::MusicVolumeLower);
  s.manager.FadeMusicVolumeTo(1.0f, 0.0f);  // no duration: at once
  EXPECT_FLOAT_EQ(s.manager.MusicSource()->Volume(), 1.0f);
}

TEST(SoundManagerTest, InstancesFollowTheSwitchesAndReturnTheirSourcesToThePool) {
  Sound s;
  s.manager.Init({"hit", "missing"}, {"Sounds/hit.wav", "Sounds/missing.wav"});
  // Sound ids come from loading; a test loads them through the cache.
  SoundManager::SoundCache()["Sounds/hit.wav"] = Clip(0.1f, 100, "Sounds/hit.wav");
  Platform::RoutineRunner runner;
  runner.Start(s.manager.AsyncLoadAssets({"hit"}, s.used));
  std::int32_t id = -1;
  ASSERT_TRUE(s.manager.GetSoundId("hit", id));
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(s.manager.GetSoundId("missing", id));
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(s.used.empty());  // a clip reused from the cache is not entered

  s.manager.SuppressSound = true;
  // A refused Create returns -1 and takes no source. It uses up no instance number either, as the
  // first successful one below is still 1.
  EXPECT_EQ(s.manager.Create(0, 1.0f), -1);
  EXPECT_EQ(s.manager.PooledSources(), 0u);
  s.manager.SuppressSound = false;
  // An unknown sound id is a caller's error and throws, unlike suppressed or switched-off sound,
  // which quietly gives -1.
  EXPECT_THROW(s.manager.Create(5, 1.0f), std::out_of_range);
  s.preferences.SetInt("PlaySound", 0);
  EXPECT_EQ(s.manager.Create(0, 1.0f), -1);

  // "PlaySound" 2: instances play (they test for non-zero), one-shots by name stay silent.
  s.preferences.SetInt("PlaySound", 2);
  const std::int32_t first = s.manager.Create(0, 0.5f);
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(s.manager.IsPlaying(first));
  EXPECT_NEAR(s.Level(), 0.1f * 0.5f * 0.5f, 1e-6f);  // the source's volume and the play's
  s.used["Sounds/hit.wav"] = Clip(0.3f);
  // The call reports success although nothing is heard. The clip's 0.3 would clearly raise the
  // level, so the unchanged 0.025 proves the silence.
  EXPECT_TRUE(s.manager.TryPlaySoundByNameOrPath(&s.used, "hit", 1.0f));
  EXPECT_NEAR(s.Level(), 0.025f, 1e-6f);

  // Clip 99 loops the instance until it is stopped; another id plays it once.
  s.manager.PlayClip(first, SoundManager::LoopClipId);
  // 500 frames run through the 100-frame clip five times, so an instance that is still playing
  // must be looping. The same stretch ends the single play further down.
  s.Mix(500);
  EXPECT_TRUE(s.manager.IsPlaying(first));
  s.manager.Stop(first);
  EXPECT_FALSE(s.manager.IsPlaying(first));
  s.manager.PlayClip(first, 0);
  s.Mix(500);
  EXPECT_FALSE(s.manager.IsPlaying(first));

  s.manager.Remove(first);
  EXPECT_FALSE(s.manager.IsPlaying(first));
  EXPECT_EQ(s.manager.PooledSources(), 1u);
  const std::int32_t second = s.manager.Create(0, 2.0f);  // from the pool, louder than full
  // The pooled source is reused but the instance number is not, so an old number cannot reach the
  // new sound.
  EXPECT_EQ(second, 2);
  EXPECT_EQ(s.manager.PooledSources(), 0u);
  // 0.1 * 2: above full volume the factor applies once, whereas 0.5 was applied twice and gave a
  // quarter.
  EXPECT_NEAR(s.Level(), 0.2f, 1e-6f);
  // Numbers start at 1, and -1 is what a refused Create returns. Callers can therefore pass on its
  // result without testing it first.
  for (const std::int32_t unknown : {0, 99, -1}) {  // unknown instances are ignored
    s.manager.PlayClip(unknown, 0);
    s.manager.UpdateVolume(unknown, 1.0f);
    s.manager.Stop(unknown);
    s.manager.Remove(unknown);
    EXPECT_FALSE(s.manager.IsPlaying(unknown));
  }
}

TEST(SoundManagerTest, NamesMapToTheirAddresses) {
  Sound s;
  // Names and addresses are paired by position. "a" occurs twice and the fourth name has no
  // partner.
  s.manager.Init({"a", "b", "a", "c"}, {"Sounds/a1.wav", "Sounds/b.wav", "Sounds/a2.wav"});
  EXPECT_EQ(s.manager.MaybeToSoundPath("a"), "Sounds/a2.wav");  // the later address wins
  EXPECT_EQ(s.manager.MaybeToSoundPath("c"), "c");               // beyond the shorter list
  // Names become addresses, while known addresses and unknown names pass through. Duplicates are
  // removed after that step, so "b" and "Sounds/b.wav" count as one, and the order of first
  // appearance is kept.
  EXPECT_EQ(s.manager.ResolveSoundPath({"b", "a", "Sounds/b.wav", "x", "a"}),
            (std::vector<std::string>{"Sounds/b.wav", "Sounds/a2.wav", "x"}));
  const struct {
    std::string_view address, shortName;
  } cases[] = {{"Assets/Sounds/hit.wav", "hit.wav"}, {"hit", "hit"}, {"dir/", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(SoundManager::ShortName(c.address), c.shortName) << c.address;
  s.used["Sounds/b.wav"] = Clip(0.1f);
  // The map is keyed by address, so the short name has to be translated before the lookup.
  EXPECT_NE(s.manager.TryGetUsedSoundClip(&s.used, "b"), nullptr);
  Platform::CapturingLogSink log;
  EXPECT_EQ(s.manager.TryGetUsedSoundClip(nullptr, "b"), nullptr);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).size(), 1u);
}

TEST(SoundManagerTest, ClipsLoadFromTheAssetCatalogueOnceForTheProcess) {
  Sound s;
  QVBridge::RegisterMediaAssetTypes();
  {
    // The inner block destroys the writer before the catalogue is used, so the file is complete
    // when it is loaded.
    Platform::Host::WavWriter wav(s.folder.Path() / "horn.wav", 48000, 1);
    wav.Write(std::vector<float>(4800, 0.5f));
  }
  Platform::AssetCatalog catalog(s.folder.Path());
  catalog.AddFromJson(R"({"assets": [
      {"address": "Sounds/horn.wav", "type": "AudioClip", "file": "horn.wav"},
      {"address": "Sounds/broken.wav", "type": "AudioClip", "file": "preferences.json"}]})");
  Platform::ScopedAssetCatalog scoped(catalog);
  s.preferences.SetInt("touch", 1);  // the broken entry's file exists but is no sound
  s.manager.Init({"horn", "broken", "unlisted"}, {"Sounds/horn.wav", "Sounds/broken.wav", "Sounds/none.wav"});

  Platform::CapturingLogSink log;
  Platform::RoutineRunner runner;
  // The request order differs from the order in Init, and the ids follow the request: broken gets
  // 0 and horn 1. The name that was never registered must not keep the routine from ending.
  runner.Start(s.manager.AsyncLoadAssets({"broken", "horn", "unregistered"}, s.used));
  // The catalogue is pumped first so that finished loads are there when the routine resumes. The
  // limit turns a load that never ends into a failed assertion instead of an endless loop.
  for (int i = 0; i < 10 && runner.RunningCount() > 0; ++i) {
    catalog.Pump();
    runner.Pump();
  }
  ASSERT_EQ(runner.RunningCount(), 0u);
  std::int32_t horn = -1, broken = -1;
  ASSERT_TRUE(s.manager.GetSoundId("horn", horn));
  ASSERT_TRUE(s.manager.GetSoundId("broken", broken));  // a failed load still gets its id
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(horn, 1);
  ASSERT_NE(s.used.at("Sounds/horn.wav"), nullptr);
  EXPECT_EQ(s.used.at("Sounds/horn.wav")->FrameCount(), 4800u);
  // The failed clip is entered as a null pointer, so finding an address in the map does not mean
  // there is a clip. Create answers such an id with -1.
  EXPECT_EQ(s.used.at("Sounds/broken.wav"), nullptr);
  EXPECT_EQ(s.manager.Create(broken, 1.0f), -1);
  const auto errors = log.Messages(Platform::LogLevel::Error);
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Loading sound clip Sounds/broken.wav returns null"), errors.end());

  // A later level's manager reuses the loaded clip without loading it.
  Sound later;
  // The second manager has its own mixer, preferences and map. Only the process-wide cache and the
  // scoped catalogue link it to the first.
  later.manager.Init({"horn"}, {"Sounds/horn.wav"});
  const std::size_t loadsBefore = catalog.StartedLoads().size();
  Platform::RoutineRunner laterRunner;
  laterRunner.Start(later.manager.AsyncLoadAssets({"horn"}, later.used));
  for (int i = 0; i < 5 && laterRunner.RunningCount() > 0; ++i) {
    catalog.Pump();
    laterRunner.Pump();
  }
  EXPECT_EQ(catalog.StartedLoads().size(), loadsBefore);
  // Both hold the same clip object, not two equal copies.
  EXPECT_EQ(later.manager.AudioClips().at(0), s.used.at("Sounds/horn.wav"));

  // Music by registered name loads through a routine and plays once loaded.
  EXPECT_TRUE(later.manager.PlayMusic(nullptr, "horn", false));
  EXPECT_TRUE(later.manager.IsPlayMusicCalled());
  // Here the manager runs the loading routine itself, so NextFrame pumps it and no separate runner
  // is needed. PlayMusic has already returned true, but the music source exists only once the clip
  // is loaded.
  for (int i = 0; i < 5 && !later.manager.MusicSource(); ++i) {
    catalog.Pump();
    later.NextFrame();
  }
  ASSERT_NE(later.manager.MusicSource(), nullptr);
  // The source is named after the last part of the clip's address, and not after the registered
  // name "horn".
  EXPECT_EQ(later.manager.MusicSource()->Name(), "Sound_horn.wav");
  EXPECT_NEAR(later.Level(), 0.5f, 1e-4f);
}

}  // namespace
}  // namespace VORN::Engine::Presentation
