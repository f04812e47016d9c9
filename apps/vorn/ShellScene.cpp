/*
 * Keeps the uploaded terrain in step with the world's TerrainHost and advances its weather scene.
 * Frame remembers which TerrainIo it uploaded last and at what load count, so an unchanged terrain
 * is not uploaded again. The constructor installs the shared weather factory.
 */
#include "apps/vorn/ShellScene.h"

#include <memory>

#include "Engine/Host/HostWeatherScene.h"
#include "Shell/Services/TerrainHost.h"
#include "Shell/Services/WeatherHost.h"
#include "Terrain/Loader/TerrainIo.h"

namespace VORN::App {

ShellSceneDrawing::ShellSceneDrawing(Platform::Host::FrameLoop& loop) : m_terrain(loop.Backend().GetRenderer()) {
  BrackMoor::WeatherHost::Factory() = [&loop](const Platform::Host::FrameTime&) -> std::unique_ptr<ZQ_WeatherSystem::IWeatherScene> {
    return std::make_unique<Engine::QVBridge::HostWeatherScene>(loop);
  };
}

// The factory's lambda holds a reference to the loop, so it must not outlast this object.
ShellSceneDrawing::~ShellSceneDrawing() { BrackMoor::WeatherHost::Factory() = nullptr; }

void ShellSceneDrawing::Frame(Platform::SceneWorld& world, bool drawn) {
  const BrackMoor::TerrainHost* terrain = world.FindComponent<BrackMoor::TerrainHost>();
  const Engine::Terrain::TerrainIo* io = terrain != nullptr && terrain->Io().Loaded() ? &terrain->Io() : nullptr;
  if (io == nullptr) {
    if (m_drawnIo != nullptr) m_terrain.Clear();
    m_drawnIo = nullptr;
  } else if (io != m_drawnIo || io->CompletedLoads() != m_drawnLoads) {
    // The count catches a reload into the same TerrainIo: going from 1 to 2 uploads again though
    // the pointer is equal.
    m_drawnIo = io;
    m_drawnLoads = io->CompletedLoads();
    m_terrain.Upload(*io);
  }
  // Returns only after the upload or clear above, so the terrain is current when drawing resumes.
  if (!drawn) return;
  if (m_drawnIo != nullptr) m_terrain.Draw();
  if (BrackMoor::WeatherHost* weather = world.FindComponent<BrackMoor::WeatherHost>()) {
    if (auto* scene = dynamic_cast<Engine::QVBridge::HostWeatherScene*>(&weather->Scene())) scene->Update();
  }
}

}  // namespace VORN::App
