/*
 * Collects frame times in milliseconds and draws them as coloured bars, either as a timeline or as
 * a distribution, under a row of buttons and a few labels. Update feeds the delta-time series,
 * EndOfFrame feeds the real-time series, and OnGui draws the one selected. A single overlay is
 * created on demand and dropped by Reset; the GUI plug-in list lives apart from it, so plug-ins
 * can be registered before an overlay exists. Callback lists are replaced whole by
 * compare-and-swap, while the statistics take no lock.
 */
#include "Engine/Host/Debug/PerformanceOverlay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "math/Utilities/VivideUtil.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {

namespace {

using Platform::Host::Color;

Color WithAlpha(Color color, float alpha) {
  color.a = alpha;
  return color;
}

std::unique_ptr<PerformanceStatsOverlay>& OverlaySlot() {
  static std::unique_ptr<PerformanceStatsOverlay> overlay;
  return overlay;
}

}  // namespace

// ---- PerformanceStats ----

PerformanceStats::PerformanceStats(std::size_t capacity) : m_records(std::max<std::size_t>(capacity, 1), 0.0f) {}

// Keeps two views of the same samples in step: a ring of the latest values and a count per whole
// millisecond. Once the ring is full, each new value pushes out the oldest from both.
void PerformanceStats::Add(float value) {
  // Casting NaN to an integer is undefined, and an infinite value would set the graph's scale and
  // flatten the other bars.
  if (!std::isfinite(value)) return;
  const auto bucket = [](float v) {
    constexpr float Limit = 2.0e9f;  // whole milliseconds that fit an int32
    // Truncates toward zero, so 16.7 goes into bucket 16.
    return static_cast<std::int32_t>(std::clamp(v, -Limit, Limit));
  };
  if (m_count == m_records.size()) {
    // Must run before the slot is overwritten. Emptied buckets are erased because DrawDistribution
    // takes the last key as the largest value still held.
    const auto oldest = m_distribution.find(bucket(m_records[m_first]));
    if (oldest != m_distribution.end() && --oldest->second <= 0) m_distribution.erase(oldest);
    m_records[m_first] = value;
    m_first = (m_first + 1) % m_records.size();
  } else {
    m_records[(m_first + m_count) % m_records.size()] = value;
    ++m_count;
  }
  ++m_distribution[bucket(value)];
}

void PerformanceStats::Clear() {
  // The old values stay in m_records, whose size is the capacity; a count of 0 is what hides them.
  m_first = 0;
  m_count = 0;
  m_distribution.clear();
}

float PerformanceStats::GetValueLength(float value) const noexcept { return ScaleWidth ? value / GoodThreshold : 1.0f; }

// Stacks up to four segments from y 0, each cut off at the bar's height. With thresholds 10, 20
// and 40, top 50 and height 100, a value of 30 gives a bar of 60: green 0 to 20, yellow 20 to 40,
// orange 40 to 60. The thresholds must ascend.
void PerformanceStats::Bar(float x, float width, float value, float top, float height, float alpha,
                           std::vector<GraphQuad>& out) const {
  const float bar = value / top * height;
  if (!(bar > 0.0f) || !(width > 0.0f)) return;
  const float good = GoodThreshold / top * height;
  const float ok = OkThreshold / top * height;
  const float bad = BadThreshold / top * height;
  const float greenTop = std::min(good, bar);
  out.push_back({x, 0.0f, width, greenTop, WithAlpha(Green, alpha)});
  if (bar > good) out.push_back({x, good, width, std::min(ok, bar) - good, WithAlpha(Yellow, alpha)});
  if (bar > ok) out.push_back({x, ok, width, std::min(bad, bar) - ok, WithAlpha(Orange, alpha)});
  if (bar > bad) out.push_back({x, bad, width, bar - bad, WithAlpha(Red, alpha)});
}

void PerformanceStats::GuideLines(float width, float top, float height, float alpha, std::vector<GraphQuad>& out) const {
  const float lineAlpha = alpha * 0.2f;
  const float good = GoodThreshold / top * height;
  // Thresholds ascend, so once one line falls outside the graph the higher ones do too.
  if (!(good < height)) return;
  out.push_back({0.0f, good, width, 1.0f, WithAlpha(Green, lineAlpha)});
  const float ok = OkThreshold / top * height;
  if (!(ok < height)) return;
  out.push_back({0.0f, ok, width, 1.0f, WithAlpha(Yellow, lineAlpha)});
  const float bad = BadThreshold / top * height;
  if (bad < height) out.push_back({0.0f, bad, width, 1.0f, WithAlpha(Red, lineAlpha)});
}

std::pair<float, std::size_t> PerformanceStats::TimelineTop(float width) const {
  float used = 0.0f;
  float largest = OkThreshold;
  std::size_t fit = 0;
  for (std::size_t i = m_count; i-- > 0;) {
    const float value = Record(i);
    const float length = std::max(0.0f, GetValueLength(value));
    // Stops at the first record that does not fit, so no gap appears: in a width of 10, lengths 4,
    // 5 and 3 give two bars.
    if (used + length > width) break;
    used += length;
    largest = std::max(largest, value);
    ++fit;
  }
  return {1.1f * largest, fit};
}

void PerformanceStats::DrawTimeline(float width, float height, float alpha, std::vector<GraphQuad>& out) const {
  out.push_back({0.0f, 0.0f, width, height, WithAlpha(Black, alpha)});
  const auto [top, fit] = TimelineTop(width);
  float right = width;
  for (std::size_t k = 0; k < fit; ++k) {
    const float value = Record(m_count - 1 - k);
    // Must match the length used in TimelineTop, or the bars would overrun the left edge.
    const float length = std::max(0.0f, GetValueLength(value));
    Bar(right - length, length, value, top, height, alpha, out);
    right -= length;
  }
  GuideLines(width, top, height, alpha, out);
}

void PerformanceStats::DrawDistribution(float width, float height, float alpha, std::vector<GraphQuad>& out) const {
  out.push_back({0.0f, 0.0f, width, height, WithAlpha(Black, alpha)});
  if (m_distribution.empty()) return;
  double total = 0.0;
  // A bucket's share of the width is its bar length times its count. With ScaleWidth, 10 frames of
  // 10 ms and 5 of 40 ms split a width of 300 into 100 and 200; without it, into 200 and 100.
  for (const auto& [key, count] : m_distribution) total += std::max(0.0f, GetValueLength(static_cast<float>(key))) * count;
  const float top = 1.1f * std::max(OkThreshold, static_cast<float>(m_distribution.rbegin()->first));
  // With scaled widths the total is 0 when no bucket lies above 0, and the division below would
  // fail.
  if (total > 0.0) {
    double before = 0.0;
    for (const auto& [key, count] : m_distribution) {
      const double own = std::max(0.0f, GetValueLength(static_cast<float>(key))) * count;
      const float left = static_cast<float>(width * before / total);
      // Both edges come from the running sum, so neighbouring bars meet and rounding does not
      // build up.
      const float right = static_cast<float>(width * (before + own) / total);
      Bar(left, right - left, static_cast<float>(key), top, height, alpha, out);
      before += own;
    }
  }
  GuideLines(width, top, height, alpha, out);
}

// ---- Callback lists ----

template <class T>
std::int32_t PerformanceStatsOverlay::CallbackList<T>::Add(T callback) {
  const std::int32_t id = ++LastId;
  auto current = List.load();
  for (;;) {
    auto next = std::make_shared<std::vector<std::pair<std::int32_t, T>>>(current ? *current : std::vector<std::pair<std::int32_t, T>>{});
    // Copied, not moved, because a failed exchange builds the list again and needs the callback
    // once more.
    next->emplace_back(id, callback);
    std::shared_ptr<const std::vector<std::pair<std::int32_t, T>>> replacement = std::move(next);
    // A failed exchange loads the list now in place into current, so the retry keeps another
    // thread's change.
    if (List.compare_exchange_weak(current, replacement)) return id;
  }
}

template <class T>
void PerformanceStatsOverlay::CallbackList<T>::Remove(std::int32_t id) {
  auto current = List.load();
  for (;;) {
    if (!current) return;
    // The published list is never edited; a reader already holding it keeps the old entries,
    // including the removed one.
    auto next = std::make_shared<std::vector<std::pair<std::int32_t, T>>>(*current);
    std::erase_if(*next, [id](const auto& entry) { return entry.first == id; });
    std::shared_ptr<const std::vector<std::pair<std::int32_t, T>>> replacement = std::move(next);
    if (List.compare_exchange_weak(current, replacement)) return;
  }
}

PerformanceStatsOverlay::CallbackList<PerformanceStatsOverlay::GuiPlugin>& PerformanceStatsOverlay::Plugins() {
  static CallbackList<GuiPlugin> plugins;
  return plugins;
}

std::int32_t PerformanceStatsOverlay::AddOnGuiPlugin(GuiPlugin plugin) { return Plugins().Add(std::move(plugin)); }
void PerformanceStatsOverlay::RemoveOnGuiPlugin(std::int32_t id) { Plugins().Remove(id); }
std::int32_t PerformanceStatsOverlay::AddOnUpdate(Callback callback) { return m_onUpdate.Add(std::move(callback)); }
void PerformanceStatsOverlay::RemoveOnUpdate(std::int32_t id) { m_onUpdate.Remove(id); }
std::int32_t PerformanceStatsOverlay::AddOnEndOfFrame(Callback callback) { return m_onEndOfFrame.Add(std::move(callback)); }
void PerformanceStatsOverlay::RemoveOnEndOfFrame(std::int32_t id) { m_onEndOfFrame.Remove(id); }

// ---- The overlay ----

PerformanceStatsOverlay& PerformanceStatsOverlay::GetOrCreate() {
  auto& slot = OverlaySlot();
  if (!slot) slot.reset(new PerformanceStatsOverlay());
  return *slot;
}

PerformanceStatsOverlay* PerformanceStatsOverlay::Existing() noexcept { return OverlaySlot().get(); }

// Destroys the overlay, so references from GetOrCreate dangle afterwards. LastId is not reset, so
// an old plug-in id cannot remove a plug-in added later.
void PerformanceStatsOverlay::Reset() {
  OverlaySlot().reset();
  Plugins().List.store(nullptr);
}

void PerformanceStatsOverlay::SetPreferences(Platform::Preferences* preferences) noexcept { m_preferences = preferences; }

void PerformanceStatsOverlay::Show(Platform::Preferences* preferences) {
  Platform::Preferences& store = preferences != nullptr ? *preferences : Platform::Preferences::Shared();
  store.SetInt(PlayerPrefsKey, 1);
  PerformanceStatsOverlay& overlay = GetOrCreate();
  overlay.m_preferences = &store;
  // On a visible overlay a further call flips the details instead of hiding it.
  if (overlay.m_show) overlay.m_showDetails = !overlay.m_showDetails;
  else overlay.m_show = true;
}

void PerformanceStatsOverlay::MaybeShow(const std::filesystem::path& dataFolder, Platform::Preferences* preferences) {
  Platform::Preferences& store = preferences != nullptr ? *preferences : Platform::Preferences::Shared();
  std::error_code error;
  // The error_code overload yields false on failure instead of throwing. An empty folder is
  // skipped, as the marker would then be looked up in the working directory.
  const bool marker = !dataFolder.empty() && std::filesystem::exists(dataFolder / MarkerFile, error);
  // Show stores the preference, so an overlay opened by the marker file keeps opening after the
  // file is gone, until Hide is pressed.
  if (store.GetInt(PlayerPrefsKey, 0) != 0 || marker) Show(&store);
}

void PerformanceStatsOverlay::Update(float deltaTime) {
  m_deltaTimeStats.Add(deltaTime * 1000.0f);
  m_onUpdate.Invoke();
}

void PerformanceStatsOverlay::EndOfFrame(double realTimeSinceStartup) {
  // The first call has no earlier time to subtract, so it only starts the clock and runs no
  // callbacks.
  if (!m_clockStarted) {
    m_clockStarted = true;
    m_lastRealTime = realTimeSinceStartup;
    return;
  }
  // Subtracted as doubles before narrowing: at 100,000 seconds a float moves in steps of about 8
  // ms.
  m_realTimeStats.Add(static_cast<float>((realTimeSinceStartup - m_lastRealTime) * 1000.0));
  m_lastRealTime = realTimeSinceStartup;
  m_onEndOfFrame.Invoke();
}

void PerformanceStatsOverlay::Clear() {
  m_deltaTimeStats.Clear();
  m_realTimeStats.Clear();
}

void PerformanceStatsOverlay::OnGui(OverlayGui& gui, const std::vector<std::string>& cachedOperations) {
  if (!m_show) return;
  const float width = gui.ScreenWidth();
  const float height = gui.ScreenHeight();
  // 1. The buttons.
  gui.BeginButtonRow(static_cast<int>(width) / 32);
  if (m_showDetails) {
    if (gui.Button(m_timeline ? "Timeline" : "Distribution")) m_timeline = !m_timeline;
    if (gui.Button(m_current == &m_deltaTimeStats ? "DeltaTime" : "RealTime"))
      m_current = m_current == &m_deltaTimeStats ? &m_realTimeStats : &m_deltaTimeStats;
    if (gui.Button("Clear")) Clear();
  }
  if (gui.Button("Hide")) {
    (m_preferences != nullptr ? *m_preferences : Platform::Preferences::Shared()).SetInt(PlayerPrefsKey, 0);
    // No return here, because the button row must still be closed; the graph is skipped by the
    // later check of m_show.
    m_show = false;
  }
  if (gui.Button("Assets")) m_assets = !m_assets;
  if (gui.Button(VivideUtil::EnablePause() ? "PauseAsests" : "LoadAssets")) VivideUtil::EnablePause() = !VivideUtil::EnablePause();
  // The button is drawn only while paused, since the first operand is tested first.
  if (VivideUtil::Pause() && gui.Button("Unpase")) VivideUtil::Pause() = false;
  gui.EndButtonRow();
  // 2, 3. The labels.
  const int labelSize = static_cast<int>(width) / 64;
  if (VivideUtil::Pause()) gui.Label("Paused: " + VivideUtil::PauseReason().value_or(""), labelSize);
  if (m_assets) {
    gui.Label(fmt::format("CachedOps: {0}", cachedOperations.size()), labelSize);
    // Lists at most the first five, while the label above gives the full count.
    for (std::size_t i = 0; i < cachedOperations.size() && i < 5; ++i) gui.Label(cachedOperations[i], labelSize);
  }
  // 4. The plug-ins.
  Plugins().Invoke(gui);
  // 5. The graph, in the bottom third.
  if (!m_show || !gui.Repaint()) return;
  // On a 1920 by 1080 screen this is x 50, y 720, width 1820 and height 360.
  const GuiRect rect{50.0f, 2.0f * height / 3.0f, width - 100.0f, height / 3.0f};
  // Clearing keeps the vector's storage for the next repaint.
  m_quads.clear();
  if (m_timeline) CurrentStats().DrawTimeline(rect.Width, rect.Height, Alpha, m_quads);
  else CurrentStats().DrawDistribution(rect.Width, rect.Height, Alpha, m_quads);
  gui.Quads(rect, m_quads);
}

}  // namespace VORN::Engine::QVBridge
