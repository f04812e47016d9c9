#pragma once
// AreaSearch: finds the units an effect tree continues on (the AreaSearch effect kind, the search
// step of an enumerate unit list and a flying missile's search). It centres and faces the search,
// measures the shape, takes the candidates from the grid partition, filters them by the caster,
// source and target include flags, the unit filter, tags and validators, shuffles them with the
// simulation's random generator, sorts them by the filter's two keys and cuts the list to the
// maximum count.
//
// Order: the grid's order (or the children buffer's), filtered in place; then the unit filter's
// shuffle, which draws once from the generator per search that reaches it (an empty list too),
// and its sort. The same seed and inputs give the same list on every machine.
//
// What belongs to other subsystems (effect roles, the unit filter, formulas, validators, actor
// events) is reached through AreaSearchServices; the search keeps nothing between calls.

#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "math/FRandom.h"
#include "platform/ecs/EntityQuery.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Simulation {

// The effect, caster, source and target a search runs for: the context of its formulas.
struct AreaSearchContext {
  const Data::EffectAreaSearch* Effect = nullptr;
  const EffectCaster* Caster = nullptr;
  const EffectSource* Source = nullptr;
  const Target* TargetRecord = nullptr;
};

// The services of other subsystems that a search calls.
class AreaSearchServices {
 public:
  using Expressions = google::protobuf::RepeatedPtrField<::vorn::engine::proto::ValidatorExpressions::Expression>;
  using Names = google::protobuf::RepeatedPtrField<std::string>;
  virtual ~AreaSearchServices() = default;

  // --- The unit filter of the definition
  // Whether `target` (with its stats) passes `filter` for the searcher `self`.
  virtual bool Includes(const ::vorn::engine::proto::SearchFilter& filter, const Components::UnitComponent& self,
                        const Components::UnitComponent& target, const Components::UnitStatsComponent& targetStats) const = 0;
  // Shuffles the list in place, drawing once from `random`.
  virtual void Shuffle(std::vector<Entity>& list, Common::FixedPointMath::FRandom& random) const = 0;
  // Sorts the list in place by the filter's primary and secondary keys.
  virtual void Sort(const ::vorn::engine::proto::SearchFilter& filter, std::vector<Entity>& list, FVector center,
                    FVector effectSourcePosition) const = 0;

  // --- Effect roles, formulas and validators
  // The point of an effect role; false when it does not resolve.
  virtual bool GetEffectPosition(::vorn::engine::proto::EffectTarget::Type type, const EffectCaster& caster, const EffectSource& source,
                                 const Target& target, FVector& position) const = 0;
  // The sum of a non-empty list of formulas in the search's context.
  virtual FP Accumulate(const Expressions& expressions, const AreaSearchContext& context) const = 0;
  // Whether every named validator passes with `unitTarget` as the target (a non-empty list).
  virtual bool ValidateAll(const Names& validators, const AreaSearchContext& context, Entity unitTarget) const = 0;

  // --- Presentation: what a circle, sector or rectangle search shows (nothing by default)
  virtual void EnqueueAreaSearchActionEvent(std::int32_t /*effectId*/, const EffectCaster& /*caster*/, const Target& /*launch*/,
                                            const Target& /*target*/, FP /*radius*/, FVector /*facing*/) const {}
  virtual void EnqueueActionEvent(std::int32_t /*effectId*/, const EffectCaster& /*caster*/, const Target& /*source*/,
                                  const Target& /*target*/, FVector /*facing*/) const {}
};

class AreaSearch {
 public:
  using IncludeFlags = ::vorn::engine::proto::EffectAreaSearch::IncludeFlags;

  // `unitQuery`: the query of every unit, for the free-space test. Everything given must outlive
  // the search object.
  AreaSearch(Platform::Ecs::EntityManager& manager, GridPartitionSystem& grid, const TagSystem& tags,
             Common::FixedPointMath::FRandom& random, const AreaSearchServices& services, Platform::Ecs::EntityQuery unitQuery = {})
      : m_manager(manager), m_grid(grid), m_tags(tags), m_random(random), m_services(services), m_unitQuery(unitQuery) {}

  // Runs the search into `list` (replacing what it held) and returns its length: -1 without an
  // effect record, 0 when the centre or the source position does not resolve (the list is then
  // left empty). `dynamicLength` replaces a rectangle's length (a missile's path of the tick).
  // Raises std::out_of_range for a definition without a shape.
  std::int32_t Run(const Data::EffectAreaSearch* effect, const EffectCaster& caster, const EffectSource& source, const Target& target,
                   std::vector<Entity>& list, std::optional<FP> dynamicLength = std::nullopt);

  // The include flag that settles `entity`: the caster's, else the source's, else the target's
  // (the first role it plays). EXCLUDE drops it; INCLUDE writes it at list[count] and counts it.
  // True when a flag settled it; false for NORMAL and for units that play no role.
  static bool PreFilter(const Data::EffectAreaSearch& effect, const EffectCaster& caster, const EffectSource& source,
                        const Target& target, std::vector<Entity>& list, Entity entity, std::int32_t& count);

  // The lateral place of `position` across a route at a node (counted from 1, limited to the
  // route's nodes): 0 on the left edge line, 1 one road width towards up x (the route's direction
  // there), negative on the other side; limited to 0..1 with clamp01. 0 for route 0, a route that
  // is not in the catalog and a route without left-edge points; -1 (before the sign) for a road
  // width of 0.
  static FP CalcDispersalFromPosition(const Data::WaypointsData& waypointsData, std::int32_t waypointId, std::int32_t nodeIndex,
                                      FVector position, bool clamp01);
  static FP CalcDispersalFromPosition(const Data::Waypoints* route, std::int32_t nodeIndex, FVector position, bool clamp01);

  // True when `unit`, placed with its radius at targetPosition, overlaps no other unit of the
  // unit query that has a radius above 0 and no SuppressCollision.
  bool UnitCollisionTestCircleCircle(Entity unit, FVector targetPosition) const;

 private:
  FQuaternion Facing(const ::vorn::engine::proto::EffectAreaSearch& definition, const Data::EffectAreaSearch& effect,
                     const EffectCaster& caster, const EffectSource& source, const Target& target) const;
  FP WithExpressions(double value, const AreaSearchServices::Expressions& expressions, const AreaSearchContext& context) const;
  FP ExtendedBySourceRadius(FP range, const ::vorn::engine::proto::EffectAreaSearch& definition, const EffectSource& source) const;
  bool Qualifies(const Data::EffectAreaSearch& effect, const ::vorn::engine::proto::EffectAreaSearch& definition,
                 const AreaSearchContext& context, Entity candidate) const;

  Platform::Ecs::EntityManager& m_manager;
  GridPartitionSystem& m_grid;
  const TagSystem& m_tags;
  Common::FixedPointMath::FRandom& m_random;
  const AreaSearchServices& m_services;
  Platform::Ecs::EntityQuery m_unitQuery;
};

}  // namespace VORN::Engine::Simulation
