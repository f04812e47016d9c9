#include "Shell/Services/QuarneManager.h"

#include <ctime>

#include <fmt/format.h>

namespace VORN::BrackMoor {

Platform::Routine QuarneManager::Initialize(ProgressCallback progressCallback) {
  return ReportLoaded(std::move(progressCallback));
}

Platform::Routine QuarneManager::InitLua(ProgressCallback progressCallback) {
  Platform::Log::Info(std::string("QuarneManager.InitLua: ") + std::string(NoScriptsMessage));
  co_return;
}

Platform::Routine QuarneManager::LaunchLuaEntry(std::function<void()> startLoadingPage,
                                                std::function<void()> afterLoadingPage) {
  Platform::Log::Info(std::string("QuarneManager.LaunchLuaEntry: ") + std::string(NoScriptsMessage));
  co_return;
}

std::string QuarneManager::SortableUtc(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(time));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string QuarneManager::DateTimeUtcNowString() { return SortableUtc(UtcNow()); }

}  // namespace VORN::BrackMoor
