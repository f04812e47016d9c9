#pragma once
// FacebookManager: the kernel's service for the social service. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class FacebookManager final : public PendingService<FacebookManager> {
 public:
  static constexpr std::string_view Name = "FacebookManager";
};

}  // namespace VORN::BrackMoor
