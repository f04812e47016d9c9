#pragma once
// PerformanceStatsOverlay: a developer overlay over the whole app. It measures every rendered
// frame twice (the engine's frame delta time, and the real time between two frame ends), keeps
// the latest samples of each series in a bounded ring, and draws either a timeline of the latest
// frames or the distribution of the kept frame times as bars banded green, yellow, orange and
// red against 16, 33 and 100 milliseconds. Its button row switches the graph, the series and
// the asset list, clears the samples, hides the overlay, and controls the debug pause of asset
// loads (VivideUtil::EnablePause, Pause); other components add lines through OnGuiPlugins.
//
// The overlay draws through an immediate-mode GUI it is handed (OverlayGui): `vorn play` gives
// it one over the window. One overlay lives per process (GetOrCreate) until Reset. Sampling and
// drawing: main thread; adding and removing callbacks is safe from any thread (each list is
// replaced atomically).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/HostMath.h"

namespace VORN::Platform {
class Preferences;
}

namespace VORN::Engine::QVBridge {

// A filled rectangle of a graph in the graph rectangle's own coordinates: x to the right, y up
// from the bottom edge.
struct GraphQuad {
  float X = 0.0f, Y = 0.0f, Width = 0.0f, Height = 0.0f;
  Platform::Host::Color Color;
  friend bool operator==(const GraphQuad&, const GraphQuad&) = default;
};

// A screen rectangle: x from the left, y from the top (the GUI's own coordinates).
struct GuiRect {
  float X = 0.0f, Y = 0.0f, Width = 0.0f, Height = 0.0f;
};

// The immediate-mode GUI the overlay draws with, one call per element in layout order.
class OverlayGui {
 public:
  virtual ~OverlayGui() = default;
  virtual float ScreenWidth() const = 0;
  virtual float ScreenHeight() const = 0;
  // Whether this pass is the one that paints (graphs are drawn only then).
  virtual bool Repaint() const = 0;
  // A horizontal boxed row of buttons of that font size (pixels).
  virtual void BeginButtonRow(int fontSize) = 0;
  // True when the button was clicked in this pass.
  virtual bool Button(std::string_view label) = 0;
  virtual void EndButtonRow() = 0;
  // A bold red label of that font size, below the row.
  virtual void Label(std::string_view text, int fontSize) = 0;
  // A toggle showing `value` with `label`; the value after this pass (flipped by a click). A GUI
  // without toggles of its own draws it as a one-button row, marked when on.
  virtual bool Toggle(bool value, std::string_view label) {
    BeginButtonRow(ToggleFontSize);
    const bool clicked = Button(value ? std::string(label) + " [x]" : std::string(label) + " [ ]");
    EndButtonRow();
    return clicked ? !value : value;
  }
  static constexpr int ToggleFontSize = 16;
  // Filled quads in `rect`'s own coordinates.
  virtual void Quads(const GuiRect& rect, const std::vector<GraphQuad>& quads) = 0;
};

// One series of frame times in milliseconds.
class PerformanceStats {
 public:
  // The ring's size: ten minutes at 60 frames a second; older samples drop out (and out of the
  // distribution).
  static constexpr std::size_t DefaultCapacity = 36000;
  static constexpr Platform::Host::Color Green{0.0f, 1.0f, 0.0f, 1.0f};
  static constexpr Platform::Host::Color Yellow{1.0f, 1.0f, 0.0f, 1.0f};
  static constexpr Platform::Host::Color Orange{1.0f, 0.5f, 0.0f, 1.0f};
  static constexpr Platform::Host::Color Red{1.0f, 0.0f, 0.0f, 1.0f};
  static constexpr Platform::Host::Color Black{0.0f, 0.0f, 0.0f, 1.0f};

  explicit PerformanceStats(std::size_t capacity = DefaultCapacity);

  float GoodThreshold = 16.0f;
  float OkThreshold = 33.0f;
  float BadThreshold = 100.0f;
  bool ScaleWidth = true;  // a sample's drawn width grows with its duration

  // Appends a sample (a value that is not finite is dropped); its bucket is the value truncated
  // toward zero. The oldest sample goes when the ring is full.
  void Add(float value);
  void Clear();
  // value / GoodThreshold with ScaleWidth, else 1.
  float GetValueLength(float value) const noexcept;

  std::size_t Count() const noexcept { return m_count; }
  std::size_t Capacity() const noexcept { return m_records.size(); }
  // The sample at `index`, 0 the oldest kept.
  float Record(std::size_t index) const { return m_records[(m_first + index) % m_records.size()]; }
  // Whole milliseconds to the number of kept samples, ascending.
  const std::map<std::int32_t, std::int32_t>& Distribution() const noexcept { return m_distribution; }

  // The graphs, appended to `out` in drawing order in a rectangle of width x height: the black
  // background, the bars (up to four bands each), then the guide lines (one pixel high).
  void DrawTimeline(float width, float height, float alpha, std::vector<GraphQuad>& out) const;
  void DrawDistribution(float width, float height, float alpha, std::vector<GraphQuad>& out) const;
  // The vertical scale's top of the timeline for a width (1.1 x the largest of OkThreshold and
  // the samples that fit) and how many of the newest samples fit.
  std::pair<float, std::size_t> TimelineTop(float width) const;

 private:
  void Bar(float x, float width, float value, float top, float height, float alpha, std::vector<GraphQuad>& out) const;
  void GuideLines(float width, float top, float height, float alpha, std::vector<GraphQuad>& out) const;

  std::vector<float> m_records;
  std::size_t m_first = 0;
  std::size_t m_count = 0;
  std::map<std::int32_t, std::int32_t> m_distribution;
};

class PerformanceStatsOverlay {
 public:
  static constexpr std::string_view PlayerPrefsKey = "PerformanceStatsOverlay.Show";
  static constexpr std::string_view MarkerFile = "enable_perf.txt";
  static constexpr float Alpha = 0.3f;

  // The process's overlay, made on first use.
  static PerformanceStatsOverlay& GetOrCreate();
  // Whether one exists, without making it.
  static PerformanceStatsOverlay* Existing() noexcept;
  // Stores the preference = 1 and gets or makes the overlay; a shown overlay flips its detail
  // buttons, a hidden one is shown. `preferences` none: the shared store.
  static void Show(Platform::Preferences* preferences = nullptr);
  // Show() when the preference is not 0, or when `dataFolder` holds the marker file.
  static void MaybeShow(const std::filesystem::path& dataFolder, Platform::Preferences* preferences = nullptr);
  // Drops the overlay and its plug-ins (tests, the end of the app).
  static void Reset();

  using GuiPlugin = std::function<void(OverlayGui&)>;
  using Callback = std::function<void()>;
  // Plug-ins drawn inside the overlay's layout while it is shown; the id removes one.
  static std::int32_t AddOnGuiPlugin(GuiPlugin plugin);
  static void RemoveOnGuiPlugin(std::int32_t id);
  // Called after each delta-time sample and each real-time sample.
  std::int32_t AddOnUpdate(Callback callback);
  void RemoveOnUpdate(std::int32_t id);
  std::int32_t AddOnEndOfFrame(Callback callback);
  void RemoveOnEndOfFrame(std::int32_t id);

  // The frame update: the engine's delta time (seconds) as a sample.
  void Update(float deltaTime);
  // The end of a frame: the real time since start-up (seconds); the first call only starts
  // the clock.
  void EndOfFrame(double realTimeSinceStartup);
  // One GUI pass (nothing while hidden). `cachedOperations` lists the asset loads to show.
  void OnGui(OverlayGui& gui, const std::vector<std::string>& cachedOperations = {});
  void Clear();

  bool Shown() const noexcept { return m_show; }
  bool ShowDetails() const noexcept { return m_showDetails; }
  bool Timeline() const noexcept { return m_timeline; }
  bool ShowsAssets() const noexcept { return m_assets; }
  // The series shown: the real-time one until the delta-time one is chosen.
  const PerformanceStats& CurrentStats() const noexcept { return m_current != nullptr ? *m_current : m_realTimeStats; }
  PerformanceStats& DeltaTimeStats() noexcept { return m_deltaTimeStats; }
  PerformanceStats& RealTimeStats() noexcept { return m_realTimeStats; }
  void SetPreferences(Platform::Preferences* preferences) noexcept;

 private:
  PerformanceStatsOverlay() = default;
  template <class T>
  struct CallbackList {
    std::atomic<std::shared_ptr<const std::vector<std::pair<std::int32_t, T>>>> List;
    std::atomic<std::int32_t> LastId{0};
    std::int32_t Add(T callback);
    void Remove(std::int32_t id);
    template <class... Args>
    void Invoke(Args&... args) const {
      const auto list = List.load();
      if (list)
        for (const auto& entry : *list) entry.second(args...);
    }
  };
  static CallbackList<GuiPlugin>& Plugins();

  Platform::Preferences* m_preferences = nullptr;
  bool m_show = false;
  bool m_showDetails = false;
  bool m_timeline = true;
  bool m_assets = false;
  bool m_clockStarted = false;
  double m_lastRealTime = 0.0;
  PerformanceStats m_deltaTimeStats;
  PerformanceStats m_realTimeStats;
  const PerformanceStats* m_current = nullptr;
  CallbackList<Callback> m_onUpdate;
  CallbackList<Callback> m_onEndOfFrame;
  std::vector<GraphQuad> m_quads;  // kept for its capacity
};

}  // namespace VORN::Engine::QVBridge
