#pragma once
// The level camera's post effects: the camera draws the 3D scene into an off-screen target
// sized by the player's resolution level (so weak devices fill fewer pixels), and after the
// camera has drawn, the target is copied to the screen through the post-effect material. It
// also hands the last frame, with or without the UI, to the screen-capture users (the blurred
// background).
//
// The host calls the engine callbacks: Start once, LateUpdate every frame, OnPreRender and
// OnPostRender around the camera's render (the frame loop's OnPreCameraRender and
// OnPostCameraRender); OnPreRender makes the off-screen target the renderer's camera target and
// OnPostRender turns back to the screen before the copy. The component owns its two targets and destroys them with itself; the renderer and
// the preferences must outlive it. On a low-memory device no off-screen target exists and the
// camera draws straight to the screen. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/HostBackend.h"
#include "platform/host/Material.h"
#include "platform/host/Renderer.h"

namespace VORN::Platform {
class Preferences;
}

namespace VORN::ZQ_AnimationSystem {

namespace Host = Platform::Host;

class PostEffects {
 public:
  static constexpr std::string_view PostEffectMaterialAddress = "Assets/Bundles/Terrain/Materials/PostEffect.mat";
  static constexpr std::string_view ResolutionLevelKey = "settings_resolution_level";
  // Target size per resolution level, (width, height) for landscape screens.
  static constexpr std::array<std::array<int, 2>, 3> targetResolution{{{800, 480}, {960, 540}, {1280, 720}}};

  // Starts loading the material at an address; `done` gets the loaded material, or null when the
  // load failed, at a later frame or at once.
  using MaterialLoader =
      std::function<void(std::string_view address, std::function<void(const Host::Material*)> done)>;

  // The size of the off-screen target for `screen` at resolution level `level`: the level's
  // size (sides swapped on a portrait screen) scaled to the screen's aspect, covering the level
  // in both directions and never larger than the screen. A level outside 0..2 gives the screen's
  // size and the reason in `error`.
  static Host::ScreenSize TargetSize(Host::ScreenSize screen, int level, std::string* error = nullptr);
  // The level a device starts from when the player has chosen none: 1 on a device without
  // instanced drawing or with low memory, else 2.
  static int DefaultResolutionLevel();

  PostEffects(Host::Renderer& renderer, Platform::Preferences& preferences, MaterialLoader loadMaterial = nullptr);
  ~PostEffects();
  PostEffects(const PostEffects&) = delete;
  PostEffects& operator=(const PostEffects&) = delete;

  // ---- Engine callbacks ----
  void Start(Host::ScreenSize screen);
  // Re-creates the off-screen target when the screen's size changed or the target is missing.
  void LateUpdate(Host::ScreenSize screen);
  void OnPreRender(std::int32_t frameCount = 0);
  void OnPostRender();

  // ---- What others read ----
  // The off-screen target, or 0 (low-memory device, or before it is made).
  Host::RenderTargetId OutputTexture() const noexcept { return m_customRenderTexture; }
  // The last frame captured with its UI, or 0 before the first capture.
  Host::RenderTargetId OutputTextureWithUI() const noexcept { return m_screenTarget; }
  // Where the camera draws this frame: the off-screen target between OnPreRender and
  // OnPostRender, else the screen (0).
  Host::RenderTargetId CameraTarget() const noexcept { return m_cameraTarget; }
  bool UseTempRt() const noexcept { return m_useTempRt; }
  int CurrentResolutionLevel() const noexcept { return m_currentResolutionLevel; }
  int RtWidth() const noexcept { return m_rtWidth; }
  int RtHeight() const noexcept { return m_rtHeight; }

  // One-shot callbacks run before the camera's next render (while the off-screen target
  // exists), then cleared.
  std::vector<std::function<void()>> OnPreRenderCalled;
  // One-shot callbacks run after the camera's next render into the off-screen target (which
  // then holds this frame's scene without its UI), before its copy to the screen, then cleared.
  std::vector<std::function<void()>> OnPostRenderCalled;
  // Whether the off-screen target holds the scene the camera drew last. A host that lets the
  // camera draw straight to the screen for a frame (a plain copy of a target of the screen's
  // own size would change no pixel) says so with DrewToScreen; the next render into the target
  // makes it current again. Until a host says so the target counts as current.
  bool OutputTextureCurrent() const noexcept { return m_customRenderTexture != 0 && m_outputCurrent; }
  void DrewToScreen() noexcept { m_outputCurrent = false; }
  // Wraps `action` into a callback for OnPreRenderCalled that copies the screen as last
  // presented (the previous frame with its UI) into OutputTextureWithUI and hands it over.
  std::function<void()> UpdateCamTexture(std::function<void(Host::RenderTargetId)> action);

  // The material of the final copy; none copies plainly. The loaded material replaces it.
  std::optional<Host::Material> postEffectMat;

 private:
  void CreateTarget(Host::ScreenSize size);
  void ReleaseTarget();

  Host::Renderer& m_renderer;
  Platform::Preferences& m_preferences;
  MaterialLoader m_loadMaterial;
  std::shared_ptr<bool> m_alive;  // lets a late material load find the component gone
  Host::RenderTargetId m_customRenderTexture = 0;
  Host::RenderTargetId m_screenTarget = 0;
  Host::RenderTargetId m_cameraTarget = 0;
  int m_currentResolutionLevel = 2;
  int m_screenWidth = 0;
  int m_screenHeight = 0;
  int m_rtWidth = 1280;
  int m_rtHeight = 720;
  bool m_useTempRt = true;
  bool m_started = false;
  bool m_outputCurrent = true;
  std::int32_t m_cameraRenderEventId = 0;
  std::int32_t m_onPreRenderEventId = 0;
  std::int32_t m_onPostRenderEventId = 0;
};

}  // namespace VORN::ZQ_AnimationSystem
