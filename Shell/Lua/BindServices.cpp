/*
 * Registers the binder functions of the service tables with QuarneManager and holds the helpers
 * they share for checking arguments, calling back into Lua and starting work that runs over
 * frames. Such work passes through StartHosted, which wraps it in Tracked, so that the running
 * routine and the returned handle share one status object.
 */
#include "Shell/Lua/BindServices.h"

#include <lua.hpp>

#include <cmath>
#include <exception>
#include <limits>

#include "Shell/Lua/BindDataService.h"
#include "Shell/Lua/BindLevels.h"
#include "Shell/Services/QuarneManager.h"

namespace VORN::BrackMoor::Lua {

void BindShellApi(lua_State* L);
void BindNotificationManager(lua_State* L);
void BindFacebookManager(lua_State* L);
void BindFirebaseManager(lua_State* L);
void BindPerformanceTuner(lua_State* L);
void BindUISoundManager(lua_State* L);
void BindNPCManager(lua_State* L);
void BindPreferences(lua_State* L);
void BindDataManager(lua_State* L);
void BindAdvertisementManager(lua_State* L);

// BindShellApi goes in under the name QuarneManagerApi, although the table it fills is the global
// QuarneManager.
void RegisterServiceBinders() {
  QuarneManager::RegisterBinder("QuarneManagerApi", &BindShellApi);
  QuarneManager::RegisterBinder("NotificationManager", &BindNotificationManager);
  QuarneManager::RegisterBinder("FacebookManager", &BindFacebookManager);
  QuarneManager::RegisterBinder("FirebaseManager", &BindFirebaseManager);
  QuarneManager::RegisterBinder("AndroidPerformanceTunerManager", &BindPerformanceTuner);
  QuarneManager::RegisterBinder("UISoundManager", &BindUISoundManager);
  QuarneManager::RegisterBinder("NPCManager", &BindNPCManager);
  QuarneManager::RegisterBinder("Preferences", &BindPreferences);
  QuarneManager::RegisterBinder("DataManager", &BindDataManager);
  QuarneManager::RegisterBinder("DataService", &BindDataService);
  QuarneManager::RegisterBinder("AdvertisementManager", &BindAdvertisementManager);
  QuarneManager::RegisterBinder("VORNPlayer", &BindLevelHost);
}

std::int32_t ArgInt32(lua_State* L, int index, std::string_view function) {
  const double value = ArgNumber(L, index, function);
  // The comparison is negated so that NaN, which equals nothing, is refused along with fractions
  // such as 2.5. Infinity passes the floor test but fails the range test, as does 2147483648. The
  // range must be checked before the cast, which is undefined for a double that does not fit.
  if (!(std::floor(value) == value) || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a 32-bit whole number");
  }
  return static_cast<std::int32_t>(value);
}

LuaRef ArgCallback(lua_State* L, int index, std::string_view function) {
  if (lua_isnoneornil(L, index)) return {};
  if (lua_type(L, index) != LUA_TFUNCTION) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a function or nil");
  }
  return LuaEnv::Of(L)->Hold(index);
}

void CallBack(const LuaRef& callback, std::string_view what, const ArgumentPusher& arguments) {
  if (callback.IsValid()) callback.CallLogged(what, arguments);
}

namespace {

// The handle ends with the routine however it ends: normally, with a failure (kept on the handle
// and raised on, so that the runner logs it) or dropped half-way.
Platform::Routine Tracked(Platform::Routine routine, RoutineHandle status) {
  // A local of the coroutine, so its destructor runs when the body ends and also when a suspended
  // frame is destroyed. On a failure the handlers below fill in the error first, so whoever sees
  // done set finds the error already there.
  struct Ending {
    RoutineHandle status;
    ~Ending() { status->done = true; }
  };
  const Ending ending{status};
  try {
    co_await routine;
  } catch (const std::exception& failure) {
    status->error = failure.what();
    throw;
  } catch (...) {
    status->error = "a failure without a message";
    throw;
  }
}

}  // namespace

RoutineHandle StartHosted(Platform::Routine routine) {
  // Fetched first, so without a live manager this throws before a status exists or anything is
  // started.
  QuarneManager& manager = LiveService<QuarneManager>();
  auto status = std::make_shared<RoutineStatus>();
  manager.StartRoutine(Tracked(std::move(routine), status));
  return status;
}

}  // namespace VORN::BrackMoor::Lua
