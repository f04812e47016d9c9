#pragma once
// TagSystem: the named markers units carry, with a stack count and an optional duration.
//
// Names compare ordinally ignoring (ASCII) case and become integer ids when the world is
// created (LoadTagNames); a name first met at run time gets the next id with a logged error.
// Each entry of a unit's tag buffer is either global (effect tree -1: it belongs to the unit,
// whoever applied it) or local to one effect tree, and carries the bundle uid of the group it
// was added with, by which the group is removed or updated. Bundle uids run 1 .. 2147483646 and
// then start again at 1; 0 means none.
//
// Order: a buffer keeps its entries in the order they were added; removals and the expiry pass
// compact it in place, keeping that order. "First entry" always means the first in that order.
//
// Units that no longer exist (or carry no tag buffer) have no tags: queries answer 0 or false
// and changes do nothing (AddTag then hands out no uid and returns 0).
//
// The tag counts are what formula and validator evaluation asks through TagQueries.
//
// Once per admitted tick the expiry pass counts every timed entry down by the scaled time step
// and removes the entries it brings to 0 or below. It runs to completion inside the update.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Evaluation/WorldQueries.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FP.h"
#include "platform/ecs/DynamicBuffer.h"
#include "platform/ecs/Entity.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class SharedDataSystem;

class TagSystem : public Bootstrap::DeterministicJobComponentSystemWithInitializer, public TagQueries {
 public:
  using FP = Common::FixedPointMath::FP;
  using Entity = Platform::Ecs::Entity;

  static constexpr std::int32_t GlobalEffectTreeId = -1;
  static constexpr std::int32_t InvalidTagInstanceId = 0;

  // One entry of a unit's tag buffer (a unit component, so that the world view can look it up).
  using UnitTagBufferElement = Components::UnitTagBufferElement;

  // --- Names
  // Copies the level's tag table (SharedData::TagDic) of the level data the world was built with;
  // a world without level data keeps an empty table.
  void LoadTagNames(const SharedDataSystem& sharedData);
  void LoadTagNames(const TagDictionary& tagDic);
  // How often the names were loaded (once per world).
  std::int32_t LoadCount() const noexcept { return m_loadCount; }
  // GetGlobalTagId of `tagName` through `cache`: looked up again only when the table changed
  // (a load, or a name added at run time) since the cache was filled.
  std::int32_t GetGlobalTagId(std::string_view tagName, Components::TagIdCache& cache) const {
    if (cache.Table != this || cache.Revision != m_namesRevision) {
      cache.Id = GetGlobalTagId(tagName);
      cache.Table = this;
      cache.Revision = m_namesRevision;
    }
    return cache.Id;
  }
  // The first name (in table order) with id `id`; "" when none.
  std::string GetTagName(std::int32_t id) const;
  // The name's id, -1 for a name not in the table.
  std::int32_t GetGlobalTagId(std::string_view tagName) const;

  // --- Counters
  // e's last effect-tree id + 1 (2 after 2147483647), stored back and returned.
  static std::int32_t NextEffectTreeId(Platform::Ecs::EntityManager& manager, Entity e);
  std::int32_t GetNextTagInstanceBundleId();
  // Test support: the uid the next bundle would take, to reach the wrap quickly.
  void SetCurrentTagBundleUidForTest(std::int32_t uid) noexcept { m_currentTagBundleUid = uid; }

  // --- Adding and removing
  // Appends one entry (untimed for a duration of 0 or less) and returns its bundle uid (a new one
  // for uid -1); adds nothing and returns 0 for a count below 1.
  std::int32_t AddTag(Entity e, std::int32_t effectTreeId, std::string_view tagName, FP duration, std::int32_t count,
                      std::int32_t uid);
  // One untimed entry per item, each with count stack x the item's count, under one new bundle
  // uid, which it returns (0 for an empty list; items whose count comes out below 1 add nothing).
  std::int32_t AddTags(Entity e, std::int32_t effectTreeId, std::span<const std::pair<std::string, std::int32_t>> tagList,
                       std::int32_t stack);
  // Removes every entry of the bundle; nothing for a uid below 1.
  void RemoveTag(Entity e, std::int32_t tagInstanceUid);
  // Removes every entry of the name, in every tree.
  void RemoveTag(Entity e, std::string_view tagName);
  // Sets the count of every entry of that bundle and name; nothing for a uid of 0 or less.
  void SetTagCount(Entity e, std::int32_t tagInstanceUid, std::string_view tagName, std::int32_t count);
  // For every entry of the name: takes `count` from it when 0 < count < its count, else removes
  // it (count 0 removes them all). A negative count changes nothing.
  void RemoveTagCount(Entity e, std::string_view tagName, std::int32_t count);
  // AddTagCount on the unit's first global entry of the name.
  void AddGlobalTagCount(Entity e, std::string_view tagName, FP duration, std::int32_t stackCount);
  // On the first entry of exactly that tree and name: the duration grows by `duration` when it
  // is above 0 (saturating), the count by `stackCount` when it is 0 or more (saturating).
  static void AddTagCount(Platform::Ecs::DynamicBuffer<UnitTagBufferElement>& tagBuffer, std::int32_t tagNameId,
                          std::int32_t effectTreeId, FP duration, std::int32_t stackCount);

  // --- Queries
  bool HasTag(Entity e, std::string_view tagName) const { return GetGlobalTagCount(e, tagName) > 0; }
  // Sum of the counts of the global entries of the name (saturating at the int32 limits).
  std::int32_t GetGlobalTagCount(Entity e, std::string_view tagName) const override;
  // The same through the jobs' read-only world view, by tag id; 0 for a unit without tags.
  static std::int32_t GetGlobalTagCount(const WorldView& worldView, Entity e, std::int32_t tagId);
  // Sum of the counts of the entries of exactly that tree; 0 for tree -1.
  std::int32_t GetLocalTagCount(Entity e, std::int32_t effectTreeId, std::string_view tagName) const override;
  // Sum of the counts of the entries of exactly that name id and tree.
  static std::int32_t GetTagCount(std::span<const UnitTagBufferElement> tagBuffer, std::int32_t tagNameId, std::int32_t effectTreeId);
  // Whether some known name of the list has an entry of the tree or a global one; false for none.
  bool HasAnyTag(Entity e, std::int32_t effectTreeId, std::span<const std::string> names) const;
  // Whether every name of the list is known and has an entry of the tree or a global one; true
  // for an empty list.
  bool HasAllTags(Entity e, std::int32_t effectTreeId, std::span<const std::string> names) const;
  static bool CheckTagMatch(std::int32_t effectTreeId, const UnitTagBufferElement& entry, std::int32_t tagNameId) noexcept {
    return entry.TagNameId == tagNameId && (entry.EffectTreeId == effectTreeId || entry.EffectTreeId == GlobalEffectTreeId);
  }

  // The expiry pass over every tag buffer, by `deltaTime` seconds.
  void RemoveExpiredTags(FP deltaTime);

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld&) override {}
  void CleanupCrossReferences() override {}
  void OnCreate() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) override;

 private:
  // The name's id, adding it with the run-time error when it is not in the table.
  std::int32_t ResolveTagNameId(std::string_view tagName);
  // e's tag buffer, or none when e does not exist or has no buffer.
  bool TryGetBuffer(Entity e, Platform::Ecs::DynamicBuffer<UnitTagBufferElement>& buffer) const;

  TagDictionary m_tagNameIdDic;
  std::int32_t m_currentTagNameId = 1;
  std::uint64_t m_namesRevision = 1;  // bumped by every change of the name table
  std::int32_t m_currentTagBundleUid = 1;
  std::int32_t m_loadCount = 0;
  Platform::Ecs::EntityQuery m_group;
};

}  // namespace VORN::Engine::Simulation
