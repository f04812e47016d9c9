#pragma once
// The analytics facade the game reports to. The phone's analytics services do not exist here:
// every report goes to one replaceable sink (none by default, and then the report is dropped),
// so that a host can forward them and tests can read them. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace VORN::Platform {

// A parameter value of an event: absent, a whole number, a number, a truth value or a text.
using AnalyticsValue = std::variant<std::monostate, std::int64_t, double, bool, std::string>;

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
  // Replaces the sink; an empty one drops every report. Returns the previous sink.
  static Sink SetSink(Sink sink);

  // Developer events (such as "Wave Start") are reported only while this is on.
  static bool LogDevEvents;

  static void LogEvent(std::string_view name, std::map<std::string, AnalyticsValue> parameters);
  static void LogEvent(std::string_view name, std::string_view json);
  static void SetUserPropertyLong(std::string_view key, std::int64_t value);
  static void SetUserProperty(std::string_view key, double value);
  static void SetUserPropertyString(std::string_view key, std::string_view value);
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
};

}  // namespace VORN::Platform
