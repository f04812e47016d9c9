// The performance overlay: the samples' buckets and bounded ring, the two graphs' bars, widths,
// scale and guide lines, and the GUI pass's buttons and labels.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {
namespace {

bool SameColor(Platform::Host::Color a, Platform::Host::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The bars of a graph: its quads but the background and the one-pixel guide lines.
std::vector<GraphQuad> Bars(const std::vector<GraphQuad>& quads) {
  std::vector<GraphQuad> bars;
  for (std::size_t i = 1; i < quads.size(); ++i)
    if (!(quads[i].Height == 1.0f && quads[i].X == 0.0f)) bars.push_back(quads[i]);
  return bars;
}
std::vector<GraphQuad> Lines(const std::vector<GraphQuad>& quads) {
  std::vector<GraphQuad> lines;
  for (std::size_t i = 1; i < quads.size(); ++i)
    if (quads[i].Height == 1.0f && quads[i].X == 0.0f) lines.push_back(quads[i]);
  return lines;
}

TEST(PerformanceStatsTest, SamplesFallIntoWholeMillisecondBucketsInABoundedRing) {
  PerformanceStats stats(4);
  for (const float value : {16.9f, 0.4f, 16.2f, -0.5f}) stats.Add(value);
  const std::map<std::int32_t, std::int32_t> expected{{0, 2}, {16, 2}};  // -0.5 truncates toward zero
  EXPECT_EQ(stats.Distribution(), expected);
  stats.Add(std::numeric_limits<float>::quiet_NaN());  // dropped
  stats.Add(std::numeric_limits<float>::infinity());
  EXPECT_EQ(stats.Count(), 4u);
  // A full ring drops its oldest sample, from the histogram too.
  stats.Add(33.0f);
  ASSERT_EQ(stats.Count(), 4u);
  EXPECT_FLOAT_EQ(stats.Record(0), 0.4f);
  EXPECT_FLOAT_EQ(stats.Record(3), 33.0f);
  const std::map<std::int32_t, std::int32_t> after{{0, 2}, {16, 1}, {33, 1}};
  EXPECT_EQ(stats.Distribution(), after);
  // A sample too large for a bucket number still counts, in the last one.
  stats.Add(1.0e30f);
  EXPECT_EQ(stats.Distribution().rbegin()->first, 2000000000);
  for (int i = 0; i < 100000; ++i) stats.Add(static_cast<float>(i));
  EXPECT_EQ(stats.Count(), 4u);
  EXPECT_LE(stats.Distribution().size(), 4u);
  stats.Clear();
  EXPECT_EQ(stats.Count(), 0u);
  EXPECT_TRUE(stats.Distribution().empty());
}

TEST(PerformanceStatsTest, TimelineWidthsScaleAndBands) {
  PerformanceStats stats;
  EXPECT_FLOAT_EQ(stats.GetValueLength(32.0f), 2.0f);
  stats.ScaleWidth = false;
  EXPECT_FLOAT_EQ(stats.GetValueLength(32.0f), 1.0f);
  stats.ScaleWidth = true;

  // Below 33 ms everywhere: the top is 1.1 x 33 and the red guide line is not drawn.
  stats.Add(16.0f);
  stats.Add(32.0f);
  std::vector<GraphQuad> quads;
  stats.DrawTimeline(100.0f, 363.0f, 0.3f, quads);
  ASSERT_FALSE(quads.empty());
  EXPECT_EQ(quads[0], (GraphQuad{0.0f, 0.0f, 100.0f, 363.0f, {0.0f, 0.0f, 0.0f, 0.3f}}));
  EXPECT_FLOAT_EQ(stats.TimelineTop(100.0f).first, 1.1f * 33.0f);
  const std::vector<GraphQuad> bars = Bars(quads);
  // The newest (32 ms, 2 wide) at the right edge: green to 16 ms, yellow above; then the 16 ms
  // frame (1 wide) left of it, green only.
  ASSERT_EQ(bars.size(), 3u);
  const float scale = 363.0f / (1.1f * 33.0f);
  EXPECT_FLOAT_EQ(bars[0].X, 98.0f);
  EXPECT_FLOAT_EQ(bars[0].Width, 2.0f);
  EXPECT_TRUE(SameColor(bars[0].Color, PerformanceStats::Green));
  EXPECT_FLOAT_EQ(bars[0].Height, 16.0f * scale);
  EXPECT_TRUE(SameColor(bars[1].Color, PerformanceStats::Yellow));
  EXPECT_FLOAT_EQ(bars[1].Y, 16.0f * scale);
  EXPECT_NEAR(bars[1].Y + bars[1].Height, 32.0f * scale, 1e-3);
  EXPECT_FLOAT_EQ(bars[2].X, 97.0f);
  EXPECT_FLOAT_EQ(bars[2].Width, 1.0f);
  EXPECT_FLOAT_EQ(bars[0].Width, 2.0f * bars[2].Width) << "a 32 ms frame is twice as wide as a 16 ms one";
  const std::vector<GraphQuad> lines = Lines(quads);
  ASSERT_EQ(lines.size(), 2u) << "green and yellow guides, no red one";
  EXPECT_TRUE(SameColor(lines[0].Color, PerformanceStats::Green));
  EXPECT_FLOAT_EQ(lines[0].Color.a, 0.3f * 0.2f);
  EXPECT_TRUE(SameColor(lines[1].Color, PerformanceStats::Yellow));

  // A 150 ms frame: all four bands, and the top follows it.
  stats.Add(150.0f);
  quads.clear();
  stats.DrawTimeline(100.0f, 363.0f, 0.3f, quads);
  EXPECT_FLOAT_EQ(stats.TimelineTop(100.0f).first, 1.1f * 150.0f);
  std::vector<GraphQuad> newest = Bars(quads);
  newest.resize(4);
  EXPECT_TRUE(SameColor(newest[2].Color, PerformanceStats::Orange));
  EXPECT_TRUE(SameColor(newest[3].Color, PerformanceStats::Red));
  EXPECT_EQ(Lines(quads).size(), 3u);

  // Only the newest frames that fit the width are drawn: a newest frame wider than the graph
  // leaves none, and the top is 1.1 x 33 again.
  stats.Add(2000.0f);  // 125 wide
  quads.clear();
  stats.DrawTimeline(100.0f, 363.0f, 0.3f, quads);
  EXPECT_EQ(stats.TimelineTop(100.0f).second, 0u);
  EXPECT_TRUE(Bars(quads).empty());
}

TEST(PerformanceStatsTest, DistributionBucketsAreAsWideAsTheirTime) {
  PerformanceStats stats;
  std::vector<GraphQuad> quads;
  stats.DrawDistribution(300.0f, 100.0f, 0.3f, quads);
  EXPECT_EQ(quads.size(), 1u) << "an empty histogram draws only the background";
  for (const float value : {16.5f, 16.2f, 32.7f}) stats.Add(value);
  quads.clear();
  stats.DrawDistribution(300.0f, 100.0f, 0.3f, quads);
  const std::vector<GraphQuad> bars = Bars(quads);
  // The 16 ms bucket with two samples and the 32 ms bucket with one are equally wide.
  ASSERT_EQ(bars.size(), 3u);  // 16: green; 32: green and yellow
  EXPECT_FLOAT_EQ(bars[0].X, 0.0f);
  EXPECT_FLOAT_EQ(bars[0].Width, 150.0f);
  EXPECT_FLOAT_EQ(bars[1].X, 150.0f);
  EXPECT_FLOAT_EQ(bars[1].Width, 150.0f);
  EXPECT_FLOAT_EQ(bars[0].Height, 16.0f / (1.1f * 33.0f) * 100.0f);
  // Without ScaleWidth every sample is as wide as another.
  stats.ScaleWidth = false;
  quads.clear();
  stats.DrawDistribution(300.0f, 100.0f, 0.3f, quads);
  EXPECT_FLOAT_EQ(Bars(quads)[0].Width, 200.0f);
}

// A GUI that records the pass and clicks the button of one label.
struct RecordingGui final : OverlayGui {
  float ScreenWidth() const override { return 1280.0f; }
  float ScreenHeight() const override { return 720.0f; }
  bool Repaint() const override { return true; }
  void BeginButtonRow(int fontSize) override { rowFont = fontSize; }
  bool Button(std::string_view label) override {
    buttons.emplace_back(label);
    return label == click;
  }
  void EndButtonRow() override {}
  void Label(std::string_view text, int fontSize) override {
    labels.emplace_back(text);
    labelFont = fontSize;
  }
  void Quads(const GuiRect& r, const std::vector<GraphQuad>& q) override {
    rect = r;
    quads = q;
  }
  void Pass(PerformanceStatsOverlay& overlay, std::string clicked = {}, const std::vector<std::string>& ops = {}) {
    buttons.clear();
    labels.clear();
    quads.clear();
    click = std::move(clicked);
    overlay.OnGui(*this, ops);
  }
  std::string click;
  std::vector<std::string> buttons, labels;
  int rowFont = 0, labelFont = 0;
  GuiRect rect;
  std::vector<GraphQuad> quads;
};

struct OverlayTest : ::testing::Test {
  OverlayTest() { PerformanceStatsOverlay::Reset(); }
  ~OverlayTest() override {
    PerformanceStatsOverlay::Reset();
    VivideUtil::EnablePause() = false;
    VivideUtil::Pause() = false;
    VivideUtil::PauseReason().reset();
  }
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
};

TEST_F(OverlayTest, ButtonRowLabelsAndGraph) {
  PerformanceStatsOverlay::Show(&preferences);
  PerformanceStatsOverlay& overlay = PerformanceStatsOverlay::GetOrCreate();
  EXPECT_EQ(preferences.GetInt(PerformanceStatsOverlay::PlayerPrefsKey), 1);
  RecordingGui gui;
  gui.Pass(overlay);
  EXPECT_EQ(gui.buttons, (std::vector<std::string>{"Hide", "Assets", "LoadAssets"}));
  EXPECT_EQ(gui.rowFont, 1280 / 32);
  EXPECT_FLOAT_EQ(gui.rect.X, 50.0f);
  EXPECT_FLOAT_EQ(gui.rect.Y, 480.0f);
  EXPECT_FLOAT_EQ(gui.rect.Width, 1180.0f);
  EXPECT_FLOAT_EQ(gui.rect.Height, 240.0f);
  ASSERT_EQ(gui.quads.size(), 3u) << "the background and two guide lines of an empty timeline";

  // Show() on a shown overlay brings the details.
  PerformanceStatsOverlay::Show(&preferences);
  gui.Pass(overlay, "Timeline");
  EXPECT_EQ(gui.buttons, (std::vector<std::string>{"Timeline", "RealTime", "Clear", "Hide", "Assets", "LoadAssets"}));
  EXPECT_FALSE(overlay.Timeline());
  gui.Pass(overlay, "RealTime");
  EXPECT_EQ(gui.buttons[0], "Distribution");
  EXPECT_EQ(&overlay.CurrentStats(), &overlay.DeltaTimeStats());
  gui.Pass(overlay, "DeltaTime");
  EXPECT_EQ(&overlay.CurrentStats(), &overlay.RealTimeStats());

  // The asset list and the loading pause.
  gui.Pass(overlay, "Assets");
  gui.Pass(overlay, "LoadAssets", {"a", "b", "c", "d", "e", "f"});
  EXPECT_TRUE(VivideUtil::EnablePause());
  EXPECT_EQ(gui.labels, (std::vector<std::string>{"CachedOps: 6", "a", "b", "c", "d", "e"}));
  EXPECT_EQ(gui.labelFont, 1280 / 64);
  VivideUtil::Pause() = true;
  VivideUtil::PauseReason() = "LoadScene";
  gui.Pass(overlay);
  EXPECT_EQ(gui.buttons.back(), "Unpase");
  EXPECT_EQ(gui.buttons[gui.buttons.size() - 2], "PauseAsests");
  EXPECT_EQ(gui.labels.front(), "Paused: LoadScene");
  gui.Pass(overlay, "Unpase");
  EXPECT_FALSE(VivideUtil::Pause());
  EXPECT_EQ(gui.labels.front(), "CachedOps: 0") << "no pause line once unpaused";

  // Samples: a delta time per frame update, a real time between two frame ends.
  overlay.Update(0.0169f);
  overlay.EndOfFrame(1.0);
  overlay.EndOfFrame(1.0004);
  EXPECT_EQ(overlay.DeltaTimeStats().Distribution().begin()->first, 16);
  ASSERT_EQ(overlay.RealTimeStats().Count(), 1u);
  EXPECT_EQ(overlay.RealTimeStats().Distribution().begin()->first, 0);
  gui.Pass(overlay, "Clear");
  EXPECT_EQ(overlay.DeltaTimeStats().Count(), 0u);

  // Plug-ins draw inside the layout while shown; a removed one no more.
  const std::int32_t id = PerformanceStatsOverlay::AddOnGuiPlugin([](OverlayGui& g) { g.Label("TriggerEntities: 3", 10); });
  gui.Pass(overlay);
  EXPECT_EQ(gui.labels.back(), "TriggerEntities: 3");
  PerformanceStatsOverlay::RemoveOnGuiPlugin(id);
  gui.Pass(overlay);
  EXPECT_TRUE(gui.labels.empty() || gui.labels.back() != "TriggerEntities: 3");

  // Hide stores 0 and stops drawing; sampling goes on and a later Show keeps the details.
  gui.Pass(overlay, "Hide");
  EXPECT_TRUE(gui.quads.empty()) << "hidden in this pass: no graph";
  EXPECT_EQ(preferences.GetInt(PerformanceStatsOverlay::PlayerPrefsKey), 0);
  overlay.Update(0.02f);
  EXPECT_EQ(overlay.DeltaTimeStats().Count(), 1u);
  gui.Pass(overlay);
  EXPECT_TRUE(gui.buttons.empty());
  PerformanceStatsOverlay::Show(&preferences);
  EXPECT_TRUE(overlay.Shown());
  EXPECT_TRUE(overlay.ShowDetails());
}

TEST_F(OverlayTest, MaybeShowFollowsThePreferenceOrTheMarkerFile) {
  PerformanceStatsOverlay::MaybeShow(folder.Path(), &preferences);
  EXPECT_EQ(PerformanceStatsOverlay::Existing(), nullptr);
  preferences.SetInt(PerformanceStatsOverlay::PlayerPrefsKey, 1);
  PerformanceStatsOverlay::MaybeShow(folder.Path(), &preferences);
  ASSERT_NE(PerformanceStatsOverlay::Existing(), nullptr);
  EXPECT_TRUE(PerformanceStatsOverlay::Existing()->Shown());
  PerformanceStatsOverlay::Reset();
  // "Hide" stored 0, but the marker file still shows it.
  preferences.SetInt(PerformanceStatsOverlay::PlayerPrefsKey, 0);
  std::ofstream(folder.Path() / PerformanceStatsOverlay::MarkerFile) << "";
  PerformanceStatsOverlay::MaybeShow(folder.Path(), &preferences);
  ASSERT_NE(PerformanceStatsOverlay::Existing(), nullptr);
  EXPECT_TRUE(PerformanceStatsOverlay::Existing()->Shown());
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
