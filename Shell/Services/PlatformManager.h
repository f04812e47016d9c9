#pragma once
// PlatformManager: the kernel's service for the content platform (published level packages). Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class PlatformManager final : public PendingService<PlatformManager> {
 public:
  static constexpr std::string_view Name = "PlatformManager";
};

}  // namespace VORN::BrackMoor
