#pragma once
// NPCManager: the kernel's service for the home page's characters. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class NPCManager final : public PendingService<NPCManager> {
 public:
  static constexpr std::string_view Name = "NPCManager";
};

}  // namespace VORN::BrackMoor
