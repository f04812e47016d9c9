#include "platform/analytics/EventLogger.h"

#include <utility>

namespace VORN::Platform {

namespace {

EventLogger::Sink& CurrentSink() {
  static EventLogger::Sink sink;
  return sink;
}

void Report(AnalyticsReport report) {
  const EventLogger::Sink& sink = CurrentSink();
  if (sink) sink(report);
}

void ReportNamed(AnalyticsReport::Kind kind, std::string_view name, AnalyticsValue value = {}) {
  AnalyticsReport report;
  report.Type = kind;
  report.Name = std::string(name);
  report.Value = std::move(value);
  Report(std::move(report));
}

}  // namespace

bool EventLogger::LogDevEvents = false;

EventLogger::Sink EventLogger::SetSink(Sink sink) { return std::exchange(CurrentSink(), std::move(sink)); }

void EventLogger::LogEvent(std::string_view name, std::map<std::string, AnalyticsValue> parameters) {
  AnalyticsReport report;
  report.Type = AnalyticsReport::Kind::Event;
  report.Name = std::string(name);
  report.Parameters = std::move(parameters);
  Report(std::move(report));
}

void EventLogger::LogEvent(std::string_view name, std::string_view json) {
  AnalyticsReport report;
  report.Type = AnalyticsReport::Kind::EventJson;
  report.Name = std::string(name);
  report.Json = std::string(json);
  Report(std::move(report));
}

void EventLogger::SetUserPropertyLong(std::string_view key, std::int64_t value) {
  ReportNamed(AnalyticsReport::Kind::UserPropertyLong, key, value);
}
void EventLogger::SetUserProperty(std::string_view key, double value) {
  ReportNamed(AnalyticsReport::Kind::UserProperty, key, value);
}
void EventLogger::SetUserPropertyString(std::string_view key, std::string_view value) {
  ReportNamed(AnalyticsReport::Kind::UserPropertyString, key, std::string(value));
}
void EventLogger::LogView(std::string_view name, std::string_view contentId) {
  ReportNamed(AnalyticsReport::Kind::View, name, std::string(contentId));
}
void EventLogger::LogRating(std::string_view name, double value) { ReportNamed(AnalyticsReport::Kind::Rating, name, value); }
void EventLogger::LogLevelComplete(std::string_view name) { ReportNamed(AnalyticsReport::Kind::LevelComplete, name); }
void EventLogger::LogAchievement(std::string_view name) { ReportNamed(AnalyticsReport::Kind::Achievement, name); }
void EventLogger::LogAddToCart(std::string_view name) { ReportNamed(AnalyticsReport::Kind::AddToCart, name); }
void EventLogger::LogAddToWishList(std::string_view name) { ReportNamed(AnalyticsReport::Kind::AddToWishList, name); }
void EventLogger::LogCheckoutStart(std::string_view name) { ReportNamed(AnalyticsReport::Kind::CheckoutStart, name); }
void EventLogger::LogRegistrationComplete(std::string_view name) {
  ReportNamed(AnalyticsReport::Kind::RegistrationComplete, name);
}
void EventLogger::LogSearch(std::string_view name) { ReportNamed(AnalyticsReport::Kind::Search, name); }
void EventLogger::LogTutorialComplete(std::string_view name) { ReportNamed(AnalyticsReport::Kind::TutorialComplete, name); }

}  // namespace VORN::Platform
