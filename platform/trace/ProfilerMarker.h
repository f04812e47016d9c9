#pragma once
// The host engine's profiler marker. The engine keeps one beside each trace marker but never
// begins or ends it, so the stand-in only remembers its name.
//
// A marker is a plain value: it refers to its name, interned once at construction for the life
// of the process, so copying a marker (as every trace scope does) allocates nothing.

#include <string>
#include <string_view>
#include <type_traits>

namespace VORN::Platform {

struct ProfilerMarker {
  ProfilerMarker() = default;
  explicit ProfilerMarker(std::string_view name);

  std::string_view Name() const noexcept { return m_name ? std::string_view(*m_name) : std::string_view(); }

 private:
  const std::string* m_name = nullptr;  // interned; lives as long as the process
};

static_assert(std::is_trivially_copyable_v<ProfilerMarker>);

}  // namespace VORN::Platform
