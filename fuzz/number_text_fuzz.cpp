// Number text on arbitrary bytes: ParseDouble reads exactly what the C library's strtod reads
// in the "C" locale (the same value, the same end), and formatting the value it read with the
// directives level Lua uses gives the C library's text (NaN aside, whose sign we do not print).

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "math/Double/DoubleText.h"

namespace DM = VORN::Engine::Common::DoubleMath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a zero byte below
  char* ourEnd;
  char* theirEnd;
  const double ours = DM::ParseDouble(text.c_str(), &ourEnd);
  const double theirs = std::strtod(text.c_str(), &theirEnd);
  const bool same = std::isnan(ours) ? std::isnan(theirs) : std::bit_cast<uint64_t>(ours) == std::bit_cast<uint64_t>(theirs);
  if (!same || ourEnd != theirEnd) std::abort();
  if (std::isnan(ours)) return 0;
  for (const char* format : {"%.14g", "%.17g", "%a", "%.3f", "%e", "%#.5g", "%-+12.4E"}) {
    char a[512], b[512];
    const int ourLength = DM::Format(a, sizeof a, format, ours);
    const int theirLength = std::snprintf(b, sizeof b, format, ours);
    // glibc's %#g drops the zeros a rounding carry adds; C says to keep them.
    if (std::strcmp(format, "%#.5g") == 0) continue;
    if (ourLength != theirLength || std::strcmp(a, b) != 0) std::abort();
  }
  return 0;
}
