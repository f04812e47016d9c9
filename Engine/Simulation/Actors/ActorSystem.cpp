/*
 * Turns calls from the simulation into ActorEvent records in one list, which a frame update passes
 * to an optional handler and then empties. Most enqueue calls go through a small chain of helpers:
 * one adds a default record with its type and source, two others build on it for events with a
 * unit and for applied effects, and the caller fills the rest in place through the returned
 * reference. Applied-effect records also pick up a launch id held as state between calls, so that
 * id must be set before they are queued. Compiled actions live in a second list that only grows,
 * so an event can name one by index. The handler and the shared data are borrowed pointers and may
 * arrive in either order.
 */
#include "Engine/Simulation/Actors/ActorSystem.h"

#include <stdexcept>
#include <string>

#include "proto/support/Json.h"
#include "vorn/engine/actor.pb.h"

namespace VORN::Engine::Simulation {

namespace {
// Room for a busy frame's events from the start, so that a frame seldom grows the list.
constexpr std::size_t InitialEventCapacity = 256;
}  // namespace

// The length is checked before it is narrowed to one byte and before the copy, so an oversized
// text changes no memory. The limit counts bytes: 15 two-byte characters (30 bytes) fit, 16 (32
// bytes) raise. Bytes past the length stay zero, and an empty text gives length 0.
FixedText32::FixedText32(std::string_view text) {
  if (text.size() > Capacity) throw std::length_error("The text does not fit into 31 bytes.");
  m_length = static_cast<std::uint8_t>(text.size());
  text.copy(m_bytes, text.size());
}

// Reserving adds no records, so the queue starts empty; the 257th event of one frame is the first
// that can make the list reallocate.
ActorSystem::ActorSystem() { m_actorEvents.reserve(InitialEventCapacity); }

// Releases the queue and the compiled actions only. The handler and the shared data are not owned,
// and events still pending here are not delivered.
ActorSystem::~ActorSystem() = default;

// The flag is a function-local static: it is built on the first call, and every ActorSystem in the
// process shares the same one.
VivideUtil::DebugFlag& ActorSystem::DisableActors() {
  static VivideUtil::DebugFlag flag("disable_actors", false);
  return flag;
}

// The record is already in the queue when this returns, and the caller completes it there. The
// reference holds only until the next append, which may reallocate the list, so finish one record
// before starting another.
ActorSystem::ActorEvent& ActorSystem::Append(ActorEventType type, Entity source) {
  ActorEvent& e = m_actorEvents.emplace_back();
  e.Type = type;
  e.SourceEntity = source;
  return e;
}

// The component is copied, so the event keeps the unit's state as of this call even if the unit
// changes or is gone by the frame update. `unit` must not refer to a record inside the queue,
// because Append may move the records before the copy is taken.
ActorSystem::ActorEvent& ActorSystem::AppendUnit(ActorEventType type, Entity source, const Components::UnitComponent& unit) {
  ActorEvent& e = Append(type, source);
  e.SourceUnit = unit;
  return e;
}

// Of the caster, only the critical-hit flag is kept.
ActorSystem::ActorEvent& ActorSystem::AppendAction(std::int32_t effectId, const EffectCaster& caster, const Target& launch,
                                                   const Target& target, FVector direction) {
  // The source starts as the null entity; the persistent-effect and missile variants overwrite it
  // through the returned reference.
  ActorEvent& e = Append(ActorEventType::ActionCreate, Entity());
  e.EffectId = effectId;
  e.ActionLaunch = launch;
  e.ActionTarget = target;
  e.Direction = direction;
  e.EventContext.IsCriticalHit = static_cast<bool>(caster.IsCriticalHit);
  // Copied at queue time, so changing the stored id later leaves events already queued as they
  // are.
  e.LaunchEffectId = m_launchMissileEffectIdForNextActionActorEvent;
  return e;
}

// --- Units

void ActorSystem::EnqueueUnitSpawnEvent(Entity source, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitSpawn, source, unit);
}
void ActorSystem::EnqueueUnitMorphEvent(Entity source, const Components::UnitComponent& unit) {
  // The new type is read from the component itself, so the call must come after the unit has
  // changed type; before that, the event would name the old type as the morph target.
  AppendUnit(ActorEventType::UnitMorph, source, unit).MorphTargetUnitType = unit.TypeId();
}
void ActorSystem::EnqueueUnitRemoveEvent(Entity source, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitRemove, source, unit);
}
void ActorSystem::EnqueueUnitRemoveImmediatelyEvent(Entity source, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitRemoveImmediately, source, unit);
}
void ActorSystem::EnqueueUnitStandEvent(Entity source, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitStand, source, unit);
}
void ActorSystem::EnqueueUnitWalkEvent(Entity source, const Components::UnitComponent& unit, FP walkSpeed) {
  AppendUnit(ActorEventType::UnitWalk, source, unit).UnitWalkSpeed = walkSpeed;
}
void ActorSystem::EnqueueUnitDeathEvent(Entity source, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitDeath, source, unit);
}

// --- Abilities and weapons

void ActorSystem::EnqueueUnitAbilityStartEvent(Entity source, std::int32_t abilityId, const Components::UnitComponent& unit,
                                               const Target& target, FVector direction, FP duration) {
  ActorEvent& e = AppendUnit(ActorEventType::UnitAbilityStart, source, unit);
  e.ActionTarget = target;
  e.Direction = direction;
  e.AbilityId = abilityId;
  e.AnimationDuration = duration;
}
void ActorSystem::EnqueueUnitAbilityStopEvent(Entity source, std::int32_t abilityId, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitAbilityStop, source, unit).AbilityId = abilityId;
}
// This event and the others that take no component leave SourceUnit at its default, so a handler
// has only the entity to go by.
void ActorSystem::EnqueueUnitAbilityTargetingOnEvent(Entity source, std::int32_t abilityId) {
  Append(ActorEventType::UnitAbilityTargetingOn, source).AbilityId = abilityId;
}
void ActorSystem::EnqueueUnitAbilityTargetingOffEvent(Entity source, std::int32_t abilityId) {
  Append(ActorEventType::UnitAbilityTargetingOff, source).AbilityId = abilityId;
}
void ActorSystem::EnqueueUnitChildrenSelectionOnEvent(Entity source, std::int32_t childUnitTypeId) {
  Append(ActorEventType::UnitChildrenSelectionOn, source).UnitTypeId = childUnitTypeId;
}
void ActorSystem::EnqueueUnitChildrenSelectionOffEvent(Entity source, std::int32_t childUnitTypeId) {
  Append(ActorEventType::UnitChildrenSelectionOff, source).UnitTypeId = childUnitTypeId;
}
void ActorSystem::EnqueueUnitWeaponStartEvent(Entity source, std::int32_t weaponId, const Components::UnitComponent& unit, Entity target,
                                              FVector direction, FP duration, bool isCriticalHit) {
  ActorEvent& e = AppendUnit(ActorEventType::UnitWeaponStart, source, unit);
  // A weapon is given a plain entity, which is wrapped here so that handlers read weapon and
  // ability targets from the same field.
  e.ActionTarget = Target::FromEntity(target);
  e.Direction = direction;
  e.WeaponId = weaponId;
  e.AnimationDuration = duration;
  e.EventContext.IsCriticalHit = isCriticalHit;
}
void ActorSystem::EnqueueUnitWeaponStopEvent(Entity source, std::int32_t weaponId, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitWeaponStop, source, unit).WeaponId = weaponId;
}
void ActorSystem::EnqueueUnitWeaponDamagePointEvent(Entity source, std::int32_t weaponId, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitWeaponDamagePoint, source, unit).WeaponId = weaponId;
}

// --- Orders, selection and targeting

ActorSystem::ActorEvent ActorSystem::UnitMoveCommandReceived(Entity source, const Components::UnitComponent& unit) {
  ActorEvent e;
  e.Type = ActorEventType::UnitMoveCommandReceived;
  e.SourceEntity = source;
  e.SourceUnit = unit;
  return e;
}
ActorSystem::ActorEvent ActorSystem::UnitAttackCommandReceived(Entity source, const Components::UnitComponent& unit) {
  // Starts from the move record and changes only the type, so a field added to the move record
  // also reaches the attack record.
  ActorEvent e = UnitMoveCommandReceived(source, unit);
  e.Type = ActorEventType::UnitAttackCommandReceived;
  return e;
}
void ActorSystem::EnqueueUnitMoveCommandReceived(Entity source, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitMoveCommandReceived, source, unit);
}
void ActorSystem::EnqueueUnitAttackCommandReceived(Entity source, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::UnitAttackCommandReceived, source, unit);
}
// Nothing is checked or filled in: a record whose Type is still Invalid is queued too, and an
// ActionCreate record keeps its own LaunchEffectId instead of getting the stored one.
void ActorSystem::EnqueueRawActorEvent(const ActorEvent& actorEvent) { m_actorEvents.push_back(actorEvent); }
void ActorSystem::EnqueueSelectEvent(Entity source, const Components::UnitComponent& unit, SelectionType selectionType) {
  AppendUnit(ActorEventType::SelectionOn, source, unit).SelectionType = selectionType;
}
void ActorSystem::EnqueueDeselectEvent(Entity source, const Components::UnitComponent& unit, SelectionType selectionType) {
  AppendUnit(ActorEventType::SelectionOff, source, unit).SelectionType = selectionType;
}
void ActorSystem::EnqueuePreAbilityTargetedOnEvent(Entity source, std::int32_t abilityId) {
  Append(ActorEventType::PreAbilityTargetedOn, source).AbilityId = abilityId;
}
void ActorSystem::EnqueuePreAbilityTargetedOffEvent(Entity source, std::int32_t abilityId) {
  Append(ActorEventType::PreAbilityTargetedOff, source).AbilityId = abilityId;
}
// Here the source field holds the entity being targeted, not the one casting.
void ActorSystem::EnqueuePreAbilityCastTargetedEvent(Entity target, std::int32_t abilityId) {
  Append(ActorEventType::PreAbilityCastTargeted, target).AbilityId = abilityId;
}

// --- Passive behaviours and persistent effects

void ActorSystem::EnqueuePassiveBehaviorOnEvent(std::int32_t behaviorId, Entity source, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::BehaviorOn, source, unit).BehaviorId = behaviorId;
}
void ActorSystem::EnqueuePassiveBehaviorOffEvent(std::int32_t behaviorId, Entity source, const Components::UnitComponent& unit) {
  AppendUnit(ActorEventType::BehaviorOff, source, unit).BehaviorId = behaviorId;
}
void ActorSystem::EnqueuePersistentEffectOnEvent(std::int32_t effectId, Entity persistentEffect) {
  Append(ActorEventType::PersistentEffectOn, persistentEffect).EffectId = effectId;
}
void ActorSystem::EnqueuePersistentEffectOffEvent(std::int32_t effectId, Entity persistentEffect) {
  Append(ActorEventType::PersistentEffectOff, persistentEffect).EffectId = effectId;
}

// --- ActionCreate

void ActorSystem::EnqueueActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target) {
  // An effect without a direction is queued with the zero vector, so a handler cannot tell it from
  // one that was passed zero explicitly.
  AppendAction(effectId, caster, launch, target, FVector::zero());
}
void ActorSystem::EnqueueActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target,
                                     FVector direction) {
  AppendAction(effectId, caster, launch, target, direction);
}
void ActorSystem::EnqueueAreaSearchActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch,
                                               const Target& target, FP radius, FVector direction) {
  AppendAction(effectId, caster, launch, target, direction).EventContext.AreaSearchRadius = radius;
}
void ActorSystem::EnqueuePersistentEvent(std::int32_t effectId, Entity persistentEffect, const EffectCaster& caster, const Target& launch,
                                         const Target& target, FVector direction) {
  AppendAction(effectId, caster, launch, target, direction).SourceEntity = persistentEffect;
}
void ActorSystem::EnqueueLaunchMissileEvent(std::int32_t effectId, Entity missile, const EffectCaster& caster, const Target& launch,
                                            const Target& target, FVector direction) {
  AppendAction(effectId, caster, launch, target, direction).SourceEntity = missile;
}
// Returning the old id lets calls nest: with 0 stored, setting 7 returns 0, and setting 9 inside
// that returns 7. Setting 7 and then 0 unwinds both levels. The id is not reset by the frame
// update, so it stays in force until the next call.
std::int32_t ActorSystem::SetLaunchMissileEffectIdForNextActionActorEvent(std::int32_t effectId) noexcept {
  const std::int32_t previous = m_launchMissileEffectIdForNextActionActorEvent;
  m_launchMissileEffectIdForNextActionActorEvent = effectId;
  return previous;
}

// --- Presentation entities

void ActorSystem::EnqueueCreateActorForEntity(Entity presentationEntity, std::int32_t actorId) {
  Append(ActorEventType::CreateActorForPresentationEntity, presentationEntity).ActorId = actorId;
}
void ActorSystem::EnqueueDestroyActorForEntity(Entity presentationEntity) {
  Append(ActorEventType::DestroyActorForPresentationEntity, presentationEntity);
}

// --- Compiled actor actions

::vorn::engine::proto::ActorAction ActorSystem::ParseActorAction(std::string_view json) {
  ::vorn::engine::proto::ActorAction action;
  const Proto::JsonResult result = Proto::ParseJson(json, action);
  // Raising here means a partly filled action never reaches the caller.
  if (!result) throw std::runtime_error(result.message);
  return action;
}

void ActorSystem::CheckTargetActorName(std::string_view targetActorName) {
  // The name travels inline in the record: counted in bytes, so that a name of wide characters
  // cannot overflow it, and never cut.
  if (targetActorName.size() > MaxTargetActorNameBytes)
    throw std::runtime_error("Complied actor action has a target actor name too long (limit is 31).");
}

std::int32_t ActorSystem::CompileActorAction(std::string_view json) {
  // Parsing finishes before the list is touched, so a failure leaves the existing indices
  // unchanged. Equal texts are not merged: compiling the same JSON twice gives two ids.
  m_compiledActorActions.push_back(ParseActorAction(json));
  return static_cast<std::int32_t>(m_compiledActorActions.size() - 1);
}

// Valid ids run from 0 to compiledCount - 1: with 3 compiled, 0 to 2 pass while 3 and -1 raise.
// With none compiled, every id raises.
void ActorSystem::CheckCompiledActorActionId(std::int32_t compiledActorActionId, std::size_t compiledCount) {
  if (compiledActorActionId < 0 || static_cast<std::size_t>(compiledActorActionId) >= compiledCount)
    throw std::out_of_range("Compiled actor action id " + std::to_string(compiledActorActionId) +
                            " was never returned by CompileActorAction (" + std::to_string(compiledCount) + " compiled).");
}

void ActorSystem::EnqueueCompiledActorAction(Entity entity, std::int32_t compiledActorActionId, std::string_view targetActorName) {
  // Both checks come before Append, because a throw after it would leave a half-filled event in
  // the queue. The name is checked first, so when both are bad the name error is the one raised.
  CheckTargetActorName(targetActorName);
  CheckCompiledActorActionId(compiledActorActionId, m_compiledActorActions.size());
  ActorEvent& e = Append(ActorEventType::CompiledActorAction, entity);
  e.ActorId = compiledActorActionId;
  e.TargetActorName = FixedText32(targetActorName);
}

// --- Loading and the frame

void ActorSystem::LoadActorData(const SharedDataSystem& sharedData) {
  ++m_loadCount;
  // Remembered before the handler is called and also when there is none, so that SetEventHandler
  // can replay the load later. Only the address is kept.
  m_loadedData = &sharedData;
  if (m_handler != nullptr) m_handler->LoadActorData(sharedData);
}

// Each install of a non-null handler after a load triggers LoadActorData on it, even if the same
// handler is passed again, but LoadCount does not rise. The replaced handler is not told. Events
// already queued stay and go to whichever handler is installed at the next frame update.
void ActorSystem::SetEventHandler(ActorEventHandler* handler) {
  m_handler = handler;
  if (m_handler != nullptr && m_loadedData != nullptr) m_handler->LoadActorData(*m_loadedData);
}

void ActorSystem::ProcessActorEvents() {
  // Without a handler the frame's events are dropped. Either way the list is emptied, keeping
  // its capacity for the next frame, so that an event never outlives the update after it.
  struct ClearOnExit {
    std::vector<ActorEvent>& events;
    ~ClearOnExit() { events.clear(); }
  } clear{m_actorEvents};
  // The handler gets the live queue, not a copy. Anything enqueued while it runs lands in the same
  // list, may move the records it is reading, and is cleared on exit instead of waiting for the
  // next frame. A handler that clears the list itself does no harm, since clearing twice has no
  // further effect.
  if (m_handler != nullptr) m_handler->ProcessActorEvents(m_actorEvents);
}

}  // namespace VORN::Engine::Simulation
