#pragma once
// EvaluationServices: everything formula and validator evaluation reads besides the entity
// manager: the level's catalogs, the simulation's random stream and the query interfaces of
// WorldQueries.h. A null member means "not available": named formulas then yield 0, catalog
// lookups their defaults, queries their empty answers (no units found, wave 0, tag count 0, no
// remaining distance, not moving, no navigation mesh, no terrain).
//
// The world attaches one set per entity manager (Attach) and detaches it before the manager
// goes away; ExpressionContext finds it from the manager it is created with. The registry holds
// plain pointers: the caller owns the services and keeps them alive while attached. Lookups
// compare manager addresses for equality only, so no order depends on them. Main thread only.

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Evaluation/BlobWorldView.h"
#include "Engine/Simulation/Evaluation/WorldQueries.h"
#include "math/FRandom.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {

class SharedData;

struct EvaluationServices {
  // --- Level data (owned by the level's SharedData)
  const Data::ExpressionData* Expressions = nullptr;
  const Data::ValidatorData* Validators = nullptr;
  const Data::UnitTypeData* UnitTypes = nullptr;
  const Data::AbilityData* Abilities = nullptr;
  const Data::BehaviorData* Behaviors = nullptr;
  const Data::DataUpgradeData* DataUpgrades = nullptr;
  const Data::WaypointsData* Waypoints = nullptr;
  // --- The simulation's one random stream (random formula values advance it)
  Common::FixedPointMath::FRandom* Random = nullptr;
  // --- Systems of the world
  const GridQueries* Grid = nullptr;
  const TagQueries* Tags = nullptr;
  const SpawnQueries* Spawn = nullptr;
  const MovementQueries* Movement = nullptr;
  const TerrainQueries* Terrain = nullptr;  // null: the level has no terrain

  // The catalogs that `sharedData` holds (named formulas included) and `random`; the systems
  // stay null.
  static EvaluationServices FromSharedData(const SharedData& sharedData, Common::FixedPointMath::FRandom* random);

  // --- The point and lane tests both evaluators share
  // (x, z) lies on a lane of the level's routes; false without routes.
  bool IsInLane(FP x, FP z, bool ignoreRallyDisabledLanes) const;
  // Movement finds a navigation-mesh point whose ground distance from `position` is below
  // FP::Epsilon (squared distance); false without movement.
  bool IsPointOnNavmesh(FVector position) const;
  // The terrain is higher than FP::Epsilon at the point's x and z; false without terrain.
  bool IsPointOnCliff(FVector position) const;
  // The validator job's hooks over these services: the circle search of Grid, the lane test,
  // and the two point tests. A member that is null leaves its hook empty. The hooks hold this
  // set by address: it must outlive every view made from them.
  Data::BlobWorldServices BlobServices() const;
  // The spawn state a validator job is made with: the current wave (0 for none) and the status
  // (NotStarted without spawn queries).
  std::int32_t CurrentWaveId() const { return Spawn != nullptr ? Spawn->CurrentWaveId() : 0; }
  SpawnStatus WaveStatus() const { return Spawn != nullptr ? Spawn->Status() : SpawnStatus::NotStarted; }

  // --- Registry
  // Attaches `services` to `manager`, replacing an earlier set; null detaches.
  static void Attach(const Platform::Ecs::EntityManager& manager, const EvaluationServices* services);
  static void Detach(const Platform::Ecs::EntityManager& manager) { Attach(manager, nullptr); }
  // The set attached to `manager`, or an empty set when there is none.
  static const EvaluationServices& Of(const Platform::Ecs::EntityManager& manager);
};

// Attaches a set for the life of the scope.
class ScopedEvaluationServices {
 public:
  ScopedEvaluationServices(const Platform::Ecs::EntityManager& manager, const EvaluationServices& services)
      : m_manager(manager) {
    EvaluationServices::Attach(manager, &services);
  }
  ~ScopedEvaluationServices() { EvaluationServices::Detach(m_manager); }
  ScopedEvaluationServices(const ScopedEvaluationServices&) = delete;
  ScopedEvaluationServices& operator=(const ScopedEvaluationServices&) = delete;

 private:
  const Platform::Ecs::EntityManager& m_manager;
};

}  // namespace VORN::Engine::Simulation
