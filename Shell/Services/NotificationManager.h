#pragma once
// NotificationManager: the kernel's service for local notifications. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class NotificationManager final : public PendingService<NotificationManager> {
 public:
  static constexpr std::string_view Name = "NotificationManager";
};

}  // namespace VORN::BrackMoor
