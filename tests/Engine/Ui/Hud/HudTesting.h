#pragma once
// The HUD tests' hub without a game: the sample's HUD asset on a canvas with the hub over it
// (Hud), the sample's asset catalogue and a flat camera.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge::HubTesting {

using Platform::Canvas::Canvas;
using Platform::Canvas::Node;

inline const Platform::AssetCatalog& SampleCatalog() {
  static const std::unique_ptr<Platform::AssetCatalog> catalog = [] {
    RegisterMediaAssetTypes();
    return Platform::AssetCatalog::FromFolder(VORN_ASSETS_DIR);
  }();
  return *catalog;
}

// A camera looking along +z whose screen point of (x, y, 0) is (667 + x, 375 + y).
inline Platform::Host::Camera FlatCamera() {
  Platform::Host::Camera camera;
  camera.Position = {0.0f, 0.0f, -10.0f};
  camera.Orthographic = true;
  camera.OrthographicSize = 375.0f;
  camera.PixelWidth = 1334;
  camera.PixelHeight = 750;
  return camera;
}

// The sample's HUD on a canvas of the given screen, and the hub over it.
struct Hud {
  // `upload`: the hub's uploader of the level's own images (none: they draw as colours); `rig`:
  // the hub's camera rig (none: the flat camera and no rig).
  explicit Hud(Platform::Vector2 screen = {1334.0f, 750.0f}, const Ui::InGameUiInput* input = nullptr,
               HudAsset::TextureUploader upload = {}, Host::CameraController* rig = nullptr)
      : canvas(screen) {
    asset = HudAsset::Load(SampleCatalog(), canvas.Root());
    UiManager::Setup setup;
    setup.Canvas = &canvas;
    setup.Asset = asset.get();
    setup.Tweens = &tweens;
    setup.Camera = rig != nullptr ? nullptr : &camera;
    setup.CameraRig = rig;
    setup.Preferences = &preferences;
    setup.Input = input;
    setup.UploadTexture = std::move(upload);
    hub = std::make_unique<UiManager>(setup);
  }
  Node& At(std::string_view path) {
    Node* node = asset->Find(path);
    EXPECT_NE(node, nullptr) << path;
    return *node;
  }
  std::string TextOf(std::string_view field) {
    Node* node = asset->Reference(field);
    return node != nullptr && node->FirstTextInChildren(true) ? node->FirstTextInChildren(true)->Value : "<none>";
  }

  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  Canvas canvas;
  Animation::Tweening::TweenEngine tweens;
  Platform::Host::Camera camera = FlatCamera();
  std::unique_ptr<HudAsset> asset;
  std::unique_ptr<UiManager> hub;
};

}  // namespace VORN::Engine::QVBridge::HubTesting
