#pragma once
// What the whole-level digest sections share: a bundled level loaded through the load pipeline,
// and a log sink that drops every line (the digest prints only hashes).

#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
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

// The level of that name from the levels folder (registry packages from the packages folder
// beside it). A digest without its level would compare equal everywhere: a level that does not
// load fails the run instead.
inline std::shared_ptr<Engine::Simulation::SharedData> LoadLevel(const std::string& name) {
  using Engine::QVBridge::SharedDataLoader;
  const std::string parent = VORN_LEVELS_FOLDER;
  const std::string folder = parent + "/" + name;
  SharedDataLoader::Builder builder(name);
  builder.LoadFromDisk(parent, std::map<std::string, std::string>{{name, folder}});
  const std::unique_ptr<SharedDataLoader> loader = builder.Build();
  std::exception_ptr failure;
  SharedDataLoader::MapData replay;
  Platform::RoutineRunner runner;
  runner.Start(CatchingLoad(loader->Load([](float) {}, &replay), &failure));
  while (runner.RunningCount() > 0) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  if (failure || !loader->SharedData) {
    throw std::runtime_error("vorn-digest: the level " + name + " did not load from " + folder);
  }
  return loader->SharedData;
}

}  // namespace VORN::Tools::Digest
