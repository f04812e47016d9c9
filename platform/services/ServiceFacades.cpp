/*
 * Keeps the process-wide set of service pointers and renders values and event types as text. The
 * set is a function-local static that starts with objects that do nothing, and Install skips null
 * slots, so a slot read through Current is never null. Install returns the whole set it replaced,
 * which lets a caller put it back later. The pointers are plain and nothing here locks or frees
 * them.
 */
#include "platform/services/ServiceFacades.h"

#include <array>
#include <charconv>

namespace VORN::Platform {

std::string AnalyticsValueText(const AnalyticsValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(std::int64_t whole) const { return std::to_string(whole); }
    std::string operator()(double number) const {
      // 32 characters are enough: the longest shortest-form double takes 24, as in
      // -2.2250738585072014e-308.
      std::array<char, 32> buffer{};
      // std::to_chars ignores the locale, so the decimal sign is a point everywhere. It writes no
      // terminator, which is why result.ptr marks the end of the text.
      const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
      return std::string(buffer.data(), result.ptr);
    }
    std::string operator()(bool truth) const { return truth ? "true" : "false"; }
    std::string operator()(const std::string& text) const { return text; }
  };
  return std::visit(Visitor{}, value);
}

// The returned views point at string literals and stay valid for the whole run. Several names
// contain blanks that the enumerators lack, such as "Level Complete".
std::string_view AttributionEventTypeName(AttributionEventType type) {
  switch (type) {
    case AttributionEventType::Purchase: return "Purchase";
    case AttributionEventType::AdView: return "Ad View";
    case AttributionEventType::View: return "View";
    case AttributionEventType::Rating: return "Rating";
    case AttributionEventType::LevelComplete: return "Level Complete";
    case AttributionEventType::Achievement: return "Achievement";
    case AttributionEventType::AddToCart: return "Add To Cart";
    case AttributionEventType::AddToWishList: return "Add To Wish List";
    case AttributionEventType::CheckoutStart: return "Checkout Start";
    case AttributionEventType::RegistrationComplete: return "Registration Complete";
    case AttributionEventType::Search: return "Search";
    case AttributionEventType::TutorialComplete: return "Tutorial Complete";
  }
  // Reached only by a number cast to the enum that matches no enumerator.
  return "Unknown";
}

namespace {

struct NoAnalytics final : ProductAnalytics {
  void SetLogging(bool) override {}
  void Init(std::string_view) override {}
  void SetUserId(std::string_view) override {}
  void SetUserPropertyString(std::string_view, std::string_view) override {}
  void SetUserPropertyNumber(std::string_view, double) override {}
  void SetUserPropertyBoolean(std::string_view, bool) override {}
  void SetUserPropertyLong(std::string_view, std::int64_t) override {}
  void SetUserPropertyList(std::string_view, const std::vector<std::string>&) override {}
  void SetUserProperties(const AnalyticsParameters&) override {}
  void LogEvent(std::string_view, const AnalyticsParameters*) override {}
  void LogRevenue(double) override {}
};
struct NoAttribution final : AttributionTracker {
  void Start(std::string_view) override {}
  void SendEvent(const AttributionEvent&) override {}
};
struct NoInstall final : InstallAttribution {
  void Start(std::string_view) override {}
};
struct NoSocial final : SocialService {
  // Stays false even after Init, so a caller that checks first keeps seeing this service as not
  // started.
  bool IsInitialized() const override { return false; }
  void Init() override {}
  void ActivateApp() override {}
  void LogAppEvent(std::string_view, float, const AnalyticsParameters*) override {}
};
struct NoCrash final : CrashAnalytics {
  void SetUserId(std::string_view) override {}
  void LogEvent(std::string_view, const OrderedParameters&) override {}
  void SetCustomKey(std::string_view, std::string_view) override {}
};

ServiceFacades NoFacades() {
  // Static objects keep the returned pointers valid after the function ends, and each call returns
  // the same five addresses.
  static NoAnalytics analytics;
  static NoAttribution attribution;
  static NoInstall install;
  static NoSocial social;
  static NoCrash crash;
  return {&analytics, &attribution, &install, &social, &crash};
}

ServiceFacades& Installed() {
  // Built on first use, so a call made during static initialisation already finds a filled set.
  static ServiceFacades facades = NoFacades();
  return facades;
}

}  // namespace

const ServiceFacades& ServiceFacades::Current() { return Installed(); }

ServiceFacades ServiceFacades::Install(const ServiceFacades& facades) {
  ServiceFacades& installed = Installed();
  // A copy, taken before the slots change; installed is a reference and would show the new set by
  // the time of the return.
  const ServiceFacades previous = installed;
  // With only Analytics given, the other four slots keep what they had. The returned set is
  // complete, so installing it again restores every slot.
  if (facades.Analytics) installed.Analytics = facades.Analytics;
  if (facades.Attribution) installed.Attribution = facades.Attribution;
  if (facades.InstallTracker) installed.InstallTracker = facades.InstallTracker;
  if (facades.Social) installed.Social = facades.Social;
  if (facades.Crash) installed.Crash = facades.Crash;
  return previous;
}

// Assigns into the same static object, so a reference obtained earlier from Current sees the
// change too.
void ServiceFacades::ResetForTests() { Installed() = NoFacades(); }

}  // namespace VORN::Platform
