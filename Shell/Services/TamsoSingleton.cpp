/*
 * A routine without any wait that reports full progress when a callback is set.
 */
#include "Shell/Services/TamsoSingleton.h"

namespace VORN::BrackMoor {

Platform::Routine ReportLoaded(ProgressCallback progressCallback) {
  if (progressCallback) progressCallback(1.0f);
  co_return;
}

}  // namespace VORN::BrackMoor
