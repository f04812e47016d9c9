// The injector: one Lua provider, made once from the built-in text it was given, handed to every
// component of its target that takes one; a target that takes none is reported.
#include "Engine/Scripting/Lua/ScriptingEngineInjector.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/log/Log.h"

namespace {
using namespace VORN::Scenes::LevelPlayer;
using VORN::Engine::Scripting::ScriptObject;
using VORN::Engine::Scripting::ScriptingEngine;
using VORN::Engine::Scripting::ScriptingEngineProvider;
namespace Platform = VORN::Platform;

// Checks how the injector passes its one provider on, with receivers that merely record what they
// are handed. Start gives the same shared provider to each receiver in Target, and the first test
// then follows that provider past the injector's life into a running Lua engine. The second test
// covers a target without a receiver, which is seen through the captured error log.
struct Receiver final : ScriptingEngineProviderReceiver {
  std::vector<std::shared_ptr<ScriptingEngineProvider>> received;
  void SetScriptingEngineProvider(std::shared_ptr<ScriptingEngineProvider> provider) override {
    received.push_back(std::move(provider));
  }
};

TEST(ScriptingEngineInjectorTest, StartHandsOneProviderMadeFromItsTextToEveryReceiverOnce) {
  // Put up before the injector exists, so an error logged at any point of its life is captured.
  Platform::CapturingLogSink log;
  Receiver first, second;
  std::shared_ptr<ScriptingEngineProvider> kept;
  {
    ScriptingEngineInjector injector;
    // Keeps the default text and appends one global, whose value later proves that the engine ran
    // this text.
    injector.TriggerBuiltIn = std::string(DefaultTriggerBuiltIn()) + "\n_G.InjectedBuiltIn = 'from the injector'\n";
    // The null between the two receivers has to be skipped without ending the round.
    injector.Target = {&first, nullptr, &second};
    EXPECT_EQ(injector.Provider(), nullptr);
    injector.Start();
    injector.Start();  // once only
    ASSERT_EQ(first.received.size(), 1u);
    ASSERT_EQ(second.received.size(), 1u);
    EXPECT_EQ(first.received[0], second.received[0]);
    EXPECT_EQ(first.received[0], injector.Provider());
    // This shared pointer alone carries the provider past the end of the block, where the injector
    // is destroyed.
    kept = first.received[0];
  }
  EXPECT_TRUE(log.Messages(Platform::LogLevel::Error).empty());
  // The provider outlives the injector, and its engines run the injector's built-in text.
  ScriptingEngine* engine = kept->New({});
  auto* lua = dynamic_cast<QuarneScriptingEngineProvider::QuarneScriptingEngine*>(engine);
  ASSERT_NE(lua, nullptr);
  lua->Initialize(nullptr, nullptr, nullptr, "", 1, nullptr, nullptr);
  const ScriptObject mark = lua->Evaluate("return InjectedBuiltIn", "test");
  // A Lua string comes back as a handle, not as host text, so its value has to be fetched from the
  // Lua registry by Ref.
  const auto* handle = std::get_if<VORN::Engine::Scripting::ScriptHandle>(&mark);
  ASSERT_NE(handle, nullptr);
  lua_State* L = lua->State();
  lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<lua_Integer>(handle->Ref));
  ASSERT_EQ(lua_type(L, -1), LUA_TSTRING);
  EXPECT_STREQ(lua_tostring(L, -1), "from the injector");
  // Takes off the value lua_rawgeti pushed, leaving the stack as it was before the handle and then
  // the engine are disposed of.
  lua_pop(L, 1);
  lua->Dispose(mark);
  kept->Dispose(engine);
}

TEST(ScriptingEngineInjectorTest, ATargetThatTakesNoProviderIsReported) {
  Platform::CapturingLogSink log;
  ScriptingEngineInjector injector;
  injector.Target = {nullptr};
  injector.Start();
  // The provider is made even when nobody takes it; the exact one-element list below shows that
  // the error is logged once.
  EXPECT_NE(injector.Provider(), nullptr);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            std::vector<std::string>{"ScriptingEngineInjector: no component of the target takes SetScriptingEngineProvider."});
}

}  // namespace
