#include "Engine/Host/Targeting/TargetPicking.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Engine/Host/Targeting/SelectionSystem.h"
#include "math/FixedMathVivideExtensions.h"
#include "platform/host/HostMath.h"

namespace VORN::Engine::Simulation {

namespace {

using Common::FixedPointMath::FixedMathVivideExtensions;
using Presentation::ActorComponent;
using Presentation::ActorSelectionShape;
using Presentation::ModelActorComponent;
using Presentation::ModelActorStateComponent;

// The pointer ray in single precision, as the box test reads it: converted and normalised once
// per pass rather than once per actor (the same values either way).
struct FloatRay {
  explicit FloatRay(const FVector& rayStart, const FVector& rayDirection)
      : Start(FixedMathVivideExtensions::ToVector(rayStart)),
        Direction(FixedMathVivideExtensions::ToVector(rayDirection)),
        UnitDirection(Platform::Normalized(Direction)),
        LengthError(std::abs(Platform::Dot(Direction, Direction) - 1.0f)),
        StartSquared(Platform::Dot(Start, Start)) {}
  Platform::Vector3 Start;
  Platform::Vector3 Direction;
  Platform::Vector3 UnitDirection;
  // |d|² - 1: for a direction of (nearly) unit length the fixed-point sphere test hits where the
  // line passes within the radius (widened by this error times the squared distance), which a
  // single-precision look can rule out far from the sphere.
  float LengthError;
  float StartSquared;
};

// True when the infinite line through the ray passes farther than `radius` from `center`. The
// distance is taken from the foot of the perpendicular, which stays accurate far from the
// centre (unlike b² - c, which cancels).
bool LineMissesSphere(const FloatRay& ray, Platform::Vector3 center, float radius) {
  const Platform::Vector3 m = center - ray.Start;
  const Platform::Vector3 offLine = m - ray.UnitDirection * Platform::Dot(m, ray.UnitDirection);
  return Platform::Dot(offLine, offLine) > radius * radius;
}

// True when the fixed-point sphere test cannot hit: the line passes farther from `center` than
// the radius plus a margin above everything by which the two forms can differ (the radius's 1%
// and 0.01; the direction's length error over the distance; single precision's rounding of the
// distance and of the coordinates). Only a ray of nearly unit length is looked at this way.
bool ClearlyMissesSphere(const FloatRay& ray, Platform::Vector3 center, float radius) {
  if (ray.LengthError > 1e-3f) return false;
  const Platform::Vector3 m = center - ray.Start;
  const Platform::Vector3 offLine = m - ray.UnitDirection * Platform::Dot(m, ray.UnitDirection);
  const float reach = radius * 1.01f + 0.01f;
  const float slack = (ray.LengthError + 1e-6f) * Platform::Dot(m, m) + 1e-6f * (Platform::Dot(center, center) + ray.StartSquared);
  return Platform::Dot(offLine, offLine) > reach * reach + slack;
}

// What the ray is tested against for one actor: a sphere (its selection bound, or the small pick
// sphere of an actor without bounds) or the box inside its bound.
struct PickShape {
  SelectionBound Bound;
  bool Box = false;
  bool SelectableBody = false;
};

// `known`, when not null, is the bound GetBound gives for these records.
PickShape GatherShape(const ActorComponent& actor, const ModelActorComponent& model, const ModelActorStateComponent& state,
                      const SelectionBound* known = nullptr) {
  PickShape shape;
  shape.SelectableBody = actor.IsUnitBody && !actor.IsUnselectableUnitActor;
  if (shape.SelectableBody || Data::ActorResourceTypeExtensions::HasBounds(actor.AnimationType)) {
    shape.Bound = known != nullptr ? *known : TargetPicking::GetBound(actor, model, state);
    shape.Box = actor.SelectionShape == ActorSelectionShape::CUBE;
    // Any other shape never hits.
    if (!shape.Box && actor.SelectionShape != ActorSelectionShape::SPHERE) shape.Bound.Radius = -FP::One;
  } else {
    shape.Bound = {state.Position, UnboundedActorPickRadius};
  }
  return shape;
}

// The ray against the box of `shape`, sized by the actor's selection scale and turned by its
// state's rotation.
bool HitBox(const FloatRay& floatRay, const SelectionBound& bound, const ActorComponent& actor,
            const ModelActorStateComponent& state, FP& distance) {
  const float radius = bound.Radius.AsFloat();
  const Platform::Vector3 scale = actor.SelectionScale;
  const Platform::Vector3 size{scale.x * 2.0f * radius, scale.y * 2.0f * radius, scale.z * 2.0f * radius};
  // The box lies inside the sphere through its corners. When the ray's whole line misses a
  // slightly larger sphere, no face can be hit (not even behind the start, which the face test
  // counts), so the six face tests are skipped; for a unit rotation (as actor states hold) the
  // result is the same either way.
  const float corner = radius * std::sqrt(scale.x * scale.x + scale.y * scale.y + scale.z * scale.z);
  const Platform::Vector3 center = FixedMathVivideExtensions::ToVector(bound.Center);
  if (LineMissesSphere(floatRay, center, corner * 1.01f + 0.01f)) return false;
  float faceDistance = 0.0f;
  if (!SelectionSystem::RayCube(floatRay.Start, floatRay.Direction, center, size,
                                FixedMathVivideExtensions::ToQuaternion(state.Rotation), faceDistance))
    return false;
  distance = FP(faceDistance);
  return true;
}

bool HitShape(const FVector& rayStart, const FVector& rayDirection, const FloatRay& floatRay, const PickShape& shape,
              const ActorComponent& actor, const ModelActorStateComponent& state, FP& distance) {
  if (shape.Box) return HitBox(floatRay, shape.Bound, actor, state, distance);
  if (shape.Bound.Radius < FP::Zero) return false;
  if (ClearlyMissesSphere(floatRay, FixedMathVivideExtensions::ToVector(shape.Bound.Center), shape.Bound.Radius.AsFloat()))
    return false;
  FVector point;
  return SelectionSystem::CheckRaySphereIntersection(rayStart, rayDirection, shape.Bound.Center, shape.Bound.Radius, distance, point);
}

// HitActor with the ray's single-precision form at hand.
bool HitOneActor(const FVector& rayStart, const FVector& rayDirection, const FloatRay& floatRay, const ActorComponent& actor,
                 const ModelActorComponent& model, const ModelActorStateComponent& state, FP& distance) {
  return HitShape(rayStart, rayDirection, floatRay, GatherShape(actor, model, state), actor, state, distance);
}

}  // namespace

SelectionBound TargetPicking::GetBound(const ActorComponent& actor, const ModelActorComponent& model,
                                       const ModelActorStateComponent& state) {
  const Platform::Vector3 offset = actor.BoundOffset * model.ModelScale;
  SelectionBound bound;
  // A rotated zero offset is exactly zero: most bounds sit at the actor's position.
  bound.Center = offset == Platform::Vector3{} ? state.Position
                                              : state.Position + state.Rotation * FixedMathVivideExtensions::ToFVector(offset);
  bound.Radius = std::max(FP::Zero, model.SelectionBonusRadius + FP(model.ModelScale * actor.BoundRadius));
  return bound;
}

bool TargetPicking::HitActor(const FVector& rayStart, const FVector& rayDirection, const ActorComponent& actor,
                             const ModelActorComponent& model, const ModelActorStateComponent& state, FP& distance) {
  return HitOneActor(rayStart, rayDirection, FloatRay(rayStart, rayDirection), actor, model, state, distance);
}

void TargetPicking::HitActors(const FVector& rayStart, const FVector& rayDirection, std::span<const ActorComponent> actors,
                              std::span<const ModelActorComponent> models, std::span<const ModelActorStateComponent> states,
                              std::vector<HitResult>& hits, std::vector<HitActorResult>& actorHits) {
  HitActors(rayStart, rayDirection, actors, models, states, {}, hits, actorHits);
}

void TargetPicking::HitActors(const FVector& rayStart, const FVector& rayDirection, std::span<const ActorComponent> actors,
                              std::span<const ModelActorComponent> models, std::span<const ModelActorStateComponent> states,
                              std::span<const SelectionBound* const> known, std::vector<HitResult>& hits,
                              std::vector<HitActorResult>& actorHits) {
  const std::size_t count = std::min({actors.size(), models.size(), states.size()});
  const FloatRay floatRay(rayStart, rayDirection);
  // The pass runs in blocks: first the bounds of a block's actors are gathered into one small
  // contiguous array (loads only, which the processor can have many of in flight at once across
  // the three component arrays), then the ray is tested against that array, which stays in the
  // first-level cache. Testing each actor as it is read would leave the long fixed-point test
  // waiting on every actor's loads in turn, which shows as soon as the components no longer fit
  // the cache.
  constexpr std::size_t kBlock = 16;
  std::array<PickShape, kBlock> block;
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t size = std::min(kBlock, count - first);
    for (std::size_t j = 0; j < size; ++j) {
      // The next block's lines are asked for while this one is gathered.
      if (const std::size_t ahead = first + j + kBlock; ahead < count) {
        __builtin_prefetch(&models[ahead]);
        __builtin_prefetch(&states[ahead].Position);
      }
      const SelectionBound* bound = first + j < known.size() ? known[first + j] : nullptr;
      block[j] = GatherShape(actors[first + j], models[first + j], states[first + j], bound);
    }
    for (std::size_t j = 0; j < size; ++j) {
      const PickShape& shape = block[j];
      FP distance;
      if (!HitShape(rayStart, rayDirection, floatRay, shape, actors[first + j], states[first + j], distance)) continue;
      const ActorComponent& actor = actors[first + j];
      if (shape.SelectableBody) hits.push_back({actor.SourceEntity, distance});
      actorHits.push_back({actor.ActorId});
    }
  }
}

void TargetPicking::UnitColumn::Add(const SelectionBound& bound) {
  const FP weight = bound.Radius * bound.Radius * bound.Radius;
  const FP top = bound.Center.y + bound.Radius;
  if (!HasActor) {
    HasActor = true;
    Center = bound.Center;
    Top = top;
    TotalWeight = weight;
    return;
  }
  TotalWeight += weight;
  // A zero total (every radius 0) divides to -1, which the clamp turns into "stay".
  const FP fraction = std::clamp(weight / TotalWeight, FP::Zero, FP::One);
  Center = FVector(Center.x + (bound.Center.x - Center.x) * fraction, Center.y + (bound.Center.y - Center.y) * fraction,
                   Center.z + (bound.Center.z - Center.z) * fraction);
  Top = std::max(Top, top);
}

Platform::Ecs::Entity TargetPicking::ChooseTarget(std::int32_t playerId, std::span<const HitResult> hits,
                                                  const CandidateLookup& lookup) {
  Platform::Ecs::Entity best;
  PreferenceCandidate bestRecord;
  bool hasBest = false;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const HitResult& hit = hits[i];
    PreferenceCandidate record;
    if (!lookup || !lookup(hit.Entity, i, record) || record.Unit == nullptr || record.Stats == nullptr) continue;
    record.Distance = hit.Distance;
    if (!hasBest || SelectionPreference::Prefer(playerId, record, bestRecord)) {
      best = hit.Entity;
      bestRecord = record;
      hasBest = true;
    }
  }
  return best;
}

void TargetPicking::CollectHitActors(std::span<const HitActorResult> actorHits, const ActorLookup& lookup,
                                     std::vector<const Data::ActorInfo*>& output) {
  output.clear();
  if (!lookup) return;
  for (const HitActorResult& hit : actorHits)
    if (const Data::ActorInfo* info = lookup(hit.ActorId)) output.push_back(info);
  // std::string's < compares bytes as unsigned char: the ordinal order.
  std::stable_sort(output.begin(), output.end(),
                   [](const Data::ActorInfo* a, const Data::ActorInfo* b) { return a->ActorName < b->ActorName; });
}

}  // namespace VORN::Engine::Simulation
