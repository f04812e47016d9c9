#pragma once
// The single place through which the app reports analytics. Each report fans out, in a fixed
// order, to the outside services installed in ServiceFacades (platform/services): product
// analytics, the attribution tracker, the social service's app events (only while it reports
// itself initialised) and the crash-reporting analytics channel. Every operation is static, takes
// effect at once and keeps no queue: what a service does with a report is its own affair.
//
// Every report is also handed to one replaceable observer (none by default), so that tests and
// tools can read what the game reported without installing the services.
//
// The first-day play-time tracker (LogGameTime) is a routine the kernel runs. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/routines/Routine.h"
#include "platform/services/ServiceFacades.h"

namespace VORN::Platform {

// What the logger reported, as its observer sees it.
struct AnalyticsReport {
  enum class Kind : std::int32_t {
    Event,              // Name with Parameters
    EventJson,          // Name with Json (the parameters as JSON object text; empty: none)
    UserPropertyLong,   // Name = Value (a whole number)
    UserProperty,       // Name = Value (a number)
    UserPropertyString, // Name = Value (a text)
    View,               // Name with Value = the content id (a text)
    Rating,             // Name with Value (a number)
    LevelComplete,
    Achievement,
    AddToCart,
    AddToWishList,
    CheckoutStart,
    RegistrationComplete,
    Search,
    TutorialComplete,
  };
  Kind Type = Kind::Event;
  std::string Name;
  std::map<std::string, AnalyticsValue> Parameters;
  std::string Json;
  AnalyticsValue Value;
};

class EventLogger {
 public:
  using Sink = std::function<void(const AnalyticsReport&)>;
  // Replaces the observer; an empty one sees nothing. Returns the previous observer.
  static Sink SetSink(Sink sink);

  // Developer events (such as "Wave Start") are reported only while this is on; scripts set it.
  static inline bool LogDevEvents = false;
  // Set by the soft restart just before the app restarts itself; reported by the next Init.
  static inline bool IsRestart = false;
  static inline std::string GameTimeKey = "GameTime";
  static inline std::string PlayerFirstOpenUtcTimeKey = "PlayerFirstOpenUtcTime";
  static const AnalyticsParameters EMPTY_PROPERTIES;

  // The product-analytics project key (a deployment setting; a release build has none built in).
  static inline std::string ProjectKey;

  // The device as Init reports it.
  struct DeviceReport {
    std::string InstallMode;
    std::string InstallName;
    std::string DeviceName;
    std::string DeviceModel;
    double DeviceMemory = 0;  // megabytes
    std::string ProcessorType;
    std::string GraphicsDeviceName;
    std::string GraphicsDeviceVendor;
    std::string GraphicsDeviceVersion;
    std::int32_t ScreenWidth = 0;
    std::int32_t ScreenHeight = 0;
    double ScreenDpi = 0;
    std::string InternetReachability;
  };
  // This machine as the platform reports it, unless a report was set with SetDeviceReport.
  static DeviceReport CurrentDevice();
  static void SetDeviceReport(std::optional<DeviceReport> report);

  // The current coordinated universal time in Unix seconds; replaceable for tests.
  static inline std::function<double()> UtcNowSeconds;

  // The crash-reporting service's analytics channel as the logger reaches it.
  struct FirebaseHelper {
    // Generic user properties and events do not reach this channel.
    static void SetUserProperty(std::string_view key, std::string_view value);
    static void LogEvent(std::string_view name, const AnalyticsParameters& parameters);
    // Only letters, digits and "_", cut to the first 40 characters.
    static std::string NormalizeName(std::string_view name);
  };

  static void Init();
  static void SetUserId(std::string_view id);
  static void SetUserPropertyString(std::string_view name, std::string_view value);
  static void SetUserProperty(std::string_view name, double value);
  static void SetUserPropertyBoolean(std::string_view name, bool value);
  static void SetUserPropertyLong(std::string_view name, std::int64_t value);
  static void SetUserPropertyList(std::string_view name, const std::vector<std::string>& values);
  // Throws std::invalid_argument (and sets nothing) when `value` is not a 64-bit integer.
  static void SetUserPropertyLongFromString(std::string_view name, std::string_view value);
  static void SetUserProperties(const AnalyticsParameters& properties);

  static void LogEvent(std::string_view name, AnalyticsParameters parameters);
  // The parameters as JSON object text. Empty text: no parameters; text that does not parse: the
  // event without a parameter map; any JSON value other than an object: std::invalid_argument is
  // thrown and nothing is sent. Members that are arrays or objects are passed as their compact
  // JSON text.
  static void LogEvent(std::string_view name, std::string_view json);

  static void LogRevenue(double amount);
  static void LogAdView();
  static void LogVivideAdView(std::string_view placementId);
  static void LogView(std::string_view name, std::string_view contentId);
  static void LogRating(std::string_view name, double value);
  static void LogLevelComplete(std::string_view name);
  static void LogAchievement(std::string_view name);
  static void LogAddToCart(std::string_view name);
  static void LogAddToWishList(std::string_view name);
  static void LogCheckoutStart(std::string_view name);
  static void LogRegistrationComplete(std::string_view name);
  static void LogSearch(std::string_view name);
  static void LogTutorialComplete(std::string_view name);
  static void LogKochavaAndFacebook(AttributionEventType kochavaType, std::string_view facebookType, std::string_view name);

  static void LogUserTime(float currentTime, bool firstOpen, bool firstDay);
  // The first-day play-time tracker, a per-frame routine for the caller to run.
  static Routine LogGameTime();

  static std::string toLowerCamelCase(std::string_view name);
  static std::string toDeltaDnaEventName(std::string_view name);
  static std::string toDeltaDnaParameterName(std::string_view name);
  static std::string convertDeltaDnaSpecialParameterNames(std::string_view name);

  // Back to the initial static state: no observer, the settings of the table, no device report,
  // the real clock (tests).
  static void ResetForTests();
};

}  // namespace VORN::Platform
