/*
 * Passes logins, token reads and resume events on to the social facades and keeps no state of its
 * own. A login initialises the social service on demand, and its completion logs the result and
 * then runs the caller's callback. A resume is reported only once the service is initialised, so
 * before that it has no effect.
 */
#include "Shell/Services/FacebookManager.h"

#include <stdexcept>

#include "platform/services/ServiceFacades.h"
#include "platform/services/ShellServiceFacades.h"

namespace VORN::BrackMoor {

namespace {

// Turns a missing token into an exception, so the two getters need no check of their own. Each
// call fetches the token anew: an id and a token read around a new login may belong to different
// logins.
Platform::SocialAccessToken CurrentToken() {
  auto token = Platform::ShellServiceFacades::Current().Login->CurrentAccessToken();
  if (!token) throw std::logic_error("there is no current access token");
  return *token;
}

}  // namespace

Platform::Routine FacebookManager::Initialize(ProgressCallback progressCallback) {
  return ReportLoaded(std::move(progressCallback));
}

bool FacebookManager::IsLoggedIn() const { return Platform::ShellServiceFacades::Current().Login->IsLoggedIn(); }

std::string FacebookManager::FacebookId() const { return CurrentToken().UserId; }

std::string FacebookManager::FacebookAccessToken() const { return CurrentToken().TokenString; }

void FacebookManager::Login(const std::vector<std::string>& permissions, std::function<void()> callback) {
  Platform::SocialService& social = *Platform::ServiceFacades::Current().Social;
  if (!social.IsInitialized()) social.Init();
  // The callback is moved into the lambda because it must outlast this call. The manager itself is
  // not captured, so the completion does not touch it.
  Platform::ShellServiceFacades::Current().Login->LogInWithReadPermissions(permissions, [callback = std::move(callback)] {
    const Platform::SocialLogin& login = *Platform::ShellServiceFacades::Current().Login;
    // The token itself is a secret: the line says only whether there is one.
    Platform::Log::Info(std::string("Facebook Login: ") + (login.IsLoggedIn() ? "True" : "False") + ", " +
                        (login.CurrentAccessToken() ? "token present" : "no token"));
    if (callback) callback();
  });
}

void FacebookManager::OnApplicationPause(bool paused) {
  Platform::SocialService& social = *Platform::ServiceFacades::Current().Social;
  if (!paused && social.IsInitialized()) social.ActivateApp();
}

}  // namespace VORN::BrackMoor
