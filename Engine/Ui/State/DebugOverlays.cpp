/*
 * Draws debug circles and paths for units and composes the debug HUD text, both steered by the
 * global debug switches. DrawUnits gathers the units behind the presentation twins into a list,
 * then draws each from read-only simulation lookups and catalog data. UpdateDebugHud runs a
 * cooldown on frame time and, when it is due, has BuildHudText assemble the enabled sections and
 * hands the result to the text sink. Both paths share the lazily built twin query, and the frame
 * rates come from the system that Bind looks up.
 */
#include "Engine/Ui/State/DebugOverlays.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Host/Performance/PerformanceTrackingSystem.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/ArchetypeChunk.h"
#include "math/Utilities/ObjectTracker.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Ui {

namespace {

namespace Ecs = Platform::Ecs;
namespace Components = Simulation::Components;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Host::Color;
using Platform::Vector3;
using Presentation::DebugDrawer;
using Switches = Simulation::DebugToggle;
namespace pb = vorn::engine::proto;

constexpr Color Magenta{1.0f, 0.0f, 1.0f, 1.0f};
// The two Disabled colours keep the hue at half alpha, to tell a disabled weapon from an enabled
// one.
constexpr Color MagentaDisabled{1.0f, 0.0f, 1.0f, 0.5f};
constexpr Color YellowDisabled{1.0f, 1.0f, 0.0f, 0.5f};
constexpr Color Orange{1.0f, 0.5f, 0.0f, 1.0f};
constexpr Color Cyan{0.0f, 1.0f, 1.0f, 1.0f};
constexpr Vector3 Up{0.0f, 1.0f, 0.0f};

// Leaves fixed point for float; the results here feed drawing and never go back into the
// simulation.
Vector3 ToVector3(const FVector& v) { return {v.x.AsFloat(), v.y.AsFloat(), v.z.AsFloat()}; }

// The dotted flag is passed twice because a dotted circle is also drawn see-through.
void DrawCircle(Vector3 center, Vector3 orientation, float radius, Color color, bool dotted = false) {
  DebugDrawer::DrawCircleWireFrameOneFrame(center, orientation, radius, color, dotted, DebugOverlays::CircleSegments, dotted);
}

// The six behaviour types whose engage and reset radii are drawn around their defence centre.
bool IsDefendingType(pb::BehaviorComponent_BehaviorType type) {
  // Controllable and wandering units are left out because DrawUnits treats them separately, with
  // their own centres.
  switch (type) {
    case pb::BehaviorComponent_BehaviorType_TD_HERO:
    case pb::BehaviorComponent_BehaviorType_TD_HERO_PET:
    case pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP:
    case pb::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE:
    case pb::BehaviorComponent_BehaviorType_TD_JUNGLE_CREEP:
    case pb::BehaviorComponent_BehaviorType_TD_SUMMONED_TROOP: return true;
    default: return false;
  }
}

// x with at most two decimals, trailing zeros and a bare point dropped ("2.5", "60", "0.33").
std::string TwoDecimals(double x) {
  // Halves round away from zero, as the "0.##" pattern does.
  const double rounded = std::fabs(x) < 1e15 ? std::round(x * 100.0) / 100.0 : x;
  // Two decimals are always printed for a finite value, so the trimming below stops at the point
  // at the latest and whole-number zeros survive: 60 gives "60.00", then "60.", then "60".
  std::string text = fmt::format("{:.2f}", rounded);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A tiny negative value rounds to negative zero: -0.001 prints as "-0.00" and trims to "-0".
  if (text == "-0") text = "0";
  return text;
}

}  // namespace

// A reversed range makes high values green. With lo 60 and hi 16, x = 60 gives t = 0 and #00ff00,
// x = 38 gives t = 0.5 and #ffff00, and x = 16 gives t = 1 and #ff0000.
std::string RedGreenColoredValue(double x, double lo, double hi) {
  // An empty range would divide by zero, so it becomes a step: red above lo, green otherwise.
  double t = hi != lo ? (x - lo) / (hi - lo) : (x > lo ? 1.0 : 0.0);
  if (!(t >= 0.0)) t = 0.0;  // also NaN
  t = std::min(t, 1.0);
  // The cast truncates: t = 0.25 gives 127.5, hence 7f, with green still at its full ff.
  const int red = static_cast<int>(255.0 * std::min(1.0, 2.0 * t));
  const int green = static_cast<int>(255.0 * std::min(1.0, 2.0 * (1.0 - t)));
  return fmt::format("<color=#{:02x}{:02x}00>{}</color>", red, green, TwoDecimals(x));
}

// A range of 5 on a unit of radius 1 gives a solid circle of 6 and a dotted one of 5.
std::vector<DebugCircle> WeaponRangeCircles(FP range, FP unitRadius, Color color) {
  if (range == FP::Zero) return {};
  const FP extended = range + unitRadius;
  // Compared in fixed point, before any conversion to float, so the test is exact.
  if (extended == range) return {{range.AsFloat(), color, false}};
  return {{extended.AsFloat(), color, false}, {range.AsFloat(), color, true}};
}

// A linear search over a vector keeps the names in order of first appearance, which a hash map
// would lose.
void DebugOverlays::Count(CountTable& table, const std::string& name) {
  for (auto& entry : table)
    if (entry.first == name) {
      ++entry.second;
      return;
    }
  table.emplace_back(name, 1);
}

// The system is looked up by its base type and narrowed to the local player's kind. If it is
// absent or of another kind the pointer is null and the HUD shows frame rates of 0. The pointer is
// not owned, so Unbind has to run before that system is destroyed.
void DebugOverlays::Bind(Simulation::Bootstrap::GameWorld& world) {
  m_performance =
      dynamic_cast<Simulation::LocalPlayer::PerformanceTrackingSystem*>(world.GetExistingPresentationSystem<Simulation::PerformanceTrackingSystem>());
}

void DebugOverlays::DrawUnits(UiStateSystem& system) {
  const bool waypoints = Switches::DrawWaypoints;
  const bool weaponRange = Switches::DrawWeaponRange;
  const bool scanRange = Switches::DrawWeaponScanRange;
  const bool engage = Switches::DrawEngageRange;
  const bool defense = Switches::DrawDefenseRadius;
  const bool reset = Switches::DrawResetRadius;
  const bool unitRadius = Switches::DrawUnitRadius;
  const bool missileRadius = Switches::DrawMissileRadius;
  // With all switches off the method leaves before it touches the query or a lookup.
  if (!(waypoints || weaponRange || scanRange || engage || defense || reset || unitRadius || missileRadius)) return;
  if (!DebugDrawer::IsAlive()) return;
  // BuildHudText creates the same query if it gets there first, so the component list must stay
  // the same in both places.
  if (!m_twins) m_twins = system.GetEntityQuery({Ecs::ComponentType::ReadOnly<Presentation::InterpolatedEntity>()});

  const Ecs::EntityManager& simulation = system.SimulationManager();
  const auto units = simulation.GetComponentLookup<Components::UnitComponent>(true);
  // 1. Collect the units, in chunk order.
  m_units.clear();
  const auto twinHandle = system.GetComponentTypeHandle<Presentation::InterpolatedEntity>(true);
  for (const Ecs::ArchetypeChunk& chunk : m_twins->Chunks())
    for (const Presentation::InterpolatedEntity& twin : chunk.GetNativeArray(twinHandle))
      if (units.HasComponent(twin.SimulationEntity)) m_units.push_back(twin.SimulationEntity);

  const auto positions = simulation.GetComponentLookup<Components::PositionComponent>(true);
  const auto rotations = simulation.GetComponentLookup<Components::RotationComponent>(true);
  const auto stats = simulation.GetComponentLookup<Components::UnitStatsComponent>(true);
  const auto paths = simulation.GetBufferLookup<Simulation::Movement::PathfindingWayPoints>(true);
  const auto weapons = simulation.GetBufferLookup<Simulation::WeaponBufferElement>(true);
  const auto tdBehaviors = simulation.GetComponentLookup<Simulation::TdBehaviorComponent>(true);
  const auto controllables = simulation.GetComponentLookup<Simulation::GenericControllableUnitBehavior>(true);
  const auto wanders = simulation.GetComponentLookup<Simulation::WanderBehavior>(true);
  const Data::CatalogSet* catalogs = system.Catalogs();

  // 2. Draw them one by one (UnitEntityDebugDraw).
  for (const Ecs::Entity unit : m_units) {
    if (!units.HasComponent(unit)) continue;
    // Handled ahead of the position test, so a unit without a PositionComponent still has its path
    // drawn.
    if (waypoints && paths.HasBuffer(unit)) {
      const auto corners = paths[unit];
      if (!corners.IsEmpty()) DebugDrawer::DrawWaypoint(corners, 0.0f);
    }
    if (!positions.HasComponent(unit)) continue;
    FVector position = positions[unit].Value;
    // Flattens the circles onto the plane y = 0 whatever the unit's height. This is a local copy;
    // the component keeps its value.
    position.y = FP::Zero;
    const Vector3 center = ToVector3(position);
    // A unit without a rotation is drawn facing along +Z.
    const Vector3 orientation = rotations.HasComponent(unit) ? ToVector3(rotations[unit].GetWorldOrientation()) : Vector3{0.0f, 0.0f, 1.0f};
    // Without stats the radius is zero, and each weapon range then gives a single solid circle.
    const FP radius = stats.HasComponent(unit) ? stats[unit].Radius() : FP::Zero;

    // 3. Weapons.
    if ((weaponRange || scanRange) && weapons.HasBuffer(unit) && catalogs != nullptr && catalogs->Weapons != nullptr) {
      for (const Simulation::WeaponBufferElement& weapon : weapons[unit]) {
        const Data::WeaponStats* weaponStats = catalogs->Weapons->GetWeaponStats(weapon.Id);
        // A weapon the catalog does not know is skipped; the unit's other weapons are still drawn.
        if (weaponStats == nullptr) continue;
        const bool enabled = weapon.Enabled;
        // Uses the range as modified for this weapon entry, not the bare catalog figure, and draws
        // disabled weapons too, in the fainter colour.
        if (weaponRange)
          for (const DebugCircle& circle : WeaponRangeCircles(Simulation::WeaponSystemExtension::ModifiedRange(*weaponStats, weapon), radius,
                                                               enabled ? Magenta : MagentaDisabled))
            DrawCircle(center, orientation, circle.Radius, circle.Color, circle.Dotted);
        if (scanRange)
          for (const DebugCircle& circle : WeaponRangeCircles(Simulation::WeaponSystemExtension::ModifiedScanRange(*weaponStats, weapon),
                                                               radius, enabled ? Platform::Host::Colors::Yellow : YellowDisabled))
            DrawCircle(center, orientation, circle.Radius, circle.Color, circle.Dotted);
      }
    }

    // 4. Behaviour radii.
    if (tdBehaviors.HasComponent(unit)) {
      // The leash and wander circles below also depend on this component: a unit without
      // TdBehaviorComponent gets none of them.
      const Simulation::TdBehaviorComponent& td = tdBehaviors[unit];
      const bool hasControllable = controllables.HasComponent(unit);
      const bool hasWander = wanders.HasComponent(unit);
      const auto type = td.TdBehaviorType;
      const bool defending = IsDefendingType(type);
      const bool controllable = type == pb::BehaviorComponent_BehaviorType_GENERIC_CONTROLLABLE_UNIT;
      // Unlike the defence and reset circles, this one ignores Enabled. A defending unit's circle
      // sits on its defence centre, a controllable unit's on the unit itself, and other types get
      // none.
      if (engage && td.EngageRadius != FP::Zero) {
        if (defending) DrawCircle(ToVector3(td.DefenseAreaCenter), Up, td.EngageRadius.AsFloat(), Platform::Host::Colors::Red);
        else if (controllable) DrawCircle(center, orientation, td.EngageRadius.AsFloat(), Platform::Host::Colors::Red);
      }
      // The three tests are independent, so one unit can show several orange circles, for example
      // its defence radius and its leash.
      if (defense) {
        if (td.Enabled && td.DefenseRadius != FP::Zero && (defending || controllable || type == pb::BehaviorComponent_BehaviorType_WANDER))
          DrawCircle(ToVector3(td.DefenseAreaCenter), Up, td.DefenseRadius.AsFloat(), Orange);
        if (hasControllable && controllables[unit].Enabled)
          DrawCircle(ToVector3(controllables[unit].LeashCenter), Up, controllables[unit].LeashRadius.AsFloat(), Orange);
        if (hasWander && wanders[unit].Enabled)
          DrawCircle(ToVector3(wanders[unit].WanderCenter), Up, wanders[unit].WanderRadius.AsFloat(), Orange);
      }
      if (reset) {
        // The minimum keeps a very small circle visible: a reset radius of 0.1 is drawn as about
        // 0.2. A radius of exactly zero means no circle and is filtered out before the minimum
        // applies. The leash reset radius below is drawn as it is.
        if (td.Enabled && td.ResetRadius != FP::Zero && defending)
          DrawCircle(ToVector3(td.DefenseAreaCenter), Up, std::max(td.ResetRadius, FP::FromRaw(MinResetRadiusRaw)).AsFloat(),
                     Platform::Host::Colors::Green);
        if (hasControllable && controllables[unit].Enabled)
          DrawCircle(ToVector3(controllables[unit].LeashCenter), Up, controllables[unit].LeashResetRadius.AsFloat(),
                     Platform::Host::Colors::Green);
      }
    }

    // The unit's own radius, raised by 0.1: blue for a unit, cyan for a missile.
    const bool missile = units[unit].UnitType() == pb::UnitComponent_UnitType_MISSILE;
    // Missiles answer to their own switch; everything else, structures included, follows the unit
    // switch.
    if ((missile && missileRadius) || (!missile && unitRadius)) {
      Vector3 raised = center;
      raised.y += 0.1f;
      DrawCircle(raised, orientation, radius.AsFloat(), missile ? Cyan : Platform::Host::Colors::Blue);
    }
  }
}

// Shows the authored route from the waypoint catalog, whereas DrawUnits shows the unit's current
// pathfinding corners.
void DebugOverlays::DrawPreSelectedWaypoints(UiStateSystem& system, Ecs::Entity unit) {
  if (!Switches::DrawWaypoints || !DebugDrawer::IsAlive()) return;
  const auto moves = system.SimulationManager().GetComponentLookup<Simulation::Movement::WaypointsMoveComponent>(true);
  if (!moves.HasComponent(unit)) return;
  const Simulation::Movement::WaypointsMoveComponent& move = moves[unit];
  // An id of 0 means the unit has no route.
  if (move.WaypointsId == 0) return;
  const Data::CatalogSet* catalogs = system.Catalogs();
  const Data::Waypoints* route =
      catalogs != nullptr && catalogs->Waypoints != nullptr ? catalogs->Waypoints->GetWaypoints(move.WaypointsId) : nullptr;
  if (route != nullptr) DebugDrawer::DrawWaypoint(*route, move.Dispersal.AsFloat(), 1.0f);
}

float DebugOverlays::FrameDelta() {
  if (HudSources.FrameDeltaTime) return HudSources.FrameDeltaTime();
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // The first call has no earlier reading and yields 0. After that the steady clock never runs
  // backwards, so the delta cannot be negative.
  const double delta = m_lastClock ? now - *m_lastClock : 0.0;
  m_lastClock = now;
  return static_cast<float>(delta);
}

void DebugOverlays::UpdateDebugHud(UiStateSystem& system) {
  // Taken on each call, before the early returns, so that the clock fallback measures one update
  // and not the whole wait between rebuilds.
  const float delta = FrameDelta();
  // A request from the panel skips the cooldown and is used up here, even if no HUD section turns
  // out to be enabled.
  if (Switches::HudNeedUpdate) {
    Switches::HudNeedUpdate = false;
  } else if (m_cooldown > 0.0f) {
    // The call that brings the cooldown to zero still returns; the next one rebuilds. With steps
    // of one second, 3 falls to 2, 1 and 0, and the fourth call builds the text.
    m_cooldown -= delta;
    return;
  }
  // Restarted before the enabled test, so a HUD switched on without HudNeedUpdate may wait out the
  // rest of the cooldown. While the HUD is off, the last text is kept.
  m_cooldown = HudRefreshSeconds;
  if (!Switches::HudEnabled()) return;
  m_lastText = BuildHudText(system);
  if (HudSources.HudText) HudSources.HudText(m_lastText);
}

// Sections are appended in a fixed order, and the lazily created queries are built when a section
// first needs them.
std::string DebugOverlays::BuildHudText(UiStateSystem& system) {
  std::string text = "\n";
  if (Switches::HudShowFps) {
    const double fps = m_performance != nullptr ? m_performance->FPS() : 0;
    const double simFps = m_performance != nullptr ? m_performance->SimulationFPS() : 0;
    const double customUi = HudSources.CustomUiCount ? HudSources.CustomUiCount() : 0;
    // The bounds are reversed on purpose of the colouring: 60 and above is green, 16 and below is
    // red.
    text += "FPS(Render): " + RedGreenColoredValue(fps, 60, 16) + "\n\n";
    // Here the bounds ascend, so a simulation rate of 16 or less is green, 24 is yellow and 32 or
    // more is red.
    text += "FPS(Simulation): " + RedGreenColoredValue(simFps, 16, 32) + "\n\n";
    text += "Custom UI Count: " + RedGreenColoredValue(customUi, 0, 3000) + "\n\n";
  }
  if (Switches::HudShowMemoryUsage) {
    // The process heap stands for the managed heap: in use, and held from the system.
    const struct mallinfo2 heap = mallinfo2();
    constexpr double MiB = 1024.0 * 1024.0;
    text += "Memory: \n";
    text += " - Tamso Used: " + RedGreenColoredValue(static_cast<double>(heap.uordblks) / MiB, 50, 800) + "\n";
    // arena leaves out blocks obtained through mmap, which hblkhd counts, so both are needed for
    // the total held.
    text += " - Tamso Heap Reserved: " + RedGreenColoredValue(static_cast<double>(heap.arena + heap.hblkhd) / MiB, 50, 800) + "\n";
    text += fmt::format(" - Tweens: {0}\n", HudSources.TweenCount ? HudSources.TweenCount() : 0);
    for (const auto& tracked : Common::ObjectTracker<>::Count()) text += fmt::format(" - {0}: {1}\n", tracked.Name, tracked.Count);
  }
  const bool objects = Switches::HudShowSceneObjectStatus;
  const bool behaviors = Switches::HudShowSceneBehaviorStatus;
  // The two sections share one walk over the twins; each prints its own part afterwards.
  if (objects || behaviors) {
    if (!m_twins) m_twins = system.GetEntityQuery({Ecs::ComponentType::ReadOnly<Presentation::InterpolatedEntity>()});
    const Ecs::EntityManager& simulation = system.SimulationManager();
    const auto units = simulation.GetComponentLookup<Components::UnitComponent>(true);
    const auto passives = simulation.GetBufferLookup<Simulation::PassiveBehaviorBufferElement>(true);
    const Data::CatalogSet* catalogs = system.Catalogs();
    // Without behaviour data the tables stay empty and the behaviour section prints just its
    // headings.
    const Data::BehaviorData* behaviorData = catalogs != nullptr ? catalogs->Behaviors : nullptr;
    // The order must match Names below, which labels the counts by index.
    std::int32_t counts[3] = {0, 0, 0};  // units, missiles, structures
    CountTable disable, remove;
    const auto twinHandle = system.GetComponentTypeHandle<Presentation::InterpolatedEntity>(true);
    for (const Ecs::ArchetypeChunk& chunk : m_twins->Chunks())
      for (const Presentation::InterpolatedEntity& twin : chunk.GetNativeArray(twinHandle)) {
        const Ecs::Entity unit = twin.SimulationEntity;
        if (!units.HasComponent(unit)) continue;
        switch (units[unit].UnitType()) {
          case pb::UnitComponent_UnitType_UNIT: ++counts[0]; break;
          case pb::UnitComponent_UnitType_MISSILE: ++counts[1]; break;
          case pb::UnitComponent_UnitType_STRUCTURE: ++counts[2]; break;
          default: break;
        }
        // Placed after the type count, so units without passives are still counted.
        if (!behaviors || behaviorData == nullptr || !passives.HasBuffer(unit)) continue;
        // Counts occurrences, not distinct behaviours: the same passive on two units gives 2.
        // Entries are keyed by name, so behaviours that share a name are merged, and one with both
        // kinds of validator appears in both tables.
        for (const Simulation::PassiveBehaviorBufferElement& passive : passives[unit]) {
          const Data::BehaviorInfo* info = behaviorData->GetBehavior(passive.BehaviorId);
          if (info == nullptr) continue;
          if (!info->BehaviorValidatorsDisable.empty()) Count(disable, info->Name);
          if (!info->BehaviorValidatorsRemove.empty()) Count(remove, info->Name);
        }
      }
    if (objects) {
      static constexpr const char* Names[3] = {"Unit", "Missile", "Structure"};
      for (int i = 0; i < 3; ++i) text += std::string(Names[i]) + " : " + RedGreenColoredValue(counts[i], 20, 100) + "\n";
    }
    if (behaviors) {
      text += "Behaviors with Disable Validators: \n";
      for (const auto& [name, count] : disable)
        if (count >= 1) text += name + " : " + RedGreenColoredValue(count, 20, 200) + "\n";
      text += "\nBehaviors with Remove Validators: \n";
      for (const auto& [name, count] : remove)
        if (count >= 1) text += name + " : " + RedGreenColoredValue(count, 20, 200) + "\n";
    }
  }
  if (Switches::HudShowSceneActorStatus) {
    // Counts entities with an ActorComponent directly, whether or not they belong to a unit.
    if (!m_actors) m_actors = system.GetEntityQuery({Ecs::ComponentType::ReadOnly<Presentation::ActorComponent>()});
    text += std::string("Actor") + " : " + RedGreenColoredValue(m_actors->CalculateEntityCount(), 20, 100) + "\n";
  }
  text += "\n";
  return text;
}

}  // namespace VORN::Engine::Ui
