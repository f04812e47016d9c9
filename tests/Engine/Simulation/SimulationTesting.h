/*
 * Gives the simulation tests a complete game world that moves only when a test asks it to. The
 * fixture builds the world, plugs in a headless host and an input proxy, and Step advances the
 * host and then runs the simulation group. Scripts is not connected here; a test that wants the
 * calls recorded hands it to the system under test and then compares Calls, a list of text lines
 * in call order. GatedProxy can stand in for the local proxy when a test must decide whether a
 * frame is available.
 */
#pragma once
// Shared fixture of the simulation tests: a full game world on a headless platform with the
// local input proxy, and a scripting system that records every call.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"

namespace VORN::Engine::Simulation::Testing {

// Turns script callbacks into one line of text each, the method name followed by its arguments, so
// that a test can compare a whole sequence with a list of strings. The getters return empty
// results and leave no line.
class RecordingScripts final : public ScriptingSystem {
 public:
  std::vector<std::string> Calls;

  void Initialize() override { Calls.push_back("Initialize"); }
  void OnJoystick(std::int32_t id, float h, float v, std::int32_t p) override { Log("OnJoystick", id, h, v, p); }
  void OnJoystickRelease(std::int32_t id, std::int32_t p) override { Log("OnJoystickRelease", id, p); }
  void OnJoystickSwipe(std::int32_t id, float h, float v, std::int32_t p) override { Log("OnJoystickSwipe", id, h, v, p); }
  void OnJoystickTap(std::int32_t id, std::int32_t p) override { Log("OnJoystickTap", id, p); }
  void OnJoystickButton(std::int32_t b, std::int32_t t, std::int32_t p) override { Log("OnJoystickButton", b, t, p); }
  void OnMouseButton(std::int32_t b, std::int32_t t, Entity e, Float3 pos, std::int32_t p) override {
    Log("OnMouseButton", b, t, e.Index, pos.x, pos.y, pos.z, p);
  }
  void OnSwipeTouchDown(float x, float y, std::int32_t p) override { Log("OnSwipeTouchDown", x, y, p); }
  void OnSwipeTouchUp(float x, float y, std::int32_t p) override { Log("OnSwipeTouchUp", x, y, p); }
  void OnTouchUp(Entity e, Float3 pos, std::int32_t p) override { Log("OnTouchUp", e.Index, pos.x, pos.y, pos.z, p); }
  void OnTouchDown(Entity e, Float3 pos, std::int32_t p) override { Log("OnTouchDown", e.Index, pos.x, pos.y, pos.z, p); }
  void OnTimer(Entity e, bool done) override { Log("OnTimer", e.Index, done); }
  void OnUnitAbilityOnOff(Entity e, std::int32_t id, const std::string& name, bool on) override {
    // This line is built by hand because of the name argument, so the switch prints as 1 or 0
    // through std::to_string, while callbacks that go through Log print a bool as true or false.
    Calls.push_back("OnUnitAbilityOnOff " + std::to_string(e.Index) + " " + std::to_string(id) + " " + name + " " + std::to_string(on));
  }
  void RunCustomIapCallback(const std::string& productId) override { Calls.push_back("RunCustomIapCallback " + productId); }
  void OnGenerateNextWave(std::int32_t id) override { Log("OnGenerateNextWave", id); }
  void OnGameEnd(bool victory) override { Log("OnGameEnd", victory); }
  void OnTextCommand(const std::string& command, std::int32_t p) override {
    Calls.push_back("OnTextCommand " + command + " " + std::to_string(p));
  }
  void RunTriggerCallback(std::int32_t id, const TriggerCallbackData* data) override {
    Calls.push_back("RunTriggerCallback " + std::to_string(id) + " " + (data ? data->ShortDebugString() : std::string("none")));
  }
  void RunUiCallback(std::int32_t id) override { Log("RunUiCallback", id); }
  void OnUnitMoveCommand(Entity e, Float3 pos) override { Log("OnUnitMoveCommand", e.Index, pos.x, pos.y, pos.z); }
  void OnUnitEnterRegion(Entity r, Entity u) override { Log("OnUnitEnterRegion", r.Index, u.Index); }
  void OnUnitLeaveRegion(Entity r, Entity u) override { Log("OnUnitLeaveRegion", r.Index, u.Index); }
  void OnKeyMappedEvent(const KeyMappedEventList& events, std::int32_t p) override {
    std::string text = "OnKeyMappedEvent";
    for (const auto& [name, type] : events) text += " " + name + ":" + std::to_string(type);
    Calls.push_back(text + " " + std::to_string(p));
  }
  void OnUnitIdle(Entity e) override { Log("OnUnitIdle", e.Index); }
  void OnUnitUseWeapon(Entity a, std::int32_t w, Entity t, Float3 pos) override { Log("OnUnitUseWeapon", a.Index, w, t.Index, pos.x, pos.y, pos.z); }
  void OnSetFastForward(bool on) override { Log("OnSetFastForward", on); }
  // Refreshes are counted apart from Calls, so a test that compares the call list need not account
  // for them.
  void RefreshUiStates() override { ++Refreshes; }
  std::int32_t GetLuaMemorySize() override { return 0; }
  std::string DumpTriggerProfiling() override { return {}; }

  int Refreshes = 0;

 private:
  template <class... T>
  void Log(const char* name, T... values) {
    // The fold appends the arguments from left to right, each through the Format overload of its
    // type: OnTimer for index 5 with done set gives "OnTimer 5 true".
    std::string text = name;
    ((text += " " + Format(values)), ...);
    Calls.push_back(text);
  }
  static std::string Format(float v) {
    // std::to_string writes six decimals; cutting the zeros from the end and then a bare point
    // gives short text: 1.5 becomes "1.5" and 100 becomes "100", because the loop stops at the
    // point. Differences beyond the sixth decimal are lost.
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  static std::string Format(bool v) { return v ? "true" : "false"; }
  static std::string Format(std::int32_t v) { return std::to_string(v); }
};

// A proxy that hands over its one frame only while Open, at the given target frame rate.
class GatedProxy final : public InputProxy {
 public:
  bool Open = false;
  std::int32_t Rate = 16;
  FrameInput Frame;
  bool DequeueTriggerData(const std::string&, std::vector<std::uint8_t>&) override { return false; }
  void EnqueueTriggerData(const std::string&, const std::vector<std::uint8_t>&) override {}
  bool DequeueTriggerData(const std::string&, std::string&) override { return false; }
  void EnqueueTriggerData(const std::string&, const std::string&) override {}
  void RecordOrCheckTriggerFunctionCall(const std::string&, const std::string*) override {}
  bool NextFrame(FrameInput*& frame) override {
    // The frame pointer is set even while the gate is closed; the return value alone tells whether
    // there is a frame. The same object is handed out on each call, so it is repeated as long as
    // Open stays true.
    frame = &Frame;
    return Open;
  }
  void RecordInput(const OneInput&) override {}
  void RecordCheckPoint(const std::string&, std::int32_t, const std::map<std::int32_t, std::vector<std::uint8_t>>&) override {}
  std::int32_t GetTargetFrameRate() override { return Rate; }
  Platform::Routine Finish() override { co_return; }
  // --- The multiplayer proxy's catch-up multiplier, as this proxy reports it.
  float Multiplier = 1.0f;
  float FrameRateMultiplier() override { return Multiplier; }
  // --- end of the catch-up multiplier
};

// A full world, the local proxy (with history) and a headless platform.
struct SimulationFixture {
  // World must stay the first member: members are initialised in the order of declaration, and the
  // three references below are taken from the finished world.
  std::unique_ptr<Bootstrap::GameWorld> World;
  HeadlessFixedStepPlatform Host;
  LocalInputProxy Proxy{true};
  RecordingScripts Scripts;
  InputSystem& Input = *World->GetExistingSimulationSystem<InputSystem>();
  ActionSystem& Actions = *World->GetExistingSimulationSystem<ActionSystem>();
  Platform::Ecs::EntityManager& Manager = World->SimulationWorld().EntityManager();

  SimulationFixture() : SimulationFixture(HostServices{}) {}
  // A world over the given host services (managers a drawing host would hand over).
  explicit SimulationFixture(const HostServices& services)
      : World(Bootstrap::CreateAndInitializeWorld("VORN Player", services)) {
    // The input system keeps working on these members by address, so the fixture must stay where
    // it was built while the world runs.
    Input.SetPlatform(&Host);
    Input.SetInputProxy(&Proxy);
  }

  // One rendered frame with one fixed step.
  void Step() {
    // The host moves on first, so that the update already sees the new frame.
    Host.Advance();
    World->GetSimulationSystemGroup().Update();
  }

  // A unit with the given id, owner and position.
  Platform::Ecs::Entity MakeUnit(std::int32_t id, std::int32_t player, FVector position = FVector::zero()) {
    // The archetype has to contain the id, unit and position components, since they are set here
    // and not added. The player number doubles as the team, which puts units of different players
    // on different teams.
    const auto e = Actions.CreateEntityAndInvalidateCachedWorldView(Actions.UnitArchetype());
    Manager.SetComponentData(e, Components::IdComponent{id});
    Components::UnitComponent unit;
    unit.PlayerId = player;
    unit.TeamId = player;
    Manager.SetComponentData(e, unit);
    Manager.SetComponentData(e, Components::PositionComponent(position));
    return e;
  }
};

}  // namespace VORN::Engine::Simulation::Testing
