#pragma once
// The frame loop as the simulation's clock sees it (FixedStepPlatform): its rendered-frame
// count, its time (the fixed-step clock inside a fixed step) and its fixed-step interval, which
// the clock sets after every tick. The backend's device as scripts reach it (ScriptDevice). And
// the fixed camera of a level until a camera rig exists.

#include "Engine/Host/HostSeams.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Simulation/Input/FixedStepPlatform.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/HostBackend.h"
#include "vorn/engine/spawn_wave.pb.h"

namespace VORN::Engine::QVBridge {

class FrameLoopPlatform final : public Simulation::FixedStepPlatform {
 public:
  explicit FrameLoopPlatform(Platform::Host::FrameLoop& loop) : m_loop(loop) {}
  std::int32_t RenderedFrameCount() const override { return m_loop.Time().FrameCount; }
  float Time() const override { return static_cast<float>(m_loop.Time().Time()); }
  void SetFixedStepInterval(float seconds) override { m_loop.SetFixedDeltaTime(seconds); }

 private:
  Platform::Host::FrameLoop& m_loop;
};

// The backend's screen-sleep switch for the scripts (HostScene::Device). The backend must
// outlive it.
class BackendDevice final : public Scripting::ScriptDevice {
 public:
  explicit BackendDevice(Platform::Host::HostBackend& backend) : m_backend(backend) {}
  void SetScreenSleep(bool allowed) override { m_backend.SetScreenSleep(allowed); }

 private:
  Platform::Host::HostBackend& m_backend;
};

// Places the loop's main camera from the level's camera settings (a fixed camera on the focal
// point; the lens and pixel size stay the camera's own).
class FixedCameraRig final : public CameraRig {
 public:
  explicit FixedCameraRig(Platform::Host::Camera& camera) : m_camera(camera) {}
  void LoadSettings(const vorn::engine::proto::CameraSettings* settings) override {
    Platform::Host::FixedCameraSettings fixed;
    if (settings != nullptr) {
      fixed.FocalPointX = static_cast<float>(settings->focal_point_x());
      fixed.FocalPointZ = static_cast<float>(settings->focal_point_y());
      fixed.PitchDegrees = static_cast<float>(settings->pitch_angle_degree());
      if (settings->pan_area_length_x() > 0) fixed.AreaWidth = static_cast<float>(settings->pan_area_length_x());
      fixed.AreaHeight = static_cast<float>(settings->pan_area_height_y());
    }
    m_camera = Platform::Host::MakeFixedCamera(fixed, m_camera);
  }
  void LoadFinished() override { m_loaded = true; }
  bool Loaded() const noexcept { return m_loaded; }

 private:
  Platform::Host::Camera& m_camera;
  bool m_loaded = false;
};

}  // namespace VORN::Engine::QVBridge
