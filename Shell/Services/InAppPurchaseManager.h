#pragma once
// InAppPurchaseManager: the kernel's service for the store. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class InAppPurchaseManager final : public PendingService<InAppPurchaseManager> {
 public:
  static constexpr std::string_view Name = "InAppPurchaseManager";
};

}  // namespace VORN::BrackMoor
