#pragma once
// LaunchHost: the launch scene with its page, run frame by frame. It registers the scenes
// "Launch" (the page's objects: "UIRoot/LoadingLayer", the start page with "Bg", "Logo", the
// loading bar, the texts and the popup, and the launch component) and "Loading" (the empty
// scene a soft restart passes through), builds the launch scene at once, and each frame pumps
// the remote content, the asset catalogue and the launch diagnoser before the world, as the
// app's main loop does. A soft restart that loads "Launch" again gets a new page and a new
// launch from the same environment. The same host serves `vorn shell` and the tests. Main
// thread only.

#include <memory>
#include <optional>
#include <string_view>

#include "Shell/Launch/LaunchFlow.h"
#include "Shell/Launch/LaunchPagePopup.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

// The built-in "HotUpdateConfig" from its JSON text ({"AllowOfflineMode": bool}, every key
// optional). Throws std::runtime_error for text that is no such object.
HotUpdateConfig ReadHotUpdateConfig(std::string_view json);

class LaunchHost {
 public:
  // `catalog` (may be none) is pumped with the frames; the environment's content and web client
  // must outlive the host; the catalogue is the current one while the host lives. The catalogue's language source is read first, as the localisation
  // package reads its built-in sources at its start, so that the hot update's texts are
  // localised.
  LaunchHost(LaunchEnvironment environment, Platform::AssetCatalog* catalog, bool fakeInput = false);
  ~LaunchHost();
  LaunchHost(const LaunchHost&) = delete;
  LaunchHost& operator=(const LaunchHost&) = delete;

  // One rendered frame of `deltaTime` seconds.
  void Frame(float deltaTime = 1.0f / 60.0f);

  Platform::SceneWorld& World() noexcept { return m_world; }
  // The launch component, or none once the scripts' hand-over has destroyed it.
  GameLaunch* Launch() const;
  LaunchPagePopup& Popup() const { return *m_popup; }
  // The current launch has handed over to the scripts, seen even after the component is gone;
  // false again once a restart has loaded the launch scene anew.
  bool HandedOver() const noexcept { return m_handedOver; }

 private:
  void BuildLaunchScene(Platform::SceneWorld& world);

  Platform::AssetCatalog* m_catalog;
  std::optional<Platform::ScopedAssetCatalog> m_currentCatalog;
  Platform::SceneWorld m_world;
  Platform::RemoteContent* m_content;
  // What every launch starts from (the hand-over wrapped to be seen by HandedOver).
  LaunchEnvironment m_environment;
  bool m_fakeInput = false;
  Platform::SceneObjectId m_launchObject;
  LaunchPagePopup* m_popup = nullptr;
  UiImage* m_tapImage = nullptr;
  bool m_handedOver = false;
};

}  // namespace VORN::BrackMoor
