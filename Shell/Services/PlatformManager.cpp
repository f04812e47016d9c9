/*
 * Starts one endless routine in Awake that waits for the next frame, then pumps the Games and
 * Translation facades, fetching the current facade set anew each time.
 */
#include "Shell/Services/PlatformManager.h"

#include "platform/services/ShellServiceFacades.h"

namespace VORN::BrackMoor {

Platform::Routine PlatformManager::Initialize(ProgressCallback progressCallback) {
  return ReportLoaded(std::move(progressCallback));
}

void PlatformManager::Awake() { StartRoutine(PumpFacades()); }

Platform::Routine PlatformManager::PumpFacades() {
  for (;;) {
    co_await Platform::NextFrame{};
    const Platform::ShellServiceFacades& facades = Platform::ShellServiceFacades::Current();
    facades.Games->Pump();
    facades.Translation->Pump();
  }
}

}  // namespace VORN::BrackMoor
