#pragma once
// NotificationManager: the kernel's service for local notifications. It schedules, cancels and
// lists notifications through the local-notifications package and relays the app's focus
// changes to the scripts.
//
// At creation it takes the package's manager, sets its mode to QueueAndClear and registers the
// one channel; when the package cannot initialise, the manager is dropped for good and every
// operation behaves as without one (no ids, empty texts, nothing raised). While the service
// lives, the package shows each notification once it is due (every frame, from the first). Main
// thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Shell/Services/TamsoSingleton.h"

namespace VORN::Platform {
class LocalNotifications;
}

namespace VORN::BrackMoor {

class NotificationManager final : public TamsoSingleton<NotificationManager> {
 public:
  static constexpr std::string_view Name = "NotificationManager";
  static constexpr std::string_view ChannelId = "default_notifications";
  static constexpr std::string_view ChannelName = "Default Notifications";
  static constexpr std::string_view ChannelDescription = "Default Notifications";
  static constexpr std::string_view DefaultSmallIcon = "icon_small";
  static constexpr std::string_view DefaultLargeIcon = "icon_large";

  // The package's operating-mode flags.
  enum class OperatingMode : std::int32_t {
    NoQueue = 0,
    Queue = 1,
    ClearOnForegrounding = 2,
    QueueAndClear = 3,
    RescheduleAfterClearing = 4,
    QueueClearAndReschedule = 7,
  };

  Platform::Routine Initialize(ProgressCallback progressCallback) override;

  std::optional<std::int32_t> SendNotification(std::string_view title, std::string_view body, double timeInSeconds);
  std::optional<std::int32_t> SendNotificationWithoutTitle(std::string_view body, double timeInSeconds);
  void CancelNotification(std::optional<std::int32_t> notificationId);
  void SetMode(std::string_view mode);
  std::string GetCurrentMode() const;
  std::string GetPendingNotificationStatusString() const;
  std::optional<std::int32_t> GetLastNotificationId() const;
  void RegisterFocusChangeCallback(std::function<void(bool)> callback) { m_focusChangedCallback = std::move(callback); }
  void DeregisterFocusChangeCallback() { m_focusChangedCallback = nullptr; }
  bool HasPackage() const noexcept { return m_manager != nullptr; }

  // The mode parsed from text: enumerator names (case-sensitive, comma-separated, combined) or a
  // number; none when it is neither.
  static std::optional<std::int32_t> ParseMode(std::string_view text);
  // The mode's name: the enumerator of that value, else the named flags it is made of joined by
  // ", ", else the number.
  static std::string ModeName(std::int32_t mode);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Platform::Routine ShowDueNotifications();
  Platform::LocalNotifications* m_manager = nullptr;
  std::function<void(bool)> m_focusChangedCallback;
};

}  // namespace VORN::BrackMoor
