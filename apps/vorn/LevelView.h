#pragma once
// A level drawn in a frame loop's window (or its headless picture): the scene pieces a level host
// draws into (the terrain under the units, the unit models and effects, the overlays, the
// weather, the sound), the level's camera rig on the loop's main camera, the device input that
// reaches the game, and the HUD's canvas over all of it, which takes the pointer first.
//
// The pieces persist across levels: each level gets its own HUD (MakeHud) and its own host,
// built over Scene(hub) and attached with Attach; Detach before the host goes. The frame
// handler that owns the loop calls the frame parts below while a host is attached. `vorn play`
// and `vorn shell` draw their levels through this. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

// The pieces themselves live in LevelView.cpp: a file that draws a level through the view
// includes the headers of only the pieces it reaches.
namespace VORN::Platform {
class AssetCatalog;
}
namespace VORN::Platform::Host {
class FrameLoop;
class HostBackend;
struct Image;
class ImmediateLines;
}  // namespace VORN::Platform::Host
namespace VORN::Engine::Host {
class CameraController;
}
namespace VORN::Engine::Presentation {
class LineRenderingManager;
class SoundManager;
}  // namespace VORN::Engine::Presentation
namespace VORN::Engine::QVBridge {
struct HostScene;
class HudPresenter;
struct ResourceCollection;
class VORNPlayer;
}  // namespace VORN::Engine::QVBridge

namespace VORN::App {

class PlayHud;

struct LevelViewOptions {
  bool DebugCameraBounds = false;  // the rig's debug bounds (desktop, developer mode)
  bool DeviceInput = true;         // the device's input reaches the game (none for a replay)
};

class LevelView {
 public:
  // Makes the asset system know the level's art (media, unit models, scenes, effects): before
  // the catalogue of the art is read.
  static void RegisterAssetTypes();

  // `backend`, `loop`, `catalog` and `collection` must outlive the view. Throws
  // std::runtime_error when the unit models cannot be drawn.
  LevelView(Platform::Host::HostBackend& backend, Platform::Host::FrameLoop& loop, Platform::AssetCatalog& catalog,
            const Engine::QVBridge::ResourceCollection& collection, LevelViewOptions options = {});
  ~LevelView();
  LevelView(const LevelView&) = delete;
  LevelView& operator=(const LevelView&) = delete;

  // Whether the catalogue carries the built-in HUD (without it a level plays without one).
  bool HasHud() const noexcept;
  // A level's HUD in the presenter's canvas, sized to the screen, its end-of-game wait on the
  // frames' scaled time, its screenshots and keys wired; throws Engine::QVBridge::HudAssetError.
  std::unique_ptr<PlayHud> MakeHud();
  // The scene a level's host is built over, with `hub`'s UI (none: no HUD).
  Engine::QVBridge::HostScene Scene(PlayHud* hub) const;
  // The host built over Scene(hub), before it starts: its resources and props join the pieces.
  void Attach(Engine::QVBridge::VORNPlayer& host, PlayHud* hub);
  // Before the host goes: nothing of it is drawn or reached any more.
  void Detach() noexcept;
  Engine::QVBridge::VORNPlayer* Attached() const noexcept;
  PlayHud* Hub() const noexcept;
  // Whether Escape is the HUD's back button: a HUD is there and the host's world is not the
  // simple one (which binds no HUD; its back key stays the app's).
  bool HudTakesBack() const noexcept;

  Engine::QVBridge::HudPresenter& Presenter() noexcept;
  Engine::Presentation::SoundManager& Sound() noexcept;
  Engine::Host::CameraController& Camera() noexcept;
  Engine::Presentation::LineRenderingManager& Lines() noexcept;
  // A picture of the screen at the end of the current frame; every request of a frame is served
  // by the loop's one capture.
  void RequestCapture(std::function<void(const Platform::Host::Image&)> done);

  // ---- The frame parts, while a host is attached.
  void FixedStep();
  // The window's focus and back key, the HUD's and the game's input (`takeInput` false: neither
  // gets the pointer this frame), the presentation, the camera, and the scene queued for drawing.
  // `headless`: no window to leave, so focus changes pause nothing.
  void Update(bool headless, bool takeInput = true);
  // The sound's routines; with `pumpHost`, first the catalogue's loads and the host's routines.
  void Pump(bool pumpHost);
  void LateUpdate();
  void PreCameraRender();
  void PostCameraRender();
  void PostRender(Platform::Host::ImmediateLines& lines);
  // The HUD's canvas over the scene.
  void Gui();

 private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace VORN::App
