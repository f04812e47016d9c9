#pragma once
// Facades that turn every call into a ServiceCall: the service, the operation and its arguments
// as text, in call order. Keys handed to a service (project key, developer key, app id) are never
// kept: their argument reads "present" or "absent". Parameter maps are compact JSON objects in
// their own member order; a missing social parameter map is "null".
//
// RecordingServices keeps the calls in memory for tests; LedgerServices (LedgerServices.h)
// writes them into the SQLite ledger.

#include <string>
#include <vector>

#include "platform/services/ServiceFacades.h"

namespace VORN::Platform {

struct ServiceCall {
  std::string Service;  // "analytics", "attribution", "install", "social", "crash"
  std::string Call;
  std::vector<std::string> Arguments;
  bool operator==(const ServiceCall&) const = default;
};

class ServiceCallFacades {
 public:
  ServiceCallFacades();
  virtual ~ServiceCallFacades() = default;
  ServiceCallFacades(const ServiceCallFacades&) = delete;
  ServiceCallFacades& operator=(const ServiceCallFacades&) = delete;

  // Every facade of this object, ready for ServiceFacades::Install.
  ServiceFacades Facades();

  // Makes the social service report itself initialised (or not) without a recorded call. Its
  // Init call initialises it too.
  void SetSocialInitialized(bool initialized) { m_social.initialized = initialized; }

  // Writes one call of another facade (the shell's own services, ShellServiceCalls.h).
  void Write(ServiceCall call) { Record(std::move(call)); }

 protected:
  virtual void Record(ServiceCall call) = 0;

 private:
  struct Analytics final : ProductAnalytics {
    ServiceCallFacades* owner = nullptr;
    void SetLogging(bool enabled) override;
    void Init(std::string_view projectKey) override;
    void SetUserId(std::string_view id) override;
    void SetUserPropertyString(std::string_view name, std::string_view value) override;
    void SetUserPropertyNumber(std::string_view name, double value) override;
    void SetUserPropertyBoolean(std::string_view name, bool value) override;
    void SetUserPropertyLong(std::string_view name, std::int64_t value) override;
    void SetUserPropertyList(std::string_view name, const std::vector<std::string>& values) override;
    void SetUserProperties(const AnalyticsParameters& properties) override;
    void LogEvent(std::string_view name, const AnalyticsParameters* parameters) override;
    void LogRevenue(double amount) override;
  };
  struct Attribution final : AttributionTracker {
    ServiceCallFacades* owner = nullptr;
    void Start(std::string_view developerKey) override;
    void SendEvent(const AttributionEvent& event) override;
  };
  struct Install final : InstallAttribution {
    ServiceCallFacades* owner = nullptr;
    void Start(std::string_view appId) override;
  };
  struct Social final : SocialService {
    ServiceCallFacades* owner = nullptr;
    bool initialized = false;
    bool IsInitialized() const override { return initialized; }
    void Init() override;
    void ActivateApp() override;
    void LogAppEvent(std::string_view name, float valueToSum, const AnalyticsParameters* parameters) override;
  };
  struct Crash final : CrashAnalytics {
    ServiceCallFacades* owner = nullptr;
    void SetUserId(std::string_view id) override;
    void LogEvent(std::string_view predefinedEvent, const OrderedParameters& parameters) override;
    void SetCustomKey(std::string_view key, std::string_view value) override;
  };

  void RecordCall(std::string_view service, std::string_view call, std::vector<std::string> arguments);

  Analytics m_analytics;
  Attribution m_attribution;
  Install m_install;
  Social m_social;
  Crash m_crash;
};

class RecordingServices final : public ServiceCallFacades {
 public:
  RecordingServices() = default;
  const std::vector<ServiceCall>& Calls() const noexcept { return m_calls; }
  // The calls to one service, in order.
  std::vector<ServiceCall> CallsTo(std::string_view service) const;
  void Clear() { m_calls.clear(); }

 protected:
  void Record(ServiceCall call) override { m_calls.push_back(std::move(call)); }

 private:
  std::vector<ServiceCall> m_calls;
};

}  // namespace VORN::Platform
