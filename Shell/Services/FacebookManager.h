#pragma once
// FacebookManager: the kernel's social-login service. It logs the player in with the social
// service, exposes the resulting user id and access token, and reports an app activation when
// the app resumes. The login state is the social service's own. Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Shell/Services/TamsoSingleton.h"

namespace VORN::BrackMoor {

class FacebookManager final : public TamsoSingleton<FacebookManager> {
 public:
  static constexpr std::string_view Name = "FacebookManager";

  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 1.0f; }

  bool IsLoggedIn() const;
  // Throw std::logic_error without a current access token.
  std::string FacebookId() const;
  std::string FacebookAccessToken() const;
  // Logs in with `permissions` (initialising the social service first when needed); `callback`
  // is called with no arguments whatever the outcome.
  void Login(const std::vector<std::string>& permissions, std::function<void()> callback);
  // The host's pause notification: resuming reports an app activation.
  void OnApplicationPause(bool paused);
};

}  // namespace VORN::BrackMoor
