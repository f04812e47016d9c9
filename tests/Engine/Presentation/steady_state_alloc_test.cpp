// A steady frame allocates nothing: the frame loop on the recording backend, 500 one-frame debug
// circles of 32 segments a frame, a timed shape, music and a one-shot through the limiter
// every frame, input events and the audio mixed as frames end. A counting allocator replaces
// the global operator new in this program and counts over 1,000 frames after a warm-up.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/prefs/PersistentData.h"
#include "tests/CountingAllocator.h"

namespace VORN::Engine::Presentation {
namespace {

class BusyScene final : public Platform::Host::FrameHandler {
 public:
  BusyScene(Platform::Host::FrameLoop*& loop, SoundManager& sound, SoundClipMap& clips)
      : m_loop(loop), m_sound(sound), m_clips(clips) {
    drawer.Awake();
  }
  DebugDrawer drawer;

  void OnFixedStep() override { ++steps; }
  void OnUpdate() override {
    const auto& time = m_loop->Time();
    for (int i = 0; i < 500; ++i) {
      const float x = static_cast<float>(i % 25) * 2.0f;
      const float z = static_cast<float>(i / 25) * 2.0f;
      DebugDrawer::DrawCircleWireFrameOneFrame({x, 0, z}, {0, 0, 1}, 0.8f, Platform::Host::Colors::Green, false, 32);
    }
    if (time.FrameCount % 30 == 0) DebugDrawer::DrawCircleWireFrame({0, 0, 0}, {1, 0, 0}, 3.0f);
    m_sound.Update();
    m_sound.TryPlaySoundByNameOrPath(&m_clips, "hit", 0.5f);
    drawer.Update(time.DeltaTime, true);
  }
  void OnPump() override { m_sound.PumpRoutines(); }
  void OnPostRender(Platform::Host::ImmediateLines& lines) override { drawer.OnPostRender(lines); }

  int steps = 0;

 private:
  Platform::Host::FrameLoop*& m_loop;
  SoundManager& m_sound;
  SoundClipMap& m_clips;
};

std::shared_ptr<AudioClip> Tone(float value, std::size_t frames) {
  auto clip = std::make_shared<AudioClip>();
  clip->Channels = 1;
  clip->Frequency = 44100;
  clip->Samples.assign(frames, value);
  return clip;
}

TEST(SteadyStateTest, AFrameAllocatesNothingOnceWarm) {
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences(folder.Path() / "preferences.json");
  Platform::Host::RecordingBackend backend({1280, 720});
  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop* loopPointer = nullptr;
  SoundClipMap clips{{"hit", Tone(0.1f, 2000)}, {"music", Tone(0.2f, 44100)}};
  Platform::Host::FrameTime time;
  SoundManager sound(backend.GetMixer(), time, preferences);
  BusyScene scene(loopPointer, sound, clips);
  Platform::Host::FrameLoop loop(backend, clock, scene);
  loopPointer = &loop;
  loop.SetFixedDeltaTime(1.0f / 16.0f);
  Platform::Host::PlaceOnRig(loop.MainCamera(), {});
  sound.PlayMusic(&clips, "music", false);

  const auto frame = [&](int i) {
    backend.QueueEvent({Platform::Host::InputEventType::MouseMove, 0, static_cast<float>(i % 100), 10.0f, 0.0f});
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
  };
  for (int i = 0; i < 100; ++i) frame(i);
  // The counter sees an allocation.
  {
    const VORN::Testing::AllocationCount::Scope probing;
    std::vector<int> probe(static_cast<std::size_t>(clock.Seconds()) + 100);
    ASSERT_EQ(probing.Count(), 1) << probe.size();
  }
  const VORN::Testing::AllocationCount::Scope counting;
  for (int i = 0; i < 1000; ++i) frame(i);
  EXPECT_EQ(counting.Count(), 0);
  // The frames did their work.
  EXPECT_GE(backend.Recorder().Lines().size(), 500u * (32u + 1u + 1u) * 2u);  // and the timed circles
  EXPECT_GT(scene.steps, 280);
  EXPECT_TRUE(sound.MusicSource()->IsPlaying());
  EXPECT_GT(backend.Device().FramesMixed(), 48000 * 18);
}

}  // namespace
}  // namespace VORN::Engine::Presentation
