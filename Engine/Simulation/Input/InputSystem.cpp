/*
 * Paces the simulation's ticks and carries player commands out to the input proxy and back into
 * the action queue. An Enqueue operation changes nothing in the simulation itself: it turns
 * entities into ids and fixed-point places into floats, and Record hands the result to the proxy.
 * The command takes effect once OnUpdate fetches a frame holding it and ProcessInputs passes it to
 * Replay, which turns ids back into entities. The proxy, the platform and the cross references
 * must be set before frames with commands arrive. The frame counter links both halves, since the
 * once-per-tick guards of the recording side compare against it.
 */
#include "Engine/Simulation/Input/InputSystem.h"

#include <algorithm>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

using Platform::Log;
namespace pb = ::vorn::engine::proto;

constexpr const char* kInvalidEntity = "The input event has an invalid entity. Callsite should always pass valid entities to InputSystem.";

// Narrows each coordinate to a float. The replaying side reads the place back from this record, so
// it acts on the rounded value and not on the caller's original fixed-point one.
void ToProto(const FVector& v, pb::InputDataEvent_Vector3* out) {
  out->set_x(v.x.AsFloat());
  out->set_y(v.y.AsFloat());
  out->set_z(v.z.AsFloat());
}

FVector FromProto(const pb::InputDataEvent_Vector3& v) { return FVector(FP(v.x()), FP(v.y()), FP(v.z())); }

}  // namespace

// --- Time scale

void InputSystem::TimeScaleManager::Update(bool debugPauseFlag, bool debugStepFlag) {
  // A step granted by the previous Update ends here. The clock calls Update once after each
  // admitted tick, so pausing again at this point lets exactly one tick through per step.
  if (m_step) {
    m_debugPause = true;
    m_step = false;
  }
  // The panel's flags count by change, not by level: going from false to true and from true to
  // false each toggle once, and a flag that stays true does nothing more. DebugPause and DebugStep
  // feed the same requests through m_setPause and m_setStep.
  const bool pauseToggle = m_setPause || debugPauseFlag != m_debugPauseFlag;
  const bool stepRequest = m_setStep || debugStepFlag != m_debugStepFlag;
  m_debugPauseFlag = debugPauseFlag;
  m_debugStepFlag = debugStepFlag;
  if (pauseToggle) m_debugPause = !m_debugPause;
  // Tested after the toggle, so a pause and a step requested together while running give one more
  // tick and then a pause. A step requested while not paused is dropped, because the request is
  // cleared below.
  if (stepRequest && m_debugPause) {
    m_debugPause = false;
    m_step = true;
  }
  // Any outstanding system pause or the debug pause beats every speed setting. The override comes
  // next and is taken as it is, without the clamp or the debug speed, so an override of 0 also
  // stops the ticks.
  if (m_systemPause > 0 || m_debugPause) {
    m_timeScale = 0.0f;
  } else if (m_hasOverride) {
    m_timeScale = m_overrideTimeScale;
  } else {
    // The script's scale replaces fast-forward instead of multiplying with it; only the debug
    // speed multiplies. With a script scale of 4 and two speed-ups (1.5 * 1.5 = 2.25) the product
    // is 9, which the clamp lowers to 8.
    const float scale = m_debugTimeScale * (m_hasSimulationTimeScale ? m_effectiveSimulationTimeScale : m_fastForwardTimeScale);
    m_timeScale = std::clamp(scale, MinTimeScale, MaxDebugTimeScale);
  }
  // Requests last for one Update only; left set, they would toggle the pause again on the next
  // one.
  m_setPause = false;
  m_setStep = false;
}

// Pauses nest: two pauses need two resumes before ticks can run again. The new count reaches
// TimeScale only at the next Update.
void InputSystem::TimeScaleManager::SetSystemPause(bool pause) {
  if (pause) {
    ++m_systemPause;
  } else if (m_systemPause > 0) {
    --m_systemPause;
  } else {
    Log::Warning("SystemResume without a matching SystemPause; ignored.");
  }
}

// Splits t into a tick rate within MinTimeScale to MaxTimeScale and a SpeedFactor for the rest, so
// that their product is t. For t = 0.1 the rate is 0.25 and the factor 0.4; for t = 8 they are 4
// and 2. At t = 0 ticks go on at the lowest rate while scaled time stands still.
void InputSystem::TimeScaleManager::SetSimulationTimeScale(float t) {
  m_hasSimulationTimeScale = true;
  m_simulationTimeScale = t;
  if (t < MinTimeScale) {
    m_effectiveSimulationTimeScale = MinTimeScale;
    // The constants 4 here and 0.25 below are 1 / MinTimeScale and 1 / MaxTimeScale. Changing
    // either limit without its constant would break the product.
    SpeedFactor = t * 4.0f;
  } else if (t > MaxTimeScale) {
    m_effectiveSimulationTimeScale = MaxTimeScale;
    SpeedFactor = t * 0.25f;
  } else {
    m_effectiveSimulationTimeScale = t;
    SpeedFactor = 1.0f;
  }
}

// Hands the pace back to fast-forward, as the flag decides between the two, and returns scaled
// steps to full length.
void InputSystem::TimeScaleManager::ClearSimulationTimeScale() {
  m_hasSimulationTimeScale = false;
  m_effectiveSimulationTimeScale = 1.0f;
  SpeedFactor = 1.0f;
}

// Shares its flag and value with SetSimulationTimeScale, so the later call wins. What the clamp
// cuts off is not moved into SpeedFactor: a request for 10 runs ticks at 4 times the rate and
// leaves the scaled step as it was.
void InputSystem::TimeScaleManager::SetUpdateFrequency(float v) {
  m_hasSimulationTimeScale = true;
  m_effectiveSimulationTimeScale = std::clamp(v, MinTimeScale, MaxTimeScale);
}

// Also ends a rate set through SetSimulationTimeScale, because both use the same flag, but leaves
// SpeedFactor as it stands.
void InputSystem::TimeScaleManager::ClearUpdateFrequency() {
  m_hasSimulationTimeScale = false;
  m_effectiveSimulationTimeScale = 1.0f;
}

// --- Clock

void InputSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  // These pointers are borrowed from the world. Replay dereferences m_actionSystem without a test,
  // so this must run before the first frame that holds commands; the other two are tested for null
  // where they are used.
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  m_endGameSystem = world.GetExistingSimulationSystem<EndGameSystem>();
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
}

void InputSystem::CleanupCrossReferences() {
  m_actionSystem = nullptr;
  m_endGameSystem = nullptr;
  m_sharedDataSystem = nullptr;
}

// The proxy must not be null here, since its frame rate is read at once. The default rate of 16
// gives a step of 0.0625 s. The fixed-point step is static and therefore shared by every
// InputSystem, so the last proxy set decides it.
void InputSystem::SetInputProxy(InputProxy* inputProxy) {
  m_inputProxy = inputProxy;
  m_targetFrameTimeFloat = 1.0f / static_cast<float>(inputProxy->GetTargetFrameRate());
  s_targetFrameTime = FP(m_targetFrameTimeFloat);
}

// Multiplies before converting to an integer, so the fraction of a second is kept: 8 ticks of
// 0.0625 s read as 500. It uses the unscaled game time, which SpeedFactor does not affect.
std::int32_t InputSystem::GetTimeInMilliseconds() const noexcept { return (m_gameTime * FP(1000)).AsInt(); }

// Leaves the time scale alone until the record comes back in a frame. Without a proxy the request
// is lost, as Record then drops it.
void InputSystem::SetFastForward(bool enable) {
  OneInput input;
  input.mutable_set_fast_forward()->set_enable(enable);
  Record(input);
}

void InputSystem::ApplyFastForwardSwitches(const FrameInput& frameInput) {
  // A switch from any player sets the one shared scale. This pass is separate from ProcessInputs,
  // so it also takes effect in a frame with finished players, whose commands are not replayed.
  for (const auto& [playerKey, list] : frameInput.PlayerInputs) {
    for (const OneInput& input : list) {
      if (input.input_type_case() == OneInput::kSetFastForward) m_timeScaleManager.SetFastForward(input.set_fast_forward().enable());
    }
  }
}

// Runs one fixed step, with or without a tick. The order matters: the frame is fetched before any
// clock value changes, so a step without a frame leaves the time and counters untouched.
void InputSystem::OnUpdate() {
  // Cleared before the early returns, so that a step without a tick never shows the previous
  // tick's flag.
  m_newFrame = false;
  if (!m_inputProxy || !m_platform) return;
  const bool pauseFlag = m_platform->DebugPauseFlag();
  const bool stepFlag = m_platform->DebugStepFlag();
  // m_realFrameCount moves only when a tick is admitted. After a missing frame, a later fixed step
  // within the same rendered frame may therefore try again.
  if (m_realFrameCount == m_platform->RenderedFrameCount()) return;
  if (m_timeScaleManager.TimeScale() <= 0.0f) {
    // While stopped, this is the only call that can notice a resume or a step request. Even if the
    // scale rises above zero here, the tick waits for a later fixed step.
    m_timeScaleManager.Update(pauseFlag, stepFlag);
    return;
  }
  FrameInput* frameInput = nullptr;
  if (!m_inputProxy->NextFrame(frameInput) || frameInput == nullptr) {
    // The frame has not arrived, so the next try comes after 0.01 s instead of a whole tick
    // interval.
    m_platform->SetFixedStepInterval(0.01f);
    return;
  }
  m_newFrame = true;
  // Uses the SpeedFactor in force when the tick starts; a change made while the tick runs shows in
  // the next one.
  m_scaledDeltaTime = s_targetFrameTime * FP(m_timeScaleManager.SpeedFactor);
  // The product is the speed seen on screen: for a script scale of 0.1 it is 0.25 * 0.4 = 0.1.
  m_animationTimeScale = m_timeScaleManager.TimeScale() * m_timeScaleManager.SpeedFactor;
  m_realFrameCount = m_platform->RenderedFrameCount();
  // The tick that carries a fast-forward switch already runs at its interval, live and in a
  // replay alike, and so does the real-time step of the scripts' timers.
  ApplyFastForwardSwitches(*frameInput);
  // With fast-forward on and no script scale, a step of 0.0625 s gives 0.03125 s. The divisor is
  // clamped to at least MinTimeScale, so it cannot be zero.
  m_realTimeStep = m_targetFrameTimeFloat / m_timeScaleManager.RecordedTimeScale();
  // Must follow the fast-forward switches, or the interval computed below would still use the old
  // scale for one tick.
  m_timeScaleManager.Update(pauseFlag, stepFlag);
  const float timeScale = m_timeScaleManager.TimeScale();
  // When the scale has just become 0 the plain step is used. This avoids a division by zero and
  // keeps fixed steps coming, which the stopped branch above needs to notice a resume.
  m_nextDeltaTime = (timeScale > 0.0f ? m_targetFrameTimeFloat / timeScale : m_targetFrameTimeFloat) / m_inputProxy->FrameRateMultiplier();
  m_platform->SetFixedStepInterval(m_nextDeltaTime);
  // The clock moves on before the commands are replayed, so whatever runs from ProcessInputs sees
  // the count and times of the new tick. GameTime grows by the full step whatever the SpeedFactor.
  ++m_frameCount;
  m_gameTime = m_gameTime + s_targetFrameTime;
  m_scaledGameTime = m_scaledGameTime + m_scaledDeltaTime;
  m_vivideTime = m_platform->Time();
  ProcessInputs(*frameInput);
}

// --- Ids

std::int32_t InputSystem::EntityToId(Entity e) const {
  const auto& manager = EntityManager();
  if (manager.Exists(e) && manager.HasComponent<Components::IdComponent>(e)) {
    return manager.GetComponentData<Components::IdComponent>(e).Id;
  }
  Log::Error(kInvalidEntity);
  return -1;
}

// For pointer and touch events, which may hit no entity at all: a missing entity gives -1 without
// an error. One that exists but has no IdComponent is still logged by EntityToId.
std::int32_t InputSystem::LooseId(Entity e) const {
  const auto& manager = EntityManager();
  if (!manager.Exists(e)) return -1;
  return EntityToId(e);
}

// Looks in the map that ProcessInputs rebuilds, so the answer holds for the frame being replayed.
// Negative and unknown ids both give the null entity.
Entity InputSystem::EntityOf(std::int32_t id) const {
  if (id < 0) return Entity::Null();
  const auto found = m_idToEntities.find(id);
  return found == m_idToEntities.end() ? Entity::Null() : found->second;
}

std::optional<Entity> InputSystem::CommandedUnit(std::int32_t id, std::int32_t playerKey) const {
  const Entity e = EntityOf(id);
  // Returns a filled optional holding the null entity, which differs from nullopt: the caller
  // still enqueues the command for it, whereas nullopt drops the command.
  if (e.IsNull()) return e;
  const auto& manager = EntityManager();
  // An entity without a UnitComponent gets owner -1. Slot keys start at 0 and player ids at 1, so
  // -1 matches no player and the command is refused.
  const std::int32_t owner =
      manager.HasComponent<Components::UnitComponent>(e) ? manager.GetComponentData<Components::UnitComponent>(e).PlayerId : -1;
  const std::int32_t player = PlayerIdOfSlot(playerKey);
  if (owner != player) {
    Log::Error("Input command of player " + std::to_string(player) + " names unit " + std::to_string(id) + " of player " +
               std::to_string(owner) + "; ignored.");
    return std::nullopt;
  }
  return e;
}

// --- Recording

void InputSystem::Record(const OneInput& input) {
  // Commands given while no proxy is set are dropped without a log entry.
  if (m_inputProxy) m_inputProxy->RecordInput(input);
}

void InputSystem::EnqueueSelectUnitAction(Entity entity) {
  OneInput input;
  input.mutable_select_unit()->set_entity(EntityToId(entity));
  Record(input);
}
void InputSystem::EnqueueDeselectUnitAction(Entity entity) {
  OneInput input;
  input.mutable_deselect_unit()->set_entity(EntityToId(entity));
  Record(input);
}
// Both entities go through the strict EntityToId, so a missing target is logged and recorded as
// -1; the replayed command then carries a null target.
void InputSystem::EnqueueStartAbilityCmd(std::int32_t abilityId, Entity source, Entity targetEntity) {
  OneInput input;
  auto* m = input.mutable_start_ability_with_entity();
  m->set_ability_id(abilityId);
  m->set_source(EntityToId(source));
  m->set_target(EntityToId(targetEntity));
  Record(input);
}
void InputSystem::EnqueueStartAbilityCmd(std::int32_t abilityId, Entity source, FVector targetLocation) {
  OneInput input;
  auto* m = input.mutable_start_ability_with_location();
  m->set_ability_id(abilityId);
  m->set_source(EntityToId(source));
  ToProto(targetLocation, m->mutable_location());
  Record(input);
}
void InputSystem::EnqueueCommandMoveToLocationAction(Entity parent, FVector position) {
  OneInput input;
  auto* m = input.mutable_command_move_to_location();
  m->set_entity(EntityToId(parent));
  ToProto(position, m->mutable_location());
  Record(input);
}
void InputSystem::EnqueueActivateAbilityEvent(Entity e, std::int32_t abilityId) {
  OneInput input;
  input.mutable_activate_ability()->set_entity(EntityToId(e));
  input.mutable_activate_ability()->set_ability_id(abilityId);
  Record(input);
}
void InputSystem::EnqueueDeactivateAbilityEvent(Entity e, std::int32_t abilityId) {
  OneInput input;
  input.mutable_deactivate_ability()->set_entity(EntityToId(e));
  input.mutable_deactivate_ability()->set_ability_id(abilityId);
  Record(input);
}
void InputSystem::EnqueueMouseButtonDownEvent(std::int32_t button, Entity entity, FVector position, std::int32_t player) {
  OneInput input;
  auto* m = input.mutable_mouse_button_down();
  m->set_button(button);
  m->set_entity(LooseId(entity));
  ToProto(position, m->mutable_position());
  m->set_player(player);
  Record(input);
}
void InputSystem::EnqueueMouseButtonUpEvent(std::int32_t button, Entity entity, FVector position, std::int32_t player) {
  OneInput input;
  auto* m = input.mutable_mouse_button_up();
  m->set_button(button);
  m->set_entity(LooseId(entity));
  ToProto(position, m->mutable_position());
  m->set_player(player);
  Record(input);
}
void InputSystem::EnqueueTouchDownEvent(Entity entity, FVector position, std::int32_t player) {
  OneInput input;
  auto* m = input.mutable_touch_down();
  m->set_entity(LooseId(entity));
  ToProto(position, m->mutable_position());
  m->set_player(player);
  Record(input);
}
void InputSystem::EnqueueTouchUpEvent(Entity entity, FVector position, std::int32_t player) {
  OneInput input;
  auto* m = input.mutable_touch_up();
  m->set_entity(LooseId(entity));
  ToProto(position, m->mutable_position());
  m->set_player(player);
  Record(input);
}
// Only x and y are recorded; Replay fills z with zero.
void InputSystem::EnqueueSwipeTouchDownEvent(FP x, FP y, std::int32_t player) {
  OneInput input;
  auto* m = input.mutable_swipe_touch_down();
  m->mutable_point()->set_x(x.AsFloat());
  m->mutable_point()->set_y(y.AsFloat());
  m->set_player(player);
  Record(input);
}
void InputSystem::EnqueueSwipeTouchUpEvent(FP x, FP y, std::int32_t player) {
  OneInput input;
  auto* m = input.mutable_swipe_touch_up();
  m->mutable_point()->set_x(x.AsFloat());
  m->mutable_point()->set_y(y.AsFloat());
  m->set_player(player);
  Record(input);
}
void InputSystem::EnqueueRunTriggerCallback(std::int32_t instanceId, const TriggerCallbackData* callbackData) {
  OneInput input;
  auto* m = input.mutable_run_trigger_callback();
  m->set_instance_id(instanceId);
  // Copies the data into the record, so the caller's object need not outlive the call; the
  // overloads below rely on this when they pass a local. For null the field stays unset, and
  // Replay passes null on again.
  if (callbackData) *m->mutable_callback_data() = *callbackData;
  Record(input);
}
void InputSystem::EnqueueRunTriggerCallback(std::int32_t instanceId, bool value) {
  TriggerCallbackData data;
  data.set_bool_value(value);
  EnqueueRunTriggerCallback(instanceId, &data);
}
void InputSystem::EnqueueRunTriggerCallback(std::int32_t instanceId, std::int32_t value) {
  TriggerCallbackData data;
  data.set_int_value(value);
  EnqueueRunTriggerCallback(instanceId, &data);
}
// Has a name of its own for a reason of overload resolution: among the overloads above, a string
// literal would convert to bool before it would convert to std::string.
void InputSystem::EnqueueRunTriggerCallbackwithTableValue(std::int32_t instanceId, const std::string& value) {
  TriggerCallbackData data;
  data.set_table_value(value);
  EnqueueRunTriggerCallback(instanceId, &data);
}
void InputSystem::EnqueueJoystickButtonDownEvent(std::int32_t buttonId, std::int32_t player) {
  OneInput input;
  input.mutable_joystick_button_down()->set_button(buttonId);
  input.mutable_joystick_button_down()->set_player(player);
  Record(input);
}
void InputSystem::EnqueueJoystickButtonUpEvent(std::int32_t buttonId, std::int32_t player) {
  OneInput input;
  input.mutable_joystick_button_up()->set_button(buttonId);
  input.mutable_joystick_button_up()->set_player(player);
  Record(input);
}
void InputSystem::EnqueueJoystickEvent(std::int32_t id, float horizontal, float vertical, std::int32_t player) {
  // One guard serves all sticks and players, so the first move in a tick shuts out moves of any
  // other stick too. Both counters start at 0, so moves before the first tick are dropped as well.
  if (m_lastJoystickEventFrame == m_frameCount) return;
  m_lastJoystickEventFrame = m_frameCount;
  OneInput input;
  auto* m = input.mutable_joystick_event();
  m->set_horizontal(horizontal);
  m->set_vertical(vertical);
  m->set_joystick_id(id);
  m->set_player(player);
  Record(input);
}
void InputSystem::EnqueueJoystickReleaseEvent(std::int32_t id, std::int32_t player) {
  // Reopens the guard, so a new move right after the release is recorded even in the same tick.
  // The counter is at least 1 once ticks run, so 0 never matches it then.
  m_lastJoystickEventFrame = 0;
  OneInput input;
  input.mutable_joystick_release()->set_joystick_id(id);
  input.mutable_joystick_release()->set_player(player);
  Record(input);
}
void InputSystem::EnqueueJoystickTapEvent(std::int32_t id, std::int32_t player) {
  m_lastJoystickEventFrame = 0;
  OneInput input;
  input.mutable_joystick_tap()->set_joystick_id(id);
  input.mutable_joystick_tap()->set_player(player);
  Record(input);
}
void InputSystem::EnqueueJoystickSwipeEvent(std::int32_t id, float horizontal, float vertical, std::int32_t player) {
  // Closes the guard: a plain move later in this tick is dropped. The swipe itself is always
  // recorded, even after a move.
  m_lastJoystickEventFrame = m_frameCount;
  OneInput input;
  auto* m = input.mutable_joystick_swipe();
  m->set_horizontal(horizontal);
  m->set_vertical(vertical);
  m->set_joystick_id(id);
  m->set_player(player);
  Record(input);
}
void InputSystem::EnqueueTextCommand(const std::string& command, std::int32_t player) {
  OneInput input;
  input.mutable_text_command()->set_command(command);
  input.mutable_text_command()->set_player(player);
  Record(input);
}
void InputSystem::EnqueueStartWaves() {
  if (m_startWaveFrame == m_frameCount) return;
  m_startWaveFrame = m_frameCount;
  OneInput input;
  input.mutable_start_waves();
  Record(input);
}
void InputSystem::EnqueueUiAction(std::int32_t id) {
  // The first action of a new tick empties the list. If ids 3, 5 and 3 arrive during tick 7, the
  // first 3 and the 5 are recorded and the second 3 is dropped.
  if (m_uiActionFrame != m_frameCount) {
    m_uiActionFrame = m_frameCount;
    m_uiActionIds.clear();
  } else if (std::find(m_uiActionIds.begin(), m_uiActionIds.end(), id) != m_uiActionIds.end()) {
    return;
  } else if (m_frameCount == 0 && m_uiActionIds.empty()) {
    // Before the first tick the guard starts closed, as for start-waves and joystick moves.
    return;
  }
  m_uiActionIds.push_back(id);
  OneInput input;
  input.mutable_ui_action()->set_id(id);
  Record(input);
}
void InputSystem::EnqueueKeyMappedEvent(const std::vector<std::pair<std::string, bool>>& keys, std::int32_t player) {
  OneInput input;
  auto* m = input.mutable_key_mapped_event();
  m->set_player(player);
  // Fills two parallel lists: the type at a position belongs to the name at the same position, so
  // both must grow together. The bool is true for a released key.
  for (const auto& [name, released] : keys) {
    m->add_key_event_names(name);
    m->add_key_event_types(released ? pb::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_UP
                                    : pb::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_DOWN);
  }
  Record(input);
}

void InputSystem::EnqueueCustomIapSucceeded(const std::string& productId) {
  OneInput input;
  input.mutable_custom_iap_succeeded()->set_product_id(productId);
  Record(input);
}

// --- Replay

void InputSystem::ProcessInputs(const FrameInput& frameInput) {
  // A frame that reports finished players only enqueues their defeats; any commands in it are not
  // replayed.
  if (!frameInput.FinishedPlayers.empty()) {
    // The defeat belongs to the player who finished, not to player 1.
    if (m_endGameSystem) {
      for (const std::int32_t player : frameInput.FinishedPlayers) m_endGameSystem->EnqueueDefeatForPlayer(player, std::nullopt);
    }
    return;
  }
  if (frameInput.InputCount() == 0) return;
  // Built anew for each frame with commands, so entities created or destroyed since the last one
  // resolve correctly. Frames without commands return above and save the query.
  m_idToEntities.clear();
  auto& manager = EntityManager();
  auto query = manager.CreateEntityQuery<Components::IdComponent>();
  for (const Entity e : query.ToEntityArray()) m_idToEntities[manager.GetComponentData<Components::IdComponent>(e).Id] = e;
  // Each player's commands keep their recorded order. The key is passed along because
  // CommandedUnit derives the issuing player from it.
  for (const auto& [playerKey, list] : frameInput.PlayerInputs) {
    for (const OneInput& input : list) Replay(input, playerKey);
  }
}

// Translates one record into one action. The action queue must be present, as it is dereferenced
// before the kind is known.
void InputSystem::Replay(const OneInput& input, std::int32_t playerKey) {
  ActionSystem& actions = *m_actionSystem;
  auto loose = [this](std::int32_t id) { return id < 0 ? Entity::Null() : EntityOf(id); };
  // Runs the enqueue step unless the unit belongs to another player. An id without a unit still
  // gets through, as the null entity.
  auto commanded = [&](std::int32_t id, auto&& enqueue) {
    if (const std::optional<Entity> unit = CommandedUnit(id, playerKey)) enqueue(*unit);
  };
  switch (input.input_type_case()) {
    case OneInput::kSelectUnit:
      actions.EnqueueSelectUnitAction(EntityOf(input.select_unit().entity()));
      return;
    case OneInput::kDeselectUnit:
      actions.EnqueueDeselectUnitAction(EntityOf(input.deselect_unit().entity()));
      return;
    case OneInput::kStartAbilityWithEntity: {
      const auto& m = input.start_ability_with_entity();
      // Only the source must belong to the issuing player. The target is merely looked up, so it
      // may be a unit of another player.
      commanded(m.source(), [&](Entity source) { actions.EnqueueStartAbilityCmd(m.ability_id(), source, EntityOf(m.target()), true); });
      return;
    }
    case OneInput::kStartAbilityWithLocation: {
      const auto& m = input.start_ability_with_location();
      commanded(m.source(), [&](Entity source) { actions.EnqueueStartAbilityCmd(m.ability_id(), source, FromProto(m.location()), true); });
      return;
    }
    case OneInput::kCommandMoveToLocation: {
      const auto& m = input.command_move_to_location();
      commanded(m.entity(), [&](Entity unit) { actions.EnqueueCommandMoveToLocationAction(unit, FromProto(m.location())); });
      return;
    }
    case OneInput::kActivateAbility: {
      const auto& m = input.activate_ability();
      commanded(m.entity(), [&](Entity unit) { actions.EnqueueActivateAbilityEvent(unit, m.ability_id()); });
      return;
    }
    case OneInput::kDeactivateAbility: {
      const auto& m = input.deactivate_ability();
      commanded(m.entity(), [&](Entity unit) { actions.EnqueueDeactivateAbilityEvent(unit, m.ability_id()); });
      return;
    }
    case OneInput::kMouseButtonDown: {
      const auto& m = input.mouse_button_down();
      actions.EnqueueMouseButtonDownEvent(m.button(), loose(m.entity()), FromProto(m.position()), m.player());
      return;
    }
    case OneInput::kMouseButtonUp: {
      const auto& m = input.mouse_button_up();
      actions.EnqueueMouseButtonUpEvent(m.button(), loose(m.entity()), FromProto(m.position()), m.player());
      return;
    }
    case OneInput::kRunTriggerCallback: {
      const auto& m = input.run_trigger_callback();
      // The presence test matters because reading an unset message field yields a default object,
      // which would hide that there was no data. The pointer refers into the frame, which stays
      // valid until the next NextFrame call.
      actions.EnqueueRunTriggerCallback(m.instance_id(), m.has_callback_data() ? &m.callback_data() : nullptr);
      return;
    }
    case OneInput::kJoystickButtonDown:
      actions.EnqueueJoystickButtonDownEvent(input.joystick_button_down().button(), input.joystick_button_down().player());
      return;
    case OneInput::kJoystickButtonUp:
      actions.EnqueueJoystickButtonUpEvent(input.joystick_button_up().button(), input.joystick_button_up().player());
      return;
    case OneInput::kJoystickEvent: {
      const auto& m = input.joystick_event();
      // The action queue takes the stick id after the two axes, while the recording call takes it
      // first.
      actions.EnqueueJoystickEvent(FP(m.horizontal()), FP(m.vertical()), m.joystick_id(), m.player());
      return;
    }
    case OneInput::kJoystickRelease:
      actions.EnqueueJoystickReleaseEvent(input.joystick_release().joystick_id(), input.joystick_release().player());
      return;
    case OneInput::kTextCommand:
      // Developer text commands act only in a game of one player: no peer of a multiplayer game
      // knows that every other peer runs a developer game, and every peer drops them alike.
      if (m_sharedDataSystem != nullptr && m_sharedDataSystem->SharedData() && m_sharedDataSystem->SharedData()->IsMultiplayer) return;
      actions.EnqueueTextCommand(input.text_command().command(), input.text_command().player());
      return;
    case OneInput::kStartWaves:
      actions.EnqueueStartWaves();
      return;
    case OneInput::kUiAction:
      actions.EnqueueUiAction(input.ui_action().id());
      return;
    case OneInput::kSwipeTouchDown: {
      const auto& m = input.swipe_touch_down();
      actions.EnqueueSwipeTouchDownEvent(FVector(FP(m.point().x()), FP(m.point().y()), FP::Zero), m.player());
      return;
    }
    case OneInput::kSwipeTouchUp: {
      const auto& m = input.swipe_touch_up();
      actions.EnqueueSwipeTouchUpEvent(FVector(FP(m.point().x()), FP(m.point().y()), FP::Zero), m.player());
      return;
    }
    case OneInput::kTouchUp: {
      const auto& m = input.touch_up();
      actions.EnqueueTouchUpEvent(loose(m.entity()), FromProto(m.position()), m.player());
      return;
    }
    case OneInput::kKeyMappedEvent: {
      const auto& m = input.key_mapped_event();
      std::vector<std::string> names(m.key_event_names().begin(), m.key_event_names().end());
      std::vector<KeyEventType> types;
      types.reserve(static_cast<std::size_t>(m.key_event_types_size()));
      // Converts by number, so the values of KeyEventType must stay equal to those of the recorded
      // enum; otherwise presses and releases would be misread.
      for (const int type : m.key_event_types()) types.push_back(static_cast<KeyEventType>(type));
      actions.EnqueueKeyMappedEvent(names, types, m.player());
      return;
    }
    case OneInput::kTouchDown: {
      const auto& m = input.touch_down();
      actions.EnqueueTouchDownEvent(loose(m.entity()), FromProto(m.position()), m.player());
      return;
    }
    case OneInput::kJoystickTap:
      actions.EnqueueJoystickTapEvent(input.joystick_tap().joystick_id(), input.joystick_tap().player());
      return;
    case OneInput::kJoystickSwipe: {
      const auto& m = input.joystick_swipe();
      actions.EnqueueJoystickSwipeEvent(FP(m.horizontal()), FP(m.vertical()), m.joystick_id(), m.player());
      return;
    }
    case OneInput::kSetFastForward:
      // The time scale took the switch before the tick began (ApplyFastForwardSwitches).
      actions.EnqueueSetFastForwardEvent(input.set_fast_forward().enable());
      return;
    case OneInput::kCustomIapSucceeded:
      actions.EnqueueOnCustomIapSucceeded(input.custom_iap_succeeded().product_id());
      return;
    // The handled kinds all return, so only an unset or unlisted kind reaches the log below. As
    // there is no default label, compilers that check enum switches can point out a new kind
    // without a case.
    case OneInput::INPUT_TYPE_NOT_SET:
      break;
  }
  // A record of no known kind (none set, or one this build does not know, which arrives as none
  // set) is skipped: every peer skips it alike.
  Log::Error("Unhandled input type: " + std::to_string(static_cast<int>(input.input_type_case())));
}

}  // namespace VORN::Engine::Simulation
