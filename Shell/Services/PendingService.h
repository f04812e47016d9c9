#pragma once
// The shape of a service whose own behaviour is not in this build yet: the service base with its
// loading weight and an initialisation that reports 1 at once. Each service class gets its real
// body in its own files; the kernel creates it the same way either way.

#include "Shell/Services/TamsoSingleton.h"

namespace VORN::BrackMoor {

template <class T, int Weight = 1>
class PendingService : public TamsoSingleton<T> {
 public:
  Platform::Routine Initialize(ProgressCallback progressCallback) override {
    return ReportLoaded(std::move(progressCallback));
  }
  float LoadingWeight() const override { return static_cast<float>(Weight); }
};

}  // namespace VORN::BrackMoor
