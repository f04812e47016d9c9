#pragma once
// The engine's global switches. All three start off; the level host sets the first two at start
// from the preferences, and nothing sets the third at run time. Main thread only.
//
// Whether this is a development build is fixed by the build configuration
// (-DVORN_DEVELOPMENT_BUILD=ON) and reported by DeviceFacts::IsDevelopmentBuild, where tests can
// override it.

namespace VORN::Platform {

struct Build {
  static inline bool EnableCheat = false;                  // keyboard cheat commands
  static inline bool OutputDebugLog = false;               // diagnostic warnings and the script log
  static inline bool EnableDebugDeterministicLog = false;  // determinism checkpoints

#if defined(VORN_DEVELOPMENT_BUILD) && VORN_DEVELOPMENT_BUILD
  static constexpr bool IsDevelopmentBuild = true;
#else
  static constexpr bool IsDevelopmentBuild = false;
#endif
};

}  // namespace VORN::Platform
