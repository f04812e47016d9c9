#pragma once
// ActionSystem: the deterministic system through which every change of game state passes.
//
// Producers append Action records to one FIFO queue, almost always through the Enqueue
// operations below; once per admitted tick the drain takes the records oldest first and
// executes each by its kind. Records queued while the drain runs (handlers queue follow-ups)
// run in the same drain, after every record queued before them; records queued later in the
// tick or between ticks run in the next tick's drain.
//
// Execution: the kinds that relay to the level's scripts are executed here through the
// ScriptingSystem. Every other kind runs the handler that its owning subsystem installs with
// SetHandler (effects, combat, movement, unit life); a kind whose handler is not installed yet
// is counted (MissingHandlerCount) and changes nothing.
//
// Budget: a drain executes at most max(1000, 10 x the largest completed drain) records. It
// checks for an empty queue before the budget, so a drain that empties the queue completes even
// when it used the whole budget. A drain that still holds records when the budget is spent logs
// the limit in force, discards the rest and skips its end-of-drain refresh.
//
// Everything runs on the main thread; the queue takes no locks.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Simulation/Actions/Action.h"
#include "Engine/Simulation/Actions/ActionQueue.h"
#include "Engine/Simulation/Actions/ScriptingSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/EntityCommandBuffer.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class ActionSystemBarrier;

class ActionSystem : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  static constexpr std::int32_t ACTION_LIMIT_PER_FRAME = 1000;
  static constexpr std::int32_t EFFECT_CHAIN_DEPTH_LIMIT_PER_FRAME = 34;

  // Executes one record of one kind. Installed by the subsystem that owns the kind.
  using Handler = std::function<void(ActionSystem&, const Action&)>;
  // The ability's name from the level's ability catalog, for the on/off script event.
  using AbilityNameResolver = std::function<std::string(std::int32_t abilityId)>;

  ActionSystem();

  // --- Queue and dispatch
  // Appends a copy of the record. Logs "Invalid action enqueued." for an ApplyEffect record
  // with effect id 0 and appends it all the same.
  void EnqueueAction(const Action& action);
  void EnqueueRawAction(const Action& action) { EnqueueAction(action); }
  // Executes one record at once. Raises SimulationError "Unhandled action type: {0}" for a
  // kind outside the 78.
  void ExecuteAction(const Action& action);
  std::size_t QueuedCount() const noexcept { return m_actions.Count(); }

  // Installs (or with an empty function removes) the handler of one kind. Raises
  // std::invalid_argument for a kind outside the 78 and for the kinds this system executes itself.
  void SetHandler(ActionType type, Handler handler);
  bool HasHandler(ActionType type) const;
  // Records of the kind executed while no handler was installed.
  std::int64_t MissingHandlerCount(ActionType type) const;

  // Stores the scripting system and queues InitializeTriggerScript, so the level's trigger
  // script initialises in the first admitted tick.
  void SetScriptingSystem(ScriptingSystem* scriptingSystem);
  void SetAbilityNameResolver(AbilityNameResolver resolver) { m_abilityNameResolver = std::move(resolver); }

  // --- Units
  Platform::Ecs::EntityArchetype UnitArchetype() const noexcept { return m_unitArchetype; }
  Platform::Ecs::EntityQuery GetUnitComponentGroup() const noexcept { return m_unitComponentGroup; }
  // Creates one entity of the archetype at once.
  Platform::Ecs::Entity CreateEntityAndInvalidateCachedWorldView(Platform::Ecs::EntityArchetype archetype);
  // The id the next initialised unit receives, and hands it out.
  std::int32_t TakeNextEntityId() noexcept { return m_nextEntityId++; }
  std::int32_t NextEntityId() const noexcept { return m_nextEntityId; }
  // The command buffer of the drain running now: unit entities are destroyed through it and go
  // when ActionSystemBarrier runs right after the drain. Raises std::logic_error outside a drain.
  Platform::Ecs::EntityCommandBuffer& EntityCommandBuffer();

  // --- Drain state
  std::int32_t MaxActionCount() const noexcept { return m_maxActionCount; }
  // Records executed by the last drain, and whether it completed within its budget.
  std::int32_t LastDrainCount() const noexcept { return m_lastDrainCount; }
  bool LastDrainCompleted() const noexcept { return m_lastDrainCompleted; }
  std::int64_t TotalExecuted() const noexcept { return m_totalExecuted; }
  // Names of the effects being applied, innermost last (views of the names in the level's effect
  // catalog, which outlives every drain); cleared at the start of every drain.
  std::vector<std::string_view>& EffectChainStack() noexcept { return m_effectChainStack; }
  // Writes the scripts' trigger profiling report to
  // <persistentDataFolder>/TriggerProfiling/<yyyyMMddTHHmmss>.json (local time), replacing a
  // file there, and logs where. False (logged) when there are no scripts or the file cannot be
  // written.
  bool DumpTriggerProfiling(const std::filesystem::path& persistentDataFolder);
  std::int32_t GetLuaMemorySize() const { return m_scriptingSystem ? m_scriptingSystem->GetLuaMemorySize() : 0; }

  // --- Enqueue operations: abilities
  void EnqueueStartAbility(std::int32_t abilityId, Entity source, Entity target);
  void EnqueueStartAbility(std::int32_t abilityId, Entity source, FVector target);
  void EnqueueStartAbilityCmd(std::int32_t abilityId, Entity source, Entity target, bool fromInput);
  void EnqueueStartAbilityCmd(std::int32_t abilityId, Entity source, FVector targetPosition, bool fromInput);
  void EnqueueOnCastAbilityEvent(Entity caster, std::int32_t abilityId, Target target);
  void EnqueueExecuteAbility(std::int32_t abilityId, Entity source, Target target, bool ignoreCost);
  void EnqueueActivateAbilityEvent(Entity e, std::int32_t abilityId);
  void EnqueueDeactivateAbilityEvent(Entity e, std::int32_t abilityId);
  void EnqueueAbilityOnOffEvent(Entity e, std::int32_t abilityId, bool isOn);

  // --- Effects. A source given as an entity raises "Non-exist entity for effect source {0}"
  // when it does not exist. "Invalid effect." is logged and nothing queued where an operation
  // refuses effect id 0.
  void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Target target);
  void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target);
  void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, FVector location);
  void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, Target target);
  void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, FVector location);
  void EnqueueEnumerateUnitListEffect(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, Target target,
                                      std::int32_t stepCount);
  void EnqueueChannelingEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target,
                               std::int32_t channelingWeaponId);
  void EnqueueLaunchMissileImpactEffect(std::int32_t launchEffectId, std::int32_t effectId, const EffectCaster& caster, Entity source,
                                        Target target);
  void EnqueueLaunchMissileSearchEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Target target);
  void EnqueueKillAction(Entity caster, Entity source, Entity target);

  // --- Passive behaviours
  void EnqueueApplyPassiveBehaviorAction(std::int32_t behaviorId, std::int32_t stackCount, Entity target);
  void EnqueueApplyPassiveBehaviorWithDurationAction(std::int32_t behaviorId, Entity target, float duration, bool extendDuration);
  void EnqueueRemovePassiveBehaviorAction(std::int32_t behaviorId, Entity target);
  void EnqueueRemovePassiveBehaviorAction(std::int32_t behaviorId, std::int32_t stackCount, Entity target);
  void EnqueueExpirePassiveBehaviorAction(std::int32_t behaviorId, Entity target);
  void EnqueueEnablePassiveBehaviorAction(std::int32_t behaviorId, Entity target);
  void EnqueueDisablePassiveBehaviorAction(std::int32_t behaviorId, Entity target);

  // --- Unit commands
  void EnqueueMoveToLocationAction(Entity source, FVector location);
  void EnqueueCommandMoveToLocationAction(Entity source, FVector location);
  void EnqueueMoveAttackToLocationAction(Entity source, FVector location);
  void EnqueueAttackUnitAction(Entity source, Entity target);
  void EnqueueCommandMoveToUnitAction(Entity source, Entity target);
  void EnqueueMoveToDirectionCmd(Entity source, FVector2 direction);
  void EnqueueUnitCommand(Entity unit, const UnitCommandBufferElement& command);
  void EnqueueOnUnitMoveCommand(Entity e, FVector targetPosition);
  void EnqueueSetUnitWaypointsAction(Entity e, std::int32_t waypointsId, FP waypointsDispersal, std::int32_t nodeIndex);
  void EnqueueSetUnitPosition(Entity e, FVector position, bool interpolate);
  void EnqueueSetBehavior(Entity e, ::vorn::engine::proto::BehaviorComponent_BehaviorType behavior);
  void EnqueueSetSelectableEvent(Entity e, bool selectable);
  void EnqueueSelectUnitAction(Entity target);
  void EnqueueDeselectUnitAction(Entity target);
  void EnqueueRemoveUnitAction(Entity source, Entity target);
  void EnqueueRemoveUnitImmediatelyAction(Entity source, Entity target);

  // --- Unit values
  void EnqueueAddHealth(Entity e, FP amount);
  void EnqueueSetHealth(Entity e, FP amount);
  void EnqueueSetMaxHealth(Entity e, FP amount);
  void EnqueueAddMana(Entity e, FP amount);
  void EnqueueSetMana(Entity e, FP amount);
  void EnqueueSetMaxMana(Entity e, FP amount);
  void EnqueueAddShield(Entity e, FP amount);
  void EnqueueSetShield(Entity e, FP amount);
  void EnqueueSetMaxShield(Entity e, FP amount);
  void EnqueueSetUnitBounty(Entity e, FP bountyValue);

  // --- Game level
  void EnqueueAddGold(std::int32_t playerId, FP amount);
  void EnqueueSetGold(std::int32_t playerId, FP amount);
  void EnqueueOnGoldChangedEvent(std::int32_t player, FP amountChanged);
  void EnqueueStartWaves();
  void EnqueueRestoreShip(FP timeRemaining);
  void EnqueueWaveStatusChange(std::int32_t waveId, SpawnStatus status);
  void EnqueueGenerateNextWave(std::int32_t waveId);
  void EnqueueGameEndEvent(bool victory);
  void EnqueueTimeUpRunTrigger(Entity timer, bool done);
  void EnqueueRemoveRegionAction(Entity region);
  void EnqueueUnitEnterLeaveRegionAction(Entity unitEntity, Entity regionEntity, bool enterOrLeave);
  void EnqueueOnUnitIdle(Entity e);
  void EnqueueOnUnitUseWeaponEvent(Entity attacker, std::int32_t weaponId, Entity weaponTarget, FVector weaponTargetPosition);
  void EnqueueSetFastForwardEvent(bool enable);

  // --- Input relays (the issuing player)
  void EnqueueJoystickEvent(FP horizontal, FP vertical, std::int32_t id, std::int32_t player);
  void EnqueueJoystickReleaseEvent(std::int32_t id, std::int32_t player);
  void EnqueueJoystickSwipeEvent(FP horizontal, FP vertical, std::int32_t id, std::int32_t player);
  void EnqueueJoystickTapEvent(std::int32_t id, std::int32_t player);
  void EnqueueJoystickButtonDownEvent(std::int32_t buttonId, std::int32_t player);
  void EnqueueJoystickButtonUpEvent(std::int32_t buttonId, std::int32_t player);
  void EnqueueMouseButtonDownEvent(std::int32_t buttonId, Entity targetEntity, FVector position, std::int32_t player);
  void EnqueueMouseButtonUpEvent(std::int32_t buttonId, Entity targetEntity, FVector position, std::int32_t player);
  void EnqueueSwipeTouchDownEvent(FVector point, std::int32_t player);
  void EnqueueSwipeTouchUpEvent(FVector point, std::int32_t player);
  void EnqueueTouchDownEvent(Entity targetEntity, FVector position, std::int32_t player);
  void EnqueueTouchUpEvent(Entity targetEntity, FVector position, std::int32_t player);
  void EnqueueUiAction(std::int32_t id);

  // --- Operations that store data beside the record
  // Replaces a text that has not run yet.
  void EnqueueTextCommand(const std::string& text, std::int32_t player);
  // `callbackData` null for none.
  void EnqueueRunTriggerCallback(std::int32_t instanceId, const TriggerCallbackData* callbackData);
  // Pairs names[i] with types[i] for every name; a name without a type gets DOWN.
  void EnqueueKeyMappedEvent(const std::vector<std::string>& keyEventNames, const std::vector<KeyEventType>& keyEventTypes,
                             std::int32_t player);
  void EnqueueOnCustomIapSucceeded(const std::string& productId);

  // --- Records without queuing (for jobs that cannot reach the queue)
  static Action RemoveUnitAction(Entity source, Entity target);
  static Action OnUnitMoveCommand(Entity e, FVector targetPosition);
  static Action UnitCommand(Entity unit, const UnitCommandBufferElement& command);

  static Target EntityTarget(Entity e) noexcept { return Target::FromEntity(e); }
  static Target LocationTarget(FVector location) noexcept { return Target::FromLocation(location); }

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  void OnCreate() override;
  bool IsOwnKind(ActionType type) const noexcept;
  void RunHandler(ActionType type, const Action& action);
  bool RefuseEmptyEffect(std::int32_t effectId);
  Action Make(ActionType type) const noexcept;

  ActionQueue m_actions;
  std::optional<std::string> m_textCommand;
  std::deque<std::pair<std::int32_t, std::optional<TriggerCallbackData>>> m_triggerCallbacks;
  std::int32_t m_customIapProductIdIndex = 0;
  std::optional<std::map<std::int32_t, std::string>> m_customIapProductIdDic;
  // Player to pending key events; std::map relays players in ascending id order on every device.
  std::optional<std::map<std::int32_t, KeyMappedEventList>> m_keyMappedEventsByPlayer;
  Platform::Ecs::EntityArchetype m_unitArchetype;
  Platform::Ecs::EntityQuery m_unitComponentGroup;
  ActionSystemBarrier* m_actionBarrier = nullptr;
  ScriptingSystem* m_scriptingSystem = nullptr;
  AbilityNameResolver m_abilityNameResolver;
  std::int32_t m_nextEntityId = 0;
  std::int32_t m_maxActionCount = 0;
  std::int32_t m_lastDrainCount = 0;
  bool m_lastDrainCompleted = false;
  std::int64_t m_totalExecuted = 0;
  std::vector<std::string_view> m_effectChainStack;
  std::optional<Platform::Ecs::EntityCommandBuffer> m_entityCommandBuffer;
  std::array<Handler, ActionTypeCount> m_handlers;
  std::array<std::int64_t, ActionTypeCount> m_missingHandlerCounts{};
};

}  // namespace VORN::Engine::Simulation
