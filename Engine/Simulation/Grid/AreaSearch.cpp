/*
 * Turns one area search definition into a list of units, and adds two independent geometric
 * helpers for routes and free space. Run fixes the centre and the facing first, because the offset
 * and the shapes depend on them, then measures the shape, queries the grid and compacts the result
 * inside the caller's list. PreFilter has the first say on a candidate, and Qualifies judges only
 * those it leaves open. The shared random generator is used in Run alone, after filtering, so the
 * order in which searches run affects their results.
 */
#include "Engine/Simulation/Grid/AreaSearch.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "math/FMath.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using Components::PositionComponent;
using Components::RotationComponent;
using Components::UnitComponent;
using Components::UnitStatsComponent;

// NONE leaves the role open and each caller supplies its own default: the target for the centre
// and the facing's end, the source for the facing's start.
pb::EffectTarget::Type OrDefault(pb::EffectTarget::Type type, pb::EffectTarget::Type fallback) noexcept {
  return type == pb::EffectTarget::NONE ? fallback : type;
}

}  // namespace

// --- Parts of the search

FP AreaSearch::WithExpressions(double value, const AreaSearchServices::Expressions& expressions, const AreaSearchContext& context) const {
  FP result(value);
  // Accumulate takes a non-empty list, so a plain value skips it. Formulas add to the value
  // instead of replacing it: a radius of 5 with formulas summing to 1.5 gives 6.5.
  if (!expressions.empty()) result = result + m_services.Accumulate(expressions, context);
  return result;
}

FP AreaSearch::ExtendedBySourceRadius(FP range, const pb::EffectAreaSearch& definition, const EffectSource& source) const {
  if (definition.distance_extend_mode() != pb::INCLUDE_SOURCE_UNIT_RADIUS) return range;
  if (source.Type != EffectSourceType::Unit || !m_manager.HasComponent<UnitStatsComponent>(source.Entity)) return range;
  return range + m_manager.GetComponentData<UnitStatsComponent>(source.Entity).Radius();
}

// Tries the directions in order: the source's own rotation if asked for, the line between two
// effect roles, the caster's rotation, and finally identity. The facing adjustment is applied to
// whichever one won.
FQuaternion AreaSearch::Facing(const pb::EffectAreaSearch& definition, const Data::EffectAreaSearch& effect, const EffectCaster& caster,
                               const EffectSource& source, const Target& target) const {
  FQuaternion rotation = FQuaternion::identity;
  bool resolved = false;
  if (definition.use_source_facing()) {
    // A location keeps its rotation in the source record; any other source is read through its
    // entity. An entity without a rotation leaves resolved false and falls through to the line
    // between the roles.
    if (source.Type == EffectSourceType::Location) {
      rotation = source.Rotation;
      resolved = true;
    } else if (m_manager.HasComponent<RotationComponent>(source.Entity)) {
      rotation = m_manager.GetComponentData<RotationComponent>(source.Entity).Value();
      resolved = true;
    }
  }
  if (!resolved) {
    FVector start;
    FVector end;
    const bool startFound = m_services.GetEffectPosition(OrDefault(definition.offset_start(), pb::EffectTarget::SOURCE_UNIT_OR_LOCATION),
                                                         caster, source, target, start);
    const bool endFound = startFound && m_services.GetEffectPosition(
                                            OrDefault(definition.offset_end(), pb::EffectTarget::TARGET_UNIT_OR_LOCATION), caster, source,
                                            target, end);
    FVector d = end - start;
    // Dropping the height keeps a slope from tilting the search. Two points directly above each
    // other therefore count as coinciding and give no direction, so the caster's rotation is used
    // next.
    d.y = FP::Zero;
    if (startFound && endFound && d.sqrMagnitude() > FP::Epsilon) {
      rotation = FQuaternion::LookRotation(d, FVector::up());
    } else if (m_manager.HasComponent<RotationComponent>(caster.Entity)) {
      rotation = m_manager.GetComponentData<RotationComponent>(caster.Entity).Value();
    } else if (Platform::Build::OutputDebugLog) {
      Platform::Log::Warning("Failed to determine rotation for area search effect " + effect.Name);
    }
  }
  if (definition.facing_adjustment() != 0) {
    // Degrees become radians, and the turn is multiplied on the left so that it acts in world
    // space. An adjustment of 90 gives the vector (-1, 0, 0), so a search facing +z turns to face
    // -x.
    const FP a = FP(definition.facing_adjustment()) * FP::Pi / FP(180);
    rotation = FQuaternion::LookRotation(FVector(-FP::Sin(a), FP::Zero, FP::Cos(a))) * rotation;
  }
  return rotation;
}

// Roles are tested as an else-if chain, so a later role is not consulted: a caster that is also
// the source, with CasterFlag NORMAL and SourceFlag EXCLUDE, is not dropped here but goes on to
// Qualifies.
bool AreaSearch::PreFilter(const Data::EffectAreaSearch& effect, const EffectCaster& caster, const EffectSource& source,
                           const Target& target, std::vector<Entity>& list, Entity entity, std::int32_t& count) {
  IncludeFlags flag;
  if (entity == caster.Entity) {
    flag = effect.CasterFlag;
  } else if (entity == source.Entity) {
    flag = effect.SourceFlag;
  } else if (entity == target.Entity) {
    flag = effect.TargetFlag;
  } else {
    return false;
  }
  if (flag == pb::EffectAreaSearch::EXCLUDE) return true;
  if (flag == pb::EffectAreaSearch::INCLUDE) {
    // Writes into the list the caller is still reading, so count must not exceed the index of the
    // entity being examined. An included unit skips the filter, tags and validators.
    list[static_cast<std::size_t>(count++)] = entity;
    return true;
  }
  return false;
}

bool AreaSearch::Qualifies(const Data::EffectAreaSearch& effect, const pb::EffectAreaSearch& definition, const AreaSearchContext& context,
                           Entity candidate) const {
  // The children shape does not test existence: a unit that is gone has nothing to test.
  if (!m_manager.HasComponent<UnitComponent>(candidate) || !m_manager.HasComponent<UnitStatsComponent>(candidate)) return false;
  // The searcher is built from the player and team in the caster record, so the caster's entity
  // needs no UnitComponent of its own.
  UnitComponent searcher;
  searcher.PlayerId = context.Caster->PlayerId;
  searcher.TeamId = context.Caster->TeamId;
  if (!m_services.Includes(effect.SearchFilter, searcher, m_manager.GetComponentData<UnitComponent>(candidate),
                           m_manager.GetComponentData<UnitStatsComponent>(candidate))) {
    return false;
  }
  const std::int32_t tree = context.Caster->EffectTreeId;
  if (!definition.required_tag_names().empty()) {
    const std::vector<std::string> required(definition.required_tag_names().begin(), definition.required_tag_names().end());
    if (!m_tags.HasAllTags(candidate, tree, required)) return false;
  }
  if (!definition.excluded_tag_names().empty()) {
    const std::vector<std::string> excluded(definition.excluded_tag_names().begin(), definition.excluded_tag_names().end());
    if (m_tags.HasAnyTag(candidate, tree, excluded)) return false;
  }
  // ValidateAll takes a non-empty list; a definition without validators passes.
  return definition.validators().empty() || m_services.ValidateAll(definition.validators(), context, candidate);
}

// --- The search

std::int32_t AreaSearch::Run(const Data::EffectAreaSearch* effect, const EffectCaster& caster, const EffectSource& source,
                             const Target& target, std::vector<Entity>& list, std::optional<FP> dynamicLength) {
  list.clear();
  if (effect == nullptr) return -1;
  // A record without a definition is read through this empty one, so its fields take their
  // defaults. It is static because definition is a reference into it.
  static const pb::Effect emptyEffect;
  const pb::EffectAreaSearch& definition = (effect->Proto() ? *effect->Proto() : emptyEffect).area_search();
  const AreaSearchContext context{effect, &caster, &source, &target};

  FVector center;
  if (!m_services.GetEffectPosition(OrDefault(definition.location(), pb::EffectTarget::TARGET_UNIT_OR_LOCATION), caster, source, target,
                                    center)) {
    return 0;
  }
  FVector sourcePosition;
  // Only the sort uses this point, yet a failure ends the search here, before any event is
  // enqueued or random number drawn.
  if (!m_services.GetEffectPosition(pb::EffectTarget::SOURCE_UNIT_OR_LOCATION, caster, source, target, sourcePosition)) return 0;

  const FQuaternion rotation = Facing(definition, *effect, caster, source, target);
  const pb::EffectOffset& offset = definition.offset();
  // The offset is given in the search's own frame: when the search faces +x, a forward offset of 2
  // moves the centre by 2 along x.
  center = center + rotation * FVector(FP(offset.right()), FP(offset.up()), FP(offset.forward()));
  const FVector facing = rotation * FVector::forward();
  const DistanceCheckModes mode = definition.distance_check_mode();

  // Checked after the positions, so a search whose centre does not resolve returns 0 even when it
  // has no shape.
  if (!effect->AreaSearchType) throw std::out_of_range("Area search effect " + effect->Name + " has no search shape.");
  const pb::AreaSearchType& shape = *effect->AreaSearchType;
  switch (shape.oneof_area_search_type_case()) {
    case pb::AreaSearchType::kCircle: {
      const FP r = ExtendedBySourceRadius(WithExpressions(shape.circle().radius(), shape.circle().radius_expressions(), context),
                                          definition, source);
      m_grid.GetUnitsInCircle(center, r, mode, list);  // appends to the empty list
      // Enqueued before the filter runs, so the search is shown even if no unit is kept. Only the
      // circle's event carries a radius.
      m_services.EnqueueAreaSearchActionEvent(effect->EffectId, caster, source.ToTarget(), Target::FromLocation(center), r, facing);
      break;
    }
    case pb::AreaSearchType::kCircleSector: {
      const pb::AreaSearchCircleSector& sector = shape.circle_sector();
      const FP outer =
          ExtendedBySourceRadius(WithExpressions(sector.outer_radius(), sector.outer_radius_expressions(), context), definition, source);
      const FP inner = WithExpressions(sector.inner_radius(), sector.inner_radius_expressions(), context);
      const FP angle = WithExpressions(sector.angle(), sector.angle_expressions(), context);
      m_grid.GetUnitsInCircleSector(center, facing, angle, outer, inner, mode, list);
      m_services.EnqueueActionEvent(effect->EffectId, caster, source.ToTarget(), Target::FromLocation(center), facing);
      break;
    }
    case pb::AreaSearchType::kRectangle: {
      const pb::AreaSearchRectangle& rectangle = shape.rectangle();
      const FP width = WithExpressions(rectangle.width(), rectangle.width_expressions(), context);
      // A given length replaces both the defined length and its formulas, which are then not
      // evaluated.
      const FP length = dynamicLength ? *dynamicLength : WithExpressions(rectangle.length(), rectangle.length_expressions(), context);
      m_grid.GetUnitsInRectangle(center, facing, width, length, FP::Zero, FP::Zero, mode, list);
      m_services.EnqueueActionEvent(effect->EffectId, caster, source.ToTarget(), Target::FromLocation(center), facing);
      break;
    }
    case pb::AreaSearchType::kChildren:
      // The shape ignores the centre and enqueues no event, but its units pass the same filter,
      // shuffle, sort and cut as the others.
      list = m_grid.GetChildrenUnits(caster.Entity);
      break;
    default:
      throw std::out_of_range("Area search effect " + effect->Name + " has no search shape.");
  }

  // Filter in place: kept units move to the front, the rest is cut from the end.
  std::int32_t kept = 0;
  // At most one unit is kept per step, so kept never passes i and no unread entry is overwritten.
  // From A, B, C with B rejected, A stays at 0, C moves to 1 and the list is cut to 2.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Entity candidate = list[i];
    if (PreFilter(*effect, caster, source, target, list, candidate, kept)) continue;
    if (Qualifies(*effect, definition, context, candidate)) list[static_cast<std::size_t>(kept++)] = candidate;
  }
  list.resize(static_cast<std::size_t>(kept));

  // The shuffle has to come before the sort, whose order it would otherwise destroy.
  m_services.Shuffle(list, m_random);
  m_services.Sort(effect->SearchFilter, list, center, sourcePosition);
  // Cutting last keeps the units the sort put in front: 7 kept with a maximum of 3 leave the first
  // 3. A maximum of 0 or less means no limit.
  if (effect->MaxUnitCount > 0 && effect->MaxUnitCount < kept) list.resize(static_cast<std::size_t>(effect->MaxUnitCount));
  return static_cast<std::int32_t>(list.size());
}

// --- Dispersal across a route

FP AreaSearch::CalcDispersalFromPosition(const Data::WaypointsData& waypointsData, std::int32_t waypointId, std::int32_t nodeIndex,
                                         FVector position, bool clamp01) {
  // Id 0 stands for no route and becomes null, which the other overload answers with 0.
  return CalcDispersalFromPosition(waypointId == 0 ? nullptr : waypointsData.GetWaypoints(waypointId), nodeIndex, position, clamp01);
}

FP AreaSearch::CalcDispersalFromPosition(const Data::Waypoints* route, std::int32_t nodeIndex, FVector position, bool clamp01) {
  if (route == nullptr || route->Id == 0 || !route->RouteLeftEdge || route->RouteLeftEdge->empty()) return FP::Zero;
  const std::vector<Common::FixedPointMath::FVector2>& leftEdge = *route->RouteLeftEdge;
  const std::int32_t nodes = static_cast<std::int32_t>(leftEdge.size());
  // Node 1 is index 0, and numbers outside the route use its nearest end: with 4 nodes, 0 gives
  // index 0 and 9 gives index 3.
  const auto i = static_cast<std::size_t>(std::clamp(nodeIndex, 1, nodes) - 1);
  // A route given by its left edge alone has no directions: the foot point is the edge point.
  const FVector d = i < route->Orientations.size() ? FVector(route->Orientations[i].x, FP::Zero, route->Orientations[i].y) : FVector::zero();
  const FVector side = FVector::Cross(FVector::up(), d);
  const FVector e(leftEdge[i].x, FP::Zero, leftEdge[i].y);
  const FVector v = position - e;
  // The foot is the point of the edge line level with the position. With the edge at the origin,
  // direction +z and a road width of 6, position (3, 0, 5) has its foot at (0, 0, 5) and a
  // dispersal of 0.5; (-3, 0, 5) gives -0.5, or 0 with clamp01.
  const FVector foot = e + FVector::Project(v, d);
  const FP dx = position.x - foot.x;
  const FP dz = position.z - foot.z;
  FP dispersal = FP::Sqrt(dx * dx + dz * dz) / route->RoadWidth;  // a zero width gives -1
  if (FVector::Dot(side, v) < FP::Zero) dispersal = -dispersal;
  return clamp01 ? Common::FixedPointMath::FMath::Clamp01(dispersal) : dispersal;
}

// --- Free space

bool AreaSearch::UnitCollisionTestCircleCircle(Entity unit, FVector targetPosition) const {
  // Without a query or the unit's stats there is nothing to test, and the place counts as free.
  if (!m_unitQuery.IsCreated() || !m_manager.HasComponent<UnitStatsComponent>(unit)) return true;
  const FP radius = m_manager.GetComponentData<UnitStatsComponent>(unit).Radius();
  for (const Entity other : m_unitQuery.ToEntityArray()) {
    if (other == unit || !m_manager.HasComponent<UnitStatsComponent>(other) || !m_manager.HasComponent<PositionComponent>(other)) continue;
    const UnitStatsComponent stats = m_manager.GetComponentData<UnitStatsComponent>(other);
    // Only the other unit's SuppressCollision is read; the tested unit's own flag has no effect.
    if (stats.Radius() <= FP::Zero || stats.UnitState.SuppressCollision) continue;
    const FVector p = m_manager.GetComponentData<PositionComponent>(other).Value;
    const FP dx = p.x - targetPosition.x;
    const FP dz = p.z - targetPosition.z;
    const FP reach = radius + stats.Radius();
    // Compares squares to avoid a root, on the ground plane only. Touching counts as overlap:
    // radii 0.5 and 1 block at a distance of exactly 1.5.
    if (dx * dx + dz * dz <= reach * reach) return false;
  }
  return true;
}

}  // namespace VORN::Engine::Simulation
