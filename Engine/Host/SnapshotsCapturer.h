#pragma once
// SnapshotsCapturer: a few screenshots a level script asks for during the level, kept in memory
// as textures and handed to the game controller with the end-of-game statistics. Nothing is
// written to files.
//
// Record(delay) reserves the next key (0, 1, 2, ... for the capturer's life; a deleted key is
// never handed out again) while fewer than MAX_SCREENSHOTS entries are held, taken or waiting;
// -1 otherwise. The capacity is 4 when the capturer is made and is read at its first frame
// (Start): 4 while the preference "settings_spot_light" is 1, else 0. After `delay` seconds of
// the engine's scaled time the capture is asked for at the end of that rendered frame; if the
// pause menu is open then, the key is deleted instead (its capacity freed), otherwise the screen
// becomes the key's texture, unless the key was deleted meanwhile.
//
// The capturer is stepped by its owner (the HUD hub) once a rendered frame: Start on the first,
// then Update with the frame's scaled time step. The screen capture, the textures and the pause
// question are seams the host fills: without a capture nothing is ever taken (keys wait), and
// without a renderer a capture is dropped like a paused one. Textures are destroyed with their
// key and with the capturer. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/host/Image.h"
#include "platform/host/Renderer.h"

namespace VORN::Platform {
class Preferences;
}

namespace VORN::Engine::QVBridge {

class SnapshotsCapturer {
 public:
  // Calls the function with the screen's pixels at the end of the current rendered frame.
  using ScreenCapture = std::function<void(std::function<void(const Platform::Host::Image&)>)>;

  static constexpr std::int32_t DefaultCapacity = 4;
  static constexpr const char* SpotLightPreference = "settings_spot_light";

  struct Snapshot {
    Platform::Host::TextureId Texture = 0;
    std::int32_t Width = 0, Height = 0;
  };

  // `preferences` none: the shared store.
  explicit SnapshotsCapturer(Platform::Preferences* preferences = nullptr) noexcept : m_preferences(preferences) {}
  ~SnapshotsCapturer();
  SnapshotsCapturer(const SnapshotsCapturer&) = delete;
  SnapshotsCapturer& operator=(const SnapshotsCapturer&) = delete;

  // ---- Seams (set by the host before the first frame) ----
  ScreenCapture Capture;
  Platform::Host::Renderer* Renderer = nullptr;   // makes and destroys the textures
  std::function<bool()> PauseMenuOpen;            // none: never open

  std::int32_t MAX_SCREENSHOTS = DefaultCapacity;
  // One entry per reserved key; nothing until its picture is taken.
  std::map<std::int32_t, std::optional<Snapshot>> Screenshots;

  // The capturer's first frame: reads the capacity from the preference (once).
  void Start();
  bool Started() const noexcept { return m_started; }
  // Once a rendered frame, with its scaled time step in seconds: starts the captures that are due.
  void Update(float scaledDeltaTime);

  std::int32_t Record(float delay);
  bool Delete(std::int32_t key);
  // The pictures taken so far, in key order (waiting keys skipped).
  std::vector<Snapshot> GetSnapshots() const;
  // Handed to the end of the game before the statistics are built: the pictures stay for the
  // game controller, so this does nothing.
  void DumpSnapshots() {}

  std::int32_t NextKey() const noexcept { return m_indexCount; }
  std::size_t WaitingCount() const noexcept { return m_waiting.size(); }

 private:
  void OnCaptured(const std::vector<std::int32_t>& keys, const Platform::Host::Image& image);
  void DestroyTexture(const std::optional<Snapshot>& snapshot);

  Platform::Preferences* m_preferences;
  std::int32_t m_indexCount = 0;
  bool m_started = false;
  // The keys still waiting for their time, with the seconds left.
  std::map<std::int32_t, float> m_waiting;
  // Set while the capturer exists: a capture answered after it has gone is ignored.
  std::shared_ptr<SnapshotsCapturer*> m_alive = std::make_shared<SnapshotsCapturer*>(this);
};

}  // namespace VORN::Engine::QVBridge
