/*
 * Feeds three independent text overlays from the log, a frame counter and the terrain's layer
 * list. Log messages take two steps: Write queues them under a mutex on the logging thread, and
 * Update later turns them into canvas nodes. Nodes are held by handle and resolved on use, so an
 * overlay whose node is gone skips its drawing.
 */
#include "Shell/Debug/DebugOverlays.h"

#include <cstdio>

#include "Engine/Simulation/World/DebugToggle.h"
#include "Terrain/Props/PropPlacementControl.h"

namespace VORN::BrackMoor {

namespace Canvas = Platform::Canvas;

LogViewer::LogViewer(Canvas::Canvas& canvas, Canvas::Node& logView, Canvas::Node& logText)
    : m_canvas(canvas), m_logView(logView.Handle()), m_logText(logText.Handle()) {}

LogViewer::~LogViewer() { Disable(); }

void LogViewer::Enable() {
  // A second Enable would get this viewer back as m_previous, and Write would then forward to
  // itself without end.
  if (m_enabled) return;
  m_enabled = true;
  m_previous = Platform::Log::SetSink(this);
}

void LogViewer::Disable() {
  if (!m_enabled) return;
  m_enabled = false;
  Platform::Log::SetSink(m_previous);
  m_previous = nullptr;
  // Messages that arrived while enabled but were not shown yet are not shown later either.
  std::lock_guard lock(m_pendingMutex);
  m_pendingLogs.clear();
}

void LogViewer::Show(bool value) {
  if (Canvas::Node* view = m_logView.Get()) view->SetActive(value);
}

// The lock covers only the append: a sink that logs again while forwarding would otherwise block
// on a mutex its own thread holds.
void LogViewer::Write(Platform::LogLevel level, std::string_view message) {
  {
    std::lock_guard lock(m_pendingMutex);
    m_pendingLogs.emplace_back(message);
  }
  (m_previous ? *m_previous : Platform::Log::DefaultSink()).Write(level, message);
}

void LogViewer::Update() {
  std::vector<std::string> pending;
  {
    std::lock_guard lock(m_pendingMutex);
    // One swap keeps the lock short and lets node creation run unlocked. The batch is dropped if
    // the template is gone.
    pending.swap(m_pendingLogs);
  }
  Canvas::Node* templateLine = m_logText.Get();
  if (templateLine == nullptr || templateLine->Parent() == nullptr) return;
  for (std::string& text : pending) {
    if (m_stringSet.count(text) != 0) continue;  // shown once while its line exists
    Canvas::Node& line = m_canvas.Instantiate(*templateLine, *templateLine->Parent());
    line.SetAsFirstSibling();  // newest on top
    if (!line.TextComponent) line.TextComponent.emplace();
    line.TextComponent->Value = text;
    line.SetActive(true);
    // Copied into the set before the text is moved into the list. Both must hold the same texts,
    // or a text would stay suppressed after its line went.
    m_stringSet.insert(text);
    m_existingLogs.emplace_back(std::move(text), line.Handle());
    // The 101st line pushes out the oldest, whose text may then be shown again.
    if (m_existingLogs.size() > MaxLines) {
      auto& [oldest, node] = m_existingLogs.front();
      m_stringSet.erase(oldest);
      if (Canvas::Node* gone = node.Get()) m_canvas.Destroy(*gone);
      m_existingLogs.pop_front();
    }
  }
}

std::string ScreenStats::Format(const Screen& screen, int fps, int worldFps) {
  char text[160];
  std::snprintf(text, sizeof text, "Resolution: %d x %d @ %d\nTamso FPS: %d\nECS  FPS: %d\n", screen.PixelWidth,
                screen.PixelHeight, screen.RefreshRate, fps, worldFps);
  return text;
}

void ScreenStats::Update(float deltaTime, const Screen& screen) {
  m_progress += deltaTime;
  ++m_counter;
  if (m_progress >= 1.0f) {
    m_fps = m_counter;
    m_counter = 0;
    // The remainder carries over: four frames of 0.3 s reach 1.2, giving 4 and leaving 0.2, so the
    // next count closes after three, at 1.1.
    m_progress -= 1.0f;
  }
  Canvas::Node* node = m_text.Get();
  if (node == nullptr) return;
  if (!node->TextComponent) node->TextComponent.emplace();
  node->TextComponent->Value = Format(screen, m_fps, m_worldFps ? m_worldFps() : 0);
}

void PropLayerInfo::Update() {
  Canvas::Node* node = m_text.Get();
  auto setText = [node](std::string text) {
    if (node == nullptr) return;
    if (!node->TextComponent) node->TextComponent.emplace();
    node->TextComponent->Value = std::move(text);
  };
  if (!Engine::Simulation::DebugToggle::ShowPropLayerInfo) {
    setText("");
    return;
  }
  // Once found, the terrain is kept and not looked up again, so it has to outlive this overlay's
  // updates.
  if (m_terrainIo == nullptr && m_findTerrain) m_terrainIo = m_findTerrain();
  if (m_terrainIo == nullptr) return;
  m_layers.clear();
  for (const std::int32_t id : m_terrainIo->LayerOrder()) {
    const auto layer = m_terrainIo->PropLayerDict.find(id);
    // With the order 3, 1, 2 and layer 1 not loaded, the names of 3 and 2 are listed and the
    // counter is 2.
    if (layer != m_terrainIo->PropLayerDict.end() && layer->second.IsLoaded) m_layers.push_back(layer->second.LayerName);
  }
  m_counter = static_cast<std::int32_t>(m_layers.size());
  std::string text = "Loaded PropLayers: " + std::to_string(m_counter) + "\n";
  for (const std::string& name : m_layers) text += "Layer " + name + " \n";
  setText(std::move(text));
}

}  // namespace VORN::BrackMoor
