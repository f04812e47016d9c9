#pragma once
// The sample played in-process as `vorn play` plays it (the same LevelView, HUD, level host and
// stand-alone game controller with its end screen, in the same frame order, with the bundled
// texts), on the recording backend (or, drawn, on the headless GL one, for pictures) at a chosen
// screen size and a fake clock at 60 frames a second; clicks go in as device events of the
// backend that plays. And the canvas walked for what a
// press can reach: the interactive elements' screen rectangles and the raycast targets drawn
// over them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Host/LevelSource.h"
#include "Engine/Host/ResourceCollection.h"
#include "Engine/Host/SceneManager.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "apps/vorn/LevelView.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/canvas/CanvasWalk.h"
#include "platform/device/Device.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Image.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/prefs/PersistentData.h"

// The view's HUD, its game controller and the drawn backend are built in SampleViewTesting.cpp
// (which a program using SampleView compiles): a test reaching into them includes their headers.
namespace VORN::App {
class PlayGameController;
}
namespace VORN::Platform::Host {
class EglBackend;
}

namespace VORN::Testing {

inline Platform::DeviceFacts SampleViewDesktop() {
  Platform::DeviceFacts facts;
  facts.SystemMemorySizeMb = 8192;
  facts.SupportsInstancing = true;
  return facts;
}

inline std::unique_ptr<Platform::AssetCatalog> OpenSampleAssets() {
  App::LevelView::RegisterAssetTypes();
  return Platform::AssetCatalog::FromFolder(VORN_ASSETS);
}

struct SampleView final : Platform::Host::FrameHandler {
  // `level`: the level folder (the sample unless given); `callWaves` as `vorn play --call-waves`;
  // `portrait` as `vorn play --portrait` (the level laid out for a portrait screen); `drawn`:
  // drawn through the headless GL backend (Picture() takes the screen); `speed` as `vorn play --speed` (ticks that many times as often, at most one a
  // frame); `packages` the registry packages' folder; `seed` as `vorn play --seed`.
  explicit SampleView(Platform::Host::ScreenSize size, std::string level = VORN_SAMPLE_LEVEL, bool callWaves = false,
                      bool portrait = false, bool drawn = false, float speed = 1.0f, std::string packages = VORN_PACKAGES,
                      std::uint32_t seed = 1);
  ~SampleView() override;
  SampleView(const SampleView&) = delete;
  SampleView& operator=(const SampleView&) = delete;

  // ---- The frame, in `vorn play`'s order
  // What a drawn view's frames draw: everything; the scene without the HUD's canvas; the bare
  // ground (the terrain and the water alone, no model, line or canvas); or nothing (the game,
  // its presentation and the HUD still run, and the debug drawer's one-frame shapes still go),
  // to play a long way cheaply before a picture.
  enum class Drawing { All, SceneOnly, Ground, Nothing };
  Drawing drawing = Drawing::All;
  void OnFixedStep() override { view->FixedStep(); }
  void OnUpdate() override { view->Update(true); }
  void OnPump() override { view->Pump(true); }
  void OnLateUpdate() override { view->LateUpdate(); }
  void OnPreCameraRender(Platform::Host::Renderer& renderer) override {
    if (drawing != Drawing::Nothing) view->PreCameraRender();
    if (drawing == Drawing::Ground) {
      using namespace Platform::Host::RenderLayers;
      renderer.RenderQueuedModels(loop.MainCamera().ViewProjection(), Bit(Terrain) | Bit(Water));
    }
    if (drawing == Drawing::Ground || drawing == Drawing::Nothing) renderer.DiscardModelDraws();
  }
  void OnPostCameraRender(Platform::Host::Renderer&) override {
    if (drawing != Drawing::Nothing) view->PostCameraRender();
  }
  void OnPostRender(Platform::Host::ImmediateLines& lines) override {
    view->PostRender(lines);
    if (drawing == Drawing::Ground || drawing == Drawing::Nothing) lines.Clear();
  }
  void OnGui(Platform::Host::Renderer&) override {
    if (drawing == Drawing::All) view->Gui();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      loop.RunFrame();
      clock.Advance(1.0 / 60.0);
    }
  }
  // The picture of the next frame (drawn views only).
  Platform::Host::Image Picture() {
    Platform::Host::Image picture;
    loop.RequestCapture([&picture](const Platform::Host::Image& image) { picture = image; });
    Frames(1);
    return picture;
  }
  // Frames until the game runs and its camera has come to rest (the intro's zoom is over).
  void UntilAtRest() {
    for (int i = 0; i < 3000 && !host->LoadFailed() && !host->IsRunning(); ++i) Frames(1);
    ASSERT_TRUE(host->IsRunning()) << host->LoadError;
    Frames(420);
  }
  // A left click at (x, y), pixels from the top-left: the move and the press in one frame, the
  // release two frames later, then `settle` frames more.
  void Click(float x, float y, int settle = 20, int button = 0) {
    using Platform::Host::InputEventType;
    QueueEvent({InputEventType::MouseMove, 0, x, y});
    QueueEvent({InputEventType::MouseDown, button, x, y});
    Frames(2);
    QueueEvent({InputEventType::MouseUp, button, x, y});
    Frames(settle);
  }
  // A device event for the next frame, on the backend that plays (the drawn one when drawn).
  void QueueEvent(const Platform::Host::InputEvent& event);
  // Where a ground point shows in the picture, pixels from the top-left.
  Platform::Vector2 ScreenOf(float x, float z) {
    const Platform::Vector3 s = loop.MainCamera().WorldToScreenPoint({x, 0.0f, z});
    return {s.x, static_cast<float>(backend.Size().Height) - s.y};
  }
  Engine::Simulation::HeadlessGame& Game() { return *host->Game(); }
  // The commands recorded so far (the replay saved now).
  std::vector<std::string> Commands();
  Platform::Canvas::Canvas& Canvas();

  Platform::ScopedDataFolder data;
  Platform::ScopedDeviceFacts facts{SampleViewDesktop()};
  std::unique_ptr<Platform::AssetCatalog> catalog = OpenSampleAssets();
  Platform::ScopedAssetCatalog current{*catalog};
  Engine::QVBridge::ResourceCollection collection = Engine::QVBridge::ResourceCollection::FromCatalog(*catalog);
  Platform::Host::RecordingBackend backend;
  std::unique_ptr<Platform::Host::EglBackend> drawnBackend;
  Platform::Host::HostBackend& Backend();
  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop loop;
  Engine::QVBridge::SceneManager scenes;
  std::optional<App::LevelView> view;
  std::unique_ptr<App::PlayHud> hud;
  std::optional<bool> result;  // the level's result once the HUD has reported it: true a victory
  std::unique_ptr<App::PlayGameController> controller;
  std::unique_ptr<Engine::QVBridge::VORNPlayer> host;
};

// ---- What a press can reach


// A node's path from the canvas root ("HudCanvas/InGamePage/Top/Pause").
inline std::string PathOf(const Platform::Canvas::Node& node) {
  std::string path = node.Name();
  for (const Platform::Canvas::Node* at = node.Parent(); at != nullptr && at->Parent() != nullptr; at = at->Parent())
    path = at->Name() + "/" + path;
  return path;
}

// A raycast target as the canvas's event system finds it, in drawing order: its screen
// rectangle (bottom-left origin, cut to its masks) and the element that takes its presses (the
// nearest node at or above it with a button or press handlers; null: a press on it reaches
// nothing, but it still keeps the press from what lies under it).
struct RaycastTarget {
  Platform::Canvas::Node* Node = nullptr;
  Platform::Canvas::Node* Owner = nullptr;
  Platform::Canvas::UiClip Rect;
};

inline std::vector<RaycastTarget> RaycastTargets(Platform::Canvas::Canvas& canvas) {
  using Platform::Canvas::Node;
  std::vector<RaycastTarget> targets;
  std::vector<Platform::Canvas::Walk::Frame> stack;
  Platform::Canvas::Walk::ForEachActive(canvas, stack, [&](const Platform::Canvas::Walk::Visit& v) {
    if (!v.BlocksRaycasts || v.Alpha <= 0.0f) return false;
    const Node& node = *v.At;
    const bool graphic = (node.ImageComponent && node.ImageComponent->Enabled && node.ImageComponent->RaycastTarget) ||
                         (node.RawImageComponent && node.RawImageComponent->Enabled && node.RawImageComponent->RaycastTarget) ||
                         (node.TextComponent && node.TextComponent->Enabled && node.TextComponent->RaycastTarget);
    if (!graphic) return true;
    Platform::Canvas::UiClip rect = Platform::Canvas::Walk::Intersect(v.Clip, Platform::Canvas::Walk::ScreenBounds(v.ToScreen, v.Local));
    if (rect.Width <= 0.0f || rect.Height <= 0.0f) return true;
    Node* owner = nullptr;
    for (Node* at = v.At; at != nullptr && owner == nullptr; at = at->Parent())
      if (at->ButtonComponent.has_value() || (at->Handlers && (at->Handlers->Down || at->Handlers->Up)) || at->InputComponent)
        owner = at;
    targets.push_back({v.At, owner, rect});
    return true;
  });
  return targets;
}

// The area two rectangles share, square pixels.
inline float SharedArea(const Platform::Canvas::UiClip& a, const Platform::Canvas::UiClip& b) {
  const float w = std::min(a.X + a.Width, b.X + b.Width) - std::max(a.X, b.X);
  const float h = std::min(a.Y + a.Height, b.Y + b.Height) - std::max(a.Y, b.Y);
  return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

// Every interactive element that a raycast target of another element (or of none) covers in
// part, or that lies partly off the screen: "A covered by B" lines. A target covers what was
// drawn before it; an element's own targets never count.
inline std::vector<std::string> CoveredElements(Platform::Canvas::Canvas& canvas, float screenWidth, float screenHeight) {
  const std::vector<RaycastTarget> targets = RaycastTargets(canvas);
  std::vector<std::string> faults;
  const Platform::Canvas::UiClip screen{0.0f, 0.0f, screenWidth, screenHeight};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const RaycastTarget& below = targets[i];
    if (below.Owner == nullptr) continue;
    if (SharedArea(below.Rect, screen) + 1.0f < below.Rect.Width * below.Rect.Height)
      faults.push_back(PathOf(*below.Owner) + " lies partly off the screen");
    for (std::size_t j = i + 1; j < targets.size(); ++j) {
      const RaycastTarget& above = targets[j];
      if (above.Owner == below.Owner) continue;
      // A target inside the element (its label, its icon) takes its presses for itself only
      // when it has an owner of its own; one without is part of the element.
      bool inside = false;
      for (const Platform::Canvas::Node* at = above.Node; at != nullptr && !inside; at = at->Parent()) inside = at == below.Owner;
      if (inside && above.Owner == nullptr) continue;
      if (SharedArea(below.Rect, above.Rect) > 1.0f)
        faults.push_back(PathOf(*below.Owner) + " covered by " + PathOf(*above.Node) +
                         (above.Owner != nullptr && above.Owner != above.Node ? " (of " + PathOf(*above.Owner) + ")" : ""));
    }
  }
  return faults;
}

}  // namespace VORN::Testing

namespace VORN::Testing {

// The player commands of a saved replay, one "frame F: command" line each, in order
// (RecordedCommands.cpp, which a program calling SampleView::Commands compiles).
std::vector<std::string> RecordedCommands(const std::filesystem::path& replay);

inline std::vector<std::string> SampleView::Commands() {
  host->SaveReplay();
  return RecordedCommands(data.Path() / "game.replay");
}

}  // namespace VORN::Testing
