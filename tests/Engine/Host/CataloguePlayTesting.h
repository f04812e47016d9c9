#pragma once
// The sample played through the host in a frame loop on the recording backend, as a desktop with
// instancing, over the sample's asset catalogue: the shared part of the tests whose drawing
// managers draw the sample's units with the catalogue's files.

#include <cstdint>
#include <memory>

#include "Engine/Host/FrameLoopPlatform.h"
#include "Engine/Host/ResourceCollection.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/device/Device.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/recording/RecordingBackend.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge::Testing {

inline Platform::DeviceFacts DesktopFacts() {
  Platform::DeviceFacts facts;
  facts.SystemMemorySizeMb = 8192;
  facts.SupportsInstancing = true;
  return facts;
}

// A test's play derives from this, builds its managers from `catalog`, `backend` and `loop`, puts
// them in `scene` and calls NewHost for each host it plays. The managers outlive each host, so the
// derived play's destructor resets `host` before its managers go.
struct CataloguePlay : Platform::Host::FrameHandler {
  // `open` registers the asset types the test reads and opens the sample's catalogue.
  explicit CataloguePlay(std::unique_ptr<Platform::AssetCatalog> (*open)()) : catalog(open()) {
    scene.Time = &loop.Time();
    scene.Platform = &platform;
    scene.Device = &device;
    scene.Camera = &camera;
  }
  CataloguePlay(const CataloguePlay&) = delete;
  CataloguePlay& operator=(const CataloguePlay&) = delete;

  void NewHost() {
    host.reset();
    host = std::make_unique<VORNPlayer>(scene);
    host->Resources = &collection;
    host->RandomSeed = 5;
    host->CallWaves = true;
  }
  void OnFixedStep() override { host->OnFixedStep(); }
  void OnUpdate() override { host->OnPresentationUpdate(); }
  void OnPump() override {
    Platform::AssetCatalog::Current().Pump();
    host->PumpRoutines();
  }
  // Frames at 60 a second until the game has run `ticks` ticks, the load fails or 20,000 frames pass.
  void RunUntilTicks(std::int32_t ticks) {
    for (int frames = 0; frames < 20000 && !host->LoadFailed() && (!host->IsRunning() || host->Game()->Input().FrameCount() < ticks);
         ++frames) {
      loop.RunFrame();
      clock.Advance(1.0 / 60.0);
    }
  }
  void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      loop.RunFrame();
      clock.Advance(1.0 / 60.0);
    }
  }

  Platform::ScopedDeviceFacts facts{DesktopFacts()};
  std::unique_ptr<Platform::AssetCatalog> catalog;
  Platform::ScopedAssetCatalog current{*catalog};
  ResourceCollection collection = ResourceCollection::FromCatalog(*catalog);
  Platform::Host::RecordingBackend backend;
  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop loop{backend, clock, *this};
  FrameLoopPlatform platform{loop};
  BackendDevice device{backend};
  StillCameraRig camera;  // a drawn host needs a camera rig to take the player's input
  HostScene scene;
  std::unique_ptr<VORNPlayer> host;
};

}  // namespace VORN::Engine::QVBridge::Testing
