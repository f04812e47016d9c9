/*
 * Keeps each unit's tags as entries in a buffer on its entity, each with a name id, an effect tree
 * id, a bundle uid, a stack count and a remaining time. Names are turned into ids through a table
 * loaded with the level; adding a tag may extend that table, while removals and queries only look
 * names up. The uid returned by an add is the handle for removing or changing that bundle later.
 * The update counts down timed entries and drops those that have run out.
 */
#include "Engine/Simulation/Tags/TagSystem.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

using Buffer = Platform::Ecs::DynamicBuffer<TagSystem::UnitTagBufferElement>;

// Counts add up in 64 bits and stop at the int32 limits: stacks never wrap into negative counts.
std::int32_t SaturateToInt32(std::int64_t value) noexcept {
  // The clamp must come before the cast: 2147483647 + 1 stays 2147483647 here, where narrowing
  // first would give a negative count.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Keeps, in order, the entries for which keep(entry) holds (it may change them), and shortens the
// buffer to them.
template <class Keep>
void Compact(Buffer& buffer, Keep&& keep) {
  // `kept` never passes `i`, so a write lands only on entries already read. With entries 0, 2 and
  // 4 of five kept, they move to 0, 1 and 2, and the last two places are removed.
  std::int32_t kept = 0;
  const std::int32_t length = buffer.Length();
  for (std::int32_t i = 0; i < length; ++i) {
    TagSystem::UnitTagBufferElement entry = buffer[i];
    if (!keep(entry)) continue;
    // Written back even when the entry does not move, because `keep` worked on a copy and its
    // changes would be lost otherwise.
    buffer.Set(kept++, entry);
  }
  if (kept < length) buffer.RemoveRange(kept, length - kept);
}

}  // namespace

// --- Life

void TagSystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  m_group = GetEntityQuery({Platform::Ecs::ComponentType::ReadWrite<UnitTagBufferElement>()});
}

Platform::Ecs::JobHandle TagSystem::OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) {
  // Runs to its end here and schedules no job, so the incoming dependency is passed on as it came.
  RemoveExpiredTags(m_inputSystem->ScaledDeltaTime());
  return inputDeps;
}

void TagSystem::RemoveExpiredTags(FP deltaTime) {
  const auto handle = GetBufferTypeHandle<UnitTagBufferElement>();
  for (const Platform::Ecs::ArchetypeChunk& chunk : m_group.Chunks()) {
    const auto buffers = chunk.GetBufferAccessor(handle);
    for (std::int32_t i = 0; i < buffers.Length(); ++i) {
      Buffer buffer = buffers[i];
      Compact(buffer, [&](UnitTagBufferElement& entry) {
        // Infinite entries are left out of the countdown, so their Duration stays at the maximum
        // AddTag gave it.
        if (entry.InfiniteDuration) return true;
        entry.Duration = entry.Duration - deltaTime;
        // An entry that reaches exactly zero is dropped: a duration of 1 with steps of 0.5 lasts
        // through the first update and goes in the second.
        return entry.Duration > FP::Zero;
      });
    }
  }
}

// --- Names

void TagSystem::LoadTagNames(const SharedDataSystem& sharedDataSystem) {
  // The host hands the loaded level as the world's level data; a world built without one (a
  // headless test) has no tag table.
  const auto level = std::static_pointer_cast<const SharedData>(sharedDataSystem.SharedData());
  if (level && level->TagDic) {
    LoadTagNames(*level->TagDic);
  } else {
    // Loading an empty table still clears the names of an earlier load.
    LoadTagNames(TagDictionary{});
  }
}

// Replaces the whole table, including names added at runtime. Entries already in unit buffers keep
// their ids and are not translated.
void TagSystem::LoadTagNames(const TagDictionary& tagDic) {
  m_tagNameIdDic = tagDic;
  // ResolveTagNameId increments before it uses this, so after loading 3 names the first one added
  // at runtime gets id 5.
  m_currentTagNameId = static_cast<std::int32_t>(m_tagNameIdDic.size()) + 1;
  ++m_loadCount;
  // Also raised by each name added at runtime, unlike the load count, so a change here tells that
  // anything derived from the names is out of date.
  ++m_namesRevision;
}

// The table is keyed by name, so this walks it entry by entry; an unknown id gives an empty
// string.
std::string TagSystem::GetTagName(std::int32_t id) const {
  for (const auto& [name, tagId] : m_tagNameIdDic) {
    if (tagId == id) return name;
  }
  return {};
}

// Gives -1 for an unknown name and leaves the table alone. Callers test for -1 before they touch a
// buffer.
std::int32_t TagSystem::GetGlobalTagId(std::string_view tagName) const {
  const auto it = m_tagNameIdDic.find(tagName);
  return it == m_tagNameIdDic.end() ? -1 : it->second;
}

// Unlike GetGlobalTagId, this adds an unknown name to the table. The error is logged once per name
// and load, as later calls find the name.
std::int32_t TagSystem::ResolveTagNameId(std::string_view tagName) {
  if (const auto it = m_tagNameIdDic.find(tagName); it != m_tagNameIdDic.end()) return it->second;
  Platform::Log::Error("Tag system adds a new tag[" + std::string(tagName) +
                       "] at runtime. All tags should be converted to integers when loading.");
  // Checked before the increment, which would overflow a signed integer.
  if (m_currentTagNameId == std::numeric_limits<std::int32_t>::max()) {
    throw std::length_error("Tag system: no tag ids left for new tag names");
  }
  const std::int32_t id = ++m_currentTagNameId;
  m_tagNameIdDic.emplace(std::string(tagName), id);
  ++m_namesRevision;
  return id;
}

// --- Counters

std::int32_t TagSystem::NextEffectTreeId(Platform::Ecs::EntityManager& manager, Entity e) {
  // The qualifier is needed: the bare name would find this member first and call itself without
  // end.
  return Simulation::NextEffectTreeId(manager, e);
}

std::int32_t TagSystem::GetNextTagInstanceBundleId() {
  std::int32_t uid = m_currentTagBundleUid;
  // Restarts at 1 rather than running into negative numbers, since RemoveTag and SetTagCount
  // ignore uids below 1. The maximum itself is not handed out.
  if (uid == std::numeric_limits<std::int32_t>::max()) uid = 1;
  m_currentTagBundleUid = uid + 1;
  return uid;
}

bool TagSystem::TryGetBuffer(Entity e, Buffer& buffer) const {
  Platform::Ecs::EntityManager& manager = EntityManager();
  if (!manager.HasBuffer<UnitTagBufferElement>(e)) return false;
  buffer = manager.GetBuffer<UnitTagBufferElement>(e);
  return true;
}

// --- Adding and removing

std::int32_t TagSystem::AddTag(Entity e, std::int32_t effectTreeId, std::string_view tagName, FP duration, std::int32_t count,
                               std::int32_t uid) {
  // Both refusals come before the name and uid are resolved, so a rejected add neither extends the
  // name table nor uses up a uid.
  if (count < 1) return InvalidTagInstanceId;
  Buffer buffer;
  if (!TryGetBuffer(e, buffer)) return InvalidTagInstanceId;
  UnitTagBufferElement entry;
  entry.TagNameId = ResolveTagNameId(tagName);
  // -1 asks for a bundle of its own; AddTags passes one uid to put several tags in the same
  // bundle.
  if (uid == -1) uid = GetNextTagInstanceBundleId();
  if (duration <= FP::Zero) {
    entry.InfiniteDuration = true;
    entry.Duration = FP::MaxValue;
    entry.Period = FP::MaxValue;
  } else {
    entry.InfiniteDuration = false;
    entry.Duration = duration;
    entry.Period = duration;
  }
  entry.EffectTreeId = effectTreeId;
  entry.InstanceBundleUid = uid;
  entry.Count = count;
  buffer.Add(entry);
  return uid;
}

std::int32_t TagSystem::AddTags(Entity e, std::int32_t effectTreeId, std::span<const std::pair<std::string, std::int32_t>> tagList,
                                std::int32_t stack) {
  if (tagList.empty()) return InvalidTagInstanceId;
  const std::int32_t uid = GetNextTagInstanceBundleId();
  for (const auto& [name, count] : tagList) {
    // The negative duration makes these tags infinite. A stack of 3 and a count of 2 add 6; a
    // product below 1 adds no entry.
    AddTag(e, effectTreeId, name, -FP::One, SaturateToInt32(static_cast<std::int64_t>(stack) * count), uid);
  }
  return uid;
}

void TagSystem::RemoveTag(Entity e, std::int32_t tagInstanceUid) {
  Buffer buffer;
  if (tagInstanceUid < 1 || !TryGetBuffer(e, buffer)) return;
  // Removes the whole bundle, so one uid from AddTags takes all of its tags away.
  Compact(buffer, [&](const UnitTagBufferElement& entry) { return entry.InstanceBundleUid != tagInstanceUid; });
}

void TagSystem::RemoveTag(Entity e, std::string_view tagName) {
  const std::int32_t id = GetGlobalTagId(tagName);
  Buffer buffer;
  if (id == -1 || !TryGetBuffer(e, buffer)) return;
  // Matches by name alone, whatever the effect tree or bundle.
  Compact(buffer, [&](const UnitTagBufferElement& entry) { return entry.TagNameId != id; });
}

void TagSystem::SetTagCount(Entity e, std::int32_t tagInstanceUid, std::string_view tagName, std::int32_t count) {
  const std::int32_t id = GetGlobalTagId(tagName);
  Buffer buffer;
  if (tagInstanceUid <= 0 || id == -1 || !TryGetBuffer(e, buffer)) return;
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    UnitTagBufferElement& entry = buffer.ElementAt(i);
    // Sets each match in place and goes on, as a bundle may list the same name twice. A count of 0
    // leaves the entry in the buffer.
    if (entry.InstanceBundleUid == tagInstanceUid && entry.TagNameId == id) entry.Count = count;
  }
}

void TagSystem::RemoveTagCount(Entity e, std::string_view tagName, std::int32_t count) {
  const std::int32_t id = GetGlobalTagId(tagName);
  Buffer buffer;
  // A negative count would pass the partial-removal test and add stacks: it removes nothing.
  if (count < 0 || id == -1 || !TryGetBuffer(e, buffer)) return;
  Compact(buffer, [&](UnitTagBufferElement& entry) {
    if (entry.TagNameId != id) return true;
    // The count applies to each matching entry, not to their total: removing 2 from entries of 5
    // and 2 leaves 3 and drops the second. A count of 0 drops every match.
    if (count != 0 && count < entry.Count) {
      entry.Count -= count;
      return true;
    }
    return false;
  });
}

void TagSystem::AddGlobalTagCount(Entity e, std::string_view tagName, FP duration, std::int32_t stackCount) {
  const std::int32_t id = GetGlobalTagId(tagName);
  Buffer buffer;
  if (id == -1 || !TryGetBuffer(e, buffer)) return;
  // Only raises an existing global entry; a unit without one gets no new entry.
  AddTagCount(buffer, id, GlobalEffectTreeId, duration, stackCount);
}

void TagSystem::AddTagCount(Buffer& tagBuffer, std::int32_t tagNameId, std::int32_t effectTreeId, FP duration, std::int32_t stackCount) {
  for (std::int32_t i = 0; i < tagBuffer.Length(); ++i) {
    UnitTagBufferElement& entry = tagBuffer.ElementAt(i);
    if (entry.TagNameId != tagNameId || entry.EffectTreeId != effectTreeId) continue;
    // Time and stacks are changed independently: a duration of zero or less leaves the time as it
    // is, and a negative stack count leaves the stacks.
    if (duration > FP::Zero) entry.Duration = FP::OverflowAdd(entry.Duration, duration);
    if (stackCount >= 0) entry.Count = SaturateToInt32(static_cast<std::int64_t>(entry.Count) + stackCount);
    // Stops at the first match, so the addition is not repeated on further entries of the same tag
    // and tree.
    return;
  }
}

// --- Queries

std::int32_t TagSystem::GetTagCount(std::span<const UnitTagBufferElement> tagBuffer, std::int32_t tagNameId, std::int32_t effectTreeId) {
  std::int64_t sum = 0;
  for (const UnitTagBufferElement& entry : tagBuffer) {
    if (entry.TagNameId == tagNameId && entry.EffectTreeId == effectTreeId) sum += entry.Count;
  }
  // Limited once, after the 64-bit sum, so the order of the entries cannot change the result.
  return SaturateToInt32(sum);
}

std::int32_t TagSystem::GetGlobalTagCount(Entity e, std::string_view tagName) const {
  const std::int32_t id = GetGlobalTagId(tagName);
  Buffer buffer;
  if (id == -1 || !TryGetBuffer(e, buffer)) return 0;
  return GetTagCount(buffer.AsSpan(), id, GlobalEffectTreeId);
}

std::int32_t TagSystem::GetGlobalTagCount(const WorldView& worldView, Entity e, std::int32_t tagId) {
  if (!worldView.UnitTagBufferData.HasBuffer(e)) return 0;
  return GetTagCount(worldView.UnitTagBufferData[e].AsSpan(), tagId, GlobalEffectTreeId);
}

std::int32_t TagSystem::GetLocalTagCount(Entity e, std::int32_t effectTreeId, std::string_view tagName) const {
  // Global tags are not counted as local ones, even when the caller passes the global id.
  if (effectTreeId == GlobalEffectTreeId) return 0;
  const std::int32_t id = GetGlobalTagId(tagName);
  Buffer buffer;
  if (id == -1 || !TryGetBuffer(e, buffer)) return 0;
  return GetTagCount(buffer.AsSpan(), id, effectTreeId);
}

bool TagSystem::HasAnyTag(Entity e, std::int32_t effectTreeId, std::span<const std::string> names) const {
  Buffer buffer;
  // An empty list gives false here but true in HasAllTags, where it holds even for an entity
  // without a tag buffer.
  if (names.empty() || !TryGetBuffer(e, buffer)) return false;
  const std::span<const UnitTagBufferElement> entries = buffer.AsSpan();
  for (const std::string& name : names) {
    const std::int32_t id = GetGlobalTagId(name);
    // An unknown name cannot match, but a later one still may; in HasAllTags it settles the answer
    // as false.
    if (id == -1) continue;
    for (const UnitTagBufferElement& entry : entries) {
      if (CheckTagMatch(effectTreeId, entry, id)) return true;
    }
  }
  return false;
}

bool TagSystem::HasAllTags(Entity e, std::int32_t effectTreeId, std::span<const std::string> names) const {
  if (names.empty()) return true;
  Buffer buffer;
  if (!TryGetBuffer(e, buffer)) return false;
  const std::span<const UnitTagBufferElement> entries = buffer.AsSpan();
  for (const std::string& name : names) {
    const std::int32_t id = GetGlobalTagId(name);
    if (id == -1) return false;
    if (std::none_of(entries.begin(), entries.end(), [&](const UnitTagBufferElement& entry) { return CheckTagMatch(effectTreeId, entry, id); })) {
      return false;
    }
  }
  return true;
}

}  // namespace VORN::Engine::Simulation
