/*
 * Decides tick by tick whether a guarding unit fights on, looks for another target or heads home,
 * and measures the circles behind those choices. DefendArea tests the current target against the
 * area and the search weapon's reach, then leaves its verdict in the behavior's state, target and
 * cooldowns. It does not count the cooldowns down itself: the calling routine does that before
 * each step and also acts on ResetPosition. Post and the area tests all start from
 * DefenseAreaCenter, so the centre must be set before their answers mean anything.
 */
#include "Engine/Simulation/UnitAi/DefenseArea.h"

#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"

namespace VORN::Engine::Simulation::UnitAi {

namespace {

namespace Proto = ::vorn::engine::proto;

FP GroundDistanceSq(FVector a, FVector b) noexcept { return WeaponSystemExtension::GroundDistanceSq(a, b); }

// The record of the unit's current search weapon, or null.
const WeaponInfoBlob* SearchWeapon(const Data::DataView& data, const TdBehaviorComponent& behavior) {
  // Id 0 stands for no search weapon. A null record makes the weapon range test fail and the area
  // test fall back to the closest-edge mode.
  return behavior.SearchWeaponId != 0 ? WeaponSystem::GetWeaponInfo(data, behavior.SearchWeaponId) : nullptr;
}

// T within the extended range of the search weapon's Range from the unit's position.
bool WithinSearchWeaponRange(const Data::DataView& data, const WorldView& view, const TdBehaviorComponent& behavior, Entity unit,
                             Entity target, FVector position) {
  const WeaponInfoBlob* info = SearchWeapon(data, behavior);
  if (info == nullptr || !view.PositionData.HasComponent(target)) return false;
  const FP range = WeaponSystemExtension::ExtendedRange(FP(info->Stats.Range), unit, target, view.UnitStatsData,
                                                        static_cast<DistanceCheckModes>(info->DistanceCheckMode),
                                                        static_cast<DistanceExtendModes>(info->DistanceExtendMode));
  return GroundDistanceSq(view.PositionData[target].Value, position) <= range * range;
}

}  // namespace

bool DefenseArea::IsTargetInDefenseArea(const Data::DataView& data, const WorldView& view, const TdBehaviorComponent& behavior,
                                        Entity unit, Entity target) {
  // A target without a position counts as outside, so IsTargetOutsideDefenseArea answers true for
  // it.
  if (!view.PositionData.HasComponent(target)) return false;
  const WeaponInfoBlob* info = SearchWeapon(data, behavior);
  const DistanceCheckModes mode = info != nullptr ? static_cast<DistanceCheckModes>(info->DistanceCheckMode) : Proto::CHECK_CLOSEST_EDGE;
  const FP r = WeaponSystemExtension::ExtendedRange(behavior.DefenseRadius, unit, target, view.UnitStatsData, mode, Proto::NO_EXTEND);
  return GroundDistanceSq(behavior.DefenseAreaCenter, view.PositionData[target].Value) <= r * r;
}

FVector DefenseArea::Post(const WorldView& view, const TdBehaviorComponent& behavior, Entity unit) {
  FVector post = behavior.DefenseAreaCenter;
  Platform::Ecs::EntityManager* manager = view.EntityManager;
  if (manager != nullptr && manager->Exists(unit) && manager->HasComponent<ChildrenComponent>(unit))
    post = post + manager->GetComponentData<ChildrenComponent>(unit).LocalPositionOffset;
  return post;
}

bool DefenseArea::WithinResetRadius(const WorldView& view, const TdBehaviorComponent& behavior, Entity unit) {
  if (!view.PositionData.HasComponent(unit)) return false;
  const FP d = GroundDistanceSq(view.PositionData[unit].Value, Post(view, behavior, unit));
  // The tolerance sits on the square, so it matters most for small radii: with ResetRadius 0 a
  // unit 0.09 from its post is home (0.0081), while with ResetRadius 2 the limit only grows to
  // about 2.0025.
  return d <= behavior.ResetRadius * behavior.ResetRadius + ResetRadiusToleranceSq();
}

void DefenseArea::ReturnToDefenseCenter(ContextData& context, TdBehaviorComponent& behavior, Entity unit, bool navigate) {
  TargetSearch::GoToPosition(context, behavior.PathingParams, unit, Post(context.View(), behavior, unit), navigate);
  TargetSearch::DisEngageOrAttack(context, behavior, unit);
}

void DefenseArea::SetDefenseAreaCenter(const WorldView& view, TdBehaviorComponent& behavior, Entity unit, FVector position) {
  position.y = FP::Zero;
  behavior.DefenseAreaCenter = position;
  if (!view.ChildrenBufferData.HasBuffer(unit)) return;
  const auto children = view.ChildrenBufferData[unit];
  for (std::int32_t i = 0; i < children.Length(); ++i) {
    const Entity child = children[i].ChildUnit;
    // The unit's own centre was already set through `behavior`; the children are changed in their
    // stored components, and nothing but the centre is touched there.
    if (child == unit || !view.BehaviorData.HasComponent(child)) continue;
    view.BehaviorData.GetRefRW(child).DefenseAreaCenter = position;
  }
}

void DefenseArea::DefendArea(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool searchInDefArea) {
  const WorldView& view = context.View();
  if (!view.PositionData.HasComponent(unit)) return;
  const Entity target = behavior.TargetEntity;
  const FVector position = view.PositionData[unit].Value;
  const auto search = [&] { return UnitAiHelpers::SearchWithCooldown(context, behavior, unit, position, searchInDefArea); };
  const bool usable = TargetSearch::TargetIsAlive(view, target) && TargetSearch::HasValidWeaponToAttack(context, unit, target, true);

  if (usable && !TargetSearch::ForceRescan(behavior.ForceRescanParams)) {
    // The grace time is refilled on each tick with a usable target, so it starts to run out only
    // once the target is lost. At a scaled step of 0.25 an idle unit then waits four ticks before
    // it may go home.
    behavior.ResetCoolDown = ResetPeriod();
    if (searchInDefArea) {
      if (TargetSearch::IsEngagedWith(view, unit, target) || IsTargetInDefenseArea(context.DataView, view, behavior, unit, target)) {
        // An engaged unit stays with its opponent. One that is not engaged keeps chasing until the
        // search cooldown runs out, then searches again and may change targets; if that search
        // fails, it gets no new order this tick.
        if (behavior.EngageStatus == EngageStatus::Engaged || behavior.SearchCoolDown > FP::Zero)
          TargetSearch::ChaseAttackTarget(context, behavior, unit);
        else if (search())
          TargetSearch::EngageOrAttackTarget(context, behavior, unit, behavior.DefenseAreaCenter);
        return;
      }
      // The target walked out of the area and holds no engagement with this unit.
      if (behavior.EngageStatus == EngageStatus::Engaged) TargetSearch::DisEngage(context, behavior, unit, false);
      if (search())
        TargetSearch::EngageOrAttackTarget(context, behavior, unit, behavior.DefenseAreaCenter);
      else
        behavior.BehaviorState = BehaviorState::ResetPosition;
      return;
    }
    const bool mayChase = !behavior.ChaseInDefenseAreaOnly || !IsUnitOutsideDefenseArea(context.DataView, view, behavior, unit);
    // Weapon reach counts as well as the area, so a unit near the rim can shoot outward. With a
    // defence radius of 5 and a range of 3, a unit 4 from the centre keeps a target 6.5 out on the
    // same side, 2.5 away (sizes left aside).
    const bool inReach = IsTargetInDefenseArea(context.DataView, view, behavior, unit, target) ||
                         WithinSearchWeaponRange(context.DataView, view, behavior, unit, target, position);
    if (mayChase && inReach) {
      TargetSearch::ChaseAttackTarget(context, behavior, unit);
    } else {
      behavior.TargetEntity = Entity::Null();
      behavior.BehaviorState = BehaviorState::ResetPosition;
      behavior.ResetCoolDown = ResetPeriod();
    }
    return;
  }
  if (usable) {
    // A forced rescan: what it finds is acted on from the next tick.
    search();
    return;
  }
  // The way home opens only while the search cooldown is still running; once it has run out, the
  // unit searches first. Hero pets never take this way home.
  if (behavior.SearchCoolDown > FP::Zero) {
    if (behavior.TdBehaviorType == Proto::BehaviorComponent_BehaviorType_TD_HERO_PET || behavior.ResetCoolDown > FP::Zero ||
        !UnitAiHelpers::UnitIsIdle(env, view, unit, target))
      return;
    behavior.BehaviorState = BehaviorState::ResetPosition;
    behavior.ResetCoolDown = ResetPeriod();
    return;
  }
  search();
}

}  // namespace VORN::Engine::Simulation::UnitAi
