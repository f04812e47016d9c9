// The snapshot capturer: keys and capacity from the spotlight setting, captures at the end of the
// frame in which their delay runs out, screenshots dropped while the pause menu is open, deleted
// keys (taken or waiting) and the textures it holds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Engine/Host/SnapshotsCapturer.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {
namespace {

using Platform::Host::Image;

struct Capturing {
  explicit Capturing(std::int32_t spotLight = 1) {
    preferences.SetInt(SnapshotsCapturer::SpotLightPreference, spotLight);
    capturer = std::make_unique<SnapshotsCapturer>(&preferences);
    capturer->Renderer = &renderer;
    capturer->PauseMenuOpen = [this] { return paused; };
    // The frame loop's end-of-frame capture: held until EndFrame, as the loop holds it.
    capturer->Capture = [this](std::function<void(const Image&)> done) { pending.push_back(std::move(done)); };
  }
  // One rendered frame of `seconds`, then its end.
  void Frame(float seconds) {
    capturer->Update(seconds);
    EndFrame();
  }
  void EndFrame() {
    Image screen;
    screen.Width = 4;
    screen.Height = 2;
    screen.Pixels.assign(4 * 2 * 4, 200);
    auto calls = std::move(pending);
    pending.clear();
    for (auto& call : calls) call(screen);
  }
  std::vector<std::int32_t> Record(int times, float delay = 0.0f) {
    std::vector<std::int32_t> keys;
    for (int i = 0; i < times; ++i) keys.push_back(capturer->Record(delay));
    return keys;
  }

  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  Platform::Host::RecordingRenderer renderer;
  std::unique_ptr<SnapshotsCapturer> capturer;
  std::vector<std::function<void(const Image&)>> pending;
  bool paused = false;
};

TEST(SnapshotsCapturer, TheSpotlightSettingGivesFourKeysThatAreNeverHandedOutAgain) {
  Capturing c(1);
  c.capturer->Start();
  EXPECT_EQ(c.Record(5), (std::vector<std::int32_t>{0, 1, 2, 3, -1}));
  EXPECT_TRUE(c.capturer->Delete(1));
  EXPECT_FALSE(c.capturer->Delete(1));
  EXPECT_FALSE(c.capturer->Delete(77));
  EXPECT_EQ(c.Record(2), (std::vector<std::int32_t>{4, -1}));
}

TEST(SnapshotsCapturer, WithoutTheSettingEveryRecordFailsFromTheFirstFrame) {
  for (const std::int32_t setting : {0, 2, -1}) {
    SCOPED_TRACE(setting);
    Capturing c(setting);
    // Before its first frame the capturer has the capacity it was made with.
    EXPECT_EQ(c.capturer->Record(0.0f), 0);
    c.capturer->Start();
    EXPECT_EQ(c.capturer->MAX_SCREENSHOTS, 0);
    EXPECT_EQ(c.Record(2), (std::vector<std::int32_t>{-1, -1}));
  }
}

TEST(SnapshotsCapturer, APictureIsTakenAtTheEndOfTheFrameItsDelayRunsOutIn) {
  Capturing c;
  c.capturer->Start();
  const std::int32_t later = c.capturer->Record(0.5f);
  const std::int32_t now = c.capturer->Record(0.0f);
  // Waiting keys are held (they count against the capacity) but not listed.
  EXPECT_EQ(c.capturer->Screenshots.size(), 2u);
  EXPECT_TRUE(c.capturer->GetSnapshots().empty());
  c.Frame(0.25f);
  ASSERT_EQ(c.capturer->GetSnapshots().size(), 1u);
  EXPECT_TRUE(c.capturer->Screenshots.at(now).has_value());
  EXPECT_FALSE(c.capturer->Screenshots.at(later).has_value());
  c.Frame(0.25f);
  const auto pictures = c.capturer->GetSnapshots();
  ASSERT_EQ(pictures.size(), 2u);
  // Listed in key order; each a texture of the screen.
  EXPECT_EQ(pictures[0].Texture, c.capturer->Screenshots.at(later)->Texture);
  EXPECT_EQ(pictures[1].Width, 4);
  EXPECT_EQ(c.renderer.Textures().size(), 2u);
  // A frame without time (the game paused by the clock, not the menu) starts nothing new.
  c.capturer->Record(1.0f);
  c.Frame(0.0f);
  EXPECT_EQ(c.capturer->GetSnapshots().size(), 2u);
}

TEST(SnapshotsCapturer, OpenPauseMenuDropsTheScreenshotAndFreesItsPlace) {
  Capturing c;
  c.capturer->Start();
  c.Record(4, 0.1f);
  c.paused = true;
  c.Frame(0.2f);
  EXPECT_TRUE(c.capturer->Screenshots.empty());
  EXPECT_TRUE(c.capturer->GetSnapshots().empty());
  EXPECT_TRUE(c.renderer.Textures().empty());
  // The places are free again; keys go on counting.
  c.paused = false;
  EXPECT_EQ(c.capturer->Record(0.0f), 4);
}

TEST(SnapshotsCapturer, DeletingAWaitingOrTakenKeyFreesItAndNoPictureComesLater) {
  Capturing c;
  c.capturer->Start();
  const std::int32_t waiting = c.capturer->Record(0.0f);
  const std::int32_t taken = c.capturer->Record(0.0f);
  c.capturer->Update(0.0f);  // both due: the capture is asked for
  EXPECT_TRUE(c.capturer->Delete(waiting));
  c.EndFrame();
  EXPECT_EQ(c.capturer->Screenshots.count(waiting), 0u);
  ASSERT_EQ(c.renderer.Textures().size(), 1u);
  EXPECT_TRUE(c.capturer->Delete(taken));
  EXPECT_TRUE(c.renderer.Textures().empty());
  // A delay that is not a number is due at once rather than never.
  c.capturer->Record(std::numeric_limits<float>::quiet_NaN());
  c.Frame(0.0f);
  EXPECT_EQ(c.capturer->GetSnapshots().size(), 1u);
}

TEST(SnapshotsCapturer, ItsTexturesGoWithItAndALateCaptureFindsNothing) {
  Capturing c;
  c.capturer->Start();
  c.capturer->Record(0.0f);
  c.Frame(0.0f);
  c.capturer->Record(0.0f);
  c.capturer->Update(0.0f);  // asked for, answered after the capturer has gone
  ASSERT_EQ(c.renderer.Textures().size(), 1u);
  c.capturer.reset();
  EXPECT_TRUE(c.renderer.Textures().empty());
  c.EndFrame();
  EXPECT_TRUE(c.renderer.Textures().empty());
}

TEST(SnapshotsCapturer, WithoutACaptureKeysWaitAndWithoutARendererPicturesAreDropped) {
  Capturing c;
  c.capturer->Start();
  c.capturer->Capture = nullptr;
  c.capturer->Record(0.0f);
  c.Frame(1.0f);
  EXPECT_EQ(c.capturer->WaitingCount(), 1u);
  Capturing d;
  d.capturer->Start();
  d.capturer->Renderer = nullptr;
  d.capturer->Record(0.0f);
  d.Frame(0.0f);
  EXPECT_TRUE(d.capturer->Screenshots.empty());
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
