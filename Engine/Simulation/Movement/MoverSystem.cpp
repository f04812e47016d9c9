/*
 * Moves every active mover through one tick and turns arrivals into queued actions. Tick runs the
 * steps in a fixed order over shared MoverComponent state: flight writes NewLocation, one of two
 * position steps commits it, searches are queued, landed movers are switched off, and the pending
 * list goes to the action system. A landed mover has to stay active until EndArrivals, because the
 * position and search steps skip inactive ones. Launch and Unfreeze bracket a flight by raising
 * and lowering the same suppress counts. Pending effects are only collected during flight and
 * acted on at the end of the tick.
 */
#include "Engine/Simulation/Movement/MoverSystem.h"

#include <stdexcept>
#include <string>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "platform/ecs/ArchetypeChunk.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/ScratchVector.h"

namespace VORN::Engine::Simulation {

namespace {

namespace Ecs = Platform::Ecs;
namespace pb = ::vorn::engine::proto;
using namespace Movement;
using Components::PositionComponent;
using Components::RotationComponent;
using Components::UnitStatsComponent;

// Counts rather than flags, so a suppression held by someone else outlives the flight: a count of
// 1 becomes 2 at launch and is 1 again after landing. Launch passes 1 and Unfreeze passes -1, and
// all three must move together for the pair to cancel out.
void ChangeSuppressCounts(UnitStatsComponent& stats, std::int32_t by) noexcept {
  stats.UnitState.SuppressMovement.StaticCount += by;
  stats.UnitState.SuppressTurning.StaticCount += by;
  stats.UnitState.SuppressWeapon.StaticCount += by;
}

// The missile lands: placed on its destination (unless a search hit stopped it where it is),
// its impact queued and, when it dies on impact, its kill after it.
void HitTarget(Ecs::Entity e, MoverComponent& mover, std::vector<PendingEffect>& pending) {
  // AreaSearchHit means the missile was stopped on its way, so it keeps the point its flight step
  // reached. NewLocation has to be settled before the impact is filled in below, which copies it
  // as the arrival point.
  if (!mover.AreaSearchHit) mover.NewLocation = mover.LastTargetLocation;
  mover.HitTarget = true;
  PendingEffect impact;
  impact.Type = PendingEffectType::Impact;
  impact.LaunchEffect = mover.LaunchEffect;
  impact.ImpactEffect = mover.ImpactEffect;
  impact.Caster = mover.Caster;
  impact.Source = e;
  impact.Target = mover.Target;
  impact.UnitOrLocation = mover.UnitOrLocation;
  impact.TargetLocation = mover.NewLocation;
  pending.push_back(impact);
  switch (mover.DeathType) {
    case pb::EffectLaunchMissile_MissileDeathType_NONE: return;
    // The kill goes in behind the impact, and DrainPending walks the list in order, so the impact
    // action is queued while the missile's own kill is still to come.
    case pb::EffectLaunchMissile_MissileDeathType_IMPACT: pending.push_back(PendingEffect::Kill(e)); return;
    default: break;
  }
  throw std::invalid_argument("Unhandled death type " + std::to_string(static_cast<int>(mover.DeathType)) + " in mover.");
}

// One flight step of one active missile (the mover job's body after target tracking).
void Fly(Ecs::Entity e, FP dt, MoverComponent& mover, RotationComponent& rotation, TurningComponent& turning,
         std::vector<PendingEffect>& pending) {
  // The flight models work on this copy. Of its fields only NewLocation and TraveledDistance are
  // written back to the mover, so a change a model makes to another field of the copy ends with
  // this step.
  MoverFlight flight;
  flight.StartPosition = mover.StartPosition;
  flight.LastStartPosition = mover.LastStartPosition;
  flight.MoverLocation = mover.MoverLocation;
  flight.LastTargetLocation = mover.LastTargetLocation;
  flight.NewLocation = mover.NewLocation;
  flight.TraveledDistance = mover.TraveledDistance;
  flight.AreaSearchHit = mover.AreaSearchHit;
  const FQuaternion before = rotation.Value();
  FQuaternion facing = before;
  FlightResult result = FlightResult::Flying;
  switch (mover.Type) {
    case MoverType::Guidance: result = GuidedMove(dt, flight, mover.Parameters, facing); break;
    case MoverType::Ballistic: result = BallisticMove(dt, flight, mover.Parameters, facing); break;
    case MoverType::SineWave: result = SineWaveMove(dt, flight, mover.Parameters, facing); break;
    case MoverType::Orbiting: result = OrbitingMove(dt, flight, mover.Parameters, facing); break;
    default: throw std::invalid_argument("Unhandled mover type " + std::to_string(static_cast<int>(mover.Type)));
  }
  // The rotation goes through its setter only when the step turned the missile, so an unturned
  // missile keeps its rotation bit for bit.
  if (!(facing == before)) rotation.SetValue(facing);
  // Written back before the arrival check, because HitTarget may replace NewLocation with the
  // target's location. The other way round, the flight step would overwrite the landing point.
  mover.NewLocation = flight.NewLocation;
  mover.TraveledDistance = flight.TraveledDistance;
  if (result == FlightResult::Arrived) {
    // The landed missile keeps its facing when the turning system acts on it again.
    if (mover.Type != MoverType::Orbiting) turning.SetTargetRotation(rotation.Value());
    HitTarget(e, mover, pending);
  }
}

}  // namespace

void MoverSystem::Launch(Ecs::EntityManager& manager, Ecs::Entity missile, const MoverComponent& mover) {
  // Read before the new mover overwrites the old one, since afterwards the earlier state is lost.
  // A missile launched twice in flight is thus counted once: the first launch raises the counts
  // from 0 to 1, the second leaves them at 1, and the single impact brings them back to 0.
  const bool wasActive = manager.GetComponentData<MoverComponent>(missile).IsActive();
  manager.SetComponentData(missile, mover);
  if (wasActive || !mover.IsActive()) return;
  UnitStatsComponent stats = manager.GetComponentData<UnitStatsComponent>(missile);
  ChangeSuppressCounts(stats, 1);
  manager.SetComponentData(missile, stats);
}

void MoverSystem::Unfreeze(Ecs::Entity e) {
  Ecs::EntityManager& manager = EntityManager();
  // The missile may have left the world between its launch and this call, and then there are no
  // counts to lower. The stats are fetched as a copy, so the write back below is what makes the
  // change take effect.
  if (!manager.Exists(e) || !manager.HasComponent<UnitStatsComponent>(e)) return;
  UnitStatsComponent stats = manager.GetComponentData<UnitStatsComponent>(e);
  ChangeSuppressCounts(stats, -1);
  manager.SetComponentData(e, stats);
}

void MoverSystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  // Flight needs all four records. A mover whose unit lacks stats, rotation or turning can still
  // match the position query below, but it is never flown and so never arrives.
  m_flightQuery = GetEntityQuery({Ecs::ComponentType::ReadOnly<UnitStatsComponent>(), Ecs::ComponentType::ReadWrite<MoverComponent>(),
                                  Ecs::ComponentType::ReadWrite<RotationComponent>(),
                                  Ecs::ComponentType::ReadWrite<TurningComponent>()});
  m_positionQuery =
      GetEntityQuery({Ecs::ComponentType::ReadWrite<MoverComponent>(), Ecs::ComponentType::ReadWrite<PositionComponent>()});
  m_rotationQuery =
      GetEntityQuery({Ecs::ComponentType::ReadWrite<MoverComponent>(), Ecs::ComponentType::ReadOnly<RotationComponent>()});
  m_moverQuery = GetEntityQuery({Ecs::ComponentType::ReadOnly<MoverComponent>()});
}

void MoverSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  m_pathfindingSystem = world.GetExistingSimulationSystem<PathfindingSystem>();
}

void MoverSystem::CleanupCrossReferences() {
  m_actionSystem = nullptr;
  m_pathfindingSystem = nullptr;
}

Ecs::JobHandle MoverSystem::OnDeterministicUpdate(Ecs::JobHandle deps) {
  // Tick reads and writes component arrays directly on this thread, so the jobs it depends on must
  // have finished first. Without an input system there is no time step and the tick is left out; a
  // caller may still run Tick itself.
  deps.Complete();
  if (m_inputSystem != nullptr) Tick(m_inputSystem->ScaledDeltaTime());
  return deps;
}

void MoverSystem::Tick(FP deltaTime) {
  // 1. Where every mover's unit stands before this tick's move.
  const auto moverHandle = GetComponentTypeHandle<MoverComponent>();
  const auto positionHandle = GetComponentTypeHandle<PositionComponent>();
  for (const Ecs::ArchetypeChunk& chunk : m_positionQuery.Chunks()) {
    const auto movers = chunk.GetNativeArray(moverHandle);
    const auto positions = chunk.GetNativeArray(positionHandle);
    // Done for inactive movers too, and ahead of the early return below, so LastLocation is
    // current even in a tick without a missile in flight.
    for (std::size_t i = 0; i < movers.size(); ++i) movers[i].LastLocation = positions[i].Value;
  }
  // Every later step acts on active movers alone: without one (no missile in flight, the usual
  // case) they are skipped rather than walked.
  const bool anyActive = [&] {
    // Uses the widest query, mover alone, so an active mover counts whatever other records its
    // unit has. The walk stops at the first one found.
    for (const Ecs::ArchetypeChunk& chunk : m_moverQuery.Chunks()) {
      for (const MoverComponent& mover : chunk.GetNativeArray(Ecs::ComponentTypeHandle<MoverComponent>(true))) {
        if (mover.IsActive()) return true;
      }
    }
    return false;
  }();
  if (!anyActive) return;
  // 2. The flight of every missile, then the positions of those that do not keep to the mesh.
  Platform::Ecs::ScratchVector<PendingEffect> scratch;
  // A reference into scratch, which therefore has to outlive DrainPending at the end of this
  // method.
  std::vector<PendingEffect>& pending = *scratch;
  FlyMissiles(deltaTime, pending);
  // Committed only after every missile has flown. FlyMissiles reads target positions from the same
  // components, so a missile chasing another missile sees where that one stood before this tick,
  // whichever of them is visited first.
  UpdatePositions();
  // 3-5. Movers that keep to the navigation mesh.
  StayOnNavMesh();
  // 6. In-flight searches, 7. arrivals end their flight, 8. impacts and kills.
  QueueAreaSearches();
  // Comes after the position and search steps on purpose: a missile that lands this tick is still
  // placed on its landing point and still queues one last search. Switched off earlier, it would
  // be skipped by both.
  EndArrivals();
  DrainPending(pending);
}

void MoverSystem::FlyMissiles(FP dt, std::vector<PendingEffect>& pending) {
  Ecs::EntityManager& manager = EntityManager();
  const auto entityHandle = GetEntityTypeHandle();
  const auto statsHandle = GetComponentTypeHandle<UnitStatsComponent>(true);
  const auto moverHandle = GetComponentTypeHandle<MoverComponent>();
  const auto rotationHandle = GetComponentTypeHandle<RotationComponent>();
  const auto turningHandle = GetComponentTypeHandle<TurningComponent>();
  const auto positionOf = [&manager](Ecs::Entity e, FVector& position) {
    // Tests existence, not life: a dead unit that is still in the world with a position keeps
    // being followed. Whether the target is dead matters only at impact, in DrainPending.
    if (e.IsNull() || !manager.Exists(e) || !manager.HasComponent<PositionComponent>(e)) return false;
    position = manager.GetComponentData<PositionComponent>(e).Value;
    return true;
  };
  for (const Ecs::ArchetypeChunk& chunk : m_flightQuery.Chunks()) {
    const auto entities = chunk.GetNativeArray(entityHandle);
    const auto stats = chunk.GetNativeArray(statsHandle);
    const auto movers = chunk.GetNativeArray(moverHandle);
    const auto rotations = chunk.GetNativeArray(rotationHandle);
    const auto turnings = chunk.GetNativeArray(turningHandle);
    for (std::size_t i = 0; i < movers.size(); ++i) {
      MoverComponent& mover = movers[i];
      if (!mover.IsActive()) continue;
      if (stats[i].EntityState != Components::EntityState::Normal) {
        mover.Type = MoverType::None;  // being removed: no impact
        continue;
      }
      if (mover.Target.Type == TargetType::Unit) {
        FVector targetPosition;
        if (positionOf(mover.Target.Entity, targetPosition)) {
          // Refreshed each tick, so the missile homes on the unit's present place. With the unit
          // at (10, 0, 4) and an offset of (0, 1, 0), it steers for (10, 1, 4).
          mover.LastTargetLocation = targetPosition + mover.TargetOffset;
        } else if (mover.DestroyIfOrphan) {
          // An orphan of this kind gets a kill without an impact, and the continue keeps it from
          // flying this tick.
          pending.push_back(PendingEffect::Kill(entities[i]));
          continue;
        } else {
          // The target unit is gone, so the missile flies on to the last point it was tracked to,
          // offset included. The change is kept in the mover: from now on this block is skipped,
          // and StayOnNavMesh and DrainPending treat the flight as one aimed at a location.
          mover.Target = Target::FromLocation(mover.LastTargetLocation);
        }
      }
      if (mover.Type == MoverType::Orbiting) {
        FVector sourcePosition;
        // An orbit follows its source as the source moves. When the source can no longer be found,
        // LastStartPosition keeps its last value and the missile goes on circling that point.
        if (positionOf(mover.Source.Entity, sourcePosition)) mover.LastStartPosition = sourcePosition + mover.LaunchOffset;
      }
      Fly(entities[i], dt, mover, rotations[i], turnings[i], pending);
    }
  }
}

void MoverSystem::UpdatePositions() {
  const auto moverHandle = GetComponentTypeHandle<MoverComponent>();
  const auto positionHandle = GetComponentTypeHandle<PositionComponent>();
  for (const Ecs::ArchetypeChunk& chunk : m_positionQuery.Chunks()) {
    const auto movers = chunk.GetNativeArray(moverHandle);
    const auto positions = chunk.GetNativeArray(positionHandle);
    for (std::size_t i = 0; i < movers.size(); ++i) {
      MoverComponent& mover = movers[i];
      // Movers that keep to the mesh are left for StayOnNavMesh, which needs their MoverLocation
      // as it was before this step to work out how far they moved.
      if (!mover.IsActive() || mover.Parameters.StayOnNavMesh) continue;
      mover.MoverLocation = mover.NewLocation;
      positions[i].Value = mover.NewLocation;
    }
  }
}

void MoverSystem::StayOnNavMesh() {
  const auto moverHandle = GetComponentTypeHandle<MoverComponent>();
  const auto positionHandle = GetComponentTypeHandle<PositionComponent>();
  const auto chunks = m_positionQuery.Chunks();
  const auto keepsToMesh = [](const MoverComponent& mover) { return mover.IsActive() && mover.Parameters.StayOnNavMesh; };
  std::vector<PointQueryData> proposals;
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto movers = chunk.GetNativeArray(moverHandle);
    const auto positions = chunk.GetNativeArray(positionHandle);
    for (std::size_t i = 0; i < movers.size(); ++i) {
      const MoverComponent& mover = movers[i];
      if (!keepsToMesh(mover)) continue;
      if (mover.Target.Type == TargetType::Unit) {
        // Against a unit the proposal runs between the mover's own two locations. The other branch
        // applies only the step's displacement to the unit's position, since there the two can
        // drift apart. With the unit at x = 4 and the mover going from 5 to 6, it proposes 5.
        proposals.push_back({mover.MoverLocation, mover.NewLocation});
      } else {
        const FVector position = positions[i].Value;
        proposals.push_back({position, position + (mover.NewLocation - mover.MoverLocation)});
      }
    }
  }
  if (proposals.empty()) return;
  for (PointQueryData& proposal : proposals) {
    FVector found;
    // The mesh is asked about the ground point at height zero. Only x and z of the answer are
    // used, so the height from the flight step is kept.
    const FVector ground(proposal.UpdatedPosition.x, FP::Zero, proposal.UpdatedPosition.z);
    if (m_pathfindingSystem != nullptr && m_pathfindingSystem->PointQuery(ground, found)) {
      proposal.UpdatedPosition = FVector(found.x, proposal.UpdatedPosition.y, found.z);
    } else {
      // With no mesh point found, or no pathfinding system, the whole step is dropped, its height
      // included, and the unit stays at the original position.
      proposal.UpdatedPosition = proposal.OriginalPosition;
    }
  }
  // Proposals carry no entity and are matched by order alone. This pass must visit the same chunks
  // with the same keepsToMesh test as the first, and nothing in between may change a mover's type
  // or StayOnNavMesh flag.
  std::size_t next = 0;
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto movers = chunk.GetNativeArray(moverHandle);
    const auto positions = chunk.GetNativeArray(positionHandle);
    for (std::size_t i = 0; i < movers.size() && next < proposals.size(); ++i) {
      MoverComponent& mover = movers[i];
      if (!keepsToMesh(mover)) continue;
      const PointQueryData& proposal = proposals[next++];
      positions[i].Value = proposal.UpdatedPosition;
      // A flight to a location keeps its unconstrained path in MoverLocation, so the mesh bends
      // the unit's position but not the trajectory. A flight at a unit goes on from the corrected
      // point.
      mover.MoverLocation = mover.Target.Type == TargetType::Location ? mover.NewLocation : proposal.UpdatedPosition;
    }
  }
}

void MoverSystem::QueueAreaSearches() {
  const auto entityHandle = GetEntityTypeHandle();
  const auto moverHandle = GetComponentTypeHandle<MoverComponent>();
  std::vector<AreaSearchEffect> searches;
  for (const Ecs::ArchetypeChunk& chunk : m_positionQuery.Chunks()) {
    const auto entities = chunk.GetNativeArray(entityHandle);
    const auto movers = chunk.GetNativeArray(moverHandle);
    for (std::size_t i = 0; i < movers.size(); ++i) {
      const MoverComponent& mover = movers[i];
      if (!mover.IsActive() || mover.AreaSearchEffect == 0) continue;
      // The search is aimed at the missile itself, not at the mover's target, so it belongs to
      // wherever the missile is along its way.
      searches.push_back({mover.AreaSearchEffect, mover.Caster, entities[i], Target::FromEntity(entities[i])});
    }
  }
  if (m_actionSystem == nullptr) return;
  for (const AreaSearchEffect& search : searches) {
    m_actionSystem->EnqueueLaunchMissileSearchEffect(search.EffectId, search.Caster, search.Source, search.Target);
  }
}

void MoverSystem::EndArrivals() {
  const auto moverHandle = GetComponentTypeHandle<MoverComponent>();
  for (const Ecs::ArchetypeChunk& chunk : m_rotationQuery.Chunks()) {
    const auto movers = chunk.GetNativeArray(moverHandle);
    for (std::size_t i = 0; i < movers.size(); ++i) {
      if (movers[i].IsActive() && movers[i].HitTarget) movers[i].Type = MoverType::None;
    }
  }
}

void MoverSystem::DrainPending(const std::vector<PendingEffect>& pending) {
  Ecs::EntityManager& manager = EntityManager();
  for (const PendingEffect& effect : pending) {
    const Ecs::Entity missile = effect.Source;
    if (effect.Type == PendingEffectType::Kill) {
      if (m_actionSystem != nullptr) {
        m_actionSystem->EnqueueKillAction(missile, missile, missile);
        m_actionSystem->EnqueueRemoveUnitAction(missile, missile);
      }
      continue;
    }
    if (effect.ImpactEffect != 0 && m_actionSystem != nullptr) {
      Target target = effect.Target;
      // A flight at a location reports where the missile really came down, which differs from the
      // aimed point when a search hit stopped it early.
      if (target.Type == TargetType::Location) {
        target.Location = effect.TargetLocation;
      } else if (effect.UnitOrLocation) {
        // The checks run in this order because stats can be read only from an entity that exists
        // and has them. A target that died during the flight turns the impact into one at the
        // arrival point; without UnitOrLocation the unit target is passed on as it is.
        const bool gone = !manager.Exists(target.Entity) || !manager.HasComponent<UnitStatsComponent>(target.Entity) ||
                          manager.GetComponentData<UnitStatsComponent>(target.Entity).Dead();
        if (gone) {
          target.Type = TargetType::Location;
          target.Location = effect.TargetLocation;
        }
      }
      m_actionSystem->EnqueueLaunchMissileImpactEffect(effect.LaunchEffect, effect.ImpactEffect, effect.Caster, missile, target);
    }
    // Runs for each impact, even with no impact effect or no action system, because it undoes the
    // freeze from Launch. Kill entries skip it through the continue above, so a missile with both
    // entries is unfrozen once.
    Unfreeze(missile);
  }
}

}  // namespace VORN::Engine::Simulation
