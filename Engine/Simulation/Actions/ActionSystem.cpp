/*
 * Queues simulation actions as fixed-size records and runs them in arrival order once per
 * deterministic update. The Enqueue functions fill a record and append it; OnDeterministicUpdate
 * then drains the queue, including records added while it runs, and passes each one to
 * ExecuteAction. That function either calls the scripting system directly or hands the record to
 * the handler set for its kind. Records cannot own memory, so texts, callback data, key events and
 * product ids wait in side stores until their record runs. The entity command buffer exists only
 * while a drain is running.
 */
#include "Engine/Simulation/Actions/ActionSystem.h"

#include <ctime>
#include <fstream>
#include <stdexcept>

#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/log/Log.h"
#include "vorn/engine/input_event.pb.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Simulation {

// An action record value-initialises its behaviour type, which must be the do-nothing behaviour.
static_assert(::vorn::engine::proto::BehaviorComponent_BehaviorType{} ==
              ::vorn::engine::proto::BehaviorComponent_BehaviorType_DO_NOTHING);

namespace {

using Platform::Log;
using Platform::Ecs::ComponentType;

// Converts the simulation's fixed-point vector to floats for the scripting system. The conversion
// goes one way, so the simulation's own value stays fixed-point.
ScriptingSystem::Float3 ToFloat3(const FVector& v) noexcept { return {v.x.AsFloat(), v.y.AsFloat(), v.z.AsFloat()}; }

// The unit archetype and query: every unit carries all of these, in this fixed order, whatever
// its definition uses; records a definition does not use stay zero (behaviours disabled), so
// reading any of them never fails for a live unit.
std::vector<ComponentType> UnitComponentTypes() {
  using namespace Components;
  using namespace Movement;
  return {ComponentType::ReadWrite<IdComponent>(),
          ComponentType::ReadWrite<PositionComponent>(),
          ComponentType::ReadWrite<RotationComponent>(),
          ComponentType::ReadWrite<TurningComponent>(),
          ComponentType::ReadWrite<UnitComponent>(),
          ComponentType::ReadWrite<UnitStatsComponent>(),
          ComponentType::ReadWrite<UnitHealthComponent>(),
          ComponentType::ReadWrite<UnitManaComponent>(),
          ComponentType::ReadWrite<UnitShieldComponent>(),
          ComponentType::ReadWrite<DamageStatsComponent>(),
          ComponentType::ReadWrite<UnitPropertyModifierComponent>(),
          ComponentType::ReadWrite<SelectableComponent>(),
          ComponentType::ReadWrite<WeaponComponent>(),
          ComponentType::ReadWrite<AbilityComponent>(),
          ComponentType::ReadWrite<PassiveBehaviorBufferElement>(),
          ComponentType::ReadWrite<GenericControllableUnitBehavior>(),
          ComponentType::ReadWrite<WanderBehavior>(),
          ComponentType::ReadWrite<TdBehaviorComponent>(),
          ComponentType::ReadWrite<RallyPointComponent>(),
          ComponentType::ReadWrite<AbilityBufferElement>(),
          ComponentType::ReadWrite<ChildrenEntityBufferElement>(),
          ComponentType::ReadWrite<UnitCommandBufferElement>(),
          ComponentType::ReadWrite<WeaponBufferElement>(),
          ComponentType::ReadWrite<UnitTagBufferElement>(),
          ComponentType::ReadWrite<UnitTagComponent>(),
          ComponentType::ReadWrite<ChildrenComponent>(),
          ComponentType::ReadWrite<UnitValueComponent>(),
          ComponentType::ReadWrite<MoverComponent>(),
          ComponentType::ReadWrite<MovementComponent>(),
          ComponentType::ReadWrite<WaypointsMoveComponent>(),
          ComponentType::ReadWrite<PathfindingWayPoints>(),
          ComponentType::ReadWrite<PathfindingStateComponent>(),
          ComponentType::ReadWrite<RvoComponent>(),
          ComponentType::ReadWrite<MiniMapComponent>(),
          ComponentType::ReadWrite<InterpolationInitializationData>()};
}

}  // namespace

// The queue doubles from 16 until it covers the requested size, so 4096 is kept exactly (16
// doubled eight times). The block grows to 8192 only when a 4097th record has to wait.
ActionSystem::ActionSystem() : m_actions(4096) {}

// One type list builds both the archetype and the query, so a unit created from the archetype
// carries what the query asks for. A component type added to or removed from the list changes both
// together.
void ActionSystem::OnCreate() {
  DeterministicComponentSystemWithInitializer::OnCreate();
  const std::vector<ComponentType> types = UnitComponentTypes();
  m_unitArchetype = EntityManager().CreateArchetype(std::span<const ComponentType>(types));
  m_unitComponentGroup = GetEntityQuery(std::span<const ComponentType>(types));
}

// The barrier may be absent. OnDeterministicUpdate tests the pointer both when it creates the
// command buffer and when the drain ends.
void ActionSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_actionBarrier = world.GetExistingSimulationSystem<ActionSystemBarrier>();
}

void ActionSystem::CleanupCrossReferences() {}

// --- Handlers

bool ActionSystem::IsOwnKind(ActionType type) const noexcept {
  // These kinds must match the cases of ExecuteAction that finish without RunHandler. A kind
  // handled there but absent here would let SetHandler accept a handler that never runs; a kind
  // listed here without a case there would end in RunHandler with no way to set its handler.
  // KillUnit and ApplyPassiveBehavior have cases in ExecuteAction but still need a handler, so
  // they are not listed.
  switch (type) {
    case ActionType::InitializeTriggerScript:
    case ActionType::OnJoystick:
    case ActionType::OnJoystickRelease:
    case ActionType::OnJoystickSwipe:
    case ActionType::OnJoystickTap:
    case ActionType::OnJoystickButtonDown:
    case ActionType::OnJoystickButtonUp:
    case ActionType::OnMouseButtonDown:
    case ActionType::OnMouseButtonUp:
    case ActionType::OnSwipeTouchDown:
    case ActionType::OnSwipeTouchUp:
    case ActionType::OnTouchUp:
    case ActionType::OnTouchDown:
    case ActionType::RunTimeTrigger:
    case ActionType::AbilityOnOff:
    case ActionType::OnCustomIapSucceeded:
    case ActionType::GenerateNextWave:
    case ActionType::GameEnd:
    case ActionType::TextCommand:
    case ActionType::MaybeRunTriggerCallback:
    case ActionType::UiAction:
    case ActionType::OnUnitMoveCommand:
    case ActionType::OnUnitEnterLeaveRegion:
    case ActionType::KeyMappedEvent:
    case ActionType::OnUnitIdle:
    case ActionType::OnUnitUseWeapon:
    case ActionType::OnSetFastForward:
      return true;
    default:
      return false;
  }
}

// Setting a handler replaces the previous one for that kind. An empty handler leaves the kind
// without one, and its records are then only counted. Kinds outside the range and kinds the system
// executes itself are refused before anything is stored.
void ActionSystem::SetHandler(ActionType type, Handler handler) {
  const auto value = static_cast<std::int32_t>(type);
  if (value < 0 || value >= ActionTypeCount) throw std::invalid_argument("Unhandled action type: " + ToString(type));
  if (IsOwnKind(type)) throw std::invalid_argument("The action system executes " + ToString(type) + " itself.");
  m_handlers[static_cast<std::size_t>(value)] = std::move(handler);
}

// Kinds the system executes itself count as handled even when no scripting system is set, although
// most of their records then do nothing.
bool ActionSystem::HasHandler(ActionType type) const {
  const auto value = static_cast<std::int32_t>(type);
  if (value < 0 || value >= ActionTypeCount) return false;
  return IsOwnKind(type) || static_cast<bool>(m_handlers[static_cast<std::size_t>(value)]);
}

// An out-of-range kind reports 0 instead of raising, unlike SetHandler. For a valid kind the
// number is how many records reached RunHandler while no handler was set.
std::int64_t ActionSystem::MissingHandlerCount(ActionType type) const {
  const auto value = static_cast<std::int32_t>(type);
  if (value < 0 || value >= ActionTypeCount) return 0;
  return m_missingHandlerCounts[static_cast<std::size_t>(value)];
}

// The kind indexes the arrays directly, so callers must pass one that is in range: ExecuteAction
// either names the kind in a case or checks the range first. A record without a handler is used up
// and counted, with no log entry and no exception.
void ActionSystem::RunHandler(ActionType type, const Action& action) {
  const auto index = static_cast<std::size_t>(type);
  if (const Handler& handler = m_handlers[index]) {
    handler(*this, action);
  } else {
    ++m_missingHandlerCounts[index];
  }
}

// Script initialisation is queued, not called here, so it runs in a drain, after the records that
// were already waiting. With a null pointer the record is still queued and does nothing if no
// system is set by the time it runs.
void ActionSystem::SetScriptingSystem(ScriptingSystem* scriptingSystem) {
  m_scriptingSystem = scriptingSystem;
  EnqueueAction(Make(ActionType::InitializeTriggerScript));
}

// Returns true only when the report was completely written. The file is named after the local time
// to the second, so a second dump within the same second overwrites the first.
bool ActionSystem::DumpTriggerProfiling(const std::filesystem::path& persistentDataFolder) {
  if (!m_scriptingSystem) {
    Log::Error("Trigger profiling needs the scripting system.");
    return false;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // The format gives 15 characters for a four-digit year (eight digits, a T, six digits), which
  // fits the 32-byte buffer with its terminator.
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &local);
  const std::filesystem::path folder = persistentDataFolder / "TriggerProfiling";
  const std::filesystem::path path = folder / (std::string(stamp) + ".json");
  // The error code keeps create_directories from throwing and is not read. If the folder could not
  // be made, opening the file fails and the stream test below reports it.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string report = m_scriptingSystem->DumpTriggerProfiling();
  out.write(report.data(), static_cast<std::streamsize>(report.size()));
  out.close();
  // The stream is tested after close because close flushes what is still buffered and sets the
  // fail state if that does not succeed. A failed open or write shows up in the same test.
  if (!out) {
    Log::Error("Trigger profiling could not be saved to \"" + path.generic_string() + "\"");
    return false;
  }
  Log::Warning("Trigger profiling saved to \"" + path.generic_string() + "\"");
  return true;
}

// --- Queue

void ActionSystem::EnqueueAction(const Action& action) {
  if (action.Type == ActionType::ApplyEffect && action.EffectId == 0) Log::Error("Invalid action enqueued.");
  m_actions.Enqueue(action);
}

// The cache is invalidated after the entity exists, so a view built from then on can take it into
// account. Code that creates entities during a drain should come through here, since the drain
// refreshes the cache only once, at its start.
Platform::Ecs::Entity ActionSystem::CreateEntityAndInvalidateCachedWorldView(Platform::Ecs::EntityArchetype archetype) {
  const Platform::Ecs::Entity e = EntityManager().CreateEntity(archetype);
  WorldView::InvalidateCache();
  return e;
}

// The reference is good only until the drain ends, when the buffer is reset, so callers must fetch
// it again in each drain and not store it.
Platform::Ecs::EntityCommandBuffer& ActionSystem::EntityCommandBuffer() {
  if (!m_entityCommandBuffer) throw std::logic_error("The action system's command buffer exists only during a drain.");
  return *m_entityCommandBuffer;
}

void ActionSystem::OnDeterministicUpdate() {
  // Keeps its own copy of the pointer, so OnDrainEnd reaches the system that received OnDrainStart
  // even if SetScriptingSystem is called by a record in between. As the first local declared it is
  // destroyed last, so OnDrainEnd runs after the command buffer is gone, whether the drain
  // finishes, hits its limit or raises.
  struct DrainScope {
    ScriptingSystem* scripts;
    explicit DrainScope(ScriptingSystem* s) : scripts(s) {
      if (scripts) scripts->OnDrainStart();
    }
    ~DrainScope() {
      if (scripts) scripts->OnDrainEnd();
    }
  } drainScope{m_scriptingSystem};
  WorldView::RefreshCache(*this);
  if (m_actionBarrier) {
    m_entityCommandBuffer = m_actionBarrier->CreateCommandBuffer();
  } else {
    // Without a barrier, handlers still get a buffer to record into, so EntityCommandBuffer does
    // not raise. That buffer is dropped when the drain ends.
    m_entityCommandBuffer.emplace();
  }
  // Each drain starts with an empty chain, also after one that an exception or the limit cut
  // short. The completed flag is cleared here and set only at the very end, so it stays false in
  // both of those cases.
  m_effectChainStack.clear();
  m_lastDrainCompleted = false;
  m_lastDrainCount = 0;
  // The drain's buffer is let go when it ends, so that the barrier may hand its storage out again
  // and a use outside a drain raises as documented.
  struct EndOfDrain {
    std::optional<Platform::Ecs::EntityCommandBuffer>& buffer;
    ~EndOfDrain() { buffer.reset(); }
  } endOfDrain{m_entityCommandBuffer};

  // The limit grows with the largest drain completed so far. If that drain ran 500 records, the
  // limit is the larger of ACTION_LIMIT_PER_FRAME and 5000. The multiplication is done in 64 bits
  // so that a large count cannot overflow 32 bits.
  const std::int64_t budget = std::max<std::int64_t>(ACTION_LIMIT_PER_FRAME, 10LL * m_maxActionCount);
  std::int64_t n = 0;
  for (;;) {
    // The empty queue is tested first: a drain that empties it on its last allowed record completes.
    if (m_actions.IsEmpty()) break;
    if (n >= budget) {
      m_lastDrainCount = static_cast<std::int32_t>(n);
      Log::Error("Actions executed exceed per-frame limit (" + std::to_string(n) + " >= " + std::to_string(budget) +
                 "). There are likely an infinite chain of actions in the data or trigger.");
      // Everything still waiting is discarded, so an endless chain does not carry on in the next
      // update. The return also skips the update of m_maxActionCount, so a runaway drain does not
      // raise the limit for later ones.
      m_actions.Clear();
      return;
    }
    ++n;
    ++m_totalExecuted;
    // The count is stored before the record runs, so if a handler raises, m_lastDrainCount
    // includes the record that failed.
    m_lastDrainCount = static_cast<std::int32_t>(n);
    // Executed in place; taken off the queue first if the handler raises, as when copied out.
    struct PopOnExit {
      ActionQueue& queue;
      ~PopOnExit() { queue.PopFront(); }
    } pop{m_actions};
    // The running record stays at the head and still counts as queued, so records added by its
    // handler cannot be placed over it. If it raises, it is removed and the exception leaves the
    // drain; the records behind it stay queued, and the next drain continues with them.
    ExecuteAction(m_actions.Front());
  }

  // Only completed drains reach this point. The scripts' UI states are refreshed once, after the
  // last record, so they reflect the whole drain and not its intermediate steps.
  if (n > m_maxActionCount) m_maxActionCount = static_cast<std::int32_t>(n);
  m_lastDrainCompleted = true;
  if (m_scriptingSystem) m_scriptingSystem->RefreshUiStates();
  if (m_actionBarrier) m_actionBarrier->AddJobHandleForProducer({});
}

void ActionSystem::ExecuteAction(const Action& action) {
  ScriptingSystem* scripts = m_scriptingSystem;
  switch (action.Type) {
    case ActionType::KillUnit:
      // A kill record whose target is not a unit is dropped without being counted as missing a
      // handler.
      if (action.Target.Type == TargetType::Unit) RunHandler(action.Type, action);
      return;
    case ActionType::ApplyPassiveBehavior: {
      if (action.StackCount >= 1) {
        RunHandler(action.Type, action);
      } else {
        // The record is const and lives in the queue, so the correction is made on a copy. Counts
        // of 0 (a field left unset) and below, such as -3, reach the handler as 1.
        // ApplyPassiveBehaviorWithDuration and RemovePassiveBehavior records get no such
        // correction.
        Action atLeastOne = action;
        atLeastOne.StackCount = 1;
        RunHandler(action.Type, atLeastOne);
      }
      return;
    }
    case ActionType::InitializeTriggerScript:
      if (scripts) scripts->Initialize();
      return;
    case ActionType::OnJoystick:
      if (scripts) scripts->OnJoystick(action.Id, action.Axes.x.AsFloat(), action.Axes.y.AsFloat(), action.Player);
      return;
    case ActionType::OnJoystickRelease:
      if (scripts) scripts->OnJoystickRelease(action.Id, action.Player);
      return;
    case ActionType::OnJoystickSwipe:
      if (scripts) scripts->OnJoystickSwipe(action.Id, action.Axes.x.AsFloat(), action.Axes.y.AsFloat(), action.Player);
      return;
    case ActionType::OnJoystickTap:
      if (scripts) scripts->OnJoystickTap(action.Id, action.Player);
      return;
    case ActionType::OnJoystickButtonDown:
      // The second argument is the event type: 0 for down and 1 for up. The mouse button cases
      // below use the same two values.
      if (scripts) scripts->OnJoystickButton(action.Id, 0, action.Player);
      return;
    case ActionType::OnJoystickButtonUp:
      if (scripts) scripts->OnJoystickButton(action.Id, 1, action.Player);
      return;
    case ActionType::OnMouseButtonDown:
      if (scripts) scripts->OnMouseButton(action.Id, 0, action.Entity, ToFloat3(action.Position), action.Player);
      return;
    case ActionType::OnMouseButtonUp:
      if (scripts) scripts->OnMouseButton(action.Id, 1, action.Entity, ToFloat3(action.Position), action.Player);
      return;
    case ActionType::OnSwipeTouchDown:
      if (scripts) scripts->OnSwipeTouchDown(action.Position.x.AsFloat(), action.Position.y.AsFloat(), action.Player);
      return;
    case ActionType::OnSwipeTouchUp:
      if (scripts) scripts->OnSwipeTouchUp(action.Position.x.AsFloat(), action.Position.y.AsFloat(), action.Player);
      return;
    case ActionType::OnTouchUp:
      if (scripts) scripts->OnTouchUp(action.Entity, ToFloat3(action.Position), action.Player);
      return;
    case ActionType::OnTouchDown:
      if (scripts) scripts->OnTouchDown(action.Entity, ToFloat3(action.Position), action.Player);
      return;
    case ActionType::RunTimeTrigger:
      // Id serves as a flag here: EnqueueTimeUpRunTrigger stores 1 for done and 0 otherwise.
      // GameEnd records carry victory in the same way.
      if (scripts) scripts->OnTimer(action.Entity, action.Id != 0);
      return;
    case ActionType::AbilityOnOff:
      if (scripts) {
        // The resolver is optional. Without one, scripts receive an empty name along with the
        // ability id.
        const std::string name = m_abilityNameResolver ? m_abilityNameResolver(action.AbilityId) : std::string();
        scripts->OnUnitAbilityOnOff(action.Entity, action.AbilityId, name, action.IsSet);
      }
      return;
    case ActionType::OnCustomIapSucceeded: {
      // Id is a key into the dictionary filled by EnqueueOnCustomIapSucceeded. A missing
      // dictionary or key raises even when no scripting system is set, because the lookup comes
      // before that test. The entry is kept after the callback.
      if (!m_customIapProductIdDic) throw SimulationError("RunAction OnCustomIapSucceeded has not set product id dic.");
      const auto found = m_customIapProductIdDic->find(action.Id);
      if (found == m_customIapProductIdDic->end()) throw SimulationError("RunAction OnCustomIapSucceeded has not set product id dic.");
      if (scripts) scripts->RunCustomIapCallback(found->second);
      return;
    }
    case ActionType::GenerateNextWave:
      if (scripts) scripts->OnGenerateNextWave(action.Id);
      return;
    case ActionType::GameEnd:
      if (scripts) scripts->OnGameEnd(action.Id != 0);
      return;
    case ActionType::TextCommand: {
      if (!m_textCommand || m_textCommand->empty()) return;
      // The text is moved out and the slot emptied before the script runs, so a text command
      // queued by that script fills the slot anew and is not wiped afterwards. A record that finds
      // the slot empty does nothing.
      const std::string text = std::move(*m_textCommand);
      m_textCommand.reset();
      if (scripts) scripts->OnTextCommand(text, action.Player);
      return;
    }
    case ActionType::MaybeRunTriggerCallback: {
      if (m_triggerCallbacks.empty()) return;
      // The entry leaves the side queue before the callback runs, so the callback can queue
      // further ones. The data pointer refers to this local copy and is valid only during the
      // call; it is null when the producer passed no data.
      const auto callback = std::move(m_triggerCallbacks.front());
      m_triggerCallbacks.pop_front();
      if (scripts) scripts->RunTriggerCallback(callback.first, callback.second ? &*callback.second : nullptr);
      return;
    }
    case ActionType::UiAction:
      if (scripts) scripts->RunUiCallback(action.Id);
      return;
    case ActionType::OnUnitMoveCommand:
      if (scripts) scripts->OnUnitMoveCommand(action.Entity, ToFloat3(action.Position));
      return;
    case ActionType::OnUnitEnterLeaveRegion:
      if (!scripts) return;
      if (action.EnterOrLeaveRegion) {
        scripts->OnUnitEnterRegion(action.Region, action.Entity);
      } else {
        scripts->OnUnitLeaveRegion(action.Region, action.Entity);
      }
      return;
    case ActionType::KeyMappedEvent: {
      if (!m_keyMappedEventsByPlayer) return;
      // Taken out first: a script that maps keys while it runs files them for the next record.
      const auto events = std::move(*m_keyMappedEventsByPlayer);
      // A moved-from container may hold anything, so it is cleared explicitly. The first record
      // takes the events of all players: after two EnqueueKeyMappedEvent calls, the first record
      // delivers both and the second loops over nothing, unless new events were filed in between.
      m_keyMappedEventsByPlayer->clear();
      if (scripts) {
        for (const auto& [player, list] : events) scripts->OnKeyMappedEvent(list, player);
      }
      return;
    }
    case ActionType::OnUnitIdle:
      if (scripts) scripts->OnUnitIdle(action.Entity);
      return;
    case ActionType::OnUnitUseWeapon:
      if (scripts) scripts->OnUnitUseWeapon(action.Entity, action.Id, action.Target.Entity, ToFloat3(action.Position));
      return;
    case ActionType::OnSetFastForward:
      if (scripts) scripts->OnSetFastForward(action.IsSet);
      return;
    default:
      break;
  }
  // Kinds that only a handler executes arrive here, and so do values outside the enum. The range
  // must be checked first because RunHandler indexes its arrays without a check.
  const auto value = static_cast<std::int32_t>(action.Type);
  if (value < 0 || value >= ActionTypeCount) throw SimulationError("Unhandled action type: " + ToString(action.Type));
  RunHandler(action.Type, action);
}

// --- Enqueue operations

Action ActionSystem::Make(ActionType type) const noexcept {
  Action action;
  action.Type = type;
  return action;
}

// Returns true when the caller must stop without queuing anything; the error is already logged by
// then.
bool ActionSystem::RefuseEmptyEffect(std::int32_t effectId) {
  if (effectId != 0) return false;
  Log::Error("Invalid effect.");
  return true;
}

void ActionSystem::EnqueueStartAbility(std::int32_t abilityId, Entity source, Entity target) {
  Action a = Make(ActionType::StartAbility);
  a.Entity = source;
  a.Target = Target::FromEntity(target);
  a.AbilityId = abilityId;
  EnqueueAction(a);
}
void ActionSystem::EnqueueStartAbility(std::int32_t abilityId, Entity source, FVector target) {
  Action a = Make(ActionType::StartAbility);
  a.Entity = source;
  a.Target = Target::FromLocation(target);
  a.AbilityId = abilityId;
  EnqueueAction(a);
}
// Differs from EnqueueStartAbility in the record's kind and in FromInput, which StartAbility
// records leave false.
void ActionSystem::EnqueueStartAbilityCmd(std::int32_t abilityId, Entity source, Entity target, bool fromInput) {
  Action a = Make(ActionType::StartAbilityCommand);
  a.Entity = source;
  a.Target = Target::FromEntity(target);
  a.AbilityId = abilityId;
  a.FromInput = fromInput;
  EnqueueAction(a);
}
void ActionSystem::EnqueueStartAbilityCmd(std::int32_t abilityId, Entity source, FVector targetPosition, bool fromInput) {
  Action a = Make(ActionType::StartAbilityCommand);
  a.Entity = source;
  a.Target = Target::FromLocation(targetPosition);
  a.AbilityId = abilityId;
  a.FromInput = fromInput;
  EnqueueAction(a);
}
void ActionSystem::EnqueueOnCastAbilityEvent(Entity caster, std::int32_t abilityId, Target target) {
  Action a = Make(ActionType::OnStartAbility);
  a.Entity = caster;
  a.AbilityId = abilityId;
  a.Target = target;
  EnqueueAction(a);
}
void ActionSystem::EnqueueExecuteAbility(std::int32_t abilityId, Entity source, Target target, bool ignoreCost) {
  Action a = Make(ActionType::ExecuteAbility);
  a.Entity = source;
  a.Target = target;
  a.AbilityId = abilityId;
  a.IgnoreAbilityCost = ignoreCost;
  EnqueueAction(a);
}
void ActionSystem::EnqueueActivateAbilityEvent(Entity e, std::int32_t abilityId) {
  Action a = Make(ActionType::ActivateAbility);
  a.Entity = e;
  a.AbilityId = abilityId;
  EnqueueAction(a);
}
void ActionSystem::EnqueueDeactivateAbilityEvent(Entity e, std::int32_t abilityId) {
  Action a = Make(ActionType::DeactivateAbility);
  a.Entity = e;
  a.AbilityId = abilityId;
  EnqueueAction(a);
}
void ActionSystem::EnqueueAbilityOnOffEvent(Entity e, std::int32_t abilityId, bool isOn) {
  Action a = Make(ActionType::AbilityOnOff);
  a.Entity = e;
  a.AbilityId = abilityId;
  a.IsSet = isOn;
  EnqueueAction(a);
}

// The source entity is turned into an EffectSource now, while queuing, so the record carries what
// the entity yielded at this moment and not what it would yield when the record runs. This
// overload leaves an id of 0 to the check in EnqueueAction, which logs it.
void ActionSystem::EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Target target) {
  Action a = Make(ActionType::ApplyEffect);
  a.Caster = caster;
  a.EffectSource = EffectExtensions::ToEffectSource(source, EntityManager());
  a.Target = target;
  a.EffectId = effectId;
  EnqueueAction(a);
}
void ActionSystem::EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target) {
  EnqueueEffect(effectId, caster, source, Target::FromEntity(target));
}
// The id is refused before forwarding, because the overload called here would queue the record
// even with id 0.
void ActionSystem::EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, FVector location) {
  if (RefuseEmptyEffect(effectId)) return;
  EnqueueEffect(effectId, caster, source, Target::FromLocation(location));
}
void ActionSystem::EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, Target target) {
  if (RefuseEmptyEffect(effectId)) return;
  Action a = Make(ActionType::ApplyEffect);
  a.Caster = caster;
  a.EffectSource = source;
  a.Target = target;
  a.EffectId = effectId;
  EnqueueAction(a);
}
void ActionSystem::EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source, FVector location) {
  EnqueueEffect(effectId, caster, source, Target::FromLocation(location));
}
// Shares its record kind with EnqueueChannelingEffect. This one fills StepCount and leaves
// ChanneledWeaponId 0; the other does the opposite. The test for id 0 has to be made here, since
// EnqueueAction looks only at ApplyEffect records.
void ActionSystem::EnqueueEnumerateUnitListEffect(std::int32_t effectId, const EffectCaster& caster, const EffectSource& source,
                                                  Target target, std::int32_t stepCount) {
  if (RefuseEmptyEffect(effectId)) return;
  Action a = Make(ActionType::ApplyEffectWithParameter);
  a.Caster = caster;
  a.EffectSource = source;
  a.Target = target;
  a.EffectId = effectId;
  a.StepCount = stepCount;
  EnqueueAction(a);
}
void ActionSystem::EnqueueChannelingEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target,
                                           std::int32_t channelingWeaponId) {
  if (RefuseEmptyEffect(effectId)) return;
  Action a = Make(ActionType::ApplyEffectWithParameter);
  a.Caster = caster;
  a.EffectSource = EffectExtensions::ToEffectSource(source, EntityManager());
  a.Target = Target::FromEntity(target);
  a.EffectId = effectId;
  a.ChanneledWeaponId = channelingWeaponId;
  EnqueueAction(a);
}
// The record carries two effect ids: effectId goes into EffectId, and launchEffectId into
// LaunchMissileEffectId, a field no other producer here fills.
void ActionSystem::EnqueueLaunchMissileImpactEffect(std::int32_t launchEffectId, std::int32_t effectId, const EffectCaster& caster,
                                                    Entity source, Target target) {
  Action a = Make(ActionType::ApplyLaunchMissileImpactEffect);
  a.Caster = caster;
  a.EffectSource = EffectExtensions::ToEffectSource(source, EntityManager());
  a.Target = target;
  a.EffectId = effectId;
  a.LaunchMissileEffectId = launchEffectId;
  EnqueueAction(a);
}
void ActionSystem::EnqueueLaunchMissileSearchEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Target target) {
  Action a = Make(ActionType::ApplyLaunchMissileSearchEffect);
  a.Caster = caster;
  a.EffectSource = EffectExtensions::ToEffectSource(source, EntityManager());
  a.Target = target;
  a.EffectId = effectId;
  EnqueueAction(a);
}
// Caster and source are both resolved through the entity manager now, so the handler works with
// their state from when the kill was queued. ExecuteAction later drops the record unless the
// target is of the unit type.
void ActionSystem::EnqueueKillAction(Entity caster, Entity source, Entity target) {
  Action a = Make(ActionType::KillUnit);
  a.Caster = EffectCaster::OtherCaster(caster, EntityManager());
  a.EffectSource = EffectExtensions::ToEffectSource(source, EntityManager());
  a.Target = Target::FromEntity(target);
  EnqueueAction(a);
}

namespace {
// Behaviour records name the affected unit in Target and leave Entity null, whereas EntityRecord
// below does the reverse. A handler has to read the field its kind uses, or it gets a null entity.
Action BehaviorRecord(ActionType type, std::int32_t behaviorId, Entity target) {
  Action a;
  a.Type = type;
  a.Target = Target::FromEntity(target);
  a.Id = behaviorId;
  return a;
}
Action EntityRecord(ActionType type, Entity e) {
  Action a;
  a.Type = type;
  a.Entity = e;
  return a;
}
Action AmountRecord(ActionType type, Entity e, FP amount) {
  Action a = EntityRecord(type, e);
  a.Amount = amount;
  return a;
}
}  // namespace

// The stack count is queued as given; ExecuteAction raises values below 1 to 1 when the record
// runs.
void ActionSystem::EnqueueApplyPassiveBehaviorAction(std::int32_t behaviorId, std::int32_t stackCount, Entity target) {
  Action a = BehaviorRecord(ActionType::ApplyPassiveBehavior, behaviorId, target);
  a.StackCount = stackCount;
  EnqueueAction(a);
}
// The duration is converted to fixed-point here, so the float itself never enters the queue.
void ActionSystem::EnqueueApplyPassiveBehaviorWithDurationAction(std::int32_t behaviorId, Entity target, float duration,
                                                                 bool extendDuration) {
  Action a = BehaviorRecord(ActionType::ApplyPassiveBehaviorWithDuration, behaviorId, target);
  a.Duration = FP(duration);
  a.ExtendDuration = extendDuration;
  EnqueueAction(a);
}
// Leaves StackCount at 0, and the handler receives that 0 as it stands. The overload below sends
// an explicit count under the same kind.
void ActionSystem::EnqueueRemovePassiveBehaviorAction(std::int32_t behaviorId, Entity target) {
  EnqueueAction(BehaviorRecord(ActionType::RemovePassiveBehavior, behaviorId, target));
}
void ActionSystem::EnqueueRemovePassiveBehaviorAction(std::int32_t behaviorId, std::int32_t stackCount, Entity target) {
  Action a = BehaviorRecord(ActionType::RemovePassiveBehavior, behaviorId, target);
  a.StackCount = stackCount;
  EnqueueAction(a);
}
void ActionSystem::EnqueueExpirePassiveBehaviorAction(std::int32_t behaviorId, Entity target) {
  EnqueueAction(BehaviorRecord(ActionType::ExpirePassiveBehavior, behaviorId, target));
}
void ActionSystem::EnqueueEnablePassiveBehaviorAction(std::int32_t behaviorId, Entity target) {
  EnqueueAction(BehaviorRecord(ActionType::EnablePassiveBehavior, behaviorId, target));
}
void ActionSystem::EnqueueDisablePassiveBehaviorAction(std::int32_t behaviorId, Entity target) {
  EnqueueAction(BehaviorRecord(ActionType::DisablePassiveBehavior, behaviorId, target));
}

// The moving unit is in Entity and the destination in Target, not in Position. The other move and
// attack producers below do likewise, while EnqueueSetUnitPosition uses Position.
void ActionSystem::EnqueueMoveToLocationAction(Entity source, FVector location) {
  Action a = EntityRecord(ActionType::MoveToLocation, source);
  a.Target = Target::FromLocation(location);
  EnqueueAction(a);
}
void ActionSystem::EnqueueCommandMoveToLocationAction(Entity source, FVector location) {
  Action a = EntityRecord(ActionType::MoveToLocationCommand, source);
  a.Target = Target::FromLocation(location);
  EnqueueAction(a);
}
void ActionSystem::EnqueueMoveAttackToLocationAction(Entity source, FVector location) {
  Action a = EntityRecord(ActionType::MoveAttackCommand, source);
  a.Target = Target::FromLocation(location);
  EnqueueAction(a);
}
void ActionSystem::EnqueueAttackUnitAction(Entity source, Entity target) {
  Action a = EntityRecord(ActionType::AttackUnit, source);
  a.Target = Target::FromEntity(target);
  EnqueueAction(a);
}
void ActionSystem::EnqueueCommandMoveToUnitAction(Entity source, Entity target) {
  Action a = EntityRecord(ActionType::MoveToUnitCommand, source);
  a.Target = Target::FromEntity(target);
  EnqueueAction(a);
}
// Uses the MoveToLocation command type but fills only Direction; TargetLocation and TargetEntity
// keep their defaults.
void ActionSystem::EnqueueMoveToDirectionCmd(Entity source, FVector2 direction) {
  UnitCommandBufferElement command;
  command.Type = UnitCommandType::MoveToLocation;
  command.Direction = direction;
  EnqueueAction(UnitCommand(source, command));
}
void ActionSystem::EnqueueUnitCommand(Entity unit, const UnitCommandBufferElement& command) {
  EnqueueAction(UnitCommand(unit, command));
}
void ActionSystem::EnqueueOnUnitMoveCommand(Entity e, FVector targetPosition) { EnqueueAction(OnUnitMoveCommand(e, targetPosition)); }
void ActionSystem::EnqueueSetUnitWaypointsAction(Entity e, std::int32_t waypointsId, FP waypointsDispersal, std::int32_t nodeIndex) {
  Action a = EntityRecord(ActionType::SetWaypoints, e);
  a.WaypointsId = waypointsId;
  a.WaypointsDispersal = waypointsDispersal;
  a.WaypointNodeIndex = nodeIndex;
  EnqueueAction(a);
}
void ActionSystem::EnqueueSetUnitPosition(Entity e, FVector position, bool interpolate) {
  Action a = EntityRecord(ActionType::SetUnitPosition, e);
  a.Position = position;
  a.Interpolate = interpolate;
  EnqueueAction(a);
}
void ActionSystem::EnqueueSetBehavior(Entity e, ::vorn::engine::proto::BehaviorComponent_BehaviorType behavior) {
  Action a = EntityRecord(ActionType::SetBehavior, e);
  a.BehaviorType = behavior;
  EnqueueAction(a);
}
void ActionSystem::EnqueueSetSelectableEvent(Entity e, bool selectable) {
  Action a = EntityRecord(ActionType::SetSelectable, e);
  a.Selectable = selectable;
  EnqueueAction(a);
}
void ActionSystem::EnqueueSelectUnitAction(Entity target) {
  Action a = Make(ActionType::SelectUnit);
  a.Target = Target::FromEntity(target);
  EnqueueAction(a);
}
void ActionSystem::EnqueueDeselectUnitAction(Entity target) {
  Action a = Make(ActionType::DeselectUnit);
  a.Target = Target::FromEntity(target);
  EnqueueAction(a);
}
void ActionSystem::EnqueueRemoveUnitAction(Entity source, Entity target) { EnqueueAction(RemoveUnitAction(source, target)); }
// Builds the ordinary removal record and changes only its kind, so both removals carry the same
// fields.
void ActionSystem::EnqueueRemoveUnitImmediatelyAction(Entity source, Entity target) {
  Action a = RemoveUnitAction(source, target);
  a.Type = ActionType::RemoveUnitImmediately;
  EnqueueAction(a);
}

void ActionSystem::EnqueueAddHealth(Entity e, FP amount) { EnqueueAction(AmountRecord(ActionType::AddHealth, e, amount)); }
void ActionSystem::EnqueueSetHealth(Entity e, FP amount) { EnqueueAction(AmountRecord(ActionType::SetHealth, e, amount)); }
void ActionSystem::EnqueueSetMaxHealth(Entity e, FP amount) { EnqueueAction(AmountRecord(ActionType::SetMaxHealth, e, amount)); }
void ActionSystem::EnqueueAddMana(Entity e, FP amount) { EnqueueAction(AmountRecord(ActionType::AddMana, e, amount)); }
void ActionSystem::EnqueueSetMana(Entity e, FP amount) { EnqueueAction(AmountRecord(ActionType::SetMana, e, amount)); }
void ActionSystem::EnqueueSetMaxMana(Entity e, FP amount) { EnqueueAction(AmountRecord(ActionType::SetMaxMana, e, amount)); }
void ActionSystem::EnqueueAddShield(Entity e, FP amount) { EnqueueAction(AmountRecord(ActionType::AddShield, e, amount)); }
void ActionSystem::EnqueueSetShield(Entity e, FP amount) { EnqueueAction(AmountRecord(ActionType::SetShield, e, amount)); }
void ActionSystem::EnqueueSetMaxShield(Entity e, FP amount) { EnqueueAction(AmountRecord(ActionType::SetMaxShield, e, amount)); }
// The value goes into Bounty, not into Amount as in the health, mana and shield records above.
void ActionSystem::EnqueueSetUnitBounty(Entity e, FP bountyValue) {
  Action a = EntityRecord(ActionType::SetUnitBounty, e);
  a.Bounty = bountyValue;
  EnqueueAction(a);
}

// The player is stored in Id here and in EnqueueSetGold, but in Player for
// EnqueueOnGoldChangedEvent. Handlers must follow the same split.
void ActionSystem::EnqueueAddGold(std::int32_t playerId, FP amount) {
  Action a = Make(ActionType::AddGold);
  a.Id = playerId;
  a.Amount = amount;
  EnqueueAction(a);
}
void ActionSystem::EnqueueSetGold(std::int32_t playerId, FP amount) {
  Action a = Make(ActionType::SetGold);
  a.Id = playerId;
  a.Amount = amount;
  EnqueueAction(a);
}
void ActionSystem::EnqueueOnGoldChangedEvent(std::int32_t player, FP amountChanged) {
  Action a = Make(ActionType::OnGoldChanged);
  a.Player = player;
  a.Amount = amountChanged;
  EnqueueAction(a);
}
void ActionSystem::EnqueueStartWaves() { EnqueueAction(Make(ActionType::StartWaves)); }
void ActionSystem::EnqueueRestoreShip(FP timeRemaining) {
  Action a = Make(ActionType::RestoreShip);
  a.TimeRemaining = timeRemaining;
  EnqueueAction(a);
}
void ActionSystem::EnqueueWaveStatusChange(std::int32_t waveId, SpawnStatus status) {
  Action a = Make(ActionType::WaveStatusChange);
  a.Id = waveId;
  a.WaveStatus = status;
  EnqueueAction(a);
}
void ActionSystem::EnqueueGenerateNextWave(std::int32_t waveId) {
  Action a = Make(ActionType::GenerateNextWave);
  a.Id = waveId;
  EnqueueAction(a);
}
void ActionSystem::EnqueueGameEndEvent(bool victory) {
  Action a = Make(ActionType::GameEnd);
  a.Id = victory ? 1 : 0;
  EnqueueAction(a);
}
void ActionSystem::EnqueueTimeUpRunTrigger(Entity timer, bool done) {
  Action a = EntityRecord(ActionType::RunTimeTrigger, timer);
  a.Id = done ? 1 : 0;
  EnqueueAction(a);
}
void ActionSystem::EnqueueRemoveRegionAction(Entity region) { EnqueueAction(EntityRecord(ActionType::RemoveRegion, region)); }
// The unit comes first and the region second; the unit goes into Entity. True for enterOrLeave
// means the unit entered.
void ActionSystem::EnqueueUnitEnterLeaveRegionAction(Entity unitEntity, Entity regionEntity, bool enterOrLeave) {
  Action a = EntityRecord(ActionType::OnUnitEnterLeaveRegion, unitEntity);
  a.Region = regionEntity;
  a.EnterOrLeaveRegion = enterOrLeave;
  EnqueueAction(a);
}
void ActionSystem::EnqueueOnUnitIdle(Entity e) { EnqueueAction(EntityRecord(ActionType::OnUnitIdle, e)); }
// The weapon's target and the position travel separately, in Target and Position, and both are
// passed on to the scripts.
void ActionSystem::EnqueueOnUnitUseWeaponEvent(Entity attacker, std::int32_t weaponId, Entity weaponTarget, FVector weaponTargetPosition) {
  Action a = EntityRecord(ActionType::OnUnitUseWeapon, attacker);
  a.Id = weaponId;
  a.Target = Target::FromEntity(weaponTarget);
  a.Position = weaponTargetPosition;
  EnqueueAction(a);
}
void ActionSystem::EnqueueSetFastForwardEvent(bool enable) {
  Action a = Make(ActionType::OnSetFastForward);
  a.IsSet = enable;
  EnqueueAction(a);
}

namespace {
// Input records keep the button, joystick or UI id in Id and the player in Player. Producers
// without an id, such as the touch events, pass 0.
Action PlayerRecord(ActionType type, std::int32_t id, std::int32_t player) {
  Action a;
  a.Type = type;
  a.Id = id;
  a.Player = player;
  return a;
}
}  // namespace

void ActionSystem::EnqueueJoystickEvent(FP horizontal, FP vertical, std::int32_t id, std::int32_t player) {
  Action a = PlayerRecord(ActionType::OnJoystick, id, player);
  a.Axes = FVector2(horizontal, vertical);
  EnqueueAction(a);
}
void ActionSystem::EnqueueJoystickReleaseEvent(std::int32_t id, std::int32_t player) {
  EnqueueAction(PlayerRecord(ActionType::OnJoystickRelease, id, player));
}
void ActionSystem::EnqueueJoystickSwipeEvent(FP horizontal, FP vertical, std::int32_t id, std::int32_t player) {
  Action a = PlayerRecord(ActionType::OnJoystickSwipe, id, player);
  a.Axes = FVector2(horizontal, vertical);
  EnqueueAction(a);
}
void ActionSystem::EnqueueJoystickTapEvent(std::int32_t id, std::int32_t player) {
  EnqueueAction(PlayerRecord(ActionType::OnJoystickTap, id, player));
}
void ActionSystem::EnqueueJoystickButtonDownEvent(std::int32_t buttonId, std::int32_t player) {
  EnqueueAction(PlayerRecord(ActionType::OnJoystickButtonDown, buttonId, player));
}
void ActionSystem::EnqueueJoystickButtonUpEvent(std::int32_t buttonId, std::int32_t player) {
  EnqueueAction(PlayerRecord(ActionType::OnJoystickButtonUp, buttonId, player));
}
void ActionSystem::EnqueueMouseButtonDownEvent(std::int32_t buttonId, Entity targetEntity, FVector position, std::int32_t player) {
  Action a = PlayerRecord(ActionType::OnMouseButtonDown, buttonId, player);
  a.Entity = targetEntity;
  a.Position = position;
  EnqueueAction(a);
}
void ActionSystem::EnqueueMouseButtonUpEvent(std::int32_t buttonId, Entity targetEntity, FVector position, std::int32_t player) {
  Action a = PlayerRecord(ActionType::OnMouseButtonUp, buttonId, player);
  a.Entity = targetEntity;
  a.Position = position;
  EnqueueAction(a);
}
// Of the point, only x and y reach the scripts, as floats; ExecuteAction does not pass z on for
// swipes.
void ActionSystem::EnqueueSwipeTouchDownEvent(FVector point, std::int32_t player) {
  Action a = PlayerRecord(ActionType::OnSwipeTouchDown, 0, player);
  a.Position = point;
  EnqueueAction(a);
}
void ActionSystem::EnqueueSwipeTouchUpEvent(FVector point, std::int32_t player) {
  Action a = PlayerRecord(ActionType::OnSwipeTouchUp, 0, player);
  a.Position = point;
  EnqueueAction(a);
}
void ActionSystem::EnqueueTouchDownEvent(Entity targetEntity, FVector position, std::int32_t player) {
  Action a = PlayerRecord(ActionType::OnTouchDown, 0, player);
  a.Entity = targetEntity;
  a.Position = position;
  EnqueueAction(a);
}
void ActionSystem::EnqueueTouchUpEvent(Entity targetEntity, FVector position, std::int32_t player) {
  Action a = PlayerRecord(ActionType::OnTouchUp, 0, player);
  a.Entity = targetEntity;
  a.Position = position;
  EnqueueAction(a);
}
void ActionSystem::EnqueueUiAction(std::int32_t id) { EnqueueAction(PlayerRecord(ActionType::UiAction, id, 0)); }

// There is a single slot for the text, so a later call made before the record runs replaces the
// earlier text.
void ActionSystem::EnqueueTextCommand(const std::string& text, std::int32_t player) {
  m_textCommand = text;
  EnqueueAction(PlayerRecord(ActionType::TextCommand, 0, player));
}
// The data is copied, so the caller's object need not outlive the call. Records and side entries
// are matched by order alone: each call must add exactly one of each, or a record would run
// another call's callback.
void ActionSystem::EnqueueRunTriggerCallback(std::int32_t instanceId, const TriggerCallbackData* callbackData) {
  std::optional<TriggerCallbackData> data;
  if (callbackData) data = *callbackData;
  m_triggerCallbacks.emplace_back(instanceId, std::move(data));
  EnqueueAction(Make(ActionType::MaybeRunTriggerCallback));
}
// Names are appended to the player's pending list, so several calls before a drain add up. A name
// without a matching type counts as a key-down: with three names and one type, the second and
// third become DOWN. Surplus types are ignored.
void ActionSystem::EnqueueKeyMappedEvent(const std::vector<std::string>& keyEventNames, const std::vector<KeyEventType>& keyEventTypes,
                                         std::int32_t player) {
  if (!m_keyMappedEventsByPlayer) m_keyMappedEventsByPlayer.emplace();
  KeyMappedEventList& list = (*m_keyMappedEventsByPlayer)[player];
  for (std::size_t i = 0; i < keyEventNames.size(); ++i) {
    const KeyEventType type =
        i < keyEventTypes.size() ? keyEventTypes[i] : ::vorn::engine::proto::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_DOWN;
    list.emplace_back(keyEventNames[i], type);
  }
  EnqueueAction(Make(ActionType::KeyMappedEvent));
}
// Each call takes a new index, so the same product id queued twice gets two entries and each
// record finds its own.
void ActionSystem::EnqueueOnCustomIapSucceeded(const std::string& productId) {
  if (!m_customIapProductIdDic) m_customIapProductIdDic.emplace();
  const std::int32_t index = m_customIapProductIdIndex++;
  (*m_customIapProductIdDic)[index] = productId;
  Action a = Make(ActionType::OnCustomIapSucceeded);
  a.Id = index;
  EnqueueAction(a);
}

// Builds the record without queuing it, as do the two functions below, so a caller can adjust it
// or decide when to queue it.
Action ActionSystem::RemoveUnitAction(Entity source, Entity target) {
  Action a = EntityRecord(ActionType::RemoveUnit, source);
  a.Target = Target::FromEntity(target);
  return a;
}
Action ActionSystem::OnUnitMoveCommand(Entity e, FVector targetPosition) {
  Action a = EntityRecord(ActionType::OnUnitMoveCommand, e);
  a.Position = targetPosition;
  return a;
}
Action ActionSystem::UnitCommand(Entity unit, const UnitCommandBufferElement& command) {
  Action a = EntityRecord(ActionType::UnitCommand, unit);
  a.UnitCommand = command;
  return a;
}

}  // namespace VORN::Engine::Simulation
