#pragma once
// The shell's own scene as the app-level scripts fill it through QuarneManager.LoadTerrain and
// LoadWeather, drawn in `vorn shell`'s window (or its headless picture) through the loop's main
// camera: the terrain of the scene's TerrainHost (its tiles, with the terrain drawing a level
// uses) and the weather of its WeatherHost (the light, the camera's background colour, the rain,
// ripple, snow, cloud and star particles of the weather scene a drawn game uses). While it lives,
// every new WeatherHost drives such a scene over the loop. Main thread only.

#include <cstdint>

#include "Terrain/Loader/TerrainDrawing.h"
#include "platform/host/FrameLoop.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::Engine::Terrain {
class TerrainIo;
}

namespace VORN::App {

class ShellSceneDrawing {
 public:
  // `loop` must outlive this, and every weather host made while this lives must go first.
  explicit ShellSceneDrawing(Platform::Host::FrameLoop& loop);
  ~ShellSceneDrawing();
  ShellSceneDrawing(const ShellSceneDrawing&) = delete;
  ShellSceneDrawing& operator=(const ShellSceneDrawing&) = delete;

  // Once a rendered frame, after the world's frame: queues the terrain's draw (a terrain loaded
  // since the last frame replaces the drawn one; none when the scene has no loaded terrain) and
  // advances and queues the weather's particles. `drawn` false (a level is drawn in the window,
  // with a terrain and weather of its own): nothing of the shell's scene is drawn this frame.
  void Frame(Platform::SceneWorld& world, bool drawn);

 private:
  Engine::Terrain::TerrainDrawing m_terrain;
  const Engine::Terrain::TerrainIo* m_drawnIo = nullptr;
  std::uint64_t m_drawnLoads = 0;
};

}  // namespace VORN::App
