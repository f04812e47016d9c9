/*
 * Gives each Lua binding test a small shell of its own and short ways to drive it. The constructor
 * lays out a catalogue with two Lua scripts in the fixture's folder; Start then brings up the
 * services, the world and the kernel, and waits until the Lua environment exists. From there Frame
 * moves time forward, Run and ExpectWrongCalls send script text to that environment, and Ledger
 * reads back what the services recorded on disk. Start has to come first, because the constructor
 * makes no world and Env dereferences the kernel's instance.
 */
#pragma once
// The fixture of the kernel services' Lua binding tests: the kernel with its services in a world
// on the home page, over the services ledger that `vorn shell` installs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "Engine/Host/SceneManager.h"
#include "Shell/Services/AndroidPerformanceTunerManager.h"
#include "Shell/Services/DataManager.h"
#include "platform/assets/ObjectTemplate.h"
#include "Shell/Services/FirebaseManager.h"
#include "Shell/Services/NotificationManager.h"
#include "Shell/Services/QuarneManager.h"
#include "Shell/Services/TerrainHost.h"
#include "Shell/Services/UISoundManager.h"
#include "Shell/Services/WeatherHost.h"
#include "platform/scene/SceneLight.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/device/Device.h"
#include "platform/localization/Localization.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/LedgerServices.h"
#include "platform/services/ShellServiceCalls.h"
#include "platform/threads/Task.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor::Testing {

namespace fs = std::filesystem;

// Binary mode keeps the text byte for byte, and an existing file is replaced.
inline void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The kernel with its services in a world on the home page, the outside services as `vorn shell`
// installs them (the SQLite ledger), and the Lua host initialised over a one-line "Common.main".
struct WrongCall {
  // Pasted into a function body as a statement, so a bare call is enough and its results are
  // dropped.
  const char* script;
  const char* message;  // a part of the Lua error
};

class BindTest : public ::testing::Test {
 protected:
  BindTest() : m_facts(Facts()) {
    ledgerFile = shell.folder.Path() / "services_ledger.db";
    const fs::path assets = shell.folder.Path() / "assets";
    Write(assets / "Common/main.lua.txt", "GameMain = {}");
    Write(assets / "Framework/ZENDO/zendo.lua.txt", "return {bind = function() end}");
    std::string json = R"({"assets": [)";
    const char* scripts[] = {"Common/main", "Framework/ZENDO/zendo"};
    for (std::size_t i = 0; i < 2; ++i) {
      // The comma goes before the second entry only. For Common/main the address becomes
      // Assets/Bundles/Lua/Common/main.lua.txt, while the file stays relative to the catalogue's
      // folder as Common/main.lua.txt.
      json += (i ? "," : "") + std::string(R"({"address": "Assets/Bundles/Lua/)") + scripts[i] +
              R"(.lua.txt", "type": "TextAsset", "labels": ["lua"], "file": ")" + scripts[i] + R"(.lua.txt"})";
    }
    Write(assets / "catalog.json", json + "]}");
    catalog = Platform::AssetCatalog::FromFolder(assets);
    // The current catalogue is a raw pointer to an object this fixture owns, so the destructor has
    // to unset it before the member dies.
    Platform::AssetCatalog::SetCurrent(catalog.get());
  }
  ~BindTest() override {
    world.reset();
    services.reset();
    Platform::AssetCatalog::SetCurrent(nullptr);
    // Both handlers are static, and a test's handlers may capture its locals by reference; left
    // set, they would reach dead variables in a later test.
    QuarneManager::SetQuitHandler(nullptr);
    QuarneManager::SetClipboardHandler(nullptr);
    Engine::QVBridge::PerformanceStatsOverlay::Reset();
  }

  static Platform::DeviceFacts Facts() {
    Platform::DeviceFacts facts;
    facts.IsDevelopmentBuild = true;
    return facts;
  }

  // A fatal assertion returns from Start alone, so a test wraps the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well. The delay below replaces whatever the caller's
  // settings held.
  void Start(Platform::ShellServiceCalls::Settings settings = {}) {
    settings.DependencyCheckDelay = std::chrono::milliseconds(0);
    services = std::make_unique<Platform::LedgerShellServices>(ledgerFile, settings);
    world = std::make_unique<Platform::SceneWorld>();
    world->RegisterScene("Homepage", [](Platform::SceneWorld&) {});
    auto load = world->LoadSceneAsync("Homepage");
    world->Frame();
    GameKernel::Create(*world);
    services->Calls().Facades().Crash->WaitForWorkers();
    Platform::RoutineRunner runner;
    runner.Start(AndroidPerformanceTunerManager::Instance()->Initialize(nullptr));
    QuarneManager& manager = *QuarneManager::Instance();
    bool done = false;
    // Sets `done` when the awaited routine ends. The closure stays a named local because the
    // coroutine reaches `done` through it on every resume.
    auto watch = [&done](Platform::Routine routine) -> Platform::Routine {
      co_await routine;
      done = true;
    };
    manager.StartRoutine(watch(manager.Initialize({})));
    for (int i = 0; i < 20 && !done; ++i) Frame();
    ASSERT_TRUE(done);
    ASSERT_NE(manager.LuaEnv(), nullptr);
  }
  // The clock moves first and the catalogue's pending work runs next, so the world's frame comes
  // after both. At the default step ten frames make one second.
  void Frame(float seconds = 0.1f) {
    Platform::Device::AdvanceFrame(seconds);
    catalog->Pump();
    world->Frame();
  }
  Lua::LuaEnv& Env() { return *QuarneManager::Instance()->LuaEnv(); }
  // Only the first result counts: none gives an empty string and one without text gives "(no
  // text)", so scripts join their values into a single string. A Lua error that the script does
  // not catch leaves as Lua::LuaError.
  std::string Run(const std::string& script) {
    const auto results = Env().DoString(script, "test");
    return results.empty() ? std::string() : results[0].AsString().value_or("(no text)");
  }
  // Runs `routine` a frame at a time (a millisecond apart, so a background pass gets its thread's
  // turn) until it ends; false when it is still running after a minute.
  bool PumpToEnd(Platform::Routine routine) {
    Platform::RoutineRunner runner;
    runner.Start(std::move(routine));
    for (int frame = 0; frame < 60000 && runner.RunningCount() > 0; ++frame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Frame();
      // The runner is local and not part of the world, so Frame does not advance it.
      runner.Pump();
    }
    return runner.RunningCount() == 0;
  }
  // Each call must raise a Lua error that holds its message.
  template <std::size_t N>
  void ExpectWrongCalls(const WrongCall (&cases)[N]) {
    for (const WrongCall& c : cases) {
      const std::string script = std::string("local ok, e = pcall(function() ") + c.script +
                                 " end) return (ok and 'no error' or tostring(e))";
      const std::string error = Run(script);
      // Needed for cases with an empty message, which the search below would find in any text,
      // even in "no error".
      EXPECT_NE(error, "no error") << c.script;
      EXPECT_NE(error.find(c.message), std::string::npos) << c.script << " gave " << error;
    }
  }
  // Reads the file afresh on each call and keeps the order of its rows. It needs no live kernel,
  // so it still works after the services' objects are destroyed.
  std::vector<Platform::ServiceCall> Ledger(std::string_view service) const {
    std::vector<Platform::ServiceCall> rows;
    for (auto& row : Platform::LedgerServices::Read(ledgerFile)) {
      if (row.Service == service) rows.push_back(std::move(row));
    }
    return rows;
  }

  // Declared first and so destroyed last: the ledger and the catalogue's files lie in its folder.
  Testing::ShellFixture shell;
  Platform::ScopedDeviceFacts m_facts;
  fs::path ledgerFile;
  std::unique_ptr<Platform::AssetCatalog> catalog;
  std::unique_ptr<Platform::LedgerShellServices> services;
  std::unique_ptr<Platform::SceneWorld> world;
};

inline std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace VORN::BrackMoor::Testing
