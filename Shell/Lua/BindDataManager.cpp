// The static data's road into the scripts: DataManager's start-up hands its files to
// DataManager.Instance:LoadGameData in the environment of the live app-level Lua host.
//
// The hand-over looks the host up when it runs instead of keeping this environment's state: a
// soft restart replaces the environment, and the data must reach the one that is current then.

#include "Shell/Services/DataManager.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor::Lua {

void BindDataManager(lua_State*) {
  DataManager::ScriptHandOver() = [](const DataManager::GameData& data) {
    const QuarneManager* host = QuarneManager::Instance();
    if (host == nullptr || host->LuaEnv() == nullptr) {
      Platform::Log::Info("DataManager.LoadGameData: " + std::string(QuarneManager::NoScriptsMessage));
      return;
    }
    DataManager::CallLoadGameData(host->LuaEnv()->State(), data);
  };
}

}  // namespace VORN::BrackMoor::Lua
