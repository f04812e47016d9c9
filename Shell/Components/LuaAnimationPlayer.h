#pragma once
// LuaAnimationPlayer: plays a named animation function of the scripts' animation singletons
// (AnimationDirector or AnimationDataBase) on its object: the function is called with
// (singleton, object). Before its first frame it initialises and plays once when PlayOnEnabled
// is set; Play plays again every time. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "Shell/Lua/LuaEnv.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

class LuaAnimationPlayer final : public Platform::SceneComponent {
 public:
  enum class AniCallerType : std::int32_t { AnimationDataBase = 0, AnimationDirector = 1 };
  static constexpr std::string_view MissingFunctionText = "Can not find function: ";

  explicit LuaAnimationPlayer(std::string functionName = {}, AniCallerType callerType = AniCallerType::AnimationDirector,
                              bool playOnEnabled = true)
      : PlayOnEnabled(playOnEnabled), CallerType(callerType), FunctionName(std::move(functionName)) {}

  bool PlayOnEnabled = true;
  AniCallerType CallerType = AniCallerType::AnimationDirector;
  std::string FunctionName;

  // Resolves the singleton's function; nothing without the Lua host. Raises Lua::LuaError when
  // the singleton cannot be had.
  void Init();
  // Calls the function when initialised; a Lua error is logged.
  void Play();
  bool IsInitialized() const noexcept { return m_isInitialized; }

 protected:
  void Awake() override { StartRoutine(StartStep()); }

 private:
  Platform::Routine StartStep();

  Lua::LuaRef m_function;
  Lua::LuaRef m_singleton;
  bool m_isInitialized = false;
};

}  // namespace VORN::BrackMoor
