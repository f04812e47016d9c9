#pragma once
// SMSManager: the kernel's service for the text-message channel. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class SMSManager final : public PendingService<SMSManager> {
 public:
  static constexpr std::string_view Name = "SMSManager";
};

}  // namespace VORN::BrackMoor
