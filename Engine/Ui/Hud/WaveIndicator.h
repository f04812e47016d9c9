#pragma once
// WaveIndicatorController: the wave indicator of the top bar and the call-wave buttons. The hub
// hands it every wave status frame of a pass. Main thread only.

#include <cstdint>
#include <memory>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class WaveIndicatorController {
 public:
  explicit WaveIndicatorController(UiManager& manager);
  ~WaveIndicatorController();
  WaveIndicatorController(const WaveIndicatorController&) = delete;
  WaveIndicatorController& operator=(const WaveIndicatorController&) = delete;

  void Update(const Ui::WaveStatusFrame& frame);

 private:
  UiManager& m_manager;
};

}  // namespace VORN::Engine::QVBridge
