#pragma once
// Values read from outside the simulation (pointer and camera positions, online state, user
// identity, Lua memory, the wall-clock time) pass through a keyed log so that a replay sees the
// values its recording saw: a value logged earlier under the key is returned without asking the
// producer; otherwise the producer's live value is logged under the key and returned. The input
// proxy decides between recording, replaying (and reporting a replay that disagrees with its
// log) and refusing the read in a multiplayer game.
//
// Values travel as bytes: strings as their UTF-8 bytes; bool 1 byte, int and float 4, Float2 8,
// Float3 and the 3D float vector 12, FVector2 16 (two raw fixed-point values), little-endian.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "math/FVector2.h"

namespace VORN::Engine::Scripting {

struct LoggedTriggerValues {
  using Float2 = ScriptingSystem::Float2;
  using Float3 = ScriptingSystem::Float3;
  using FVector2 = Common::FixedPointMath::FVector2;

  static std::string Get(const std::string& key, const std::function<std::optional<std::string>()>& producer);
  static bool Get(const std::string& key, const std::function<bool()>& producer);
  static std::int32_t Get(const std::string& key, const std::function<std::int32_t()>& producer);
  static float Get(const std::string& key, const std::function<float()>& producer);
  static Float2 Get(const std::string& key, const std::function<Float2()>& producer);
  static Float3 Get(const std::string& key, const std::function<Float3()>& producer);
  static FVector2 Get(const std::string& key, const std::function<FVector2()>& producer);
};

// The text of one recorded interface call: the return value's text, then "," and the text of
// each argument that has one; false when neither the return value nor any argument has a text.
struct ApiAny;
bool RecordedCallText(const ApiAny& returnValue, const std::vector<ApiAny>& arguments, std::string& text);

}  // namespace VORN::Engine::Scripting
