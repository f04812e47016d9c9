#pragma once
// IngameDebugStarter: lets a level scene be started on its own, without the launch scene. On the
// first frame after its scene was built it deactivates the scene's other top-level objects
// (objects carrying the UI event system keep running), builds the kernel and its services when
// none exists (the analytics logger first, then the kernel's language data, then every service's
// initialisation), prepares the app-level scripts' data from the level source the tools gave the
// level host (a debug save, the creep level, the map save pairs), then activates those objects
// again and destroys its own object.
//
// The level host's source is VORNPlayer::OverridingLevelSource; VORNPlayer::NoBrackMoor() skips
// the save and the creep level. Script values are handed over as arguments, never as source
// text; the creep level is a number. A missing script function or a save that is no SaveFile
// stops the starter with the error logged, and the scene's objects then stay inactive. Main
// thread only.

#include "platform/routines/Routine.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

// Marks the scene object carrying the canvas's event system: the starter leaves it running.
class UiEventSystemObject final : public Platform::SceneComponent {};

class IngameDebugStarter final : public Platform::SceneComponent {
 protected:
  void Awake() override;

 private:
  Platform::Routine Run();
};

}  // namespace VORN::BrackMoor
