/*
 * Keeps a process-wide registry of weak references to liveness tokens, grouped by type.
 * Constructing or copying a tracker creates a token and passes it to Update, while destruction
 * touches no registry state: the token just expires, and its reference stays listed until the next
 * pruning of that list.
 */
#include "math/Utilities/ObjectTracker.h"

#include <algorithm>
#include <mutex>

#include "math/Utilities/TypeName.h"

namespace VORN::Engine::Common {
namespace {

struct TypeEntry {
  std::type_index type;
  std::string name;
  ObjectTracker<>::ReferenceList references;
};

struct Registry {
  std::mutex lock;
  std::vector<TypeEntry> types;  // in order of first registration
  std::atomic<std::int32_t> totalCount{0};
};

// A function-local static is built on first use, so trackers inside other static objects can
// register during start-up.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

ObjectTracker<void>::ObjectTracker(std::type_index type) : m_registration(std::make_shared<const Registration>(type)) {
  Update(type, m_registration);
}

// A moved-from tracker has no token, so a copy of it is empty too and registers nothing.
ObjectTracker<void>::ObjectTracker(const ObjectTracker& other)
    : m_registration(other.m_registration ? std::make_shared<const Registration>(other.m_registration->Type())
                                          : nullptr) {
  if (m_registration) Update(m_registration->Type(), m_registration);
}

void ObjectTracker<void>::Update(std::type_index type, const std::shared_ptr<const Registration>& target) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto entry = std::find_if(registry.types.begin(), registry.types.end(),
                            [&](const TypeEntry& e) { return e.type == type; });
  if (entry == registry.types.end()) {
    registry.types.push_back(TypeEntry{type, TypeName(type), {}});
    // push_back may reallocate and invalidate iterators, so the entry is looked up afresh.
    entry = registry.types.end() - 1;
  }
  entry->references.push_back(target);
  // The caller still holds target, so the new reference survives this pruning. With three listed
  // references of which two have expired, the list grows to four, two are pruned and the total
  // changes by 1 - 2 = -1.
  std::int32_t pruned = UpdateWeakReferenceList(entry->references);
  registry.totalCount.fetch_add(1 - pruned, std::memory_order_relaxed);
}

std::int32_t ObjectTracker<void>::UpdateWeakReferenceList(ReferenceList& references) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < references.size(); ++i) {
    if (!references[i].expired()) {
      // Compacts in place: survivors slide down to index kept, and the test avoids moving an
      // element onto itself.
      if (kept != i) references[kept] = std::move(references[i]);
      ++kept;
    }
  }
  auto removed = static_cast<std::int32_t>(references.size() - kept);
  references.resize(kept);
  return removed;
}

std::vector<ObjectTracker<>::TypeCount> ObjectTracker<void>::Count() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  std::vector<TypeCount> counts;
  counts.reserve(registry.types.size());
  for (TypeEntry& entry : registry.types) {
    UpdateWeakReferenceList(entry.references);
    counts.push_back({entry.type, entry.name, static_cast<std::int32_t>(entry.references.size())});
  }
  return counts;
}

// The result owns the tokens: while a caller holds it, they count as live even if their trackers
// are gone.
std::vector<std::shared_ptr<const ObjectTracker<>::Registration>> ObjectTracker<void>::Trackers() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  std::vector<std::shared_ptr<const Registration>> trackers;
  for (TypeEntry& entry : registry.types) {
    UpdateWeakReferenceList(entry.references);
    for (const auto& reference : entry.references) {
      // A tracker can die between the pruning and here only on another thread; skip it then.
      if (auto tracker = reference.lock()) trackers.push_back(std::move(tracker));
    }
  }
  return trackers;
}

std::int32_t ObjectTracker<void>::TotalCount() noexcept {
  return TheRegistry().totalCount.load(std::memory_order_relaxed);
}

std::string ObjectTracker<void>::TypeName(std::type_index type) { return ReadableTypeName(type); }

}  // namespace VORN::Engine::Common
