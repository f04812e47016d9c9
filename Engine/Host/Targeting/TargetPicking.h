#pragma once
// The passes of target picking over plain spans, so that the picking system runs them per chunk
// and the input controller, tests and benchmarks can run them over any records:
//   * GetBound: an actor's selection bound (centre and radius) in fixed point;
//   * HitActors: the actor-hit pass over one run of actors, appending unit hits and actor hits in
//     the order of the actors;
//   * AccumulateUnitColumn: the volume-weighted centre and top of a unit's body actors;
//   * ChooseTarget: the preferred unit among the unit hits, in hit order.
// Nothing here allocates except the caller's queues as they grow; cleared queues reuse their
// storage, so a steady frame allocates nothing.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Host/Selection/SelectionPreference.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "math/FP.h"
#include "math/FVector.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {

// A unit whose selectable body the ray hit, with the distance along the ray.
struct HitResult {
  Platform::Ecs::Entity Entity;
  FP Distance;
};
struct HitActorResult {
  std::int32_t ActorId = 0;
};

// Radius of the pick sphere around an actor without bounds: raw 858993472, 0.2.
inline constexpr FP UnboundedActorPickRadius = FP::FromRaw(858993472);
// Epsilon of the ground test of the pointer ray: raw 429496729, 0.1.
inline constexpr FP GroundPickEpsilon = FP::FromRaw(429496729);

struct SelectionBound {
  FVector Center;
  FP Radius;
};

struct TargetPicking {
  // Centre = state position + state rotation applied to (BoundOffset × ModelScale); radius =
  // max(0, SelectionBonusRadius + ModelScale × BoundRadius). The float products enter fixed point
  // by truncation.
  static SelectionBound GetBound(const Presentation::ActorComponent& actor, const Presentation::ModelActorComponent& model,
                                 const Presentation::ModelActorStateComponent& state);

  // The actor-hit pass over parallel spans of one chunk (equal lengths). A selectable unit body
  // queues a HitResult (its unit, distance) and a HitActorResult; any other actor with bounds, or
  // one within 0.2 of the ray, queues only the HitActorResult.
  static void HitActors(const FVector& rayStart, const FVector& rayDirection, std::span<const Presentation::ActorComponent> actors,
                        std::span<const Presentation::ModelActorComponent> models,
                        std::span<const Presentation::ModelActorStateComponent> states, std::vector<HitResult>& hits,
                        std::vector<HitActorResult>& actorHits);
  // The same pass with `known` (empty, or one entry per actor) pointing at bounds GetBound gave
  // for the same records earlier in the frame; a null entry is computed here.
  static void HitActors(const FVector& rayStart, const FVector& rayDirection, std::span<const Presentation::ActorComponent> actors,
                        std::span<const Presentation::ModelActorComponent> models,
                        std::span<const Presentation::ModelActorStateComponent> states,
                        std::span<const SelectionBound* const> known, std::vector<HitResult>& hits,
                        std::vector<HitActorResult>& actorHits);

  // The ray against one actor's selection shape: true with its distance on a hit.
  static bool HitActor(const FVector& rayStart, const FVector& rayDirection, const Presentation::ActorComponent& actor,
                       const Presentation::ModelActorComponent& model, const Presentation::ModelActorStateComponent& state,
                       FP& distance);

  // The running selection column of one unit: start with the unit's position; each body actor's
  // bound (in buffer order) joins with weight radius³.
  struct UnitColumn {
    FVector Center;
    FP Top;
    FP TotalWeight;
    bool HasActor = false;

    explicit UnitColumn(const FVector& unitPosition) : Center(unitPosition) {}
    void Add(const SelectionBound& bound);
  };

  // Records of the unit of hits[index] as the preference rules need them (pointers that stay
  // valid for the whole choice); false when the unit is gone (no UnitComponent or no
  // UnitStatsComponent any more), so its hit is skipped.
  using CandidateLookup = std::function<bool(Platform::Ecs::Entity, std::size_t index, PreferenceCandidate&)>;
  // The preferred unit among `hits` (queue order; a later hit replaces the best when Prefer
  // holds), or the null entity.
  static Platform::Ecs::Entity ChooseTarget(std::int32_t playerId, std::span<const HitResult> hits, const CandidateLookup& lookup);

  // The actor definition of an actor id (the actor catalog's), or null.
  using ActorLookup = std::function<const Data::ActorInfo*(std::int32_t)>;
  // Replaces `output` with the definitions of `actorHits` (ids the lookup does not know are
  // skipped) sorted by name in ordinal (byte) order; equal names keep hit order.
  static void CollectHitActors(std::span<const HitActorResult> actorHits, const ActorLookup& lookup,
                               std::vector<const Data::ActorInfo*>& output);
};

}  // namespace VORN::Engine::Simulation
