#pragma once
// The questions formula and validator evaluation asks of systems outside this folder: the
// spatial partition, the tag counts, the wave state, movement and navigation, and the terrain.
// Each is a narrow abstract interface so that evaluation does not depend on how those systems
// are built; the systems implement them and the world attaches them (EvaluationServices.h).
// Tests implement them with small fakes.
//
// Every query only reads; none may change simulation state or draw random numbers. Lists come
// back in an order that depends only on simulation state, never on addresses.

#include <cstdint>
#include <string_view>
#include <vector>

#include "Engine/Simulation/Actions/Action.h"
#include "math/FP.h"
#include "math/FVector.h"
#include "platform/ecs/Entity.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;

// The spatial partition of units.
class GridQueries {
 public:
  virtual ~GridQueries() = default;
  // Appends to `result` every existing unit, once, whose distance from `center` on the x-z
  // plane is at most `radius` (plus the unit's own radius under CHECK_CLOSEST_EDGE).
  virtual void GetUnitsInCircle(FVector center, FP radius, ::vorn::engine::proto::DistanceCheckModes distanceCheckMode,
                                std::vector<Platform::Ecs::Entity>& result) const = 0;
};

// Tag counts of units.
class TagQueries {
 public:
  virtual ~TagQueries() = default;
  // The unit's count of `tagName` held globally; 0 for a tag name the level does not know.
  virtual std::int32_t GetGlobalTagCount(Platform::Ecs::Entity e, std::string_view tagName) const = 0;
  // The unit's count of `tagName` held for effect tree `effectTreeId`; 0 when the id is -1 or the
  // tag name is unknown.
  virtual std::int32_t GetLocalTagCount(Platform::Ecs::Entity e, std::int32_t effectTreeId, std::string_view tagName) const = 0;
};

// The wave state of the level.
class SpawnQueries {
 public:
  virtual ~SpawnQueries() = default;
  virtual std::int32_t CurrentWaveId() const = 0;  // 0 when there is none
  virtual SpawnStatus Status() const = 0;
};

// Movement and navigation of units.
class MovementQueries {
 public:
  virtual ~MovementQueries() = default;
  // The distance `e` still has to walk along its waypoints; false (and `distance` untouched)
  // when the unit follows no waypoints or does not exist.
  virtual bool TryGetRemainingDistance(Platform::Ecs::Entity e, FP& distance) const = 0;
  // Whether `e` exists and is walking.
  virtual bool IsUnitMoving(Platform::Ecs::Entity e) const = 0;
  // The nearest walkable point of the navigation mesh within the point-query limit; false when
  // there is none.
  virtual bool PointQuery(FVector position, FVector& nearest) const = 0;
};

// The level's terrain.
class TerrainQueries {
 public:
  virtual ~TerrainQueries() = default;
  // The terrain height at (x, z), in single precision as the terrain computes it.
  virtual float GetTerrainHeightAtPoint(float x, float z) const = 0;
};

}  // namespace VORN::Engine::Simulation
