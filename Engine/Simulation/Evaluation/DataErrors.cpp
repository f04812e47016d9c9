#include "Engine/Simulation/Evaluation/DataErrors.h"

#include <set>

#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {
constexpr std::size_t MaxRememberedTexts = 4096;

std::set<std::string>& Reported() {
  static std::set<std::string> reported;
  return reported;
}
}  // namespace

void ReportDataError(const std::string& message) {
  auto& reported = Reported();
  if (reported.count(message) != 0) return;
  // Hostile data can vary its texts without end: keep the memory bounded by starting over.
  if (reported.size() >= MaxRememberedTexts) reported.clear();
  reported.insert(message);
  Platform::Log::Error(message);
}

void ResetReportedDataErrors() { Reported().clear(); }

}  // namespace VORN::Engine::Simulation
