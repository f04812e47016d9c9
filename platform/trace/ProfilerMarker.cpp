#include "platform/trace/ProfilerMarker.h"

#include <mutex>
#include <set>

namespace VORN::Platform {
namespace {

// Every marker name, once. Set nodes never move, so the stored texts stay where they are.
struct InternedNames {
  std::mutex mutex;
  std::set<std::string, std::less<>> names;
};

InternedNames& Names() {
  static InternedNames names;
  return names;
}

}  // namespace

ProfilerMarker::ProfilerMarker(std::string_view name) {
  InternedNames& interned = Names();
  std::lock_guard lock(interned.mutex);
  auto it = interned.names.find(name);
  if (it == interned.names.end()) it = interned.names.emplace(name).first;
  m_name = &*it;
}

}  // namespace VORN::Platform
