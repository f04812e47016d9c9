/*
 * Each camera enters one process-wide list on construction and leaves it on destruction, so a loop
 * over Live() must not create or destroy cameras.
 */
#include "Engine/Ui/InGame/FrameCamera.h"

#include <algorithm>

namespace VORN::Engine::Ui {

namespace {
std::vector<FrameCamera*>& LiveCameras() {
  static std::vector<FrameCamera*> cameras;
  return cameras;
}
}  // namespace

FrameCamera::FrameCamera() { LiveCameras().push_back(this); }

FrameCamera::~FrameCamera() { std::erase(LiveCameras(), this); }

const std::vector<FrameCamera*>& FrameCamera::Live() noexcept { return LiveCameras(); }

}  // namespace VORN::Engine::Ui
