#pragma once
// CommandIndicator: one of the move, failed and rally command markers, made by the hub from its
// template. The hub calls Update once a pass. Main thread only.

#include <cstdint>
#include <memory>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class CommandIndicator {
 public:
  CommandIndicator(UiManager& manager, Platform::Canvas::Node* prototype);
  ~CommandIndicator();
  CommandIndicator(const CommandIndicator&) = delete;
  CommandIndicator& operator=(const CommandIndicator&) = delete;

  void Update();

 private:
  UiManager& m_manager;
};

}  // namespace VORN::Engine::QVBridge
