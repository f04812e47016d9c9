#pragma once
// What the whole-level digest sections share: the bundled sample level loaded through the load
// pipeline, and a log sink that drops every line (the digest prints only hashes).

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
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

inline Platform::Routine CatchingLoad(Platform::Routine inner, std::exception_ptr* failure) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
}

// The sample level at VORN_SAMPLE_LEVEL, or nullptr when it does not load.
inline std::shared_ptr<Engine::Simulation::SharedData> LoadSampleLevel() {
  using Engine::QVBridge::SharedDataLoader;
  const std::string folder = VORN_SAMPLE_LEVEL;
  const std::string parent = folder.substr(0, folder.find_last_of('/'));
  SharedDataLoader::Builder builder("sample");
  builder.LoadFromDisk(parent, std::map<std::string, std::string>{{"sample", folder}});
  const std::unique_ptr<SharedDataLoader> loader = builder.Build();
  std::exception_ptr failure;
  SharedDataLoader::MapData replay;
  Platform::RoutineRunner runner;
  runner.Start(CatchingLoad(loader->Load([](float) {}, &replay), &failure));
  while (runner.RunningCount() > 0) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  if (failure) return nullptr;
  return loader->SharedData;
}

}  // namespace VORN::Tools::Digest
