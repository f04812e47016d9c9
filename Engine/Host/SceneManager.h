#pragma once
// SceneManager: the engine's scenes by name. A scene is what the program builds under a name
// (the level scene: its HUD, its level host and the level's game controller); loading a scene
// by name tears the active one down and builds the named one in its place. The objects the
// program made outside the scenes (the window, the renderer, the drawing managers, the asset
// catalogue) persist across the switch, and so do the process-wide statics (the overriding
// level source, the game controller's remembered multiplayer level, the developer switches).
//
// A load asked for from inside the active scene (a button of its HUD) cannot destroy that scene
// under its own feet: LoadScene only records the request, and the program applies it between two
// frames (ApplyPendingLoad). Quitting the application is a request of the same kind. Main thread
// only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace VORN::Engine::QVBridge {

class SceneManager {
 public:
  // Whatever a scene holds; destroying it tears the scene down.
  class Scene {
   public:
    virtual ~Scene() = default;
  };
  using Builder = std::function<std::unique_ptr<Scene>()>;

  SceneManager() = default;
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // Adds (or replaces) the builder of a scene.
  void AddScene(std::string name, Builder builder);
  // Tears the active scene down, then builds `name` as the active scene now. Throws
  // std::invalid_argument for a name without a builder (nothing changes), and passes on what the
  // builder throws (no scene is active then).
  void LoadSceneNow(const std::string& name);
  // Asks for `name` in place of the active scene at the next ApplyPendingLoad (the last request
  // wins). A name without a builder is logged and ignored.
  void LoadScene(const std::string& name);
  // Between two frames: carries out the requested load; true when a scene was loaded.
  bool ApplyPendingLoad();
  bool HasPendingLoad() const noexcept { return m_pending.has_value(); }

  // The active scene's name ("" before the first load) and the scene itself (null).
  const std::string& ActiveSceneName() const noexcept { return m_activeName; }
  Scene* ActiveScene() const noexcept { return m_active.get(); }
  // Scenes built so far.
  std::int32_t LoadCount() const noexcept { return m_loads; }

  // Asks the application to quit; the program reads it between two frames.
  void Quit() noexcept { m_quitRequested = true; }
  bool QuitRequested() const noexcept { return m_quitRequested; }

 private:
  std::map<std::string, Builder> m_builders;
  std::unique_ptr<Scene> m_active;
  std::string m_activeName;
  std::optional<std::string> m_pending;
  std::int32_t m_loads = 0;
  bool m_quitRequested = false;
};

}  // namespace VORN::Engine::QVBridge
