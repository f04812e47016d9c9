// The frame every function shares: script logging, reported errors, the script-visible values of
// the VORN table, and the standalone SetScreenSleep.
#include <stdexcept>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Scripting {

namespace {
using Api = ScriptingSystem::ScriptingApi;
// Remembers that the notice about disabled logging was written; ShouldOutputLog sets it and
// ResetLogNotice clears it.
bool s_logSuppressMessageShowed = false;

// The three log functions ask ShouldOutputLog before joining the prefix, so a suppressed message
// costs no string work. The prefix sets them apart from ReportError, which logs its text without
// one.
void LogMessage(std::string message) {
  if (ApiSupport::ShouldOutputLog()) Platform::Log::Info("Script: " + message);
}
void LogWarning(std::string message) {
  if (ApiSupport::ShouldOutputLog()) Platform::Log::Warning("Script: " + message);
}
// Only writes a line: unlike ReportError it never turns into an exception, whatever
// ThrowTriggerErrorAsException says.
void LogError(std::string message) {
  if (ApiSupport::ShouldOutputLog()) Platform::Log::Error("Script: " + message);
}

// The device's screen-sleep switch, through the level host's device. Without a running level,
// a game or a device (the headless commands) it changes nothing and raises nothing.
void SetScreenSleep(bool flag) {
  // The owner is read directly because ApiOwner would throw when no runtime is running.
  ScriptingSystem* owner = Api::m_owner;
  ScriptSimulation* simulation = owner != nullptr ? owner->GetWorld().Simulation : nullptr;
  if (simulation != nullptr && simulation->Device != nullptr) simulation->Device->SetScreenSleep(flag);
}

// A read-write value of the VORN table.
template <class T>
ApiStatic Value(const char* name, T& field) {
  // Both lambdas hold a reference to the field, so a read gives its value at that moment and a
  // write changes the C++ field itself. The field must outlive the registry. std::get throws when
  // the value holds another type than T, so the value has to be converted before it gets here.
  return {name, Detail::ApiTypeOf<T>(), [&field] { return ApiValue(field); },
          [&field](const ApiValue& value) { field = std::get<T>(value); }};
}
// The empty last member means there is no setter. A const reference also binds to a temporary,
// which would dangle once the getter runs later, so pass only objects that last as long as the
// registry.
template <class T>
ApiStatic ReadOnly(const char* name, const T& field) {
  return {name, Detail::ApiTypeOf<T>(), [&field] { return ApiValue(field); }, {}};
}
}  // namespace

// Either throws or returns, depending on the flag, so a caller must be ready to carry on after the
// call.
void ApiSupport::ReportError(const std::string& message) {
  // Tested before the log switch, so errors still surface as exceptions in builds where script
  // logging is off.
  if (ThrowTriggerErrorAsException) throw std::runtime_error(message);
  if (ShouldOutputLog())
    Platform::Log::Error(message + "\nEnable ThrowTriggerErrorAsException flag in play settings to see full stack trace.");
}

// More than a query: the first refusal also writes a notice. With OutputDebugLog false, three
// LogMessage calls give one warning in the log and three dropped messages.
bool ApiSupport::ShouldOutputLog() {
  if (Platform::Build::OutputDebugLog) return true;
  if (!s_logSuppressMessageShowed) {
    s_logSuppressMessageShowed = true;
    // Goes straight to the platform log, since LogWarning would ask this function again and be
    // refused.
    Platform::Log::Warning("Script logging is disabled because of release build configuration. Check Scenes/BuildInfo.");
  }
  return false;
}

// After this, the next suppressed message writes the notice once more.
void ApiSupport::ResetLogNotice() { s_logSuppressMessageShowed = false; }

// The parameter names are given by hand in the order of each signature, because a function pointer
// carries types but no names.
void RegisterFrameFunctions(ScriptingApiRegistry& registry) {
  registry.Add("LogMessage", {"message"}, &LogMessage, "Writes the message to the engine log while script logging is on.");
  registry.Add("LogWarning", {"message"}, &LogWarning, "Writes the message as a warning while script logging is on.");
  registry.Add("LogError", {"message"}, &LogError, "Writes the message as an error while script logging is on.");
  registry.Add("SetScreenSleep", {"flag"}, &SetScreenSleep,
               "true lets the device's own screen-sleep timeout apply; false keeps the screen on while the app runs.");
}

void RegisterStatics(ScriptingApiRegistry& registry) {
  // The platform this build runs on.
  static const std::string platform = "Linux";
  // These are the engine's own fields, not copies, so a setter would let a script change them for
  // C++ code too.
  registry.AddStatic(ReadOnly("UnitNull", Api::UnitNull));
  registry.AddStatic(ReadOnly("UnitAny", Api::UnitAny));
  registry.AddStatic(ReadOnly("RegionAny", Api::RegionAny));
  // The getter keeps a reference to this string after the function has returned, which is why it
  // is a static local.
  registry.AddStatic(ReadOnly("Platform", platform));
  // From here on the values are writable, and a script's assignment is seen by C++ code reading
  // the same field.
  registry.AddStatic(Value("TriggeringUnit", Api::TriggeringUnit));
  registry.AddStatic(Value("TriggeringEffectContext", Api::TriggeringEffectContext));
  registry.AddStatic(Value("TriggeringButtonIndex", Api::TriggeringButtonIndex));
  registry.AddStatic(Value("TriggeringWaveId", Api::TriggeringWaveId));
  registry.AddStatic(Value("TriggeringWaveStatus", Api::TriggeringWaveStatus));
  registry.AddStatic(Value("TriggeringAbilityId", Api::TriggeringAbilityId));
  registry.AddStatic(Value("TriggeringAbilityName", Api::TriggeringAbilityName));
  registry.AddStatic(Value("TriggeringWeaponId", Api::TriggeringWeaponId));
  registry.AddStatic(Value("TriggeringWeaponName", Api::TriggeringWeaponName));
  registry.AddStatic(Value("TriggeringBehaviorId", Api::TriggeringBehaviorId));
  registry.AddStatic(Value("TriggeringBehaviorName", Api::TriggeringBehaviorName));
  registry.AddStatic(Value("TriggeringRegion", Api::TriggeringRegion));
  registry.AddStatic(Value("TriggeringEffectId", Api::TriggeringEffectId));
  registry.AddStatic(Value("TriggeringEffectName", Api::TriggeringEffectName));
  registry.AddStatic(Value("TriggeringJoystickAxes", Api::TriggeringJoystickAxes));
  registry.AddStatic(Value("TriggeringJoystickId", Api::TriggeringJoystickId));
  registry.AddStatic(Value("TriggeringJoystickButtonId", Api::TriggeringJoystickButtonId));
  registry.AddStatic(Value("TriggeringJoystickButtonEventType", Api::TriggeringJoystickButtonEventType));
  registry.AddStatic(Value("TriggeringPlayerId", Api::TriggeringPlayerId));
}

}  // namespace VORN::Engine::Scripting
