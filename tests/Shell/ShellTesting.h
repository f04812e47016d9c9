#pragma once
// A clean shell for one test: its own persistent data folder (so its preferences), the
// class-wide state of the kernel and the configuration asset as at start-up, and a log capture.

#include "Shell/Launch/App.h"
#include "Shell/Launch/BuildInfo.h"
#include "Shell/Services/Application.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor::Testing {

inline void ResetShellStatics() {
  GameKernel::ResetStatics();
  QuarneManager::ResetStatics();
  BrackMoorPlatform::Configuration::ResetStatics();
  Platform::App::Instance().reset();
  Application::ResetForTests();
  VivideUtil::Reinitialize();
}

struct ShellFixture {
  ShellFixture() { ResetShellStatics(); }
  ~ShellFixture() { ResetShellStatics(); }

  std::vector<std::string> Errors() const { return log.Messages(Platform::LogLevel::Error); }

  Platform::ScopedDataFolder folder;
  Platform::CapturingLogSink log;
};

}  // namespace VORN::BrackMoor::Testing
