#pragma once
// AndroidPerformanceTunerManager: the kernel's service for the device performance tuner. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class AndroidPerformanceTunerManager final : public PendingService<AndroidPerformanceTunerManager> {
 public:
  static constexpr std::string_view Name = "AndroidPerformanceTunerManager";
};

}  // namespace VORN::BrackMoor
