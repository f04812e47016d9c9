#pragma once
// What the level host's tests share: the bundled sample as a level source, loading a host
// without a window, a log sink that keeps the lines, and a game in a frame loop on a fake clock.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Host/FrameLoopPlatform.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge::Testing {

inline LevelSource SampleSource() {
  return StandAloneSource(std::string(VORN_SAMPLE_LEVELS) + "/sample", std::string(VORN_PACKAGES), LevelOrigin::Bundled);
}

// Pumps the host's loading (and the catalogue) frame by frame until the game runs, the load
// fails or `frames` frames have passed; the frames pumped.
inline int PumpLoad(VORNPlayer& host, int frames = 1000) {
  int pumped = 0;
  while (pumped < frames && !host.IsRunning() && !host.LoadFailed() && host.IsLoading()) {
    Platform::AssetCatalog::Current().Pump();
    host.PumpRoutines();
    ++pumped;
  }
  return pumped;
}

// Keeps every line of the engine log (level prefixed) while it lives.
class CapturedLog final : public Platform::LogSink {
 public:
  CapturedLog() : m_previous(Platform::Log::SetSink(this)) {}
  ~CapturedLog() override { Platform::Log::SetSink(m_previous); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  void Write(Platform::LogLevel level, std::string_view message) override {
    lines.push_back(std::string(Platform::ToString(level)) + ": " + std::string(message));
  }
  bool Has(std::string_view line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  std::vector<std::string> lines;

 private:
  Platform::LogSink* m_previous;
};

// A camera rig that keeps its camera where it is: a drawn host needs one to take the player's
// input, and these tests look at the game, not at the camera.
class StillCameraRig final : public CameraRig {
 public:
  void LoadSettings(const vorn::engine::proto::CameraSettings*) override {}
  void LoadFinished() override {}
};

// The sample played through the host in a frame loop (recording backend, fake clock at `fps`,
// the backend's device reached by scripts).
struct FramePlay final : Platform::Host::FrameHandler {
  explicit FramePlay(double fps, HostScene extra = {}) : framesPerSecond(fps) {
    extra.Time = &loop.Time();
    extra.Platform = &platform;
    extra.Device = &device;
    if (extra.Camera == nullptr) extra.Camera = &camera;
    host = std::make_unique<VORNPlayer>(extra);
  }
  void OnFixedStep() override { host->OnFixedStep(); }
  void OnUpdate() override { host->OnPresentationUpdate(); }
  void OnPump() override {
    Platform::AssetCatalog::Current().Pump();
    host->PumpRoutines();
  }
  // Runs frames until the game has run `ticks` ticks (or `maxFrames` frames); the frames run.
  int RunUntilTicks(std::int32_t ticks, int maxFrames = 100000) {
    int frames = 0;
    while (frames < maxFrames && !host->LoadFailed() && (!host->IsRunning() || host->Game()->Input().FrameCount() < ticks)) {
      loop.RunFrame();
      clock.Advance(1.0 / framesPerSecond);
      ++frames;
    }
    return frames;
  }

  double framesPerSecond;
  Platform::Host::RecordingBackend backend;
  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop loop{backend, clock, *this};
  FrameLoopPlatform platform{loop};
  BackendDevice device{backend};
  StillCameraRig camera;
  std::unique_ptr<VORNPlayer> host;
};

}  // namespace VORN::Engine::QVBridge::Testing
