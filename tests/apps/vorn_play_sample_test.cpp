// The sample as a player sees it in `vorn play --headless` pictures at 1280 x 720: the loading
// screen covers everything from the first frame until the game runs. Then, played in-process as
// the command plays it and drawn through the headless GL backend, its opening (at rest after
// loading), its first wave (creeps on the road), the victory of the committed winning timeline
// and the defeat of doing nothing: in each, checked at the points the camera projects, a model
// stands where each unit stands, each HUD piece is drawn where the canvas puts it, the end
// panel names the result, and no debug drawing shows (no red lane line along the lanes, no wire
// circle around the buildings) -- which the same checks do find once the debug view is forced on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "platform/host/InputTimeline.h"
#include "tests/apps/RunVorn.h"
#include "tests/apps/SampleViewTesting.h"
#include "tests/apps/ScreenshotTesting.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

class VornPlaysTheSample : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(m_dir); }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path File(const std::string& name) const { return m_dir / name; }

  // The picture after `frames` frames of the sample played headless with `extra` options.
  std::shared_ptr<Engine::QVBridge::Texture2D> Play(int frames, std::vector<std::string> extra = {}) {
    const fs::path png = File("frame" + std::to_string(frames) + ".png");
    std::vector<std::string> args{"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", std::to_string(frames), "--seed", "1",
                                  "--screenshot", png.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult run = RunVorn(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return Screenshot(png);
  }

  fs::path m_dir = fs::temp_directory_path() / ("vorn_play_sample_test_" + std::to_string(::getpid()));
};

bool Near(Rgb a, Rgb b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The loading screen's panel and its bar's fill.
constexpr Rgb LoadingPanel{22, 32, 44};
constexpr Rgb LoadingFill{242, 201, 76};

TEST_F(VornPlaysTheSample, TheFirstFramesShowTheLoadingScreenOverEverything) {
  // The panel covers the whole picture: its corners, where the HUD's top bar and the sky would
  // be, and its lower middle, where the level's ground would be.
  const std::vector<std::pair<int, int>> covered{{4, 4}, {100, 45}, {1275, 715}, {640, 600}};
  for (const int frames : {1, 10}) {
    SCOPED_TRACE(frames);
    const auto image = Play(frames);
    ASSERT_NE(image, nullptr);
    for (const auto& [x, y] : covered) EXPECT_TRUE(Near(At(*image, x, y), LoadingPanel)) << x << ", " << y;
    // The bar starts filled at its left end (the load has made progress from its first step).
    EXPECT_TRUE(Near(At(*image, 324, 460), LoadingFill));
  }
  // Once the game runs the screen has gone.
  const auto running = Play(120);
  ASSERT_NE(running, nullptr);
  for (const auto& [x, y] : covered) EXPECT_FALSE(Near(At(*running, x, y), LoadingPanel)) << x << ", " << y;
  EXPECT_FALSE(Near(At(*running, 324, 460), LoadingFill));
}

// ---- The pictures of the game, drawn in-process

using Platform::Canvas::UiClip;
using Platform::Host::Image;
using Platform::Host::Rgba8;

int Apart(Rgba8 a, Rgba8 b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// A live unit as the game holds it: where it stands, its player and its radius.
struct PlacedUnit {
  int entity;
  int player;
  bool structure;
  Platform::Vector3 at;
  float radius;
};

std::vector<PlacedUnit> LiveUnits(SampleView& play) {
  namespace C = Engine::Simulation::Components;
  auto& game = play.Game();
  auto& entities = game.World().SimulationWorld().EntityManager();
  std::vector<PlacedUnit> units;
  for (const auto unit : game.Actions().GetUnitComponentGroup().ToEntityArray()) {
    const auto stats = entities.GetComponentData<C::UnitStatsComponent>(unit);
    const auto kind = entities.GetComponentData<C::UnitComponent>(unit);
    if (!stats.Alive() || kind.UnitType() == ::vorn::engine::proto::UnitComponent_UnitType_MISSILE) continue;
    const auto p = entities.GetComponentData<C::PositionComponent>(unit).Value;
    units.push_back({static_cast<int>(unit.Index), kind.PlayerId, kind.UnitType() == ::vorn::engine::proto::UnitComponent_UnitType_STRUCTURE,
                     {p.x.AsFloat(), p.y.AsFloat(), p.z.AsFloat()}, stats.Radius().AsFloat()});
  }
  return units;
}

// The screen rectangles (bottom-left origin, cut to their masks) of everything the canvas draws
// that covers less than half the screen: the HUD's pieces and the world's health bars and
// markers, over which the scene does not show.
std::vector<UiClip> DrawnRectangles(Platform::Canvas::Canvas& canvas, float screenArea) {
  std::vector<UiClip> drawn;
  std::vector<Platform::Canvas::Walk::Frame> stack;
  Platform::Canvas::Walk::ForEachActive(canvas, stack, [&](const Platform::Canvas::Walk::Visit& v) {
    if (v.Alpha <= 0.0f) return false;
    const auto& node = *v.At;
    const bool graphic = (node.ImageComponent && node.ImageComponent->Enabled) ||
                         (node.RawImageComponent && node.RawImageComponent->Enabled) || (node.TextComponent && node.TextComponent->Enabled);
    const UiClip rect = Platform::Canvas::Walk::Intersect(v.Clip, Platform::Canvas::Walk::ScreenBounds(v.ToScreen, v.Local));
    if (graphic && rect.Width > 0.0f && rect.Height > 0.0f && rect.Width * rect.Height < 0.5f * screenArea) drawn.push_back(rect);
    return true;
  });
  return drawn;
}

// The rectangle of the shown node at `path` (from the canvas root), if it is shown with a size.
std::optional<UiClip> ShownRectangle(Platform::Canvas::Canvas& canvas, const std::string& path) {
  std::optional<UiClip> found;
  std::vector<Platform::Canvas::Walk::Frame> stack;
  Platform::Canvas::Walk::ForEachActive(canvas, stack, [&](const Platform::Canvas::Walk::Visit& v) {
    if (v.Alpha <= 0.0f) return false;
    if (!found && PathOf(*v.At) == path) {
      const UiClip rect = Platform::Canvas::Walk::Intersect(v.Clip, Platform::Canvas::Walk::ScreenBounds(v.ToScreen, v.Local));
      if (rect.Width >= 1.0f && rect.Height >= 1.0f) found = rect;
    }
    return true;
  });
  return found;
}

// One moment of a game in four consecutive frames: as a player sees it, without the HUD's
// canvas, the bare ground alone, and with the debug view forced on; the units, the canvas's
// drawn rectangles and the camera as they stood at the first.
struct Moment {
  Image seen, scene, ground, debug;
  std::vector<PlacedUnit> units, debugUnits;
  std::vector<UiClip> covered;
  Platform::Host::Camera camera;
  int height = 0;
  float dim = 1.0f;  // what the end screen's shade over the whole screen leaves of the scene

  // A pixel of the pictures without the canvas as it shows under the end screen's shade.
  Rgba8 Under(const Image& picture, int x, int y) const {
    const Rgba8 c = picture.At(x, y);
    const auto shade = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * dim)); };
    return {shade(c.r), shade(c.g), shade(c.b), c.a};
  }
  // A clear difference of colour (summed over the channels) as it shows under the shade.
  int Clear(int difference) const { return static_cast<int>(static_cast<float>(difference) * dim); }

  // Where a world point shows, pixels from the top-left.
  Platform::Vector2 Project(Platform::Vector3 world) const {
    const Platform::Vector3 s = camera.WorldToScreenPoint(world);
    return {s.x, static_cast<float>(height) - s.y};
  }
  // Whether a screen point (from the top-left) lies off the picture or under a canvas rectangle.
  bool Hidden(Platform::Vector2 at, float margin = 3.0f) const {
    if (at.x < margin || at.y < margin || at.x >= seen.Width - margin || at.y >= seen.Height - margin) return true;
    const float y = static_cast<float>(height) - at.y;
    for (const UiClip& r : covered)
      if (at.x >= r.X - margin && at.x <= r.X + r.Width + margin && y >= r.Y - margin && y <= r.Y + r.Height + margin) return true;
    return false;
  }
};

// The debug view forced on for the frames of its life, off again after (a failed check too).
struct ForcedDebugView {
  ForcedDebugView() { Engine::Simulation::DebugToggle::DrawDebugView = true; }
  ~ForcedDebugView() { Engine::Simulation::DebugToggle::DrawDebugView = false; }
  ForcedDebugView(const ForcedDebugView&) = delete;
  ForcedDebugView& operator=(const ForcedDebugView&) = delete;
};

Moment TakeMoment(SampleView& play) {
  Moment m;
  play.drawing = SampleView::Drawing::All;
  play.Frames(2);  // the canvas and the post effects of a drawn frame before the picture
  m.seen = play.Picture();
  m.units = LiveUnits(play);
  m.camera = play.loop.MainCamera();
  m.height = m.seen.Height;
  m.covered = DrawnRectangles(play.Canvas(), static_cast<float>(m.seen.Width * m.seen.Height));
  std::vector<Platform::Canvas::Walk::Frame> stack;
  Platform::Canvas::Walk::ForEachActive(play.Canvas(), stack, [&](const Platform::Canvas::Walk::Visit& v) {
    if (PathOf(*v.At) == "EndScreen" && v.At->ImageComponent && v.Alpha > 0.0f) m.dim = 1.0f - v.At->ImageComponent->Color.a * v.Alpha;
    return v.At->Parent() == nullptr;
  });
  play.drawing = SampleView::Drawing::SceneOnly;
  m.scene = play.Picture();
  play.drawing = SampleView::Drawing::Ground;
  m.ground = play.Picture();
  {
    const ForcedDebugView forced;
    play.drawing = SampleView::Drawing::All;
    m.debug = play.Picture();
    m.debugUnits = LiveUnits(play);
  }
  play.drawing = SampleView::Drawing::Nothing;
  // The camera stays at rest across the four frames: their pixels compare point by point.
  const Platform::Vector3 probe{24.0f, 0.0f, 12.0f};
  const Platform::Vector3 before = m.camera.WorldToScreenPoint(probe), after = play.loop.MainCamera().WorldToScreenPoint(probe);
  EXPECT_NEAR(before.x, after.x, 0.5f);
  EXPECT_NEAR(before.y, after.y, 0.5f);
  return m;
}

// The units whose model shows nowhere near where they stand: within two pixels of the point a
// little over each unit's feet, fewer than 5 of the 25 pixels differ clearly from the bare
// ground there. Units off the picture or under the canvas are left out; `checked` counts the rest.
std::vector<std::string> MissingModels(const Moment& m, int& checked) {
  std::vector<std::string> missing;
  checked = 0;
  for (const PlacedUnit& unit : m.units) {
    const Platform::Vector2 at = m.Project({unit.at.x, unit.at.y + (unit.structure ? 0.4f : 0.6f), unit.at.z});
    if (m.Hidden(at)) continue;
    ++checked;
    int differing = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
        differing += Apart(m.seen.At(x, y), m.Under(m.ground, x, y)) > m.Clear(60) ? 1 : 0;
      }
    if (differing < 5)
      missing.push_back("unit " + std::to_string(unit.entity) + " at (" + std::to_string(unit.at.x) + ", " + std::to_string(unit.at.z) +
                        ") shown at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")");
  }
  return missing;
}

// The debug view's colours, unlit: the lanes' red lines, and the blue of the player's wire
// circles (the enemy's are grey, like stones and blades, so the buildings' circles stand for
// every circle). Both keep their hue under the end screen's dimming.
bool LaneRed(Rgba8 c) { return c.r >= 60 && c.g * 8 < c.r && c.b * 8 < c.r; }
bool CircleBlue(Rgba8 c) { return c.b >= 60 && c.b * 10 > c.g * 18 && c.g * 10 > c.r * 15; }

// Of the points sampled in a picture (`samples`), those with a pixel of `colour` within one pixel.
template <class Colour>
int NearColour(const Image& picture, const std::vector<Platform::Vector2>& samples, Colour colour) {
  int hits = 0;
  for (const Platform::Vector2& at : samples) {
    bool hit = false;
    for (int dy = -1; dy <= 1 && !hit; ++dy)
      for (int dx = -1; dx <= 1 && !hit; ++dx) hit = colour(picture.At(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy));
    hits += hit ? 1 : 0;
  }
  return hits;
}

// Points every quarter unit along each lane's middle line, where the debug view draws it.
std::vector<Platform::Vector2> LanePoints(SampleView& play, const Moment& m) {
  std::vector<Platform::Vector2> points;
  const Engine::Data::WaypointsData* lanes = play.Game().Level().WaypointsData.get();
  if (lanes == nullptr) return points;
  for (std::int32_t id = 1; id < lanes->Count(); ++id) {
    const Engine::Data::Waypoints* lane = lanes->GetWaypoints(id);
    if (lane == nullptr || !lane->RouteLeftEdge || !lane->RouteRightEdge) continue;
    const auto& left = *lane->RouteLeftEdge;
    const auto& right = *lane->RouteRightEdge;
    const auto middle = [&](std::size_t i) {
      return Platform::Vector3{(left[i].x.AsFloat() + right[i].x.AsFloat()) / 2, 0.0f, (left[i].y.AsFloat() + right[i].y.AsFloat()) / 2};
    };
    for (std::size_t i = 0; i + 1 < std::min(left.size(), right.size()); ++i) {
      const Platform::Vector3 a = middle(i), b = middle(i + 1);
      const int steps = std::max(1, static_cast<int>(std::hypot(b.x - a.x, b.z - a.z) * 4.0f));
      for (int k = 0; k < steps; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        const Platform::Vector2 at = m.Project({a.x + (b.x - a.x) * t, 0.0f, a.z + (b.z - a.z) * t});
        if (!m.Hidden(at)) points.push_back(at);
      }
    }
  }
  return points;
}

// Points around the player's buildings, on the circle of each one's radius, where the debug
// view draws its wire circle.
std::vector<Platform::Vector2> CirclePoints(const Moment& m, const std::vector<PlacedUnit>& units) {
  std::vector<Platform::Vector2> points;
  for (const PlacedUnit& unit : units) {
    if (unit.player != 1 || !unit.structure) continue;
    for (int k = 0; k < 24; ++k) {
      const float angle = static_cast<float>(k) * 6.2831855f / 24.0f;
      const Platform::Vector2 at =
          m.Project({unit.at.x + unit.radius * std::cos(angle), unit.at.y, unit.at.z + unit.radius * std::sin(angle)});
      if (!m.Hidden(at)) points.push_back(at);
    }
  }
  return points;
}

// What every picture shows: a model at each unit (at least `models` of them checked), each HUD
// piece of `pieces` drawn where the canvas puts it (the middle of its rectangle differs from the
// scene without the canvas), and no debug drawing, which the same checks find in the frame with
// the debug view forced on.
void ExpectWhatAPlayerSees(SampleView& play, const Moment& m, int models, const std::vector<std::string>& pieces) {
  int checked = 0;
  const std::vector<std::string> missing = MissingModels(m, checked);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  EXPECT_GE(checked, models) << "units checked";

  for (const std::string& path : pieces) {
    const std::optional<UiClip> rect = ShownRectangle(play.Canvas(), path);
    if (!rect) {
      ADD_FAILURE() << path << " is not shown";
      continue;
    }
    int inside = 0, differing = 0;
    const int top = m.height - static_cast<int>(rect->Y + rect->Height);
    for (int y = top + static_cast<int>(rect->Height / 4); y < top + static_cast<int>(rect->Height * 3 / 4); ++y)
      for (int x = static_cast<int>(rect->X + rect->Width / 4); x < static_cast<int>(rect->X + rect->Width * 3 / 4); ++x) {
        ++inside;
        differing += Apart(m.seen.At(x, y), m.Under(m.scene, x, y)) > m.Clear(40) ? 1 : 0;
      }
    EXPECT_GT(differing * 2, inside) << path << ": " << differing << " of " << inside << " pixels differ from the scene";
  }

  const std::vector<Platform::Vector2> lane = LanePoints(play, m);
  // The pictures compare point by point: on the lanes, away from every unit, the picture is the
  // scene without the canvas and, but for the props and the tall models that stand over a lane
  // here and there, the bare ground.
  int bare = 0, differing = 0;
  for (const Platform::Vector2& at : lane) {
    bool clear = true;
    for (const PlacedUnit& unit : m.units) {
      const Platform::Vector2 u = m.Project(unit.at);
      clear = clear && std::hypot(u.x - at.x, u.y - at.y) > 40.0f;
    }
    if (!clear) continue;
    ++bare;
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    differing += Apart(m.seen.At(x, y), m.Under(m.scene, x, y)) > m.Clear(40) || Apart(m.seen.At(x, y), m.Under(m.ground, x, y)) > m.Clear(60) ? 1 : 0;
  }
  EXPECT_GT(bare, 20);
  EXPECT_LE(differing * 4, bare) << differing << " of " << bare << " bare lane points differ";
  const std::vector<Platform::Vector2> circles = CirclePoints(m, m.units), debugCircles = CirclePoints(m, m.debugUnits);
  ASSERT_GT(lane.size(), 60u);
  ASSERT_GT(circles.size(), 50u);
  const int laneSeen = NearColour(m.seen, lane, LaneRed), laneForced = NearColour(m.debug, lane, LaneRed);
  const int circlesSeen = NearColour(m.seen, circles, CircleBlue), circlesForced = NearColour(m.debug, debugCircles, CircleBlue);
  EXPECT_LE(laneSeen * 50, static_cast<int>(lane.size())) << laneSeen << " of " << lane.size() << " lane points are near red";
  EXPECT_LE(circlesSeen * 50, static_cast<int>(circles.size())) << circlesSeen << " of " << circles.size() << " circle points are near blue";
  EXPECT_GE(laneForced * 10, static_cast<int>(lane.size()) * 8) << "forced on: " << laneForced << " of " << lane.size();
  EXPECT_GE(circlesForced * 10, static_cast<int>(debugCircles.size()) * 6) << "forced on: " << circlesForced << " of " << debugCircles.size();
}

// The pieces of the in-game HUD a player meets at once.
const std::vector<std::string> InGamePieces = {
    "HudCanvas/InGamePage/Top/Gold",         "HudCanvas/InGamePage/Top/Wave",       "HudCanvas/InGamePage/Top/btn_question",
    "HudCanvas/InGamePage/Top/btn_speed",    "HudCanvas/InGamePage/Top/btn_pause",  "HudCanvas/InGamePage/Top/Island",
    "HudCanvas/InGamePage/Bottom/ShipMana",         "HudCanvas/InGamePage/Bottom/ShipSpellMenu/btn_spell_0",
    "HudCanvas/InGamePage/Top/MiniMap",          "HudCanvas/InGamePage/Bottom/HeroArea/Hero",  "HudCanvas/InGamePage/Bottom/HeroArea/HeroSkill"};
// The end of the game folds the top bar and the bottom strip away with everything in them: only
// the end screen stands over the dimmed scene.
void ExpectTheInGameHudFolded(SampleView& play) {
  std::vector<std::string> pieces = InGamePieces;
  pieces.push_back("HudCanvas/InGamePage/Top/BossInfo");
  for (const std::string& path : pieces) EXPECT_FALSE(ShownRectangle(play.Canvas(), path).has_value()) << path << " is still shown";
}

// The end panel where the canvas puts it: its colour inside its corners, its two buttons' colours,
// and a title of the result's colour (gold for a victory, red for a defeat) and none of the other.
void ExpectTheEndPanel(SampleView& play, const Moment& m, bool victory) {
  ASSERT_TRUE(play.result.has_value());
  EXPECT_EQ(*play.result, victory);
  const auto near = [](Rgba8 c, int r, int g, int b) { return std::abs(c.r - r) <= 16 && std::abs(c.g - g) <= 16 && std::abs(c.b - b) <= 16; };
  const auto inset = [&](const std::string& path, int r, int g, int b) {
    const std::optional<UiClip> rect = ShownRectangle(play.Canvas(), path);
    ASSERT_TRUE(rect.has_value()) << path;
    const int left = static_cast<int>(rect->X) + 5, right = static_cast<int>(rect->X + rect->Width) - 6;
    const int top = m.height - static_cast<int>(rect->Y + rect->Height) + 5, bottom = m.height - static_cast<int>(rect->Y) - 6;
    for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}}) {
      const Rgba8 c = m.seen.At(x, y);
      EXPECT_TRUE(near(c, r, g, b)) << path << " at (" << x << ", " << y << "): " << int(c.r) << ", " << int(c.g) << ", " << int(c.b);
    }
  };
  inset("EndScreen/Panel", 0x24, 0x30, 0x49);
  inset("EndScreen/Panel/PlayAgainButton", 0x3E, 0x8E, 0x5E);
  inset("EndScreen/Panel/QuitButton", 0x5C, 0x67, 0x7D);
  const std::optional<UiClip> title = ShownRectangle(play.Canvas(), "EndScreen/Panel/Title");
  ASSERT_TRUE(title.has_value());
  const auto gold = [](Rgba8 c) { return c.r > 220 && c.g > 180 && c.b < 150; };
  const auto red = [](Rgba8 c) { return c.r > 200 && c.g < 130 && c.b < 130; };
  int golden = 0, reddish = 0;
  const int top = m.height - static_cast<int>(title->Y + title->Height);
  for (int y = top; y < top + static_cast<int>(title->Height); ++y)
    for (int x = static_cast<int>(title->X); x < static_cast<int>(title->X + title->Width); ++x) {
      golden += gold(m.seen.At(x, y)) ? 1 : 0;
      reddish += red(m.seen.At(x, y)) ? 1 : 0;
    }
  EXPECT_GT(victory ? golden : reddish, 300) << "gold " << golden << ", red " << reddish;
  EXPECT_EQ(victory ? reddish : golden, 0);
}

// Plays undrawn until the HUD has reported the result (at most `frames` frames), then two
// seconds more, as the end screen comes.
void PlayToTheEnd(SampleView& play, int frames, const std::function<void(int)>& beforeFrame = {}) {
  play.drawing = SampleView::Drawing::Nothing;
  for (int frame = 0; frame < frames && !play.result; ++frame) {
    if (beforeFrame) beforeFrame(play.loop.Time().FrameCount + 1);
    play.Frames(1);
  }
  ASSERT_TRUE(play.result.has_value()) << "no result after " << frames << " frames";
  play.Frames(120);
}

TEST(TheSamplePictures, TheOpeningShowsTheModelsAndTheHudWithoutDebugDrawing) {
  SampleView play({1280, 720}, VORN_SAMPLE_LEVEL, false, false, true);
  play.drawing = SampleView::Drawing::Nothing;
  play.UntilAtRest();
  if (HasFatalFailure()) return;
  const Moment opening = TakeMoment(play);
  // The flagship, the barracks, the towers, the five slots and the knight stand clear of the HUD
  // (the barracks' troops stand under the talking head).
  ExpectWhatAPlayerSees(play, opening, 8, InGamePieces);
  EXPECT_FALSE(ShownRectangle(play.Canvas(), "EndScreen").has_value());
  // A click on the drawn screen reaches the game: on the slot at (21, 4), it selects the slot.
  const Platform::Vector2 slot = play.ScreenOf(21.0f, 4.0f);
  play.Click(slot.x, slot.y);
  bool selected = false;
  for (const std::string& command : play.Commands()) selected = selected || command.find("select_unit { Entity: 6 }") != std::string::npos;
  EXPECT_TRUE(selected);
}

TEST(TheSamplePictures, TheFirstWaveWalksTheRoadAndDoingNothingEndsInDefeat) {
  // The idle game of the end screen's test: the waves called as they come, at four times the speed.
  SampleView play({1280, 720}, VORN_SAMPLE_LEVEL, true, false, true, 4.0f, VORN_PACKAGES, 0);
  play.drawing = SampleView::Drawing::Nothing;
  play.UntilAtRest();
  if (HasFatalFailure()) return;
  // The first wave's grunts have come some way along the road when the camera is at rest.
  const Moment wave = TakeMoment(play);
  const auto creepsShown = [&] {
    int shown = 0;
    for (const PlacedUnit& unit : wave.units) shown += unit.player != 1 && !wave.Hidden(wave.Project(unit.at)) ? 1 : 0;
    return shown;
  }();
  EXPECT_GE(creepsShown, 4);
  ExpectWhatAPlayerSees(play, wave, 14, InGamePieces);
  EXPECT_FALSE(ShownRectangle(play.Canvas(), "EndScreen").has_value());

  PlayToTheEnd(play, 8000);
  if (HasFatalFailure()) return;
  const Moment defeat = TakeMoment(play);
  ExpectTheEndPanel(play, defeat, false);
  ExpectWhatAPlayerSees(play, defeat, 5, {});
  ExpectTheInGameHudFolded(play);
}

TEST(TheSamplePictures, TheWinningTimelineEndsInVictory) {
  // The committed timeline of clicks on a 640 x 360 screen, played at twice the size on this one
  // (the camera and the canvas scale with the screen), with the seed and the speed it wins with.
  SampleView play({1280, 720}, VORN_SAMPLE_LEVEL, true, false, true, 2.0f, VORN_PACKAGES, 0);
  const Platform::Host::InputTimeline timeline = Platform::Host::InputTimeline::Load(fs::path(VORN_TIMELINES) / "sample-win.json");
  std::size_t next = 0;
  PlayToTheEnd(play, 12000, [&](int frame) {
    for (; next < timeline.Events().size() && timeline.Events()[next].first <= frame; ++next) {
      Platform::Host::InputEvent event = timeline.Events()[next].second;
      event.X *= 2.0f;
      event.Y *= 2.0f;
      play.QueueEvent(event);
    }
  });
  if (HasFatalFailure()) return;
  const Moment victory = TakeMoment(play);
  ExpectTheEndPanel(play, victory, true);
  // The towers built on two slots stand among the other models.
  ExpectWhatAPlayerSees(play, victory, 5, {});
  ExpectTheInGameHudFolded(play);
}

}  // namespace
}  // namespace VORN::Testing
