#pragma once
// PlatformManager: the kernel's service for the platform's own services. It gives the platform
// game services and the online translation their frames: once per rendered frame it pumps them,
// so that answers that fall due reach their callers on the main thread, also after the routine
// that asked has given up. Its other duties come with the level launch.

#include "Shell/Services/TamsoSingleton.h"

namespace VORN::BrackMoor {

class PlatformManager final : public TamsoSingleton<PlatformManager> {
 public:
  static constexpr std::string_view Name = "PlatformManager";

  Platform::Routine Initialize(ProgressCallback progressCallback) override;

 protected:
  void Awake() override;

 private:
  static Platform::Routine PumpFacades();
};

}  // namespace VORN::BrackMoor
