/*
 * Runs one ordered pass per presentation update: early exits first, then the picked point, the
 * hover highlight, validity, the splat and finally the cursor. The order matters because each
 * stage reads members the earlier ones wrote: the range and validator check builds its target from
 * TargetPosition, TargetEntity and TargetUnitValid, and the splat and cursor depend on the final
 * TargetValid. Callbacks in m_sources take precedence over the game systems, which serve as
 * fallbacks and may be null. The splat entity lives in this system's own entity manager, while
 * casters are looked up in the simulation's.
 */
#include "Engine/Host/Targeting/TargetingSystem.h"

#include <utility>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Selection/SelectionController.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Units/UnitCombatData.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation::LocalPlayer {

namespace Ecs = Platform::Ecs;
using Presentation::InterpolatedPosition;
using Presentation::InterpolatedRotation;

TargetingSystem::TargetingSystem(Sources sources) : m_sources(std::move(sources)) {}

void TargetingSystem::OnCreate() {
  Simulation::TargetingSystem::OnCreate();
  // Built once and reused by NewSplat, which fills in all three components for each new splat.
  m_splatEntityArchetype = EntityManager().CreateArchetype({Ecs::ComponentType::ReadWrite<SplatComponent>(),
                                                           Ecs::ComponentType::ReadWrite<InterpolatedPosition>(),
                                                           Ecs::ComponentType::ReadWrite<InterpolatedRotation>()});
}

// The world pointer also acts as a switch: while it is null, OnPresentationUpdate takes the
// not-targeting path, so the later dereferences of m_world are reached only with a world set. The
// three system pointers are checked for null at each use. The actor system comes from the
// presentation side, the other two from the simulation.
void TargetingSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_world = &world;
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_abilitySystem = world.GetExistingSimulationSystem<AbilitySystem>();
  m_actorSystem = world.GetExistingPresentationSystem<ActorSystem>();
}

void TargetingSystem::CleanupCrossReferences() {
  m_world = nullptr;
  m_sharedDataSystem = nullptr;
  m_abilitySystem = nullptr;
  m_actorSystem = nullptr;
}

void TargetingSystem::OnPresentationUpdate() {
  const SelectionStatus* status = m_sources.Status ? m_sources.Status() : nullptr;
  // 1. Not targeting.
  if (status == nullptr || status->Mode != SelectionMode::TargetSelection || m_world == nullptr) {
    // This branch runs on every update outside targeting mode. That stays cheap because each of
    // the three helpers returns early or does nothing once its part is already cleared.
    HideSplat();
    RestoreCursor();
    TargetValid = false;
    HideTargetEntity();
    return;
  }
  // 2. The caster must still be there.
  static const std::vector<Ecs::Entity> none;
  const std::vector<Ecs::Entity>* selectedList = m_sources.SelectedEntities ? m_sources.SelectedEntities(*m_world) : nullptr;
  // Binds to the caller's list or to the shared empty one, so nothing is copied per frame and a
  // missing list reads as an empty selection.
  const std::vector<Ecs::Entity>& selected = selectedList != nullptr ? *selectedList : none;
  if (status->TargetingSourceType == TargetingSourceType::Unit) {
    // With a unit as source, the selection plays no part: the caster is the recorded entity, and
    // it must exist in the simulation's manager, not in the one that holds the splat.
    if (!SimulationEntityManager().Exists(status->TargetingEntity)) {
      Leave("Existing targeting mode because targeting unit is not available any more.");
      return;
    }
  } else if (selected.empty()) {
    Leave("Existing targeting mode because no unit is selected any more.");
    return;
  }
  // 3. Pointer over the HUD or off the level.
  if (status->MousePositionType == MousePositionType::OutOfBound) {
    HideSplat();
    RestoreCursor();
    TargetValid = false;
    return;
  }
  // 4. No ground under the pointer.
  const PickedTarget picked = m_sources.Picking ? m_sources.Picking(*m_world) : PickedTarget{};
  // Without a Picking callback the default PickedTarget has no valid position, so it ends here
  // too. TargetPosition keeps its last value, which is why TargetValid has to be cleared.
  if (!picked.TargetPositionValid) {
    HideSplat();
    ShowCursor(CursorType::Invalid);
    TargetValid = false;
    return;
  }
  // 5, 6. The point, and the highlight on the hovered unit.
  TargetPosition = picked.TargetPosition;
  const Ecs::Entity hovered = picked.TargetEntity;
  const bool unitHit = hovered != Ecs::Entity();
  // Events are queued only when the hovered entity changes, not every frame. Moving from unit A to
  // unit B queues off for A, then on for B; moving from A to bare ground queues only the off.
  // HideTargetEntity must run before m_targetingAbility is overwritten, so that the off event
  // names the same ability as the on event it ends.
  if (hovered != TargetEntity) {
    HideTargetEntity();
    TargetEntity = hovered;
    if (unitHit) {
      m_targetingAbility = status->TargetingAbility;
      if (m_actorSystem != nullptr) m_actorSystem->EnqueuePreAbilityTargetedOnEvent(hovered, m_targetingAbility);
    }
  }
  // 7, 8. Validity by target kind, then range and validators.
  bool check = true;
  switch (status->TargetingTargetType) {
    case TargetingTargetType::Unit:
      TargetValid = unitHit;
      // With no unit hit there is no entity to build a target from, so the range and validator
      // check is skipped and TargetValid stays false.
      check = unitHit;
      break;
    case TargetingTargetType::Location: TargetValid = true; break;
    case TargetingTargetType::UnitOrLocation:
      TargetValid = true;
      TargetUnitValid = unitHit;
      break;
    default: check = TargetValid; break;
  }
  // The check can only lower the result. For example, a Unit ability over a unit out of range gets
  // true from the switch and false here, which then selects the invalid splat and cursor.
  if (check && !InRangeAndAccepted(*status, selected)) TargetValid = false;
  // 9. The splat follows the point; a change of ability or validity replaces it.
  Ecs::EntityManager& manager = EntityManager();
  if (m_splatEntity != Ecs::Entity() && manager.Exists(m_splatEntity)) {
    const SplatComponent splat = manager.GetComponentData<SplatComponent>(m_splatEntity);
    // The cursor actor was chosen from ability and validity when the splat was made, so only a
    // splat that matches on both can simply be moved.
    if (splat.Ability == status->TargetingAbility && static_cast<bool>(splat.TargetIsValid) == TargetValid) {
      InterpolatedPosition position = manager.GetComponentData<InterpolatedPosition>(m_splatEntity);
      position.Value = TargetPosition;
      manager.SetComponentData(m_splatEntity, position);
    } else {
      HideSplat();
      NewSplat();
    }
  } else {
    // Either there is no splat yet, and this call does nothing, or the handle outlived its entity.
    // In that case it still queues the actor's destruction and clears the handle before NewSplat
    // overwrites it.
    HideSplat();
    NewSplat();
  }
  // 10. The cursor.
  if (m_splatEntityHasActor) {
    // A splat with its own cursor actor already shows validity at the target point, so the mouse
    // cursor stays at its default. The special cursors are for abilities without such an actor.
    ShowCursor(CursorType::Default);
  } else if (TargetValid) {
    switch (status->TargetingTargetType) {
      case TargetingTargetType::Unit: ShowCursor(CursorType::SelectUnit); break;
      case TargetingTargetType::Location: ShowCursor(CursorType::SelectLocation); break;
      case TargetingTargetType::UnitOrLocation: ShowCursor(TargetUnitValid ? CursorType::SelectUnit : CursorType::SelectLocation); break;
      default: break;
    }
  } else {
    ShowCursor(CursorType::Invalid);
  }
}

// Callers must return right after this. It does not clear the highlight: TargetEntity is dropped
// by the next update that finds the mode ended.
void TargetingSystem::Leave(const char* reason) {
  if (m_sources.ExitTargetingMode) m_sources.ExitTargetingMode();
  HideSplat();
  RestoreCursor();
  TargetValid = false;
  Platform::Log::Info(reason);
}

bool TargetingSystem::InRangeAndAccepted(const SelectionStatus& status, const std::vector<Ecs::Entity>& selected) {
  const std::int32_t abilityId = status.TargetingAbility;
  // front() relies on the caller having already left for an empty selection whenever the source is
  // not a unit.
  const Ecs::Entity caster = status.TargetingSourceType == TargetingSourceType::Unit ? status.TargetingEntity : selected.front();
  // UnitOrLocation is settled by what was hit this frame. Over bare ground TargetUnitValid is
  // false, so the target is the location.
  const bool unitTarget = status.TargetingTargetType == TargetingTargetType::Unit ||
                          (status.TargetingTargetType == TargetingTargetType::UnitOrLocation && TargetUnitValid);
  Target target = unitTarget ? Target::FromEntity(TargetEntity) : Target::FromLocation(TargetPosition);
  const Ecs::EntityManager& simulation = SimulationEntityManager();
  // A caster without a behaviour is taken as one that does not walk or turn to use abilities.
  const bool walksToUse = simulation.Exists(caster) && simulation.HasComponent<TdBehaviorComponent>(caster) &&
                          TurnMoveToUseAbility(simulation.GetComponentData<TdBehaviorComponent>(caster));
  if (!walksToUse) {
    Target ranged = target;  // the check may adjust its copy; the target stays as aimed
    // The callback decides if set, otherwise the ability system; with neither, the target counts
    // as in range.
    const bool inRange = m_sources.CheckRangeMode ? m_sources.CheckRangeMode(abilityId, caster, ranged)
                         : m_abilitySystem != nullptr ? m_abilitySystem->CheckRangeMode(abilityId, caster, ranged)
                                                      : true;
    if (!inRange) return false;
  }
  // A validator callback has the last word, and the ability data is then not consulted.
  if (m_sources.CheckValidators) return m_sources.CheckValidators(abilityId, caster, target);
  const SharedData* shared = m_sharedDataSystem != nullptr ? m_sharedDataSystem->SharedData().get() : nullptr;
  const Data::AbilityInfo* ability = shared != nullptr && shared->AbilityData ? shared->AbilityData->Find(abilityId) : nullptr;
  // An ability that is not found or lists no validators is accepted at this point.
  if (ability == nullptr || m_abilitySystem == nullptr || ability->Proto.validators_size() == 0) return true;
  return m_abilitySystem->CheckAbilityValidators(caster, target, *ability, AbilitySystem::ValidatorCaster::Preview);
}

// Returns 0 for no actor, whether the status, catalogs, ability, actor name or actor entry is
// missing. NewSplat takes 0 as a splat without an actor.
std::int32_t TargetingSystem::CursorActorId(bool valid) const {
  const SelectionStatus* status = m_sources.Status ? m_sources.Status() : nullptr;
  if (status == nullptr) return 0;
  if (m_sources.CursorActor) return m_sources.CursorActor(status->TargetingAbility, valid);
  const SharedData* shared = m_sharedDataSystem != nullptr ? m_sharedDataSystem->SharedData().get() : nullptr;
  if (shared == nullptr || !shared->AbilityData || !shared->ActorData) return 0;
  const Data::AbilityInfo* ability = shared->AbilityData->Find(status->TargetingAbility);
  if (ability == nullptr) return 0;
  const std::string& name = valid ? ability->Proto.targeting_valid_cursor_actor() : ability->Proto.targeting_invalid_cursor_actor();
  if (name.empty()) return 0;
  const Data::ActorInfo* actor = shared->ActorData->GetActorInfo(name);
  return actor != nullptr ? actor->ActorId : 0;
}

// Overwrites m_splatEntity without destroying the old entity, so HideSplat has to come first.
// TargetPosition and TargetValid must already hold this frame's values, since both are copied into
// the splat.
bool TargetingSystem::NewSplat() {
  const SelectionStatus* status = m_sources.Status ? m_sources.Status() : nullptr;
  Ecs::EntityManager& manager = EntityManager();
  m_splatEntity = manager.CreateEntity(m_splatEntityArchetype);
  manager.SetComponentData(m_splatEntity, SplatComponent{status != nullptr ? status->TargetingAbility : 0, Common::Bool(TargetValid)});
  InterpolatedPosition position;
  position.Value = TargetPosition;
  manager.SetComponentData(m_splatEntity, position);
  InterpolatedRotation rotation;
  rotation.Value = Common::FixedPointMath::FQuaternion::identity;
  manager.SetComponentData(m_splatEntity, rotation);
  const std::int32_t actorId = CursorActorId(TargetValid);
  m_splatEntityHasActor = actorId != 0;
  if (m_splatEntityHasActor && m_actorSystem != nullptr) m_actorSystem->EnqueueCreateActorForEntity(m_splatEntity, actorId);
  return m_splatEntityHasActor;
}

void TargetingSystem::HideSplat() {
  if (m_splatEntity == Ecs::Entity()) return;
  // Queued while the handle is still known; the handle is cleared last, which makes repeated calls
  // harmless.
  if (m_actorSystem != nullptr) m_actorSystem->EnqueueDestroyActorForEntity(m_splatEntity);
  Ecs::EntityManager& manager = EntityManager();
  if (manager.Exists(m_splatEntity)) manager.DestroyEntity(m_splatEntity);
  m_splatEntity = Ecs::Entity();
  m_splatEntityHasActor = false;
}

void TargetingSystem::ShowCursor(CursorType type) {
  // Recorded before the controller is looked up, so LastCursor and RestoreCursor also work without
  // a controller.
  m_cursorType = type;
  Host::SelectionController* controller = m_sharedDataSystem != nullptr ? m_sharedDataSystem->Services().SelectionController : nullptr;
  if (controller == nullptr) return;
  switch (type) {
    case CursorType::Default: controller->ShowDefaultCursor(); break;
    case CursorType::Invalid: controller->ShowInvalidCursor(); break;
    case CursorType::SelectUnit: controller->ShowSelectUnitCursor(); break;
    case CursorType::SelectLocation: controller->ShowSelectLocationCursor(); break;
  }
}

void TargetingSystem::RestoreCursor() {
  // The controller is called only if this system last showed something other than the default
  // cursor.
  if (m_cursorType != CursorType::Default) ShowCursor(CursorType::Default);
}

void TargetingSystem::HideTargetEntity() {
  if (TargetEntity == Ecs::Entity()) return;
  if (m_actorSystem != nullptr) m_actorSystem->EnqueuePreAbilityTargetedOffEvent(TargetEntity, m_targetingAbility);
  TargetEntity = Ecs::Entity();
}

}  // namespace VORN::Engine::Simulation::LocalPlayer
