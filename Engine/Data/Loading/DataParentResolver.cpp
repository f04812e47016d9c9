/*
 * Flattens template inheritance inside one data file by overwriting each inheriting definition
 * with a merge of its parent and itself. The public merges are thin wrappers over two templates,
 * and the resolver passes six of them to one generic map pass. That pass indexes entries by name,
 * then follows parent names on a stack of frames until it reaches an entry that needs nothing
 * further. Merging happens as the stack unwinds, so each merge reads a parent that is already
 * final.
 */
#include "Engine/Data/Loading/DataParentResolver.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/log/Log.h"
#include "proto/support/Message.h"

namespace VORN::Engine::Data::Normalizer {

namespace pb = vorn::engine::proto;

namespace {

template <class T>
T CopyAndMerge(const T& parent, const T& child) {
  T merged(parent);
  Proto::Merge(merged, child);
  return merged;
}

template <class T>
T MergeParented(const T& parent, const T& child) {
  T merged = CopyAndMerge(parent, child);
  // The merge leaves the child's parent name on the result; clearing it keeps a later pass from
  // applying the same template twice, which would append the parent's list entries again.
  merged.clear_parent();
  return merged;
}

// Resolves one map in place. The pass keeps its own state per entry rather than reading a
// cleared `parent` as "done", so a definition left as written because it closes a cycle is not
// merged on a later visit, and walks chains with an explicit stack.
template <class Entry, class MergeFunc>
void ResolveMap(google::protobuf::RepeatedPtrField<Entry>& dict, MergeFunc merge) {
  const int count = dict.size();
  // Name -> entry; a name held twice is the last entry's, as a lookup in the map finds it.
  std::unordered_map<std::string_view, int> index;
  index.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) index.insert_or_assign(std::string_view(dict.Get(i).key()), i);

  enum : std::uint8_t { Unresolved, Visiting, Resolved };
  std::vector<std::uint8_t> state(static_cast<std::size_t>(count), Unresolved);
  struct Frame {
    int entry;
    int parent;  // entry of the parent being resolved first, -1 before it is chosen
  };
  std::vector<Frame> frames;

  auto finish = [&](int entry) {
    state[static_cast<std::size_t>(entry)] = Resolved;
    frames.pop_back();
  };

  for (int start = 0; start < count; ++start) {
    // Going through the index means an earlier duplicate is never resolved: with keys A, B, A,
    // entry 0 leads to entry 2 and itself stays as written.
    const int first = index.at(std::string_view(dict.Get(start).key()));
    if (state[static_cast<std::size_t>(first)] == Resolved) continue;
    frames.push_back({first, -1});
    while (!frames.empty()) {
      // Copied, because pushing or popping frames would invalidate a reference.
      const Frame frame = frames.back();
      const int entry = frame.entry;
      // Second visit: the parent's own frame, if one was needed, has been popped, so its value is
      // final.
      if (frame.parent >= 0) {
        Entry& child = *dict.Mutable(entry);
        *child.mutable_value() = merge(dict.Get(frame.parent).value(), child.value());
        finish(entry);
        continue;
      }
      if (state[static_cast<std::size_t>(entry)] == Resolved) {
        frames.pop_back();
        continue;
      }
      state[static_cast<std::size_t>(entry)] = Visiting;
      const std::string& parentName = dict.Get(entry).value().parent();
      const auto found = parentName.empty() ? index.end() : index.find(std::string_view(parentName));
      if (found == index.end()) {
        finish(entry);
        continue;
      }
      const int parent = found->second;
      // Visiting entries are those still on the stack, so meeting one closes a cycle. If D names
      // A, A names B and B names A, the frames are D, A, B; the chain skips D and reads "A => B =>
      // A".
      if (state[static_cast<std::size_t>(parent)] == Visiting) {
        std::string chain;
        bool inCycle = false;
        for (const Frame& f : frames) {
          if (f.entry == parent) inCycle = true;
          if (!inCycle) continue;
          chain += dict.Get(f.entry).key();
          chain += " => ";
        }
        chain += parentName;
        Platform::Log::Error("Found circular dependency: " + chain + ".");
        Platform::Log::Error(dict.Get(entry).key() + "'s parent " + parentName +
                             " is ignored due to circular dependency.");
        finish(entry);
        continue;
      }
      // Must be recorded before the push, which makes the parent's frame the last one. An already
      // resolved parent needs no frame, and the next turn merges at once.
      frames.back().parent = parent;
      if (state[static_cast<std::size_t>(parent)] != Resolved) frames.push_back({parent, -1});
    }
  }
}

}  // namespace

pb::Unit DataParentResolver::MergeUnit(const pb::Unit& parent, const pb::Unit& child) {
  return MergeParented(parent, child);
}
pb::Weapon DataParentResolver::MergeWeapon(const pb::Weapon& parent, const pb::Weapon& child) {
  return MergeParented(parent, child);
}
pb::Ability DataParentResolver::MergeAbility(const pb::Ability& parent, const pb::Ability& child) {
  return MergeParented(parent, child);
}
pb::Actor DataParentResolver::MergeActor(const pb::Actor& parent, const pb::Actor& child) {
  return MergeParented(parent, child);
}
pb::Effect DataParentResolver::MergeEffect(const pb::Effect& parent, const pb::Effect& child) {
  return MergeParented(parent, child);
}
pb::Behavior DataParentResolver::MergeBehavior(const pb::Behavior& parent, const pb::Behavior& child) {
  return MergeParented(parent, child);
}
pb::SpawnWave DataParentResolver::MergeSpawnWave(const pb::SpawnWave& parent, const pb::SpawnWave& child) {
  return CopyAndMerge(parent, child);
}

// Parents are looked up only within their own map, so the order here affects just the order of
// logged errors.
void DataParentResolver::ResolveDataParenting(pb::DataFile& data) {
  ResolveMap(*data.mutable_units(), &MergeUnit);
  ResolveMap(*data.mutable_abilities(), &MergeAbility);
  ResolveMap(*data.mutable_actors(), &MergeActor);
  ResolveMap(*data.mutable_weapons(), &MergeWeapon);
  ResolveMap(*data.mutable_behaviors(), &MergeBehavior);
  ResolveMap(*data.mutable_effects(), &MergeEffect);
}

}  // namespace VORN::Engine::Data::Normalizer
