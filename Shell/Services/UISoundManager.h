#pragma once
// UISoundManager: the kernel's service for the UI sounds. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class UISoundManager final : public PendingService<UISoundManager> {
 public:
  static constexpr std::string_view Name = "UISoundManager";
};

}  // namespace VORN::BrackMoor
