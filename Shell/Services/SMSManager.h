#pragma once
// SMSManager: the kernel's service for text messages. Sending is not offered on any platform of
// this build: SendSMSTo does nothing and never calls back. Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "Shell/Services/TamsoSingleton.h"

namespace VORN::BrackMoor {

class SMSManager final : public TamsoSingleton<SMSManager> {
 public:
  static constexpr std::string_view Name = "SMSManager";
  using SendCallback = std::function<void(bool sent)>;

  // Reports 1 at once.
  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 1.0f; }

  // Does nothing; `callback` is not called.
  void SendSMSTo(const std::string& to, SendCallback callback);
  // Calls the stored callback, if any, with `result` != 0 and forgets it.
  void OnSendSMSResult(int result);

 private:
  SendCallback m_curCallBack;
};

}  // namespace VORN::BrackMoor
