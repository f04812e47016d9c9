#pragma once
// What the whole-level digest sections share: a bundled level played through the level host,
// and a log sink that drops every line (the digest prints only hashes).

#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/VORNPlayer.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"

namespace VORN::Tools::Digest {

class SilentLog final : public Platform::LogSink {
 public:
  SilentLog() : m_previous(Platform::Log::SetSink(this)) {}
  ~SilentLog() override { Platform::Log::SetSink(m_previous); }
  SilentLog(const SilentLog&) = delete;
  SilentLog& operator=(const SilentLog&) = delete;
  void Write(Platform::LogLevel, std::string_view) override {}

 private:
  Platform::LogSink* m_previous;
};

// The level of that name from the levels folder, loaded by the level host and made into a game
// as every command makes one (headless, seed 0, every wave called at once); `afterLoad` sees the
// level's data before the game is built. A digest without its level would compare equal
// everywhere: a level that does not load fails the run instead.
inline std::unique_ptr<Engine::QVBridge::VORNPlayer> HostLevel(
    const std::string& name, std::function<void(Engine::Simulation::SharedData&)> afterLoad = nullptr,
    std::function<void(Engine::Simulation::HeadlessGame&, Engine::Scripting::LevelScriptHost&)> onWorldCreated = nullptr) {
  using Engine::QVBridge::VORNPlayer;
  const std::string folder = std::string(VORN_LEVELS_FOLDER) + "/" + name;
  VORNPlayer::OverridingLevelSource =
      Engine::QVBridge::StandAloneSource(folder, std::nullopt, Engine::QVBridge::LevelOrigin::Bundled);
  if (afterLoad)
    VORNPlayer::OverridingLevelSource->OnAfterDataLoad = [afterLoad](const std::string&, Engine::Simulation::SharedData& data) {
      afterLoad(data);
    };
  auto host = std::make_unique<VORNPlayer>();
  host->RandomSeed = 0;
  host->WriteLoadingTimeFile = false;
  host->CallWaves = true;
  host->OnWorldCreated = std::move(onWorldCreated);
  host->Start();
  while (!host->IsRunning() && !host->LoadFailed() && host->IsLoading()) {
    Platform::AssetCatalog::Current().Pump();
    host->PumpRoutines();
  }
  VORNPlayer::OverridingLevelSource.reset();
  if (!host->IsRunning()) throw std::runtime_error("vorn-digest: the level " + name + " did not load from " + folder + ": " + host->LoadError);
  return host;
}

}  // namespace VORN::Tools::Digest
