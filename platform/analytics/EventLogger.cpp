/*
 * Passes analytics calls on to the service facades for product analytics, crash reporting, social
 * app events and attribution, and hands many of them as an AnalyticsReport to one optional
 * observer. The services come first and the observer last, so a call that throws on the way leaves
 * no report. Init starts product analytics, describes the device through user properties and then
 * logs the launch event. LogGameTime is a routine that adds up play time in the preferences and
 * reports it during the first day. The observer, the device override, the clock hook and the
 * preference keys are shared state that ResetForTests puts back.
 */
#include "platform/analytics/EventLogger.h"

#include <sys/utsname.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "platform/build/Build.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Platform {

// Gives events with empty JSON text a non-null parameter pointer. A null pointer is passed instead
// for text that does not parse and for ratings.
const AnalyticsParameters EventLogger::EMPTY_PROPERTIES{};

namespace {

// Created on first use, so it is ready even for a call made during static initialisation. The
// reference lets SetSink and ResetForTests replace the stored function.
EventLogger::Sink& CurrentSink() {
  static EventLogger::Sink sink;
  return sink;
}

std::optional<EventLogger::DeviceReport>& DeviceOverride() {
  static std::optional<EventLogger::DeviceReport> report;
  return report;
}

// An empty sink means nobody is listening, and the report is dropped.
void Observe(AnalyticsReport report) {
  const EventLogger::Sink& sink = CurrentSink();
  if (sink) sink(report);
}

void ObserveNamed(AnalyticsReport::Kind kind, std::string_view name, AnalyticsValue value = {}) {
  AnalyticsReport report;
  report.Type = kind;
  report.Name = std::string(name);
  report.Value = std::move(value);
  Observe(std::move(report));
}

// Asks for the current facades on each call and keeps no copy here. Callers dereference the
// members directly, so the facades must be in place before the first event or property.
const ServiceFacades& Services() { return ServiceFacades::Current(); }

// The crash-reporting channel's predefined events and parameters.
namespace Crash {
// These strings are sent as they stand, so changing one starts a different event or parameter in
// the collected data.
constexpr std::string_view ViewItem = "view_item";
constexpr std::string_view LevelEnd = "level_end";
constexpr std::string_view UnlockAchievement = "unlock_achievement";
constexpr std::string_view AddToCart = "add_to_cart";
constexpr std::string_view AddToWishlist = "add_to_wishlist";
constexpr std::string_view BeginCheckout = "begin_checkout";
constexpr std::string_view Search = "search";
constexpr std::string_view TutorialComplete = "tutorial_complete";
constexpr const char* ItemId = "item_id";
constexpr const char* ItemName = "item_name";
constexpr const char* ItemCategory = "item_category";
constexpr const char* LevelName = "level_name";
constexpr const char* Success = "success";
constexpr const char* AchievementId = "achievement_id";
constexpr const char* Quantity = "quantity";
constexpr const char* TransactionId = "transaction_id";
constexpr const char* SearchTerm = "search_term";
}  // namespace Crash

void CrashEvent(std::string_view event, CrashAnalytics::OrderedParameters parameters = {}) {
  Services().Crash->LogEvent(event, parameters);
}

// The item name doubles as its id, and each call counts as one piece. The quantity is spelled as
// std::int64_t so that it travels as a 64-bit integer.
CrashAnalytics::OrderedParameters CartParameters(std::string_view name) {
  return {{Crash::Quantity, std::int64_t{1}},
          {Crash::ItemId, std::string(name)},
          {Crash::ItemName, std::string(name)},
          {Crash::ItemCategory, std::string("default")}};
}

// Maps one JSON value to one analytics value. Nested arrays and objects have no counterpart and
// become compact JSON text, for example [1, 2] turns into "[1,2]".
AnalyticsValue FromJson(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return {};
    case Type::boolean: return value.get<bool>();
    case Type::number_integer: return value.get<std::int64_t>();
    // The parser gives non-negative integers this type, so an ordinary 5 arrives here and leaves
    // as a signed 5. From 9223372036854775808 (2^63) upwards the number no longer fits
    // std::int64_t and goes on as a double, which may round it.
    case Type::number_unsigned: {
      const auto whole = value.get<std::uint64_t>();
      if (whole <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(whole);
      return static_cast<double>(whole);
    }
    case Type::number_float: return value.get<double>();
    case Type::string: return value.get<std::string>();
    // A negative indent keeps the text on one line, and the replace handler substitutes invalid
    // UTF-8 where the default handler would throw.
    default: return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}


// Builds the report afresh on each call. Fields not assigned here, such as the install name, the
// graphics vendor and the screen values, keep what DeviceReport starts with.
EventLogger::DeviceReport DetectDevice() {
  EventLogger::DeviceReport report;
  const DeviceFacts& facts = Device::Facts();
  report.InstallMode = "NonPackaged";
  utsname names{};
  // uname returns 0 on success. After a failure the device name, model and processor type stay as
  // they were, and the rest is still filled in.
  if (uname(&names) == 0) {
    report.DeviceName = names.nodename;
    report.DeviceModel = names.machine;
    report.ProcessorType = names.machine;
  }
  report.DeviceMemory = facts.SystemMemorySizeMb;
  report.GraphicsDeviceName = facts.GraphicsDeviceName;
  report.GraphicsDeviceVersion = "OpenGL ES 3.0";
  report.InternetReachability = "ReachableViaLocalAreaNetwork";
  return report;
}

double RealUtcNowSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The hook is looked up on each call, so a replaced clock also takes effect in a LogGameTime
// routine that is already running.
double UtcNow() { return EventLogger::UtcNowSeconds ? EventLogger::UtcNowSeconds() : RealUtcNowSeconds(); }

// Waits until the engine's clock has advanced by a number of seconds.
struct WaitSeconds {
  // A point on the start-up clock, not a duration: to wait 2 seconds at 100, the caller passes
  // 102.
  float until;
  bool IsDone() const { return Device::RealtimeSinceStartup() >= until; }
};

}  // namespace

// Returns the previous sink so that the caller can put it back afterwards.
EventLogger::Sink EventLogger::SetSink(Sink sink) { return std::exchange(CurrentSink(), std::move(sink)); }

// An override replaces the whole report; it is not merged with detected values.
EventLogger::DeviceReport EventLogger::CurrentDevice() { return DeviceOverride() ? *DeviceOverride() : DetectDevice(); }
void EventLogger::SetDeviceReport(std::optional<DeviceReport> report) { DeviceOverride() = std::move(report); }

void EventLogger::FirebaseHelper::SetUserProperty(std::string_view, std::string_view) {}
void EventLogger::FirebaseHelper::LogEvent(std::string_view, const AnalyticsParameters&) {}

// Keeps ASCII letters, digits and underscores and drops everything else, so "Screen density (DPI)"
// becomes "ScreendensityDPI". The limit of 40 counts kept characters only. A name with nothing to
// keep gives an empty string.
std::string EventLogger::FirebaseHelper::NormalizeName(std::string_view name) {
  std::string normalized;
  for (const char c : name) {
    if (normalized.size() == 40) break;
    // std::isalnum needs a value in the unsigned char range; a negative char would be undefined
    // behaviour. The 0x80 test keeps the result independent of the locale for bytes outside ASCII.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && (std::isalnum(u) != 0 || c == '_')) normalized.push_back(c);
  }
  return normalized;
}

// Set ProjectKey and IsRestart before calling this, because both are read here. The logging switch
// is set before the service starts, and the launch event comes last, after the user properties
// have been sent.
void EventLogger::Init() {
  Log::Info("EventLogger init");
  ProductAnalytics& analytics = *Services().Analytics;
  analytics.SetLogging(Build::OutputDebugLog);
  analytics.Init(ProjectKey);
  const DeviceReport device = CurrentDevice();
  SetUserPropertyString("Install Mode", device.InstallMode);
  SetUserPropertyString("Install Name", device.InstallName);
  SetUserPropertyString("Device Name", device.DeviceName);
  SetUserPropertyString("Device Model", device.DeviceModel);
  SetUserProperty("Device Memory", device.DeviceMemory);
  SetUserPropertyString("Processor Type", device.ProcessorType);
  SetUserPropertyString("Graphics Device Name", device.GraphicsDeviceName);
  SetUserPropertyString("Graphics Device Vendor", device.GraphicsDeviceVendor);
  SetUserPropertyString("Graphics Device Version", device.GraphicsDeviceVersion);
  // Sent as one text, for example "1920 x 1080" for a width of 1920 and a height of 1080.
  SetUserPropertyString("Screen Size", std::to_string(device.ScreenWidth) + " x " + std::to_string(device.ScreenHeight));
  SetUserProperty("Screen density (DPI)", device.ScreenDpi);
  SetUserPropertyBoolean("IsRestart", IsRestart);
  SetUserPropertyString("Internet Reachability", device.InternetReachability);
  LogEvent("App Launch", AnalyticsParameters{{"Restart", IsRestart}});
}

void EventLogger::SetUserId(std::string_view id) {
  Services().Analytics->SetUserId(id);
  Services().Crash->SetUserId(id);
}

void EventLogger::SetUserPropertyString(std::string_view name, std::string_view value) {
  Services().Analytics->SetUserPropertyString(name, value);
  FirebaseHelper::SetUserProperty(name, value);
  ObserveNamed(AnalyticsReport::Kind::UserPropertyString, name, std::string(value));
}
void EventLogger::SetUserProperty(std::string_view name, double value) {
  Services().Analytics->SetUserPropertyNumber(name, value);
  FirebaseHelper::SetUserProperty(name, AnalyticsValueText(value));
  ObserveNamed(AnalyticsReport::Kind::UserProperty, name, value);
}
void EventLogger::SetUserPropertyBoolean(std::string_view name, bool value) {
  Services().Analytics->SetUserPropertyBoolean(name, value);
  FirebaseHelper::SetUserProperty(name, value ? "True" : "False");
}
// Keeps the value an integer all the way. Through the double overload, whole numbers above
// 9007199254740992 (2^53) could lose their last digits.
void EventLogger::SetUserPropertyLong(std::string_view name, std::int64_t value) {
  Services().Analytics->SetUserPropertyLong(name, value);
  FirebaseHelper::SetUserProperty(name, std::to_string(value));
  ObserveNamed(AnalyticsReport::Kind::UserPropertyLong, name, value);
}
void EventLogger::SetUserPropertyList(std::string_view name, const std::vector<std::string>& values) {
  Services().Analytics->SetUserPropertyList(name, values);
  std::string joined;
  // The separator goes before every element but the first: {"a", "b"} gives "a,b" and an empty
  // list gives an empty string.
  for (std::size_t i = 0; i < values.size(); ++i) joined += (i == 0 ? "" : ",") + values[i];
  FirebaseHelper::SetUserProperty(name, joined);
}
void EventLogger::SetUserPropertyLongFromString(std::string_view name, std::string_view value) {
  std::int64_t whole = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, error] = std::from_chars(value.data(), end, whole);
  // The whole text must be one decimal integer. "-5" passes, while "12x" stops before the end, and
  // "+5", a leading space or a value beyond 64 bits fails to parse. The exception is thrown before
  // any service has seen the property.
  if (value.empty() || error != std::errc() || ptr != end) {
    throw std::invalid_argument("The user property \"" + std::string(name) + "\" is not a 64-bit integer.");
  }
  SetUserPropertyLong(name, whole);
}
void EventLogger::SetUserProperties(const AnalyticsParameters& properties) {
  Services().Analytics->SetUserProperties(properties);
  for (const auto& [name, value] : properties) FirebaseHelper::SetUserProperty(name, AnalyticsValueText(value));
}

// The parameters are taken by value, so this call owns them: the services read them through a
// pointer and the report takes them over at the end. The move has to stay behind those reads.
void EventLogger::LogEvent(std::string_view name, AnalyticsParameters parameters) {
  Services().Analytics->LogEvent(name, &parameters);
  FirebaseHelper::LogEvent(name, parameters);
  if (Services().Social->IsInitialized()) Services().Social->LogAppEvent(name, 0.0f, &parameters);
  AnalyticsReport report;
  report.Type = AnalyticsReport::Kind::Event;
  report.Name = std::string(name);
  report.Parameters = std::move(parameters);
  Observe(std::move(report));
}

// Takes the parameters as JSON text and has four outcomes: empty text sends the empty set,
// unparsable text sends a null pointer, an object is converted key by key, and other valid JSON
// throws. The observer receives the original text, not the converted values.
void EventLogger::LogEvent(std::string_view name, std::string_view json) {
  const auto observe = [&] {
    AnalyticsReport report;
    report.Type = AnalyticsReport::Kind::EventJson;
    report.Name = std::string(name);
    report.Json = std::string(json);
    Observe(std::move(report));
  };
  if (json.empty()) {
    Services().Analytics->LogEvent(name, &EMPTY_PROPERTIES);
    if (Services().Social->IsInitialized()) Services().Social->LogAppEvent(name, 0.0f, &EMPTY_PROPERTIES);
    observe();
    return;
  }
  // The last argument turns parse exceptions off, so bad text yields a discarded value that the
  // next test catches.
  const nlohmann::json parsed = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (parsed.is_discarded()) {
    Services().Analytics->LogEvent(name, nullptr);
    if (Services().Social->IsInitialized()) Services().Social->LogAppEvent(name, 0.0f, nullptr);
    observe();
    return;
  }
  // Valid JSON such as 5 or [1] has no parameter names. It throws before any service or the
  // observer is told.
  if (!parsed.is_object()) {
    throw std::invalid_argument("The parameters of the event \"" + std::string(name) + "\" are not a JSON object.");
  }
  AnalyticsParameters parameters;
  for (const auto& [key, value] : parsed.items()) parameters[key] = FromJson(value);
  Services().Analytics->LogEvent(name, &parameters);
  if (Services().Social->IsInitialized()) Services().Social->LogAppEvent(name, 0.0f, &parameters);
  observe();
}

void EventLogger::LogRevenue(double amount) {
  Services().Analytics->LogRevenue(amount);
  // The braces fill AttributionEvent by position, here and in the calls below: type, name, amount,
  // content id, rating value, and three texts used for ads. Changing the field order means
  // changing every one of these lists.
  AttributionEvent event{AttributionEventType::Purchase, {}, amount, {}, {}, {}, {}, {}};
  Services().Attribution->SendEvent(event);
}

void EventLogger::LogAdView() {
  Services().Attribution->SendEvent({AttributionEventType::AdView, "Ad View", {}, {}, {}, {}, {}, {}});
}

void EventLogger::LogVivideAdView(std::string_view placementId) {
  Services().Attribution->SendEvent({AttributionEventType::AdView, "Ad View", {}, {}, {}, std::string("VivideAds"),
                                     std::string("Rewarded Video"), std::string(placementId)});
}

void EventLogger::LogView(std::string_view name, std::string_view contentId) {
  if (Services().Social->IsInitialized()) {
    const AnalyticsParameters parameters{{"fb_description", std::string(name)}, {"fb_content_id", std::string(contentId)}};
    Services().Social->LogAppEvent("fb_mobile_content_view", 1.0f, &parameters);
  }
  Services().Attribution->SendEvent(
      {AttributionEventType::View, std::string(name), {}, std::string(contentId), {}, {}, {}, {}});
  CrashEvent(Crash::ViewItem, {{Crash::ItemId, std::string(contentId)},
                               {Crash::ItemName, std::string(contentId)},
                               {Crash::ItemCategory, std::string(name)}});
  ObserveNamed(AnalyticsReport::Kind::View, name, std::string(contentId));
}

void EventLogger::LogRating(std::string_view name, double value) {
  if (Services().Social->IsInitialized()) {
    // The social service takes a float, so the rating may be rounded here; attribution and the
    // observer get the full double.
    Services().Social->LogAppEvent("fb_mobile_rate", static_cast<float>(value), nullptr);
  }
  Services().Attribution->SendEvent({AttributionEventType::Rating, std::string(name), {}, {}, value, {}, {}, {}});
  ObserveNamed(AnalyticsReport::Kind::Rating, name, value);
}

// Shared first half of the milestone events. The social event is sent only once that service is
// initialised, while attribution gets its event regardless. Callers then add the crash-channel
// event, where there is one, and the observer report.
void EventLogger::LogKochavaAndFacebook(AttributionEventType kochavaType, std::string_view facebookType, std::string_view name) {
  if (Services().Social->IsInitialized()) {
    const AnalyticsParameters parameters{{"fb_description", std::string(name)}};
    Services().Social->LogAppEvent(facebookType, 1.0f, &parameters);
  }
  Services().Attribution->SendEvent({kochavaType, std::string(name), {}, {}, {}, {}, {}, {}});
}

void EventLogger::LogLevelComplete(std::string_view name) {
  LogKochavaAndFacebook(AttributionEventType::LevelComplete, "fb_mobile_level_achieved", name);
  CrashEvent(Crash::LevelEnd, {{Crash::LevelName, std::string(name)}, {Crash::Success, std::string("true")}});
  ObserveNamed(AnalyticsReport::Kind::LevelComplete, name);
}
void EventLogger::LogAchievement(std::string_view name) {
  LogKochavaAndFacebook(AttributionEventType::Achievement, "fb_mobile_achievement_unlocked", name);
  CrashEvent(Crash::UnlockAchievement, {{Crash::AchievementId, std::string(name)}});
  ObserveNamed(AnalyticsReport::Kind::Achievement, name);
}
void EventLogger::LogAddToCart(std::string_view name) {
  LogKochavaAndFacebook(AttributionEventType::AddToCart, "fb_mobile_add_to_cart", name);
  CrashEvent(Crash::AddToCart, CartParameters(name));
  ObserveNamed(AnalyticsReport::Kind::AddToCart, name);
}
void EventLogger::LogAddToWishList(std::string_view name) {
  LogKochavaAndFacebook(AttributionEventType::AddToWishList, "fb_mobile_add_to_wishlist", name);
  CrashEvent(Crash::AddToWishlist, CartParameters(name));
  ObserveNamed(AnalyticsReport::Kind::AddToWishList, name);
}
void EventLogger::LogCheckoutStart(std::string_view name) {
  LogKochavaAndFacebook(AttributionEventType::CheckoutStart, "fb_mobile_initiated_checkout", name);
  CrashEvent(Crash::BeginCheckout, {{Crash::TransactionId, std::string(name)}});
  ObserveNamed(AnalyticsReport::Kind::CheckoutStart, name);
}
void EventLogger::LogRegistrationComplete(std::string_view name) {
  LogKochavaAndFacebook(AttributionEventType::RegistrationComplete, "fb_mobile_complete_registration", name);
  ObserveNamed(AnalyticsReport::Kind::RegistrationComplete, name);
}
void EventLogger::LogSearch(std::string_view name) {
  LogKochavaAndFacebook(AttributionEventType::Search, "fb_mobile_search", name);
  CrashEvent(Crash::Search, {{Crash::SearchTerm, std::string(name)}});
  ObserveNamed(AnalyticsReport::Kind::Search, name);
}
void EventLogger::LogTutorialComplete(std::string_view name) {
  LogKochavaAndFacebook(AttributionEventType::TutorialComplete, "fb_mobile_tutorial_completion", name);
  CrashEvent(Crash::TutorialComplete);
  ObserveNamed(AnalyticsReport::Kind::TutorialComplete, name);
}

// The two flags are independent: in the first session both properties get the same time, and in a
// later session on the first day only the second is updated.
void EventLogger::LogUserTime(float currentTime, bool firstOpen, bool firstDay) {
  if (firstOpen) SetUserProperty("First Session Time", currentTime);
  if (firstDay) SetUserProperty("First Day Time", currentTime);
}

// Runs until a day has passed since the first open or the total play time exceeds 86400 seconds.
// The total is the time stored by earlier sessions plus the time since this start: 590 stored and
// 5 running give 595.
Routine EventLogger::LogGameTime() {
  constexpr float OneDay = 86400.0f;
  constexpr float LoggingPeriod = 60.0f;
  constexpr float SavePeriod = 10.0f;
  Preferences& preferences = Preferences::Shared();
  // Must be read before the key is written below. It stays fixed for the whole session, so later
  // reports still count as the first session.
  const bool firstOpen = !preferences.HasKey(GameTimeKey);
  float storedTime = 0.0f;
  if (firstOpen) {
    preferences.SetFloat(GameTimeKey, Device::RealtimeSinceStartup());
  } else {
    storedTime = preferences.GetFloat(GameTimeKey);
  }
  float currentTime = storedTime + Device::RealtimeSinceStartup();
  // One reading serves both as the stored first-open time and for the comparison, so on a first
  // run the difference is exactly 0 and the day counts as the first.
  const auto now = static_cast<float>(UtcNow());
  float firstOpenTime = now;
  if (preferences.HasKey(PlayerFirstOpenUtcTimeKey)) {
    firstOpenTime = preferences.GetFloat(PlayerFirstOpenUtcTimeKey);
  } else {
    preferences.SetFloat(PlayerFirstOpenUtcTimeKey, now);
  }
  bool firstDay = now - firstOpenTime <= OneDay;
  // After the first day nothing more is saved or reported, and the routine ends without waiting a
  // frame.
  if (!firstDay) co_return;
  preferences.SetFloat(GameTimeKey, currentTime);
  LogUserTime(currentTime, firstOpen, true);
  float lastSave = currentTime;
  float lastReport = currentTime;
  co_await NextFrame{};
  while (firstDay && currentTime <= OneDay) {
    currentTime = storedTime + Device::RealtimeSinceStartup();
    // When the day runs out here, the current pass still finishes, so a due save is made and a due
    // report carries the first-session time only.
    firstDay = static_cast<float>(UtcNow()) - firstOpenTime <= OneDay;
    // The loop looks about every 2 seconds, so this is a minimum gap: with the last save at 595,
    // the next comes at the first pass that sees 605 or more.
    if (currentTime - lastSave >= SavePeriod) {
      preferences.SetFloat(GameTimeKey, currentTime);
      lastSave = currentTime;
    }
    if (currentTime - lastReport >= LoggingPeriod) {
      LogUserTime(currentTime, firstOpen, firstDay);
      lastReport = currentTime;
    }
    co_await WaitSeconds{Device::RealtimeSinceStartup() + 2.0f};
  }
}

// Lowers the first letter and drops everything but ASCII letters and digits; later letters keep
// their case. "App Launch" gives "appLaunch", but "first session" gives "firstsession". Digits
// ahead of the first letter are dropped, so "2nd Level" gives "ndLevel".
std::string EventLogger::toLowerCamelCase(std::string_view name) {
  std::string converted;
  bool letterSeen = false;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') {
      converted.push_back(letterSeen ? c : static_cast<char>(c - 'A' + 'a'));
      letterSeen = true;
    } else if (c >= 'a' && c <= 'z') {
      converted.push_back(c);
      letterSeen = true;
    } else if (c >= '0' && c <= '9') {
      if (letterSeen) converted.push_back(c);
    }
  }
  return converted;
}

std::string EventLogger::toDeltaDnaEventName(std::string_view name) { return toLowerCamelCase(name); }

std::string EventLogger::toDeltaDnaParameterName(std::string_view name) {
  // The conversion must come first, because the reserved words are compared in lower case: "Level"
  // becomes "level" and then "zq_level".
  return convertDeltaDnaSpecialParameterNames(toLowerCamelCase(name));
}

// Only an exact match gets the prefix, so "levelName" passes unchanged.
std::string EventLogger::convertDeltaDnaSpecialParameterNames(std::string_view name) {
  for (const std::string_view reserved : {"name", "class", "level", "mode", "type", "source"}) {
    if (name == reserved) return "zq_" + std::string(name);
  }
  return std::string(name);
}

// Restores the shared settings only. Values already stored in the preferences under these keys
// stay there.
void EventLogger::ResetForTests() {
  CurrentSink() = nullptr;
  DeviceOverride().reset();
  LogDevEvents = false;
  IsRestart = false;
  GameTimeKey = "GameTime";
  PlayerFirstOpenUtcTimeKey = "PlayerFirstOpenUtcTime";
  ProjectKey.clear();
  UtcNowSeconds = nullptr;
}

}  // namespace VORN::Platform
