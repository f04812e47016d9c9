#pragma once
// The private helpers that the interface's functions share: error reports, the script log
// switch, and the host flag that turns reported errors into raised ones.

#include <string>

namespace VORN::Engine::Scripting {

struct ApiSupport {
  // The level host's play setting: reported errors are raised into the calling script.
  static inline bool ThrowTriggerErrorAsException = false;

  // Raises `message` when ThrowTriggerErrorAsException is on; otherwise writes it (with the hint
  // where to see the stack) as an error while script logging is on.
  static void ReportError(const std::string& message);
  // Script logging is on with the build's debug log; the first refusal of the run says why.
  static bool ShouldOutputLog();
  // Forgets that the one-time notice was written (for tests).
  static void ResetLogNotice();
};

}  // namespace VORN::Engine::Scripting
