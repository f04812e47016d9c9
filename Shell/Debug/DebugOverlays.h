#pragma once
// Two on-screen aids for development builds and test scenes:
// - LogViewer: the engine's log messages as a list of text lines, newest on top, each text shown
//   once while its line exists, at most 100 lines.
// - ScreenStats: the resolution with the refresh rate, and two frame rates: the frames counted in
//   the last whole second, and the level world's own presentation rate.
// Both draw into canvas nodes their scene gives them and are stepped once per rendered frame on
// the main thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/canvas/CanvasTree.h"
#include "platform/log/Log.h"

namespace VORN::TileSystem {
class PropPlacementControl;
}

namespace VORN::BrackMoor {

class LogViewer final : public Platform::LogSink {
 public:
  static constexpr std::size_t MaxLines = 100;

  // `logView` holds the list; `logText` is the template line (a node with a text), cloned under
  // its own parent for every line.
  LogViewer(Platform::Canvas::Canvas& canvas, Platform::Canvas::Node& logView, Platform::Canvas::Node& logText);
  ~LogViewer() override;
  LogViewer(const LogViewer&) = delete;
  LogViewer& operator=(const LogViewer&) = delete;

  // While enabled, every engine log message is queued (and still reaches the sink it replaced).
  void Enable();
  void Disable();
  bool Enabled() const noexcept { return m_enabled; }
  void Show(bool value);

  // Turns the queued messages into lines.
  void Update();
  std::size_t LineCount() const noexcept { return m_existingLogs.size(); }

  void Write(Platform::LogLevel level, std::string_view message) override;

 private:
  Platform::Canvas::Canvas& m_canvas;
  Platform::Canvas::NodeHandle m_logView;
  Platform::Canvas::NodeHandle m_logText;
  std::mutex m_pendingMutex;  // the log may be written from any thread
  std::vector<std::string> m_pendingLogs;
  std::deque<std::pair<std::string, Platform::Canvas::NodeHandle>> m_existingLogs;  // oldest first
  std::unordered_set<std::string> m_stringSet;
  bool m_enabled = false;
  Platform::LogSink* m_previous = nullptr;
};

class ScreenStats {
 public:
  struct Screen {
    int PixelWidth = 0;
    int PixelHeight = 0;
    int RefreshRate = 0;
  };
  // `text` is the node whose text shows the statistics; `worldFps` the level world's presentation
  // frame rate (0 when there is no level world or no level host).
  ScreenStats(Platform::Canvas::Node& text, std::function<int()> worldFps) : m_text(text.Handle()), m_worldFps(std::move(worldFps)) {}

  void Update(float deltaTime, const Screen& screen);
  int Fps() const noexcept { return m_fps; }
  static std::string Format(const Screen& screen, int fps, int worldFps);

 private:
  Platform::Canvas::NodeHandle m_text;
  std::function<int()> m_worldFps;
  float m_progress = 0.0f;
  std::int32_t m_counter = 0;
  std::int32_t m_fps = 0;
};

// The level scene's prop-layer overlay: while the debug switch for it is on, the names of the
// terrain's loaded prop layers (in the order the layers were added); an empty text while it is
// off. Without a terrain the text stays as it was, and the terrain is looked up again each frame.
class PropLayerInfo {
 public:
  using TerrainLookup = std::function<const TileSystem::PropPlacementControl*()>;
  PropLayerInfo(Platform::Canvas::Node& text, TerrainLookup findTerrain)
      : m_text(text.Handle()), m_findTerrain(std::move(findTerrain)) {}

  void Update();
  std::int32_t Counter() const noexcept { return m_counter; }
  const std::vector<std::string>& Layers() const noexcept { return m_layers; }

 private:
  Platform::Canvas::NodeHandle m_text;
  TerrainLookup m_findTerrain;
  const TileSystem::PropPlacementControl* m_terrainIo = nullptr;
  std::int32_t m_counter = 0;
  std::vector<std::string> m_layers;
};

}  // namespace VORN::BrackMoor
