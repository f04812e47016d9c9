/*
 * Lets tests exercise the scripting runtime without real scripts or a running simulation. A test
 * takes function handles from the engine, the runtime calls them through the engine interface, and
 * both the normal and the direct call end in one private routine that logs the call, runs the C++
 * behaviour and may hand back a continuation. Arguments are logged as text, so expectations
 * compare plain strings. The timer double reports elapsed timers to the runtime, whose pointer has
 * to be set before the first one fires.
 */
#pragma once
// Test doubles for the scripting runtime: an engine that records every call and runs scripted
// behaviours in place of Lua, and a timer system that counts trigger timers down tick by tick
// the way the simulation's timer system does.

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "Engine/Scripting/Runtime/TriggerEventManagers.h"
#include "Engine/Simulation/Components/Components.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Scripting::Testing {

// A unit entity of the team and unit type.
inline Entity MakeUnitEntity(Platform::Ecs::EntityManager& entities, std::int32_t team, std::int32_t typeId) {
  const Entity e = entities.CreateEntity();
  Simulation::Components::UnitComponent unit;
  unit.TeamId = team;
  unit.Info.TypeId = typeId;
  entities.AddComponentData(e, unit);
  return e;
}

// The text of an argument as the fake records it: "true", "7", "2.5f", "'text'", "table#3",
// "unit(1:1)", "float2(1,3)", "ctx(unit(..),unit(..),unit(..),float2(..))".
inline std::string RecordText(const ScriptRecord& record);
// Integers print bare and doubles with %g, so 2.0 gives "2" just as the integer 2 does, and
// 1234567.0 is rounded to "1.23457e+06". A null nested record prints as nil; others go through
// RecordText, which calls back here for its own fields.
inline std::string FieldText(const ScriptRecordField& field) {
  char buffer[48];
  if (const auto* i = std::get_if<std::int64_t>(&field)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&field)) {
    std::snprintf(buffer, sizeof buffer, "%g", *d);
    return buffer;
  }
  if (const auto* b = std::get_if<bool>(&field)) return *b ? "true" : "false";
  if (const auto* s = std::get_if<std::string>(&field)) return "'" + *s + "'";
  const auto& nested = std::get<std::shared_ptr<const ScriptRecord>>(field);
  return nested ? RecordText(*nested) : "nil";
}
inline std::string RecordText(const ScriptRecord& record) {
  auto field = [&](const char* name) -> std::string {
    for (const auto& [key, value] : record.Fields)
      if (key == name) return FieldText(value);
    return "?";
  };
  // Handles print by position, not by field name: the first field has to hold a non-null nested
  // entity record, whose first two fields are printed. Values 4 and 2 in a unit give "unit(4:2)".
  if (record.TypeName == "VORN.Unit" || record.TypeName == "VORN.Region") {
    const auto& entity = std::get<std::shared_ptr<const ScriptRecord>>(record.Fields.at(0).second);
    std::string text = record.TypeName == "VORN.Unit" ? "unit(" : "region(";
    return text + FieldText(entity->Fields.at(0).second) + ":" + FieldText(entity->Fields.at(1).second) + ")";
  }
  if (record.TypeName == "VORN.Float2") return "float2(" + field("x") + "," + field("y") + ")";
  if (record.TypeName == "VORN.EffectContext")
    return "ctx(" + field("caster") + "," + field("source") + "," + field("target") + "," + field("target_location") + ")";
  std::string text = record.TypeName + "{";
  for (const auto& [key, value] : record.Fields) text += key + "=" + FieldText(value) + ";";
  return text + "}";
}
inline std::string ArgumentText(const ScriptArgument& argument) {
  if (const auto* b = std::get_if<bool>(&argument)) return *b ? "true" : "false";
  if (const auto* i = std::get_if<std::int32_t>(&argument)) return std::to_string(*i);
  if (const auto* f = std::get_if<float>(&argument)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%gf", static_cast<double>(*f));
    return buffer;
  }
  if (const auto* s = std::get_if<std::string>(&argument)) return "'" + *s + "'";
  if (const auto* h = std::get_if<ScriptHandle>(&argument)) return "table#" + std::to_string(h->Ref);
  return RecordText(std::get<ScriptRecord>(argument));
}
inline std::string ArgumentsText(std::span<const ScriptArgument> arguments) {
  std::string text;
  // No argument renders as empty text, so an empty `text` marks the first argument and only later
  // ones get a leading space: true, 7 and 2.5f give "true 7 2.5f".
  for (const ScriptArgument& argument : arguments) text += (text.empty() ? "" : " ") + ArgumentText(argument);
  return text;
}

// A recording engine. Functions are handles of kind Function; continuations and tables are
// handles of kind Table. A function's behaviour is a C++ callable that may ask to wait.
class FakeEngine final : public ScriptingEngine {
 public:
  struct Wait {
    bool Suspend = false;
    float Seconds = 0;
    bool RealTime = false;
  };
  // Returns a wait request (or none) each time the script starts or resumes; `step` counts the
  // resumptions of this run (0 on the first start).
  using Behaviour = std::function<Wait(std::span<const ScriptArgument> arguments, int step)>;

  // One start or resumption. Ref is the function's own ref even when a continuation was resumed,
  // and the arguments are kept as text, so the record does not depend on the caller's span.
  struct CallRecord {
    std::int64_t Ref;
    bool Direct;
    std::string Arguments;
  };

  ScriptHandle Function(Behaviour behaviour = {}) {
    // Functions, tables and continuations draw from one counter, so a ref names a single handle
    // across both kinds and Disposed and Names can be keyed by ref alone. After Function,
    // Function, Table the refs are 1, 2 and 3.
    const ScriptHandle handle{ScriptHandleKind::Function, m_nextRef++};
    m_functions[handle.Ref] = std::move(behaviour);
    return handle;
  }
  ScriptHandle Table() { return {ScriptHandleKind::Table, m_nextRef++}; }

  std::vector<CallRecord> Calls;
  std::vector<std::int64_t> Disposed;
  std::vector<std::string> Json;
  // Names of the functions run, in order ("f3" for ref 3, or the name given with Name).
  std::vector<std::string> Trace;
  std::map<std::int64_t, std::string> Names;
  bool Initialized = false;
  std::function<void()> OnInitialize;

  std::string NameOf(std::int64_t ref) const {
    const auto found = Names.find(ref);
    return found != Names.end() ? found->second : "f" + std::to_string(ref);
  }

  void Initialize(const std::vector<NamedScript>*, const std::vector<NamedScript>*, const Data::UserDataData*,
                  const std::string&, std::int32_t, const std::map<std::string, std::string>*,
                  const std::map<std::string, std::vector<NamedScript>>*) override {
    Initialized = true;
    if (OnInitialize) OnInitialize();
  }
  CallResult Call(const ValidatedCallback& callback, std::span<const ScriptArgument> arguments) override {
    return Run(callback, arguments, false);
  }
  void CallDirect(const ValidatedCallback& callback, std::span<const ScriptArgument> arguments) override {
    Run(callback, arguments, true);
  }
  void RegisterDataBindingVariable(const std::string&, const ScriptObject&) override {}
  void RegisterDataBindingPath(const std::string&) override {}
  void RemoveDataBindingPath(const std::string&) override {}
  const std::map<std::string, ScriptValue>* GetDataBindingValues() override { return nullptr; }
  ScriptObject NewState(Ui::InGameUILayoutComponent*) override { return {}; }
  void SetStateStringValue(const ScriptObject&, const std::string&, const std::string&) override {}
  void SetStateNumberValue(const ScriptObject&, const std::string&, double) override {}
  void SetStateBoolValue(const ScriptObject&, const std::string&, bool) override {}
  ScriptObject CreateStateExpression(const ScriptObject&, const std::string&) override { return {}; }
  double EvaluateStateExpressionNumberValue(const ScriptObject&) override { return 0; }
  std::string EvaluateStateExpressionStringValue(const ScriptObject&) override { return {}; }
  bool EvaluateStateExpressionBoolValue(const ScriptObject&) override { return false; }
  void RunStateStatements(const ScriptObject&) override {}
  void GetModifiedStates(std::vector<Ui::InGameUILayoutComponent*>&) override {}
  ScriptObject ToLuaTable(std::span<const ScriptArgument>) override { return Table(); }
  ScriptObject ToStringKeyValueLuaTable(const std::map<std::string, std::string>&) override { return Table(); }
  ScriptObject ToGameData(const std::string&) override { return {}; }
  ScriptObject JsonToLuaTable(const std::string& json) override {
    Json.push_back(json);
    return Table();
  }
  std::optional<std::vector<std::string>> LuaTableToStringList(const ScriptObject&) override { return std::nullopt; }
  void LogEvent(const std::string&, const ScriptObject&) override {}
  void SetUserProperty(const std::string&, const ScriptObject&) override {}
  // True only for handles given out by Function. Dispose removes nothing from m_functions, so a
  // disposed function still passes.
  bool IsLuaFunction(const ScriptObject& value) override {
    const auto* handle = std::get_if<ScriptHandle>(&value);
    return handle != nullptr && handle->Kind == ScriptHandleKind::Function && m_functions.count(handle->Ref) != 0;
  }
  ScriptObject GetAllCustomData() override { return {}; }
  ScriptObject GetCustomDataByType(const std::string&) override { return {}; }
  ScriptObject GetDefaultCustomDataByType(const std::string&) override { return {}; }
  ScriptObject GetCustomDataByInstance(const std::string&, const std::string&) override { return {}; }
  // Only notes the ref: disposing a handle twice adds two entries, which a test can count. Objects
  // that are not handles are ignored.
  void Dispose(const ScriptObject& o) override {
    if (const auto* handle = std::get_if<ScriptHandle>(&o)) Disposed.push_back(handle->Ref);
  }
  void GarbageCollect() override {}
  std::int32_t GetMemorySize() override { return 42; }
  std::optional<std::string> GetCurrentStackTrace() override { return std::nullopt; }
  std::string DumpTriggerProfiling() override { return "{}"; }

  bool WasDisposed(const ScriptHandle& handle) const {
    for (std::int64_t ref : Disposed)
      if (ref == handle.Ref) return true;
    return false;
  }

 private:
  struct Suspended {
    std::int64_t Function;
    int Step;
  };

  // Shared path of Call and CallDirect. A Function handle starts at step 0; a Table handle has to
  // be a continuation from an earlier wait. A behaviour that waits twice sees steps 0, 1 and 2,
  // each wait under a new continuation. Arguments are not saved across a wait, so a resumed
  // behaviour gets whatever the resuming call passes.
  CallResult Run(const ValidatedCallback& callback, std::span<const ScriptArgument> arguments, bool direct) {
    const auto& handle = std::get<ScriptHandle>(callback.Callback);
    std::int64_t function = handle.Ref;
    int step = 0;
    if (handle.Kind == ScriptHandleKind::Table) {
      const auto found = m_suspended.find(handle.Ref);
      if (found == m_suspended.end()) throw std::logic_error("resumed an unknown continuation");
      function = found->second.Function;
      step = found->second.Step;
      // A continuation is good for one resumption; erasing it here makes a second attempt throw
      // above.
      m_suspended.erase(found);
    }
    // Logged before the behaviour runs, so the entry exists even if the behaviour throws, and
    // calls it triggers in turn are listed after it.
    Calls.push_back({function, direct, ArgumentsText(arguments)});
    Trace.push_back(NameOf(function));
    // The reference stays valid if the behaviour creates more functions, because std::map
    // insertion does not move existing elements.
    const Behaviour& behaviour = m_functions.at(function);
    const Wait wait = behaviour ? behaviour(arguments, step) : Wait{};
    if (!wait.Suspend) return {};
    // Checked before a continuation is made, so a refused wait leaves nothing in m_suspended.
    if (direct) throw std::runtime_error("attempt to wait inside a simple trigger");
    const ScriptHandle continuation = Table();
    m_suspended[continuation.Ref] = {function, step + 1};
    return {ValidatedCallback{continuation}, wait.Seconds, wait.RealTime};
  }

  std::int64_t m_nextRef = 1;
  std::map<std::int64_t, Behaviour> m_functions;
  std::map<std::int64_t, Suspended> m_suspended;
};

// Hands out its own Engine member on every New, whatever the options, so it has to outlive the
// runtime's use of that engine. Dispose destroys nothing and just sets the flag; the engine's
// records can still be read afterwards.
class FakeEngineProvider final : public ScriptingEngineProvider {
 public:
  FakeEngine Engine;
  bool Disposed = false;
  ScriptingEngine* New(const ScriptingEngineOptions&) override { return &Engine; }
  void Dispose(ScriptingEngine*) override { Disposed = true; }
};

// Counts trigger timers down like the timer system: game-time timers by the tick's scaled step,
// real-time timers by its wall-clock length. A timer that reaches zero or less fires in that
// tick's drain (done on its last life) and restarts from its full period otherwise.
class FakeTimers final : public TriggerTimerSource {
 public:
  explicit FakeTimers(Platform::Ecs::EntityManager& entities) : m_entities(entities) {}

  ScriptingSystem* Runtime = nullptr;

  Entity CreateTriggerTimer(FP period, bool indefinite, std::int32_t lifeCount, bool useRealTime) override {
    const Entity timer = m_entities.CreateEntity();
    m_timers.push_back({timer, period, period, indefinite, lifeCount, useRealTime});
    return timer;
  }

  // One admitted tick: the timers count down, then the drain runs what elapsed.
  void Tick(FP gameStep, FP realStep) {
    // Firings are gathered first and delivered after the loop, because OnTimer can run code that
    // creates timers, and growing m_timers during the loop would invalidate the iteration. Such
    // new timers start counting on the next tick: one of 1 second made in tick 1's drain fires in
    // tick 17 at steps of 1/16.
    std::vector<std::pair<Entity, bool>> fired;
    for (Timer& timer : m_timers) {
      if (timer.Finished) continue;
      timer.Countdown = timer.Countdown - (timer.RealTime ? realStep : gameStep);
      if (timer.Countdown > FP(0)) continue;
      bool done = false;
      // Indefinite timers leave LifeCount alone. With 3 lives the third firing is the done one; a
      // count of 1, 0 or below is done at the first.
      if (!timer.Indefinite) done = --timer.LifeCount <= 0;
      // Adding the period keeps the overshoot: a period of 1 that ended at -0.25 goes on from
      // 0.75. A timer fires at most once per tick, even when the step spans several periods.
      if (done) timer.Finished = true;
      else timer.Countdown = timer.Countdown + timer.Period;
      fired.emplace_back(timer.Entity, done);
    }
    for (const auto& [timer, done] : fired) Runtime->OnTimer(timer, done);
  }
  // Finished timers stay in the list, so this counts every timer made so far.
  std::size_t Created() const noexcept { return m_timers.size(); }

 private:
  struct Timer {
    VORN::Platform::Ecs::Entity Entity;
    FP Countdown;
    FP Period;
    bool Indefinite;
    std::int32_t LifeCount;
    bool RealTime;
    bool Finished = false;
  };
  Platform::Ecs::EntityManager& m_entities;
  std::vector<Timer> m_timers;
};

}  // namespace VORN::Engine::Scripting::Testing
