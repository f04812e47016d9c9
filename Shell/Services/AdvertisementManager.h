#pragma once
// AdvertisementManager: the kernel's service for rewarded ads. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class AdvertisementManager final : public PendingService<AdvertisementManager> {
 public:
  static constexpr std::string_view Name = "AdvertisementManager";
};

}  // namespace VORN::BrackMoor
