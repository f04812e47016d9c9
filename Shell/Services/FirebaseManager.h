#pragma once
// FirebaseManager: the kernel's service for crash reporting and its analytics channel. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class FirebaseManager final : public PendingService<FirebaseManager> {
 public:
  static constexpr std::string_view Name = "FirebaseManager";
};

}  // namespace VORN::BrackMoor
