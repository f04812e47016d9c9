#pragma once
// TargetingSystem: while the local player chooses where to use an ability (targeting mode),
// decides every rendered frame whether what lies under the pointer is a valid target (the right
// kind, within range unless the caster walks or turns to use abilities, accepted by the
// ability's validators) and shows it: a splat entity at the target point carrying the ability's
// valid or invalid cursor actor, the mouse cursor, and a highlight on the unit aimed at. It
// leaves targeting mode when its caster is gone. It never casts: the local input system enters
// and leaves the mode and reads TargetValid, TargetUnitValid, TargetEntity and TargetPosition to
// record the cast.
//
// It reads the simulation (the range check and the validators change nothing) and writes only
// its splat entity, actor events and the cursor. The splat belongs to the presentation world and
// lives from one validity or ability change to the next. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "Engine/Host/Selection/SelectionStatus.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "math/FVector.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {

class ActorSystem;
class AbilitySystem;
class SharedDataSystem;

namespace LocalPlayer {

enum class CursorType : std::int32_t { Default = 0, Invalid = 1, SelectUnit = 2, SelectLocation = 3 };

// The picking result of this frame, as target picking left it.
struct PickedTarget {
  bool TargetPositionValid = false;
  FVector TargetPosition;
  Platform::Ecs::Entity TargetEntity;
};

class TargetingSystem : public Simulation::TargetingSystem {
 public:
  struct SplatComponent {
    std::int32_t Ability = 0;
    Common::Bool TargetIsValid;
  };

  // What the system reads of its peers in the local-player group and of the simulation. Status,
  // Picking and SelectedEntities are required; the checks default to the simulation's ability
  // system (range mode, validators).
  struct Sources {
    std::function<const SelectionStatus*()> Status;  // the local input system's record; null: no local input
    std::function<void()> ExitTargetingMode;  // the local input system's exit
    std::function<PickedTarget(const Bootstrap::GameWorld&)> Picking;
    std::function<const std::vector<Platform::Ecs::Entity>*(const Bootstrap::GameWorld&)> SelectedEntities;
    std::function<bool(std::int32_t abilityId, Platform::Ecs::Entity caster, Target& target)> CheckRangeMode;
    std::function<bool(std::int32_t abilityId, Platform::Ecs::Entity caster, const Target& target)> CheckValidators;
    // The actor id of the ability's valid or invalid cursor actor, 0 for none; defaults to the
    // level's ability and actor catalogs.
    std::function<std::int32_t(std::int32_t abilityId, bool valid)> CursorActor;
  };
  explicit TargetingSystem(Sources sources);

  bool TargetValid = false;
  FVector TargetPosition;
  bool TargetUnitValid = false;
  Platform::Ecs::Entity TargetEntity;

  Platform::Ecs::Entity SplatEntity() const noexcept { return m_splatEntity; }
  CursorType LastCursor() const noexcept { return m_cursorType; }

  void HideSplat();
  bool NewSplat();
  void ShowCursor(CursorType type);
  void RestoreCursor();
  void HideTargetEntity();

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  void Leave(const char* reason);
  bool InRangeAndAccepted(const SelectionStatus& status, const std::vector<Platform::Ecs::Entity>& selected);
  std::int32_t CursorActorId(bool valid) const;

  Sources m_sources;
  const Bootstrap::GameWorld* m_world = nullptr;
  SharedDataSystem* m_sharedDataSystem = nullptr;
  AbilitySystem* m_abilitySystem = nullptr;
  ActorSystem* m_actorSystem = nullptr;
  Platform::Ecs::Entity m_splatEntity;
  bool m_splatEntityHasActor = false;
  CursorType m_cursorType = CursorType::Default;
  std::int32_t m_targetingAbility = 0;  // the ability of the current highlight
  Platform::Ecs::EntityArchetype m_splatEntityArchetype;
};

}  // namespace LocalPlayer
}  // namespace VORN::Engine::Simulation
