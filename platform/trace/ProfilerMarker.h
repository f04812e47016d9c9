#pragma once
// The host engine's profiler marker. The engine keeps one beside each trace marker but never
// begins or ends it, so the stand-in only remembers its name.

#include <string>
#include <string_view>

namespace VORN::Platform {

struct ProfilerMarker {
  std::string Name;

  ProfilerMarker() = default;
  explicit ProfilerMarker(std::string_view name) : Name(name) {}
};

}  // namespace VORN::Platform
