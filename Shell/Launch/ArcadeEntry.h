#pragma once
// The first components of an arcade build's two entry scenes, and the empty multiplayer test
// panel.
//
//   * ArcadeEntry marks the app as an arcade build and loads the launch scene "Launch" (in arcade
//     mode the launch skips the hot update and the app-level scripts read the project).
//   * ArcadeMapEntry takes the published project to play from the first usable "vorn://" link
//     among the command-line arguments (ArcadeLink.h: each unusable one before it logs its error,
//     the token masked), sets QuarneManager's arcade project, its token and arcade mode, and loads
//     "Launch"; with no usable link it quits the application.
//
// Both set a 1600 x 900 window first on the Windows desktop player. What the components reach
// outside the scene (the command line, the window, quitting) is ArcadeEntryHost, which the
// program sets; none of it is required (a missing hook does nothing). Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

struct ArcadeEntryHost {
  static inline std::vector<std::string> CommandLine;
  static inline std::function<void(int width, int height, bool fullScreen)> SetResolution;
  static inline std::function<void()> Quit;
  // Forgets the command line and the hooks.
  static void Clear();
};

class ArcadeEntry final : public Platform::SceneComponent {
 public:
  static constexpr const char* LaunchScene = "Launch";

 protected:
  void Awake() override;
};

class ArcadeMapEntry final : public Platform::SceneComponent {
 protected:
  void Awake() override;
};

// A test panel whose four button handlers do nothing.
class MultiplayerTest final : public Platform::SceneComponent {
 public:
  std::string Input;  // the panel's text field; no handler reads it
  void SinglePlayer() {}
  void MultiplayerCreate() {}
  void MultiplayerJoin() {}
  void Replay() {}
};

}  // namespace VORN::BrackMoor
