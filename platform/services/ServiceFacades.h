#pragma once
// The outside services the app reports to, as the shell calls them: product analytics, the
// attribution tracker and the install-attribution tracker, the social service's app events, and
// the crash-reporting service's analytics channel with its crash-report metadata.
//
// The phone's SDKs do not exist here. Each facade is an interface; the installed set starts as
// no-op implementations. Tests install a RecordingServices (RecordingServices.h), a real game the
// local LedgerServices (LedgerServices.h), which writes every call into one SQLite ledger.
// Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace VORN::Platform {

// A parameter value of an event: absent, a whole number, a number, a truth value or a text.
using AnalyticsValue = std::variant<std::monostate, std::int64_t, double, bool, std::string>;
using AnalyticsParameters = std::map<std::string, AnalyticsValue>;

// Renders a value as invariant text: whole numbers in decimal, numbers with the shortest form
// that reads back the same, "true"/"false", texts unchanged, nothing as "".
std::string AnalyticsValueText(const AnalyticsValue& value);

class ProductAnalytics {
 public:
  virtual ~ProductAnalytics() = default;
  virtual void SetLogging(bool enabled) = 0;
  virtual void Init(std::string_view projectKey) = 0;
  virtual void SetUserId(std::string_view id) = 0;
  virtual void SetUserPropertyString(std::string_view name, std::string_view value) = 0;
  virtual void SetUserPropertyNumber(std::string_view name, double value) = 0;
  virtual void SetUserPropertyBoolean(std::string_view name, bool value) = 0;
  virtual void SetUserPropertyLong(std::string_view name, std::int64_t value) = 0;
  virtual void SetUserPropertyList(std::string_view name, const std::vector<std::string>& values) = 0;
  virtual void SetUserProperties(const AnalyticsParameters& properties) = 0;
  // `parameters` absent: the event carries no parameter map at all.
  virtual void LogEvent(std::string_view name, const AnalyticsParameters* parameters) = 0;
  virtual void LogRevenue(double amount) = 0;
};

// The attribution tracker's standard event types.
enum class AttributionEventType : std::int32_t {
  Purchase,
  AdView,
  View,
  Rating,
  LevelComplete,
  Achievement,
  AddToCart,
  AddToWishList,
  CheckoutStart,
  RegistrationComplete,
  Search,
  TutorialComplete,
};
std::string_view AttributionEventTypeName(AttributionEventType type);

struct AttributionEvent {
  AttributionEventType Type = AttributionEventType::View;
  std::string Name;
  std::optional<double> Price;
  std::optional<std::string> ContentId;
  std::optional<double> RatingValue;
  std::optional<std::string> AdNetworkName;
  std::optional<std::string> AdType;
  std::optional<std::string> AdPlacement;
};

class AttributionTracker {
 public:
  virtual ~AttributionTracker() = default;
  virtual void Start(std::string_view developerKey) = 0;
  virtual void SendEvent(const AttributionEvent& event) = 0;
};

// The second attribution tracker: the launch flow starts it with its app id; nothing reports to it.
class InstallAttribution {
 public:
  virtual ~InstallAttribution() = default;
  virtual void Start(std::string_view appId) = 0;
};

class SocialService {
 public:
  virtual ~SocialService() = default;
  virtual bool IsInitialized() const = 0;
  virtual void Init() = 0;
  virtual void ActivateApp() = 0;
  // `parameters` absent: the event carries no parameter map at all.
  virtual void LogAppEvent(std::string_view name, float valueToSum, const AnalyticsParameters* parameters) = 0;
};

// The crash-reporting service's analytics channel (predefined events with parameters in a fixed
// order) and its crash-report metadata.
class CrashAnalytics {
 public:
  using OrderedParameters = std::vector<std::pair<std::string, AnalyticsValue>>;
  virtual ~CrashAnalytics() = default;
  virtual void SetUserId(std::string_view id) = 0;
  virtual void LogEvent(std::string_view predefinedEvent, const OrderedParameters& parameters) = 0;
  virtual void SetCustomKey(std::string_view key, std::string_view value) = 0;
};

// The installed facades. Each slot always holds an implementation (no-op until replaced); the
// objects installed are not owned and must outlive their installation.
struct ServiceFacades {
  ProductAnalytics* Analytics = nullptr;
  AttributionTracker* Attribution = nullptr;
  InstallAttribution* InstallTracker = nullptr;
  SocialService* Social = nullptr;
  CrashAnalytics* Crash = nullptr;

  static const ServiceFacades& Current();
  // Installs every non-null slot of `facades`; returns the set installed before.
  static ServiceFacades Install(const ServiceFacades& facades);
  // Back to the no-op implementations (tests).
  static void ResetForTests();
};

// Test helper: installs `facades` for its lifetime, then restores the previous set.
class ScopedServiceFacades {
 public:
  explicit ScopedServiceFacades(const ServiceFacades& facades) : m_previous(ServiceFacades::Install(facades)) {}
  ~ScopedServiceFacades() { ServiceFacades::Install(m_previous); }
  ScopedServiceFacades(const ScopedServiceFacades&) = delete;
  ScopedServiceFacades& operator=(const ScopedServiceFacades&) = delete;

 private:
  ServiceFacades m_previous;
};

}  // namespace VORN::Platform
