/*
 * Finishes its loading step through ReportLoaded, drops send requests, and clears the stored
 * callback before running it, so one result answers at most one callback.
 */
#include "Shell/Services/SMSManager.h"

#include <utility>

namespace VORN::BrackMoor {

Platform::Routine SMSManager::Initialize(ProgressCallback progressCallback) {
  return ReportLoaded(std::move(progressCallback));
}

void SMSManager::SendSMSTo(const std::string& to, SendCallback callback) {
  (void)to;
  (void)callback;
}

void SMSManager::OnSendSMSResult(int result) {
  if (!m_curCallBack) return;
  SendCallback callback = std::exchange(m_curCallBack, nullptr);
  callback(result != 0);
}

}  // namespace VORN::BrackMoor
