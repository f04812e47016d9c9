/*
 * Finds, replaces and removes named host sites on unit and model actors, treating a list of
 * key/value entries as a map. Names must match exactly. The public overloads pick the actor's list
 * and forward to the shared templates Find, Put and Remove.
 */
#include "Engine/Data/ActorHostSites.h"

#include <utility>

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;

namespace {

// Both actor kinds hold a list of entries with `key` and `value`; their entry types differ.
template <typename Entries>
const pb::HostSite* Find(const Entries& entries, std::string_view name) {
  // Searched from the back, so the last of several equal names wins. The pointer leads into the
  // actor's own list and must not be used once that entry is removed.
  for (int i = entries.size() - 1; i >= 0; --i)
    if (entries.Get(i).key() == name) return &entries.Get(i).value();
  return nullptr;
}

template <typename Entries>
pb::HostSite& Put(Entries& entries, std::string_view name, pb::HostSite site) {
  // Index of the first match, or -1. Putting "a" into [a, b, a] keeps index 0, deletes index 2 and
  // overwrites index 0, leaving [a, b] with one value for Find to see.
  int at = -1;
  for (int i = 0; i < entries.size(); ++i) {
    if (entries.Get(i).key() != name) continue;
    if (at < 0) {
      at = i;
    } else {
      entries.DeleteSubrange(i--, 1);  // a later duplicate of the name
    }
  }
  auto* entry = at >= 0 ? entries.Mutable(at) : entries.Add();
  if (at < 0) entry->set_key(std::string(name));
  *entry->mutable_value() = std::move(site);
  return *entry->mutable_value();
}

template <typename Entries>
bool Remove(Entries& entries, std::string_view name) {
  bool removed = false;
  for (int i = 0; i < entries.size(); ++i) {
    if (entries.Get(i).key() != name) continue;
    // Deleting moves the next entry to i, so i steps back to test it; otherwise [a, a] would keep
    // its second entry.
    entries.DeleteSubrange(i--, 1);
    removed = true;
  }
  return removed;
}

}  // namespace

const pb::HostSite* FindHostSite(const pb::UnitActor& actor, std::string_view name) {
  return Find(actor.host_sites(), name);
}

const pb::HostSite* FindHostSite(const pb::ModelActor& actor, std::string_view name) {
  return Find(actor.host_sites(), name);
}

bool HasHostSite(const pb::UnitActor& actor, std::string_view name) { return FindHostSite(actor, name) != nullptr; }

bool HasHostSite(const pb::ModelActor& actor, std::string_view name) { return FindHostSite(actor, name) != nullptr; }

pb::HostSite& PutHostSite(pb::UnitActor& actor, std::string_view name, pb::HostSite site) {
  return Put(*actor.mutable_host_sites(), name, std::move(site));
}

pb::HostSite& PutHostSite(pb::ModelActor& actor, std::string_view name, pb::HostSite site) {
  return Put(*actor.mutable_host_sites(), name, std::move(site));
}

bool RemoveHostSite(pb::UnitActor& actor, std::string_view name) { return Remove(*actor.mutable_host_sites(), name); }

bool RemoveHostSite(pb::ModelActor& actor, std::string_view name) { return Remove(*actor.mutable_host_sites(), name); }

}  // namespace VORN::Engine::Data
