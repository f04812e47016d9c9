#pragma once
// DataManager: the kernel's service for the static data files. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 35 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class DataManager final : public PendingService<DataManager, 35> {
 public:
  static constexpr std::string_view Name = "DataManager";
};

}  // namespace VORN::BrackMoor
