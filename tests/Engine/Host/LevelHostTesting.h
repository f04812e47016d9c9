#pragma once
// What the level host's tests on the bundled sample share: a fixture that starts and ends every
// test with no host and no overriding source, a game's tick count and hashes, scene pieces that
// record the calls world creation makes, a log of those calls and the timing lines, and a short
// Ogg Vorbis tone for a level's music and sounds.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::QVBridge::Testing {

// Each test starts with no host and no overriding source, and ends the same way.
class LevelHost : public ::testing::Test {
 protected:
  void SetUp() override {
    VORNPlayer::OverridingLevelSource.reset();
    VORNPlayer::PreloadLevelSource.reset();
    VORNPlayer::UseGridGraph = false;
  }
  void TearDown() override {
    VORNPlayer::OverridingLevelSource.reset();
    Simulation::DebugToggle::DrawAllAreaSearch = false;
    Simulation::DebugToggle::IsEditorMode = false;
    VORNPlayer::OnTransitionMapsTraverseProgressCallback = nullptr;
    VORNPlayer::m_transitionMapPaths.reset();
    VivideUtil::Logging::EnableTimingLog().SetValue(false);
  }
  Platform::ScopedDataFolder m_folder;
};

// A game's tick count and its two hashes.
struct Hashes {
  std::int32_t ticks;
  std::int32_t checkpoint;
  std::uint64_t state;
  friend bool operator==(const Hashes&, const Hashes&) = default;
};

inline Hashes HashesOf(Simulation::HeadlessGame& game) {
  return {game.Input().FrameCount(), Simulation::UnitCheckPointHash(game), Simulation::StateHash(game)};
}

struct Recorder final : TerrainLoader, WeatherSetup, CameraRig, LevelHud, InputControl {
  std::vector<std::string>* log = nullptr;
  std::string lastTerrain;
  const std::string& LastLoadedJsonFile() const override { return lastTerrain; }
  Platform::Routine LoadFileFromJsonAsync(std::string json, bool, std::function<void(float)> progress) override {
    log->push_back("terrain.Load");
    co_await Platform::NextFrame{};
    progress(0.5f);
    co_await Platform::NextFrame{};
    progress(1.0f);
    lastTerrain = std::move(json);
  }
  bool UseGridGraph() const override { return false; }
  void LoadDataAndInit(std::int32_t time, std::int32_t weather, bool rain, bool snow, bool cloud, bool star) override {
    log->push_back("weather.LoadDataAndInit " + std::to_string(time) + std::to_string(weather) + std::to_string(rain) +
                   std::to_string(snow) + std::to_string(cloud) + std::to_string(star));
  }
  void LoadSettings(const vorn::engine::proto::CameraSettings* settings) override {
    log->push_back(settings ? "camera.LoadSettings" : "camera.LoadSettings null");
  }
  void LoadFinished() override { log->push_back("camera.LoadFinished"); }
  void SetWorld(Simulation::Bootstrap::GameWorld* world) override { log->push_back(world ? "hud.SetWorld" : "hud.SetWorld null"); }
  void SetScriptingSystem(Scripting::ScriptingSystem* scripting) override {
    log->push_back(scripting ? "hud.SetScriptingSystem" : "hud.SetScriptingSystem null");
  }
  void SetDataTranslationEntries(const vorn::engine::proto::DataFile*) override { log->push_back("hud.SetDataTranslationEntries"); }
  void OnLevelLoaded() override { log->push_back("hud.OnLevelLoaded"); }
  void SetUiXmls(std::int32_t player, std::size_t documents) override {
    log->push_back("hud.SetUiXmls " + std::to_string(player) + " " + std::to_string(documents));
  }
  void PlayLevel(const std::string& path, const std::string& data) override { log->push_back("hud.PlayLevel " + path + " '" + data + "'"); }
  void Initialize(Simulation::InputSystem&, const vorn::engine::proto::InputSettings* settings, std::int32_t player) override {
    log->push_back(std::string("input.Initialize ") + (settings ? "settings " : "null ") + std::to_string(player));
  }
  void CleanUp() override { log->push_back("input.CleanUp"); }
  void OnBackButton() override { log->push_back("hud.OnBackButton"); }
  void UpdateMusicState() override { log->push_back("hud.UpdateMusicState"); }
};

// The calls and the timing lines (their message) in order.
class CallLog final : public Platform::LogSink {
 public:
  CallLog() : m_previous(Platform::Log::SetSink(this)) {
    VivideUtil::Logging::EnableDebugLog().SetValue(true);
    VivideUtil::Logging::EnableTimingLog().SetValue(true);
  }
  ~CallLog() override { Platform::Log::SetSink(m_previous); }
  void Write(Platform::LogLevel level, std::string_view message) override {
    if (level == Platform::LogLevel::Info && message.starts_with("[TIMING]")) {
      std::size_t at = 0;
      for (int i = 0; i < 4; ++i) at = message.find(']', at) + 1;
      calls.push_back("timing " + std::string(message.substr(at + 1)));
    } else if (level != Platform::LogLevel::Info) {
      calls.push_back(std::string(Platform::ToString(level)) + " " + std::string(message));
    }
  }
  std::vector<std::string> calls;

 private:
  Platform::LogSink* m_previous;
};

// Whether `expected` appears in `calls` in this order (other calls may come between).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const std::string& call : expected) {
    while (at < calls.size() && calls[at] != call) ++at;
    if (at == calls.size()) {
      std::string all;
      for (const std::string& c : calls) all += "\n  " + c;
      return ::testing::AssertionFailure() << "missing (or out of order): " << call << "\ncalls:" << all;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}


// The bytes of a short Ogg Vorbis tone, written as "theme.ogg" under `folder`.
inline std::string OggBytes(const std::filesystem::path& folder) {
  const std::string path = (folder / "theme.ogg").string();
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> samples(800, 0.25f);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace VORN::Engine::QVBridge::Testing
