#pragma once
// User data compiled to Lua: the typed records of a level (`user_data_values` of the merged
// data file) as one Lua text, the chunk "UserData", which builds the global table `customData`
// when it runs:
//
//   customData = {}
//   customData["<type>"]={}                          -- per type key, in map order
//   customData["<type>"]["instance"]={}
//   customData["<type>"]["default"]={<fields>}       -- the type's default instance
//   customData["<type>"]["instance"]["<name>"]={...} -- every other instance
//
// An instance is written only after the instances it refers to ("default" references and dotted
// references such as "<type>.instance.<name>.<field>"), in resolving passes over a queue; when a
// pass writes nothing (a reference to nothing, or a cycle), the warning "Found some invalid
// data" is logged once and the rest is written in queue order without waiting. Each instance is
// read once and tried again only when an instance it waits for is written, so the passes cost
// O(n log n) for n instances however long the chains of references are. Every type,
// instance and property name and every string is written as a Lua string literal, and every
// reference as a lookup path of such literals, so level data can only ever stand as data.
//
// All work happens in the constructor; the object is immutable afterwards.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Scripting/Compiler/TriggerData.h"

namespace VORN::Engine::Data {

class UserDataData {
 public:
  static constexpr const char* CUSTOM_DATA_PREFIX = "customData";

  // Compiles `data`'s user data. `background` is true while the loader preloads on a worker
  // thread; this build writes no debug copy in either mode, and the chunk is always "UserData".
  UserDataData(const vorn::engine::proto::DataFile& data, bool background);

  // Calls `action` with (Lua text, chunk name) for every generated chunk, in order.
  void inject(const std::function<void(const std::string& text, const std::string& name)>& action) const;

  // Exactly one pair: (chunk name, Lua text).
  const GeneratedScripts& UserDataLuaScript() const noexcept { return m_script; }

 private:
  GeneratedScripts m_script;
};

}  // namespace VORN::Engine::Data
