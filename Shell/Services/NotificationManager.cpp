/*
 * Wraps the platform's notification facade behind one borrowed pointer, m_manager, which Awake
 * obtains, configures and then keeps or drops. Scheduling, cancelling and mode calls test that
 * pointer first, so after a failed set-up they do nothing or give an empty result. A send turns a
 * relative delay into an absolute delivery time, a routine started in Awake asks the facade every
 * frame to show what is due, and the status text lists what still waits. Mode text and flag
 * numbers are converted both ways through a single name table.
 */
#include "Shell/Services/NotificationManager.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "Shell/Services/QuarneManager.h"
#include "platform/localization/Localization.h"
#include "platform/services/ShellServiceFacades.h"

namespace VORN::BrackMoor {

namespace {

using Mode = NotificationManager::OperatingMode;

// Kept in ascending order of value because ModeName walks it backwards and must meet a combined
// flag such as QueueAndClear (3) before its parts 2 and 1. The values repeat those of
// OperatingMode in the header, so the two change together.
constexpr std::array<std::pair<std::string_view, std::int32_t>, 6> ModeNames{{
    {"NoQueue", 0},
    {"Queue", 1},
    {"ClearOnForegrounding", 2},
    {"QueueAndClear", 3},
    {"RescheduleAfterClearing", 4},
    {"QueueClearAndReschedule", 7},
}};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "yyyy/MM/dd HH:mm:ss" in local time.
std::string LocalTimeText(std::chrono::system_clock::time_point time) {
  // Flooring, unlike truncation, moves a time before 1970 to the earlier second: -0.5 s becomes
  // -1, not 0.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0, so the stored values 124 and 2 print as 2024/03.
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

Platform::Routine NotificationManager::Initialize(ProgressCallback progressCallback) {
  return ReportLoaded(std::move(progressCallback));
}

void NotificationManager::Awake() {
  m_manager = Platform::ShellServiceFacades::Current().Notifications;
  m_manager->SetMode(static_cast<std::int32_t>(Mode::QueueAndClear));
  Platform::NotificationChannel channel;
  channel.Id = std::string(ChannelId);
  channel.Name = std::string(ChannelName);
  channel.Description = std::string(ChannelDescription);
  if (!m_manager->Initialize(channel)) {
    // Returning here also leaves out the focus handler and the per-frame routine, so a dropped
    // manager gets no further calls from this service's set-up.
    m_manager = nullptr;
    return;
  }
  // The handler is removed again when the service is destroyed (OnDestroy).
  m_manager->SetFocusHandler([this](bool hasFocus) {
    // The member is read at each focus change, so a callback registered or removed after Awake
    // takes effect without installing the handler again.
    if (m_focusChangedCallback) m_focusChangedCallback(hasFocus);
  });
  StartRoutine(ShowDueNotifications());
}

Platform::Routine NotificationManager::ShowDueNotifications() {
  for (;;) {
    // The call comes before the wait, so entries that are already due when the routine starts do
    // not wait for another frame.
    if (m_manager != nullptr) m_manager->ShowDue(std::chrono::system_clock::now());
    co_await Platform::NextFrame{};
  }
}

void NotificationManager::OnDestroy() {
  // The facade's handler captures this service; left in place, a later focus change would call
  // into a destroyed object.
  if (m_manager != nullptr) m_manager->SetFocusHandler(nullptr);
  TamsoSingleton::OnDestroy();
}

// Gives back the id from the facade's Schedule, or none without a manager. The delay counts from
// QuarneManager::UtcNow: 90.0 means a minute and a half from now, and a negative delay gives a
// time already past.
std::optional<std::int32_t> NotificationManager::SendNotification(std::string_view title, std::string_view body,
                                                                  double timeInSeconds) {
  if (m_manager == nullptr) return std::nullopt;
  Platform::PendingNotification notification;
  notification.Title = std::string(title);
  notification.Body = std::string(body);
  notification.Group = std::string(ChannelId);
  // Seconds beyond what a time point holds are clamped (a script may pass anything).
  const double seconds = std::isfinite(timeInSeconds) ? std::clamp(timeInSeconds, -1e10, 1e10) : 0.0;
  // Going through a floating-point duration keeps fractions, so 1.5 is not cut to 1 before the
  // cast to the clock's tick. A NaN or infinite delay has become 0 by now, which makes the entry
  // due at once.
  notification.DeliveryTime = QuarneManager::UtcNow() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                            std::chrono::duration<double>(seconds));
  notification.SmallIcon = std::string(DefaultSmallIcon);
  notification.LargeIcon = std::string(DefaultLargeIcon);
  notification.Reschedule = false;
  return m_manager->Schedule(std::move(notification));
}

std::optional<std::int32_t> NotificationManager::SendNotificationWithoutTitle(std::string_view body, double timeInSeconds) {
  // Without a translation the key itself becomes the title, so the notification still carries one.
  const std::string title =
      Platform::LocalizationManager::GetTranslation("ui/notification/title").value_or(std::string("ui/notification/title"));
  return SendNotification(title, body, timeInSeconds);
}

// An empty id is ignored, so a caller can pass on the result of a send that scheduled nothing.
void NotificationManager::CancelNotification(std::optional<std::int32_t> notificationId) {
  if (m_manager != nullptr && notificationId) m_manager->Cancel(*notificationId);
}

std::optional<std::int32_t> NotificationManager::ParseMode(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  const char first = text.front();
  if ((first >= '0' && first <= '9') || first == '-' || first == '+') {
    std::int32_t number = 0;
    // std::from_chars reads a leading minus but not a plus, so the plus is stepped over by hand.
    const char* begin = text.data() + (first == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
    // The whole text must be used up: "3x" gives none, and so does a number too large for 32 bits.
    // Numbers are not checked against the known flags.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return number;
  }
  std::int32_t mode = 0;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view name = Trim(text.substr(0, comma));
    const auto found = std::find_if(ModeNames.begin(), ModeNames.end(), [name](const auto& entry) { return entry.first == name; });
    // One unknown name rejects the whole text. An empty part counts as unknown, so "Queue," gives
    // none, while "Queue, ClearOnForegrounding" gives 1 | 2 = 3.
    if (found == ModeNames.end()) return std::nullopt;
    mode |= found->second;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return mode;
}

std::string NotificationManager::ModeName(std::int32_t mode) {
  for (const auto& [name, value] : ModeNames) {
    if (value == mode) return std::string(name);
  }
  // Named flags from the largest down, written smallest first.
  std::int32_t left = mode;
  std::vector<std::string_view> parts;
  for (auto it = ModeNames.rbegin(); it != ModeNames.rend() && left != 0; ++it) {
    // A value of 0 has to be skipped because the mask test holds for it whatever is left. For mode
    // 5, RescheduleAfterClearing (4) is taken first, 3 and 2 do not fit the remaining 1, and Queue
    // does: "Queue, RescheduleAfterClearing".
    if (it->second != 0 && (left & it->second) == it->second) {
      parts.push_back(it->first);
      left &= ~it->second;
    }
  }
  // A leftover unknown bit discards the names found so far: 9 prints as "9", not as "Queue".
  if (left != 0 || parts.empty()) return std::to_string(mode);
  std::string text;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) text += (text.empty() ? "" : ", ") + std::string(*it);
  return text;
}

void NotificationManager::SetMode(std::string_view mode) {
  if (m_manager == nullptr) return;
  // Text that cannot be parsed switches to NoQueue; it does not keep the current mode.
  m_manager->SetMode(ParseMode(mode).value_or(static_cast<std::int32_t>(Mode::NoQueue)));
}

std::string NotificationManager::GetCurrentMode() const {
  return m_manager != nullptr ? ModeName(m_manager->Mode()) : std::string();
}

std::string NotificationManager::GetPendingNotificationStatusString() const {
  if (m_manager == nullptr) return {};
  std::vector<Platform::PendingNotification> pending = m_manager->Pending();
  // Sorts a local vector; the stable sort leaves entries with equal delivery times in the order
  // the facade gave them.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const auto& a, const auto& b) { return a.DeliveryTime < b.DeliveryTime; });
  const auto now = QuarneManager::UtcNow();
  std::string text;
  for (const Platform::PendingNotification& entry : pending) {
    // Negative for an overdue entry. After rounding, 2.5 shows as 2 and 3.5 as 4.
    const double remaining = std::chrono::duration<double>(entry.DeliveryTime - now).count();
    // Halves go to the even neighbour (the default rounding mode).
    const auto rounded = static_cast<long long>(std::nearbyint(remaining));
    text += fmt::format("ID: <color=#2C87C9>{}</color> is scheduled at <color=#2C87C9>{}</color>.", entry.Id,
                        LocalTimeText(entry.DeliveryTime));
    text += fmt::format(" Remaining Seconds: <color=#2C87C9>{}</color>\n", rounded);
    text += "        Content: <color=#D69D85>" + entry.Body + "</color>\n";
  }
  return text.empty() ? std::string("No Pending Notifications") : text;
}

std::optional<std::int32_t> NotificationManager::GetLastNotificationId() const {
  return Platform::ShellServiceFacades::Current().Notifications->LastOpenedId();
}

}  // namespace VORN::BrackMoor
