#pragma once
// The app-level scripts' pages as `vorn shell` shows them past the hand-over: the scripts'
// loading page, then the "Homepage" scene (content/shell/scenes/Homepage.json: a ground, box
// models whose colliders make them world-object buttons, the camera rig dragged within its four
// bounds) under the canvas root "UIRoot" (content/shell/scenes/UIRoot.xml: the home page's bar
// and the menu layer with the settings menu, SettingsMenu.xml).
//
// Every canvas node of those pages gets a scene object of the same name with a UiView, so the
// scripts reach them through Scene and ZENDO; a node is shown while its object is active. The
// home page's Lua classes (LuaBinder) are named in the scene file, as are the settings menu's
// view bindings. Text nodes whose text is a term of the language source show its translation.
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/AssetCatalog.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/EventSystem.h"
#include "platform/host/Camera.h"
#include "platform/host/HostBackend.h"
#include "platform/host/Input.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::App {

class ShellHome {
 public:
  static constexpr std::string_view SceneName = "Homepage";
  // The pages' files in the bundled catalogue (content/shell/catalog.json).
  static constexpr std::string_view SceneAddress = "Assets/Bundles/Scenes/Homepage.json";
  static constexpr std::string_view UIRootAddress = "Assets/Bundles/Scenes/UIRoot.xml";
  static constexpr std::string_view SettingsMenuAddress = "Assets/Bundles/Scenes/SettingsMenu.xml";
  // The "Community levels" menu of published levels, in the menu layer beside the settings.
  static constexpr std::string_view CommunityMenuAddress = "Assets/Bundles/Scenes/CommunityMenu.xml";
  // The store menu, in the menu layer as well.
  static constexpr std::string_view StoreMenuAddress = "Assets/Bundles/Scenes/StoreMenu.xml";
  static constexpr std::string_view LoadingPageAddress = "Assets/Bundles/Scenes/Loading.xml";
  static constexpr std::string_view CloudCanvasAddress = "Assets/Bundles/Scenes/LoadingCloudCanvas.xml";
  // ---- The play pages: the level list and the level's result, menus of the menu layer.
  static constexpr std::string_view PlayMenuAddress = "Assets/Bundles/Scenes/PlayMenu.xml";
  static constexpr std::string_view ResultPageAddress = "Assets/Bundles/Scenes/ResultPage.xml";
  // ---- end of the play pages

  // Reads the pages from `catalog`; throws (Platform::CatalogError, std::runtime_error) naming
  // the file at fault. Registers the "Homepage" scene in `world`; `world`, `canvas`, `events` and
  // `screen` must outlive this. The home page's camera and the cloud canvas take the screen's
  // size as it is when they are built (the screen turns for a level between them).
  ShellHome(Platform::SceneWorld& world, Platform::Canvas::Canvas& canvas, Platform::Canvas::EventSystem& events,
            const Platform::AssetCatalog& catalog, const Platform::Host::HostBackend& screen);
  ~ShellHome();
  ShellHome(const ShellHome&) = delete;
  ShellHome& operator=(const ShellHome&) = delete;

  // At the hand-over: the scripts' loading page (the object "ScriptPages/LoadingPage", kept
  // across scene loads, hidden until the scripts show it); at a later hand-over (after a soft
  // restart) the same page, hidden again.
  void AddLoadingPage();
  // The soft restart's cloud canvas (LoadingCloudCanvas.xml) under `parent`: its top object
  // carries a UiCanvas of the screen's size, each cloud a UiImage; the clouds' nodes follow
  // their objects' x position, scale and image alpha. Installed as the restart's cloud canvas
  // while this lives.
  Platform::SceneObjectId AddCloudCanvas(Platform::SceneObjectId parent);
  // Each frame after the world's: the home page's input and camera, then the canvas nodes
  // follow their objects' activity.
  void Frame(const Platform::Host::InputState& input, float deltaTime);
  // Queues the home page's models (nothing before it is loaded), drawn through CurrentCamera.
  void Draw(Platform::Host::Renderer& renderer);
  // The home page's camera as its rig stands, at the screen's current size; none off the home
  // page.
  std::optional<Platform::Host::Camera> CurrentCamera() const;
  bool OnHomePage() const;

 private:
  struct Model;
  struct Shown {
    Platform::SceneObjectId Object;
    Platform::Canvas::NodeHandle Node;
  };
  void Build(Platform::SceneWorld& world);
  Platform::SceneObjectId Mirror(Platform::Canvas::Node& node, Platform::SceneObjectId parent, bool keep);

  Platform::SceneWorld& m_world;
  Platform::Canvas::Canvas& m_canvas;
  Platform::Canvas::EventSystem& m_events;
  const Platform::Host::HostBackend& m_screen;
  std::string m_sceneJson;
  std::string m_uiRootXml;
  std::string m_settingsXml;
  std::string m_communityXml;  // the "Community levels" menu
  std::string m_storeXml;      // the store menu
  std::vector<std::string> m_playPagesXml;  // the play pages (PlayMenuAddress, ResultPageAddress)
  std::string m_loadingXml;
  std::string m_cloudXml;
  std::vector<Shown> m_shown;
  std::vector<Shown> m_clouds;  // the cloud canvas's objects whose placement the nodes follow
  std::vector<std::unique_ptr<Model>> m_models;
  Platform::Canvas::NodeHandle m_uiRoot;
  Platform::SceneObjectId m_loadingPages;
  std::unique_ptr<Platform::Host::Mesh> m_box;
  Platform::Host::Renderer* m_meshRenderer = nullptr;

  // ---- texts shown in the current language ----
  // The texts that name a term: after a language change each shows the term in the new
  // language, unless the scripts have set another text on it since.
  struct TermText {
    Platform::Canvas::NodeHandle Node;
    std::string Term;
    std::string Shown;
  };
  void Translate(Platform::Canvas::Node& node);
  void FollowLanguage();
  std::vector<TermText> m_termTexts;
  std::string m_language;
  // ---- end of texts shown in the current language ----
};

}  // namespace VORN::App
