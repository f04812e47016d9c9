#pragma once
// InterpolationSystem: the first system of the local-player group. Every rendered frame after
// the first admitted tick it advances the presentation clock, gives every entity of the latest
// snapshot a twin in the presentation world (or resets the twin it has), removes the twins whose
// simulation entity is gone, and blends each twin's two samples into its displayed position and
// rotation. It reads the simulation only (through the snapshot system and the simulation
// world's entity manager) and writes only its twins and its clock.
//
// Ownership: the system owns the map from simulation entity to twin and the twin archetype for
// its whole life; twins belong to the presentation world. A twin exists from the first update
// after the first tick whose snapshot named its entity until the first update after that entity
// was destroyed (the test of existence includes the version, so a reused index gets a new twin).
// Twins are visited in presentation query order; the map is used for lookups only. Beside the
// map, a table indexed by the simulation entity's index holds each index's twin, so that the
// look-ups of every frame (a twin per snapshot entry here, a host and a target per model actor)
// read one array cell instead of hashing; the map stays the record of every twin.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationMath.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Presentation {

// The engine's reading of the current frame, in seconds on the clock the input clock's
// VivideTime comes from.
struct FrameTiming {
  float Now = 0.0f;            // real time now
  float FrameDuration = 0.0f;  // the last rendered frame's duration
};

class InterpolationSystem : public Simulation::InterpolationSystem {
 public:
  struct EntityHash {
    std::size_t operator()(Entity e) const noexcept {
      return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.Index)) << 32) |
                                        static_cast<std::uint32_t>(e.Version));
    }
  };
  using TwinMap = std::unordered_map<Entity, Entity, EntityHash>;

  // `frameTiming` is read once per update; without one the real time stands still at 0.
  explicit InterpolationSystem(std::function<FrameTiming()> frameTiming = {});

  // --- The presentation clock (all 0 until the first update after the first tick)
  float GameTime() const noexcept { return m_clock.GameTime; }
  void SetGameTime(float v) noexcept { m_clock.GameTime = v; }
  float ScaledDeltaTime() const noexcept { return m_clock.ScaledDeltaTime; }
  void SetScaledDeltaTime(float v) noexcept { m_clock.ScaledDeltaTime = v; }
  float ScaledGameTime() const noexcept { return m_clock.ScaledGameTime; }
  void SetScaledGameTime(float v) noexcept { m_clock.ScaledGameTime = v; }
  float AnimationTimeScale() const noexcept { return m_clock.AnimationTimeScale; }
  void SetAnimationTimeScale(float v) noexcept { m_clock.AnimationTimeScale = v; }

  // Simulation entity to its twin; a missing key: no twin yet, or none any more.
  const TwinMap& SimulationEntityToInterpolated() const noexcept { return m_simulationEntityToInterpolated; }
  // The twin of a simulation entity, or the null entity when it has none (as the map answers).
  Entity TwinOf(Entity simulationEntity) const noexcept {
    const auto at = static_cast<std::uint32_t>(simulationEntity.Index);
    if (at < m_twinByIndex.size() && m_twinByIndex[at].Simulation == simulationEntity && !simulationEntity.IsNull()) {
      return m_twinByIndex[at].Twin;
    }
    if (m_spilledTwins == 0) return Entity{};
    const auto found = m_simulationEntityToInterpolated.find(simulationEntity);
    return found == m_simulationEntityToInterpolated.end() ? Entity{} : found->second;
  }

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  void CreateOrResetTwins();
  void RemoveOrphanedTwins();
  void InterpolateTwins(float simulationGameTime);
  // The map and the table change together: a new twin, and a twin gone.
  void AddTwin(Entity simulationEntity, Entity twin);
  void EraseTwin(TwinMap::iterator found);

  std::function<FrameTiming()> m_frameTiming;
  Simulation::InputSystem* m_inputSystem = nullptr;
  InterpolationInitializationSystem* m_interpolationInitializationSystem = nullptr;
  PresentationClock m_clock;
  Platform::Ecs::EntityArchetype m_interpolatedEntityArchetype;
  Platform::Ecs::EntityQuery m_twins;
  TwinMap m_simulationEntityToInterpolated;
  // The twin of the simulation entity in the cell of its index. An entity whose cell is taken by
  // another version of its index (a reused index whose old entity's twin is not yet removed), or
  // whose index is past the table's limit, is in the map alone: m_spilledTwins counts those, and
  // while there is any, a look-up that misses the table asks the map.
  struct TwinCell {
    Entity Simulation;  // null: no twin in this cell
    Entity Twin;
  };
  std::vector<TwinCell> m_twinByIndex;
  std::size_t m_spilledTwins = 0;
  std::vector<Entity> m_removalScratch;  // kept between frames so steady frames allocate nothing
};

}  // namespace VORN::Engine::Presentation
