#pragma once
// The placeholder systems of both worlds: each slot class with its base class and an empty body,
// for the systems whose real class lives above the simulation (a host fills the slot with a
// class derived from it) or has not moved into its own file yet. Needs only the world's
// bootstrap; Engine/Simulation/World/SystemSlots.h adds every real system.

#include <cstdint>

#include "Engine/Simulation/World/Bootstrap.h"

namespace VORN::Engine::Simulation {

class SharedDataSystem;

#define VORN_DETERMINISTIC_SLOT(Name)                                         \
  class Name : public Bootstrap::DeterministicComponentSystemWithInitializer { \
   protected:                                                                  \
    void InitializeCrossReferences(Bootstrap::GameWorld&) override {}          \
    void CleanupCrossReferences() override {}                                  \
    void OnDeterministicUpdate() override {}                                   \
  }
#define VORN_DETERMINISTIC_JOB_SLOT(Name)                                                   \
  class Name : public Bootstrap::DeterministicJobComponentSystemWithInitializer {            \
   protected:                                                                                \
    void InitializeCrossReferences(Bootstrap::GameWorld&) override {}                        \
    void CleanupCrossReferences() override {}                                                \
    Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle deps) override { \
      return deps;                                                                           \
    }                                                                                        \
  }
#define VORN_PRESENTATION_SLOT(Name)                                 \
  class Name : public Bootstrap::ComponentSystemWithInitializer {     \
   protected:                                                         \
    void InitializeCrossReferences(Bootstrap::GameWorld&) override {} \
    void CleanupCrossReferences() override {}                         \
    void OnPresentationUpdate() override {}                           \
  }
#define VORN_BARRIER_SLOT(Name) \
  class Name final : public Platform::Ecs::EntityCommandBufferSystem, public Bootstrap::SimulationSystem {}
#define VORN_PRESENTATION_BARRIER_SLOT(Name) \
  class Name final : public Platform::Ecs::EntityCommandBufferSystem, public Bootstrap::PresentationSystem {}

// --- Simulation world
// WeaponSystem: Engine/Simulation/Combat/WeaponSystem.h.
// AbilitySystem: Engine/Simulation/Combat/AbilitySystem.h.
// EffectSystem (persistent effects): Engine/Simulation/Effects/PersistentEffects.h.
VORN_BARRIER_SLOT(EffectSystemBarrier);
// HitSystem: Engine/Simulation/Effects/HitSystem.h.
// PassiveBehaviorSystem: Engine/Simulation/Behaviors/.
// TimerSystem: Engine/Simulation/Timers/.
// RegionSystem: Engine/Simulation/Regions/.
VORN_BARRIER_SLOT(ActionSystemBarrier);
// Filled by Engine/Presentation/Interpolation/ where the level host draws the game.
VORN_DETERMINISTIC_JOB_SLOT(InterpolationInitializationSystem);
// BehaviorSystem: Engine/Simulation/Combat/BehaviorSystem.h.
VORN_BARRIER_SLOT(BehaviorSystemBarrier);
// PathfindingSystem and MoveSystem: Engine/Simulation/Movement/.
// MoverSystem: Engine/Simulation/Movement/.
// Filled by Engine/Host/MiniMapSystem.h where the level host draws the game.
VORN_DETERMINISTIC_SLOT(MiniMapSystem);

// The determinism checkpoint systems (present only while Build::EnableDebugDeterministicLog)
// are in Flow/CheckPointSystem.h.

// SpawnSystem, UpgradeSystem, TowerBuildLimitSystem and EndGameSystem are in Flow/.

// --- Presentation world
// Filled by Engine/Presentation/Interpolation/ where the level host draws the game.
VORN_PRESENTATION_SLOT(InterpolationSystem);
VORN_PRESENTATION_SLOT(SelectedSystem);
VORN_PRESENTATION_SLOT(SelectTargetSystem);
VORN_PRESENTATION_SLOT(TargetingSystem);
VORN_PRESENTATION_SLOT(PreSelectionSystem);
VORN_PRESENTATION_SLOT(LocalInputSystem);
VORN_PRESENTATION_SLOT(KeyboardInputSystem);
VORN_PRESENTATION_SLOT(PerformanceTrackingSystem);
VORN_PRESENTATION_SLOT(UiStateSystem);
VORN_PRESENTATION_BARRIER_SLOT(ActorSystemBarrier);
VORN_PRESENTATION_SLOT(ActorCleanupSystem);
VORN_PRESENTATION_BARRIER_SLOT(ActorCleanupBarrier);
VORN_PRESENTATION_SLOT(ActorTimerSystem);
VORN_PRESENTATION_BARRIER_SLOT(ActorTimerBarrier);
VORN_PRESENTATION_SLOT(ModelActorAnimationSystem);

// ActorSystem: Engine/Simulation/Actors/ActorSystem.h (the bootstrap loads the actor data into it).

#undef VORN_DETERMINISTIC_SLOT
#undef VORN_DETERMINISTIC_JOB_SLOT
#undef VORN_PRESENTATION_SLOT
#undef VORN_BARRIER_SLOT
#undef VORN_PRESENTATION_BARRIER_SLOT

}  // namespace VORN::Engine::Simulation
