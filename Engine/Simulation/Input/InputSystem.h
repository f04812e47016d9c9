#pragma once
// InputSystem: the deterministic clock of the simulation, and the path of player commands.
//
// Clock. On every fixed step it decides whether a simulation tick happens: at most one per
// rendered frame, only while the time scale is above zero, and only when the input proxy hands
// over the next frame. An admitted tick raises NewFrame (which every deterministic system
// tests), advances FrameCount, GameTime and ScaledGameTime by one step, sets the platform's
// next fixed-step interval from the time scale, and replays the frame's commands into the
// action queue. Update frequency, fast-forward, override and debug speed change how often ticks
// run, never the simulated step; only the speed factor changes the scaled step.
//
// Real-time step. The scripts' real-time timers count the wall-clock length of a tick at the
// pace the game itself chose: the fixed step divided by the recorded part of the time scale
// (the scripts' update frequency or time scale, else the recorded fast-forward switch). The
// developer keys' speed, pause and step, the host's override, the HUD's pauses and the
// multiplayer proxy's catch-up multiplier pace the ticks but never reach that step: none of them
// is in the recording or the same on every peer, so a timer stepped by them would fire on other
// ticks in a replay or on another peer.
//
// Commands. The presentation, the HUD and scripts call the Enqueue operations below; each
// records one OneInput naming units by their IdComponent id and places by single-precision
// floats and hands it to the proxy. ProcessInputs turns a frame's records back into entities
// and actions. A command that names a unit the issuing player does not own is logged and
// ignored, the same on every peer; a record of unknown kind is logged and skipped. The
// fast-forward switch is such a record too, so that it paces and reaches the scripts on the
// same tick live, in a replay and on every peer.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/Simulation/Actions/ScriptingSystem.h"
#include "Engine/Simulation/Input/FixedStepPlatform.h"
#include "Engine/Simulation/Input/InputProxy.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FP.h"
#include "math/FVector.h"
#include "math/Utilities/Blittable/Serialization.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;
class ActionSystem;
class EndGameSystem;

class InputSystem final : public Bootstrap::BasicSimulationSystemWithInitializer {
 public:
  static constexpr float MinTimeScale = 0.25f;
  static constexpr float MaxTimeScale = 4.0f;
  static constexpr float MaxDebugTimeScale = 8.0f;

  // Combines pause requests, debug speed, the level's override, the script's update frequency
  // and fast-forward into one time scale.
  class TimeScaleManager {
   public:
    float TimeScale() const noexcept { return m_timeScale; }
    float SpeedFactor = 1.0f;

    // Recomputes TimeScale; called by the clock only. The flags are the debug panel's.
    void Update(bool debugPauseFlag = false, bool debugStepFlag = false);
    // One pause request more or less. The counter never goes below zero: an extra resume is
    // logged and changes nothing.
    void SetSystemPause(bool pause);
    std::int32_t SystemPauseCount() const noexcept { return m_systemPause; }
    void SetSimulationTimeScale(float t);
    float GetSimulationTimeScale() const noexcept { return m_simulationTimeScale; }
    void ClearSimulationTimeScale();
    void SetUpdateFrequency(float v);
    float GetUpdateFrequency() const noexcept { return m_hasSimulationTimeScale ? m_effectiveSimulationTimeScale : 1.0f; }
    void ClearUpdateFrequency();
    void OverrideUpdateFrequency(float v) { m_overrideTimeScale = v; m_hasOverride = true; }
    void SetSpeedFactor(float v) { SpeedFactor = v > 0.0f ? v : 0.0f; }
    float GetSpeedFactor() const noexcept { return SpeedFactor; }
    void SetFastForward(bool enable) { m_fastForwardTimeScale = enable ? 2.0f : 1.0f; }
    void DebugSpeedUp() { m_debugTimeScale *= 1.5f; }
    void DebugSpeedDown() { m_debugTimeScale /= 1.5f; }
    void ResetDebugSpeed() { m_debugTimeScale = 1.0f; }
    void DebugPause() { m_setPause = true; }
    void DebugStep() { m_setStep = true; }
    // The part of the time scale that every replay and every peer sets on the same tick: the
    // scripts' update frequency or time scale, else fast-forward. Always above zero.
    float RecordedTimeScale() const noexcept {
      return std::clamp(m_hasSimulationTimeScale ? m_effectiveSimulationTimeScale : m_fastForwardTimeScale, MinTimeScale, MaxTimeScale);
    }

   private:
    float m_timeScale = 1.0f;
    float m_fastForwardTimeScale = 1.0f;
    bool m_hasSimulationTimeScale = false;
    float m_simulationTimeScale = 1.0f;
    float m_debugTimeScale = 1.0f;
    bool m_debugPause = false;
    std::int32_t m_systemPause = 0;
    bool m_step = false;
    bool m_debugPauseFlag = false;
    bool m_debugStepFlag = false;
    bool m_setPause = false;
    bool m_setStep = false;
    float m_effectiveSimulationTimeScale = 1.0f;
    bool m_hasOverride = false;
    float m_overrideTimeScale = 0.0f;
  };

  // --- Set-up
  // Stores the proxy and sets the step to the FP of the single-precision 1 / target frame rate.
  void SetInputProxy(InputProxy* inputProxy);
  void SetPlatform(FixedStepPlatform* platform) noexcept { m_platform = platform; }

  // --- Time
  static FP TargetFrameTime() noexcept { return s_targetFrameTime; }
  float TargetFrameTimeFloat() const noexcept { return m_targetFrameTimeFloat; }
  bool NewFrame() const noexcept { return m_newFrame; }
  std::int32_t FrameCount() const noexcept { return m_frameCount; }
  FP ScaledDeltaTime() const noexcept { return m_scaledDeltaTime; }
  FP GameTime() const noexcept { return m_gameTime; }
  FP ScaledGameTime() const noexcept { return m_scaledGameTime; }
  float VivideTime() const noexcept { return m_vivideTime; }
  float NextDeltaTime() const noexcept { return m_nextDeltaTime; }
  // The real-time timers' step of the last admitted tick: the fixed step over the recorded time
  // scale (see the top of this file); 0 before the first tick.
  float RealTimeStep() const noexcept { return m_realTimeStep; }
  float AnimationTimeScale() const noexcept { return m_animationTimeScale; }
  float SpeedFactor() const noexcept { return m_timeScaleManager.SpeedFactor; }
  std::int32_t GetTimeInMilliseconds() const noexcept;
  TimeScaleManager& TimeScales() noexcept { return m_timeScaleManager; }

  void SystemPause() { m_timeScaleManager.SetSystemPause(true); }
  void SystemResume() { m_timeScaleManager.SetSystemPause(false); }
  // Records the switch as the local player's input: the tick that carries it takes the new
  // time scale before it is folded and tells the scripts in its drain, live and in a replay.
  void SetFastForward(bool enable);
  void SetSimulationTimeScale(float t) { m_timeScaleManager.SetSimulationTimeScale(t); }
  float GetSimulationTimeScale() const { return m_timeScaleManager.GetSimulationTimeScale(); }
  void ClearSimulationTimeScale() { m_timeScaleManager.ClearSimulationTimeScale(); }
  void SetUpdateFrequency(float v) { m_timeScaleManager.SetUpdateFrequency(v); }
  float GetUpdateFrequency() const { return m_timeScaleManager.GetUpdateFrequency(); }
  void ClearUpdateFrequency() { m_timeScaleManager.ClearUpdateFrequency(); }
  void SetSpeedFactor(float v) { m_timeScaleManager.SetSpeedFactor(v); }
  float GetSpeedFactor() const { return m_timeScaleManager.GetSpeedFactor(); }
  void OverrideUpdateFrequency(float v) { m_timeScaleManager.OverrideUpdateFrequency(v); }
  void DebugSpeedUp() { m_timeScaleManager.DebugSpeedUp(); }
  void DebugSpeedDown() { m_timeScaleManager.DebugSpeedDown(); }
  void ResetDebugSpeed() { m_timeScaleManager.ResetDebugSpeed(); }
  void DebugPause() { m_timeScaleManager.DebugPause(); }
  void DebugStep() { m_timeScaleManager.DebugStep(); }

  // --- Recording (each builds one OneInput and hands it to the proxy)
  void EnqueueSelectUnitAction(Entity entity);
  void EnqueueDeselectUnitAction(Entity entity);
  void EnqueueStartAbilityCmd(std::int32_t abilityId, Entity source, Entity targetEntity);
  void EnqueueStartAbilityCmd(std::int32_t abilityId, Entity source, FVector targetLocation);
  void EnqueueCommandMoveToLocationAction(Entity parent, FVector position);
  void EnqueueActivateAbilityEvent(Entity e, std::int32_t abilityId);
  void EnqueueDeactivateAbilityEvent(Entity e, std::int32_t abilityId);
  void EnqueueMouseButtonDownEvent(std::int32_t button, Entity entity, FVector position, std::int32_t player);
  void EnqueueMouseButtonUpEvent(std::int32_t button, Entity entity, FVector position, std::int32_t player);
  void EnqueueTouchDownEvent(Entity entity, FVector position, std::int32_t player);
  void EnqueueTouchUpEvent(Entity entity, FVector position, std::int32_t player);
  void EnqueueSwipeTouchDownEvent(FP x, FP y, std::int32_t player);
  void EnqueueSwipeTouchUpEvent(FP x, FP y, std::int32_t player);
  void EnqueueRunTriggerCallback(std::int32_t instanceId, const TriggerCallbackData* callbackData);
  void EnqueueRunTriggerCallback(std::int32_t instanceId, bool value);
  void EnqueueRunTriggerCallback(std::int32_t instanceId, std::int32_t value);
  void EnqueueRunTriggerCallbackwithTableValue(std::int32_t instanceId, const std::string& value);
  void EnqueueJoystickButtonDownEvent(std::int32_t buttonId, std::int32_t player);
  void EnqueueJoystickButtonUpEvent(std::int32_t buttonId, std::int32_t player);
  // Recorded only once per tick: a second move before the next tick is dropped.
  void EnqueueJoystickEvent(std::int32_t id, float horizontal, float vertical, std::int32_t player);
  void EnqueueJoystickReleaseEvent(std::int32_t id, std::int32_t player);
  void EnqueueJoystickTapEvent(std::int32_t id, std::int32_t player);
  void EnqueueJoystickSwipeEvent(std::int32_t id, float horizontal, float vertical, std::int32_t player);
  void EnqueueTextCommand(const std::string& command, std::int32_t player);
  // Recorded only once per tick.
  void EnqueueStartWaves();
  // A repeat of the same id before the next tick is dropped; a different id is recorded.
  void EnqueueUiAction(std::int32_t id);
  void EnqueueKeyMappedEvent(const std::vector<std::pair<std::string, bool>>& keys, std::int32_t player);
  // The store confirmed a purchase of the level's own product: recorded like a player's command,
  // so the script's purchase callback runs in the same tick live, in a replay and on every peer.
  void EnqueueCustomIapSucceeded(const std::string& productId);

  // --- Forwarding to the proxy
  bool DequeueTriggerData(const std::string& key, std::vector<std::uint8_t>& value) { return m_inputProxy->DequeueTriggerData(key, value); }
  void EnqueueTriggerData(const std::string& key, const std::vector<std::uint8_t>& value) { m_inputProxy->EnqueueTriggerData(key, value); }
  bool DequeueTriggerData(const std::string& key, std::string& value) { return m_inputProxy->DequeueTriggerData(key, value); }
  void EnqueueTriggerData(const std::string& key, const std::string& value) { m_inputProxy->EnqueueTriggerData(key, value); }
  // Typed values travel as the byte image of the value (bool, int32, float, FVector2 and the
  // scripts' float pairs and triples). A replayed image too short for T raises.
  template <class T>
  bool DequeueTriggerData(const std::string& key, T& value) {
    std::vector<std::uint8_t> bytes;
    if (!m_inputProxy->DequeueTriggerData(key, bytes)) {
      value = T{};
      return false;
    }
    value = Common::Serialization::FromByteArray<T>(bytes);
    return true;
  }
  template <class T>
  void EnqueueTriggerData(const std::string& key, const T& value) {
    m_inputProxy->EnqueueTriggerData(key, Common::Serialization::ToByteArray(value));
  }
  void RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) {
    m_inputProxy->RecordOrCheckTriggerFunctionCall(name, returnValue);
  }
  void RecordCheckPoint(const std::string& name, std::int32_t value,
                        const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) {
    m_inputProxy->RecordCheckPoint(name, value, snapshot);
  }
  void RecordSparseCheckPoint(const std::string& name, std::int32_t value,
                              const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                              const InputProxy::NonZeroRanges& nonZero) {
    m_inputProxy->RecordSparseCheckPoint(name, value, snapshot, nonZero);
  }
  Platform::Routine Finish() { return m_inputProxy->Finish(); }
  void SaveReplay() { m_inputProxy->SaveReplay(); }
  // Called by the end of game; does nothing while no proxy is set.
  void RecordEndGameResult(const PlayerEndResults& results) {
    if (m_inputProxy != nullptr) m_inputProxy->RecordEndGameResult(results);
  }
  void Quit() { m_inputProxy->Quit(); }

  // Replays one frame into the action queue (called by the clock for each admitted tick).
  void ProcessInputs(const FrameInput& frameInput);
  // The player id of a frame's player key (zero-based position): key + 1.
  static std::int32_t PlayerIdOfSlot(std::int32_t key) noexcept { return key + 1; }

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnUpdate() override;

 private:
  std::int32_t EntityToId(Entity e) const;
  std::int32_t LooseId(Entity e) const;
  Entity EntityOf(std::int32_t id) const;
  // The unit that a command of the player in slot `playerKey` names: the null entity for an id
  // without a unit, none (logged) for a unit of another player.
  std::optional<Entity> CommandedUnit(std::int32_t id, std::int32_t playerKey) const;
  void Record(const OneInput& input);
  // Sets fast-forward from the frame's recorded switches, the last one winning.
  void ApplyFastForwardSwitches(const FrameInput& frameInput);
  void Replay(const OneInput& input, std::int32_t playerKey);

  static inline FP s_targetFrameTime = FP::Zero;
  float m_targetFrameTimeFloat = 0.0f;
  bool m_newFrame = false;
  std::int32_t m_frameCount = 0;
  FP m_scaledDeltaTime;
  FP m_gameTime;
  FP m_scaledGameTime;
  float m_vivideTime = 0.0f;
  float m_nextDeltaTime = 0.0f;
  float m_realTimeStep = 0.0f;
  float m_animationTimeScale = 1.0f;
  InputProxy* m_inputProxy = nullptr;
  FixedStepPlatform* m_platform = nullptr;
  TimeScaleManager m_timeScaleManager;
  ActionSystem* m_actionSystem = nullptr;
  EndGameSystem* m_endGameSystem = nullptr;
  SharedDataSystem* m_sharedDataSystem = nullptr;
  std::int32_t m_realFrameCount = 0;

  std::unordered_map<std::int32_t, Entity> m_idToEntities;  // lookup only, never iterated
  std::int32_t m_lastJoystickEventFrame = 0;
  std::int32_t m_startWaveFrame = 0;
  std::int32_t m_uiActionFrame = 0;
  std::vector<std::int32_t> m_uiActionIds;  // ids recorded since m_uiActionFrame began
};

}  // namespace VORN::Engine::Simulation
