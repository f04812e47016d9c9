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
// Twins are visited in presentation query order; the map is used for lookups only.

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

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  void CreateOrResetTwins();
  void RemoveOrphanedTwins();
  void InterpolateTwins(float simulationGameTime);

  std::function<FrameTiming()> m_frameTiming;
  Simulation::InputSystem* m_inputSystem = nullptr;
  InterpolationInitializationSystem* m_interpolationInitializationSystem = nullptr;
  PresentationClock m_clock;
  Platform::Ecs::EntityArchetype m_interpolatedEntityArchetype;
  Platform::Ecs::EntityQuery m_twins;
  TwinMap m_simulationEntityToInterpolated;
  std::vector<Entity> m_removalScratch;  // kept between frames so steady frames allocate nothing
};

}  // namespace VORN::Engine::Presentation
