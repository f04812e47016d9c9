/*
 * Logs one warning per distinct name for effect kinds without a drawing; reported names survive
 * Clear, so loading them again logs nothing.
 */
#include "Animation/Effects/PendingEffectManagers.h"

#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

Platform::Routine PendingEffectManager::ASyncLoadUnits(std::vector<std::string> unitNames) {
  for (const std::string& name : unitNames) {
    if (m_reported.insert(name).second) {
      Platform::Log::Warning("The " + m_kindName + " " + name + " is not shown: its kind has no drawing yet");
    }
  }
  co_return;
}

}  // namespace VORN::ZQ_AnimationSystem
