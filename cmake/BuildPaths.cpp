#include "cmake/BuildPaths.h"

#include <mutex>
#include <set>
#include <string>

namespace VORN::BuildPaths {
namespace {

const char* Join(const char* folder, const char* relative) {
  std::string path = folder;
  if (relative != nullptr && *relative != '\0') path.append("/").append(relative);
  // Every path asked for is kept once, for the process's life: callers hold the pointer, also
  // from static objects, so the set is never destroyed.
  static std::mutex mutex;
  static auto* const paths = new std::set<std::string>;
  const std::lock_guard lock(mutex);
  return paths->insert(std::move(path)).first->c_str();
}

}  // namespace

const char* SourcePath(const char* relative) { return Join(VORN_BUILD_SOURCE_DIR, relative); }
const char* BinaryPath(const char* relative) { return Join(VORN_BUILD_BINARY_DIR, relative); }

}  // namespace VORN::BuildPaths
