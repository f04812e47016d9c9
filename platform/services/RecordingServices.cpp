/*
 * Turns calls on five service interfaces into uniform text records. Each nested facade formats its
 * arguments as strings and passes them to its owner's RecordCall, which builds one ServiceCall and
 * hands it to the virtual Record, so the subclass decides where records end up. The facades are
 * members of the object that owns them, and Facades() gives out pointers to them, so that object
 * must outlive their use. RecordingServices appends to a vector, which CallsTo filters by service
 * name.
 */
#include "platform/services/RecordingServices.h"

#include <nlohmann/json.hpp>

namespace VORN::Platform {

namespace {

using Json = nlohmann::ordered_json;

// An absent value stays visible as JSON null instead of being dropped. The other overloads keep
// the JSON type apart: the whole number 3 prints as 3, the double 3.0 as 3.0 and the text "3" with
// its quotes.
Json ValueJson(const AnalyticsValue& value) {
  struct Visitor {
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(std::int64_t whole) const { return whole; }
    Json operator()(double number) const { return number; }
    Json operator()(bool truth) const { return truth; }
    Json operator()(const std::string& text) const { return text; }
  };
  return std::visit(Visitor{}, value);
}

// Texts that are not well-formed UTF-8 are written with replacement characters, never refused.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Accepts both the sorted parameter map and the crash service's vector of pairs, since iterating
// either yields a name and a value. The ordered JSON type keeps the order of insertion, so a
// vector's order survives.
template <class Map>
std::string ParametersText(const Map& parameters) {
  // An explicit object makes an empty map print as {}. A default-constructed Json would print
  // null, the text that stands for a missing map.
  Json object = Json::object();
  // A name repeated in a vector keeps its first place and takes its last value: a=1, b=2, a=3
  // gives {"a":3,"b":2}.
  for (const auto& [name, value] : parameters) object[name] = ValueJson(value);
  return Dump(object);
}

// Tests emptiness alone, so a key made of one blank still reads "present".
std::string Presence(std::string_view secret) { return secret.empty() ? "absent" : "present"; }
std::string Text(std::string_view text) { return std::string(text); }
// Uses the shortest text form, so 2.0 reads "2" here, while the same double inside a parameter map
// prints as 2.0.
std::string Number(double value) { return AnalyticsValueText(value); }

}  // namespace

// The back pointers start as null and the recording methods follow them unchecked, so they are set
// before a facade can be handed out. Copying is deleted, which keeps them from naming a different
// object.
ServiceCallFacades::ServiceCallFacades() {
  m_analytics.owner = this;
  m_attribution.owner = this;
  m_install.owner = this;
  m_social.owner = this;
  m_crash.owner = this;
}

ServiceFacades ServiceCallFacades::Facades() { return {&m_analytics, &m_attribution, &m_install, &m_social, &m_crash}; }

void ServiceCallFacades::RecordCall(std::string_view service, std::string_view call, std::vector<std::string> arguments) {
  Record({std::string(service), std::string(call), std::move(arguments)});
}

void ServiceCallFacades::Analytics::SetLogging(bool enabled) {
  owner->RecordCall("analytics", "SetLogging", {enabled ? "true" : "false"});
}
void ServiceCallFacades::Analytics::Init(std::string_view projectKey) {
  owner->RecordCall("analytics", "Init", {Presence(projectKey)});
}
void ServiceCallFacades::Analytics::SetUserId(std::string_view id) { owner->RecordCall("analytics", "SetUserId", {Text(id)}); }
void ServiceCallFacades::Analytics::SetUserPropertyString(std::string_view name, std::string_view value) {
  owner->RecordCall("analytics", "SetUserPropertyString", {Text(name), Text(value)});
}
void ServiceCallFacades::Analytics::SetUserPropertyNumber(std::string_view name, double value) {
  owner->RecordCall("analytics", "SetUserPropertyNumber", {Text(name), Number(value)});
}
void ServiceCallFacades::Analytics::SetUserPropertyBoolean(std::string_view name, bool value) {
  owner->RecordCall("analytics", "SetUserPropertyBoolean", {Text(name), value ? "true" : "false"});
}
void ServiceCallFacades::Analytics::SetUserPropertyLong(std::string_view name, std::int64_t value) {
  owner->RecordCall("analytics", "SetUserPropertyLong", {Text(name), std::to_string(value)});
}
void ServiceCallFacades::Analytics::SetUserPropertyList(std::string_view name, const std::vector<std::string>& values) {
  // The list becomes one JSON array argument, such as ["a","b"], so its items cannot be mistaken
  // for further arguments. An empty list reads [].
  owner->RecordCall("analytics", "SetUserPropertyList", {Text(name), Dump(Json(values))});
}
void ServiceCallFacades::Analytics::SetUserProperties(const AnalyticsParameters& properties) {
  owner->RecordCall("analytics", "SetUserProperties", {ParametersText(properties)});
}
void ServiceCallFacades::Analytics::LogEvent(std::string_view name, const AnalyticsParameters* parameters) {
  // A null pointer reads "null" and an empty map reads {}, so the two cases stay distinguishable
  // in the record.
  owner->RecordCall("analytics", "LogEvent", {Text(name), parameters ? ParametersText(*parameters) : "null"});
}
void ServiceCallFacades::Analytics::LogRevenue(double amount) { owner->RecordCall("analytics", "LogRevenue", {Number(amount)}); }

void ServiceCallFacades::Attribution::Start(std::string_view developerKey) {
  owner->RecordCall("attribution", "Start", {Presence(developerKey)});
}
void ServiceCallFacades::Attribution::SendEvent(const AttributionEvent& event) {
  // The type and name, then each field that is set, as "field=value".
  std::vector<std::string> arguments{std::string(AttributionEventTypeName(event.Type)), event.Name};
  // Unset fields leave no gap, so a reader must go by the prefix and not by position. A Purchase
  // named "gem" with only a price of 1.5 gives "Purchase", "gem", "price=1.5".
  if (event.Price) arguments.push_back("price=" + Number(*event.Price));
  if (event.ContentId) arguments.push_back("contentId=" + *event.ContentId);
  if (event.RatingValue) arguments.push_back("ratingValue=" + Number(*event.RatingValue));
  if (event.AdNetworkName) arguments.push_back("adNetworkName=" + *event.AdNetworkName);
  if (event.AdType) arguments.push_back("adType=" + *event.AdType);
  if (event.AdPlacement) arguments.push_back("adPlacement=" + *event.AdPlacement);
  owner->RecordCall("attribution", "SendEvent", std::move(arguments));
}

void ServiceCallFacades::Install::Start(std::string_view appId) { owner->RecordCall("install", "Start", {Presence(appId)}); }

void ServiceCallFacades::Social::Init() {
  initialized = true;
  owner->RecordCall("social", "Init", {});
}
void ServiceCallFacades::Social::ActivateApp() { owner->RecordCall("social", "ActivateApp", {}); }
void ServiceCallFacades::Social::LogAppEvent(std::string_view name, float valueToSum, const AnalyticsParameters* parameters) {
  // The float is widened before it is formatted, so the text shows the exact widened value: 0.1f
  // reads 0.10000000149011612.
  owner->RecordCall("social", "LogAppEvent",
                    {Text(name), Number(static_cast<double>(valueToSum)), parameters ? ParametersText(*parameters) : "null"});
}

void ServiceCallFacades::Crash::SetUserId(std::string_view id) { owner->RecordCall("crash", "SetUserId", {Text(id)}); }
void ServiceCallFacades::Crash::LogEvent(std::string_view predefinedEvent, const OrderedParameters& parameters) {
  owner->RecordCall("crash", "LogEvent", {Text(predefinedEvent), ParametersText(parameters)});
}
void ServiceCallFacades::Crash::SetCustomKey(std::string_view key, std::string_view value) {
  owner->RecordCall("crash", "SetCustomKey", {Text(key), Text(value)});
}

// Returns copies, which stay valid after Clear or further calls, unlike the reference from
// Calls(). An unknown service name gives an empty vector.
std::vector<ServiceCall> RecordingServices::CallsTo(std::string_view service) const {
  std::vector<ServiceCall> calls;
  for (const ServiceCall& call : m_calls) {
    if (call.Service == service) calls.push_back(call);
  }
  return calls;
}

}  // namespace VORN::Platform
