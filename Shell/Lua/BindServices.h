#pragma once
// The Lua tables of the kernel's services (Bind*.cpp beside this file): the rest of the shell API
// on QuarneManager, NotificationManager, FacebookManager, FirebaseManager,
// AndroidPerformanceTunerManager, UISoundManager, NPCManager and Preferences (BindPreferences.h),
// the static data's hand-over to the scripts (BindDataManager.cpp) and the data service's upgrades
// and readers (DataService, BindDataService.h). Each is one binder registered
// with QuarneManager::RegisterBinder; registering again replaces them (idempotent).
//
// Every host function checks its arguments and fails with a Lua error naming the function; a
// service that does not exist (yet, or no more) is an error "<Service> does not exist". Lua
// functions handed over as callbacks are held in the registry (Lua::LuaRef) and do nothing once
// the environment is gone. Operations that run over frames start at once as routines hosted by
// QuarneManager and return a routine handle the scripts can yield to wait for.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Shell/Lua/LuaEnv.h"
#include "platform/routines/Routine.h"

namespace VORN::BrackMoor::Lua {

void RegisterServiceBinders();

// ---- Helpers the binders share ----

// The live service, or LuaError "<name> does not exist".
template <class Service>
Service& LiveService() {
  Service* service = Service::Instance();
  if (service == nullptr) throw LuaError(std::string(Service::Name) + " does not exist");
  return *service;
}

// A whole number within 32 bits.
std::int32_t ArgInt32(lua_State* L, int index, std::string_view function);
// A function argument, or an invalid reference for nil or none.
LuaRef ArgCallback(lua_State* L, int index, std::string_view function);
// Calls a held callback, if it is one and its environment lives; a failure is logged.
void CallBack(const LuaRef& callback, std::string_view what, const ArgumentPusher& arguments = {});
// Starts `routine` on QuarneManager; the handle ends with it, also when it fails (its error is
// the failure's text, which QuarneManager's runner logs) or is dropped.
RoutineHandle StartHosted(Platform::Routine routine);

}  // namespace VORN::BrackMoor::Lua
