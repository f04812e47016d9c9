#pragma once
// The damage numbers and floating texts of the HUD. The hub calls Update once a pass and
// Release when it goes. Main thread only.

#include <cstdint>
#include <memory>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class DamageNumberController {
 public:
  explicit DamageNumberController(UiManager& manager);
  ~DamageNumberController();
  DamageNumberController(const DamageNumberController&) = delete;
  DamageNumberController& operator=(const DamageNumberController&) = delete;

  void Update();
  // Gives back every piece (the hub is going).
  void Release();

 private:
  UiManager& m_manager;
};

class FloatingTextController {
 public:
  explicit FloatingTextController(UiManager& manager);
  ~FloatingTextController();
  FloatingTextController(const FloatingTextController&) = delete;
  FloatingTextController& operator=(const FloatingTextController&) = delete;

  void Update();
  void Release();

 private:
  UiManager& m_manager;
};

}  // namespace VORN::Engine::QVBridge
