/*
 * Turns a system-clock time into fixed-width UTC text, split into date and time by the C library.
 */
#include "Shell/Services/SortableUtc.h"

#include <cstdio>
#include <ctime>

namespace VORN::BrackMoor {

std::string SortableUtcText(std::chrono::system_clock::time_point time) {
  // Floor rounds towards the past: half a second before 1970 gives 23:59:59, not 00:00:00.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];  // room for any year gmtime_r can give
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

}  // namespace VORN::BrackMoor
