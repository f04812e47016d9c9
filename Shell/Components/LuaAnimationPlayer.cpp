/*
 * Finds a named function on a Lua singleton and calls it with that singleton and the component's
 * object. Init must succeed before Play does anything; StartStep, started by Awake, sees to both
 * after waiting a frame.
 */
#include "Shell/Components/LuaAnimationPlayer.h"

#include <lua.hpp>

#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

void LuaAnimationPlayer::Init() {
  QuarneManager* manager = QuarneManager::Instance();
  if (manager == nullptr || manager->LuaEnv() == nullptr) return;
  const std::string caller = CallerType == AniCallerType::AnimationDirector ? "AnimationDirector" : "AnimationDataBase";
  // For the director the chunk reads "return AnimationDirector:GetInstance()". A LuaError raised
  // here passes to the caller of Init.
  const std::vector<Lua::LuaRef> results = manager->LuaEnv()->DoString("return " + caller + ":GetInstance()", "chunk");
  const Lua::LuaRef singleton = results.empty() ? Lua::LuaRef() : results[0];
  // The function, read through the singleton's __index (its class holds it); a failing
  // metamethod leaves the player without a function, as a missing one does.
  Lua::LuaRef function;
  try {
    function = singleton.Field(FunctionName);
  } catch (const Lua::LuaError& error) {
    Platform::Log::Error("LuaAnimationPlayer " + FunctionName + ": " + error.what());
  }
  // A value that is no function is dropped, so the one check below also covers a missing field and
  // a failed lookup.
  if (!function.IsFunction()) function = {};
  if (!function.IsValid()) {
    Platform::Log::Error(std::string(MissingFunctionText) + FunctionName);
    return;
  }
  // The members change only once everything is found: a failed repeat of Init leaves the earlier
  // function playable.
  m_function = function;
  m_singleton = singleton;
  m_isInitialized = true;
}

void LuaAnimationPlayer::Play() {
  if (!m_isInitialized) return;
  const Lua::LuaRef singleton = m_singleton;
  const Platform::SceneObjectId self = Object();
  m_function.CallLogged("LuaAnimationPlayer " + FunctionName, [&singleton, self](lua_State* L) {
    singleton.Push(L);
    Lua::PushObject(L, self);
    return 2;
  });
}

Platform::Routine LuaAnimationPlayer::StartStep() {
  // PlayOnEnabled is read after the wait, so a value set in the meantime counts.
  co_await Platform::NextFrame{};
  if (!PlayOnEnabled) co_return;
  try {
    // An Init already made by hand is not repeated. If this one fails, Play below returns at once.
    if (!m_isInitialized) Init();
  } catch (const Lua::LuaError& error) {
    Platform::Log::Error("LuaAnimationPlayer could not reach its singleton: " + std::string(error.what()));
  }
  Play();
}

}  // namespace VORN::BrackMoor
