#pragma once
// The loading screen of a level drawn by `vorn play` and `vorn shell`: from the level's first
// frame until its game runs, an opaque panel over the whole canvas (over the HUD, whose pages
// have nothing to show yet, and over the scene, which is still being built) shows the level
// host's loading status text and a bar of its progress. The panel goes once the game runs.

#include <string>

namespace VORN::Platform::Canvas {
class Node;
}

namespace VORN::App {

class PlayLoadingScreen {
 public:
  // Builds the panel under `parent` (the HUD's canvas root, after the HUD, so that it covers
  // it), shown.
  explicit PlayLoadingScreen(Platform::Canvas::Node& parent);
  ~PlayLoadingScreen();
  PlayLoadingScreen(const PlayLoadingScreen&) = delete;
  PlayLoadingScreen& operator=(const PlayLoadingScreen&) = delete;

  // The host's loading status and progress (0 to 1, clamped) while it loads; `running` hides the
  // panel for good (a restart builds the level's HUD, and with it a new screen).
  void Update(bool running, const std::string& status, float progress);
  bool Shown() const noexcept;

 private:
  Platform::Canvas::Node* m_root;
  Platform::Canvas::Node* m_status;
  Platform::Canvas::Node* m_fill;
};

}  // namespace VORN::App
