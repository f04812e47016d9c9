#pragma once
// ScriptingSystem: what the action dispatcher relays to the level's scripts. The scripting
// runtime implements it; tests use a recording fake. Every call runs on the main thread inside
// the drain.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ecs/Entity.h"

// The recorded input messages are only named here; a source that reads them includes
// input_event.pb.h.
namespace vorn::engine::proto {
class InputDataEvent_OneInput_RunTriggerCallback_TriggerCallbackData;
enum InputDataEvent_OneInput_KeyMappedEvent_KeyEventType : int;
}  // namespace vorn::engine::proto

namespace VORN::Engine::Simulation {

using TriggerCallbackData = ::vorn::engine::proto::InputDataEvent_OneInput_RunTriggerCallback_TriggerCallbackData;
using KeyEventType = ::vorn::engine::proto::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType;
using KeyMappedEventList = std::vector<std::pair<std::string, KeyEventType>>;

class ScriptingSystem {
 public:
  // Three floats made from an FVector.
  struct Float3 {
    float x = 0;
    float y = 0;
    float z = 0;
    friend bool operator==(const Float3&, const Float3&) = default;
  };
  using Entity = Platform::Ecs::Entity;

  virtual ~ScriptingSystem() = default;

  virtual void Initialize() = 0;
  virtual void OnJoystick(std::int32_t id, float horizontal, float vertical, std::int32_t player) = 0;
  virtual void OnJoystickRelease(std::int32_t id, std::int32_t player) = 0;
  virtual void OnJoystickSwipe(std::int32_t id, float horizontal, float vertical, std::int32_t player) = 0;
  virtual void OnJoystickTap(std::int32_t id, std::int32_t player) = 0;
  virtual void OnJoystickButton(std::int32_t buttonId, std::int32_t eventType, std::int32_t player) = 0;
  virtual void OnMouseButton(std::int32_t buttonId, std::int32_t eventType, Entity target, Float3 position, std::int32_t player) = 0;
  virtual void OnSwipeTouchDown(float x, float y, std::int32_t player) = 0;
  virtual void OnSwipeTouchUp(float x, float y, std::int32_t player) = 0;
  virtual void OnTouchUp(Entity target, Float3 position, std::int32_t player) = 0;
  virtual void OnTouchDown(Entity target, Float3 position, std::int32_t player) = 0;
  virtual void OnTimer(Entity timer, bool done) = 0;
  virtual void OnUnitAbilityOnOff(Entity unit, std::int32_t abilityId, const std::string& abilityName, bool isOn) = 0;
  virtual void RunCustomIapCallback(const std::string& productId) = 0;
  virtual void OnGenerateNextWave(std::int32_t waveId) = 0;
  virtual void OnGameEnd(bool victory) = 0;
  virtual void OnTextCommand(const std::string& command, std::int32_t player) = 0;
  virtual void RunTriggerCallback(std::int32_t instanceId, const TriggerCallbackData* callbackData) = 0;
  virtual void RunUiCallback(std::int32_t id) = 0;
  virtual void OnUnitMoveCommand(Entity unit, Float3 position) = 0;
  virtual void OnUnitEnterRegion(Entity region, Entity unit) = 0;
  virtual void OnUnitLeaveRegion(Entity region, Entity unit) = 0;
  virtual void OnKeyMappedEvent(const KeyMappedEventList& events, std::int32_t player) = 0;
  virtual void OnUnitIdle(Entity unit) = 0;
  virtual void OnUnitUseWeapon(Entity attacker, std::int32_t weaponId, Entity target, Float3 position) = 0;
  virtual void OnSetFastForward(bool enabled) = 0;
  // End of a completed drain: re-apply the bindings of the script-built UI states that changed
  // and snapshot the data-binding values for the HUD.
  virtual void RefreshUiStates() = 0;
  // Around each action drain (every exit of it): the scripts' work between the two belongs to
  // one simulation tick.
  virtual void OnDrainStart() {}
  virtual void OnDrainEnd() {}
  virtual std::int32_t GetLuaMemorySize() = 0;
  virtual std::string DumpTriggerProfiling() = 0;
};

}  // namespace VORN::Engine::Simulation
