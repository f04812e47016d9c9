#pragma once
// What the local input system needs of the rest of the game, each behind a narrow interface so
// that the level host wires the real pieces (the input system's recording operations, the unit
// data of the simulation world, the picking and targeting systems, the camera rig, the HUD) and
// tests wire fakes.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Host/Input/InputEvent.h"
#include "math/FP.h"

namespace vorn::engine::proto {
class Effect;
}

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Platform::Ecs::Entity;

// The recorded player commands (InputSystem's recording operations).
class LocalInputCommands {
 public:
  virtual ~LocalInputCommands() = default;
  virtual void SelectUnit(Entity e) = 0;
  virtual void DeselectUnit(Entity e) = 0;
  virtual void StartAbility(std::int32_t abilityId, Entity source, Entity target) = 0;
  virtual void StartAbility(std::int32_t abilityId, Entity source, FVector location) = 0;
  virtual void MoveToLocation(Entity e, FVector position) = 0;
  virtual void ActivateAbility(Entity e, std::int32_t abilityId) = 0;
  virtual void DeactivateAbility(Entity e, std::int32_t abilityId) = 0;
  virtual void MouseButtonDown(std::int32_t button, Entity e, FVector position, std::int32_t player) = 0;
  virtual void MouseButtonUp(std::int32_t button, Entity e, FVector position, std::int32_t player) = 0;
  virtual void TouchDown(Entity e, FVector position, std::int32_t player) = 0;
  virtual void TouchUp(Entity e, FVector position, std::int32_t player) = 0;
  virtual void SwipeTouchDown(FP x, FP y, std::int32_t player) = 0;
  virtual void SwipeTouchUp(FP x, FP y, std::int32_t player) = 0;
};

// What picking found under the ray the local input system stored in the previous frame.
struct PickingResults {
  Entity PreSelectedEntity = Entity::Null();
  bool TargetPositionValid = false;
  FVector TargetPosition;
  Entity TargetEntity = Entity::Null();
};

// What ability targeting found for the current aim.
struct TargetingResults {
  bool TargetValid = false;
  FVector TargetPosition;
  bool TargetUnitValid = false;
  Entity TargetEntity = Entity::Null();
};

// The game as the local input system reads it and the presentation it drives.
class LocalInputWorld {
 public:
  virtual ~LocalInputWorld() = default;
  // ---- Units of the simulation world ----
  virtual bool Exists(Entity e) const = 0;
  // Exists, is no missile, belongs to the current player and is alive and selectable.
  virtual bool CanBeSelected(Entity e) const = 0;
  // Its unit type is Unit (neither a missile nor a structure).
  virtual bool IsTouchMoveable(Entity e) const = 0;
  // Its selection state is Selected.
  virtual bool IsSelected(Entity e) const = 0;
  // The structure whose troop it is; the null entity for none.
  virtual Entity Parent(Entity e) const = 0;
  // Its abilities in buffer order: (id, enabled, is a rally ability).
  struct AbilitySlot {
    std::int32_t Id = 0;
    bool Enabled = false;
    bool IsRally = false;
  };
  virtual std::vector<AbilitySlot> Abilities(Entity e) const = 0;
  // Its modified move speed is above zero.
  virtual bool CanMove(Entity e) const = 0;
  virtual std::int32_t CurrentPlayerId() const = 0;
  // ---- Catalogs ----
  // The effect an ability starts; null when the catalog has none.
  virtual const vorn::engine::proto::Effect* AbilityEffect(std::int32_t abilityId) const = 0;
  virtual bool AbilityPreservesMenu(std::int32_t abilityId) const = 0;
  // ---- Presentation peers ----
  virtual const std::vector<Entity>& SelectedEntities() const = 0;
  virtual PickingResults Picking() const = 0;
  virtual TargetingResults Targeting() const = 0;
  virtual void UnitAbilityTargetingOn(Entity e, std::int32_t abilityId) = 0;
  virtual void UnitAbilityTargetingOff(Entity e, std::int32_t abilityId) = 0;
  virtual void PreAbilityCastTargeted(Entity target, std::int32_t abilityId) = 0;
  virtual void ShowCommandMove(FVector position) = 0;
  virtual void ShowCommandFail(FVector position) = 0;
  virtual void AddPanMoveForce(float x, float y, float z) = 0;
  // The engine's UI event system exists (input is ignored without one).
  virtual bool HasEventSystem() const { return true; }
  // The developer's debug log switch.
  virtual bool OutputDebugLog() const { return false; }
  // ---- What the "Cast Spell" analytics event reports ----
  // The ability's catalog name (empty when unknown), the spawn system's current wave id (0
  // without one) and the level the HUD plays.
  virtual std::string AbilityName(std::int32_t /*abilityId*/) const { return {}; }
  virtual std::int32_t CurrentWaveId() const { return 0; }
  virtual std::string StageName() const { return {}; }
};

}  // namespace VORN::Engine::Simulation
