// The sample's HUD and script-built UI as a player meets them, played in-process as `vorn play`
// plays it: at 1280 x 720, 1920 x 1080 and portrait 720 x 1280 and 540 x 960 (laid out for
// portrait, and the landscape HUD on a portrait screen) no interactive element is covered by
// another element or lies off the screen, at rest and with the tower menu open on each slot (on
// the portrait screen each slot near either edge), and at rest nothing lies over the scout
// tower's square; and a click on each slot selects that slot, never the flagship, a tower near
// it or a menu button.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/apps/SampleViewTesting.h"
#include "Engine/Host/Camera/CameraController.h"
#include "apps/vorn/PlayHud.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Ui/Hud/ShipSpellBar.h"
#include "Engine/Simulation/Components/Components.h"

namespace VORN::Testing {
namespace {

// The sample's tower slots: their ground points and their entities (the level's entity list
// places them after the flagship and the three buildings it starts with).
struct Slot {
  float x, z;
  int entity;
};
const std::vector<Slot> Slots = {{9, 15.5f, 4}, {14, 16, 5}, {21, 4, 6}, {31, 12.5f, 7}, {38, 8, 8}};
// The barracks the level starts with, in the lower left of the map.
const Slot Barracks{15, 4, 1};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The entity of each "select_unit" command recorded so far, in order.
std::vector<int> SelectedEntities(SampleView& play) {
  std::vector<int> selected;
  for (const std::string& command : play.Commands()) {
    const auto at = command.find("select_unit { Entity: ");
    if (at != std::string::npos && command.find("deselect") == std::string::npos)
      selected.push_back(std::stoi(command.substr(at + std::string("select_unit { Entity: ").size())));
  }
  return selected;
}

// Pans the camera (at once, as far as the pan area lets it) so that the ground point (x, z)
// shows at the screen point (pixels from the top-left); where it shows then.
Platform::Vector2 PanTo(SampleView& play, float x, float z, Platform::Vector2 wanted) {
  Engine::Host::CameraController& rig = play.view->Camera();
  for (int step = 0; step < 3; ++step) {  // the picture's scale changes with the depth
    const Platform::Vector2 at = play.ScreenOf(x, z);
    const float perX = play.ScreenOf(x + 1.0f, z).x - at.x, perZ = play.ScreenOf(x, z + 1.0f).y - at.y;
    rig.SetCameraTarget({rig.FocalPoint.x + (at.x - wanted.x) / perX, rig.FocalPoint.y + (at.y - wanted.y) / perZ}, 0.0f);
    play.Frames(2);
  }
  return play.ScreenOf(x, z);
}

// The pieces a player reads that take no presses: the objective banner, the minimap, the mana
// gauge, the talking head's portrait and message, the top bar's counters, the boss bars and each
// panel the script builds; by path, their screen rectangles (bottom-left origin).
std::vector<std::pair<std::string, Platform::Canvas::UiClip>> ReadablePieces(Platform::Canvas::Canvas& canvas) {
  const std::vector<std::string> named = {"HudCanvas/InGamePage/Top/Island", "HudCanvas/InGamePage/Top/MiniMap",
                                          "HudCanvas/InGamePage/Bottom/ShipMana", "HudCanvas/InGamePage/BigHeadMessage/Message",
                                          "HudCanvas/InGamePage/BigHeadMessage/BigHead/Portrait", "HudCanvas/InGamePage/Top/Gold",
                                          "HudCanvas/InGamePage/Top/Wave", "HudCanvas/InGamePage/Top/BossInfo/Item",
                                          "HudCanvas/InGamePage/Top/BossInfo/Item2"};
  std::vector<std::pair<std::string, Platform::Canvas::UiClip>> pieces;
  std::vector<Platform::Canvas::Walk::Frame> stack;
  Platform::Canvas::Walk::ForEachActive(canvas, stack, [&](const Platform::Canvas::Walk::Visit& v) {
    if (v.Alpha <= 0.0f) return false;
    const std::string path = PathOf(*v.At);
    const bool scriptPanel = v.At->Parent() != nullptr && PathOf(*v.At->Parent()) == "HudCanvas/InGameUI/Root";
    if (scriptPanel || std::find(named.begin(), named.end(), path) != named.end())
      pieces.emplace_back(path, Platform::Canvas::Walk::ScreenBounds(v.ToScreen, v.Local));
    return true;
  });
  return pieces;
}

// Every readable piece that another readable piece or an interactive element (other than one
// inside it) overlaps, or that lies partly off the screen: "A overlaps B" lines.
std::vector<std::string> OverlappedReadablePieces(Platform::Canvas::Canvas& canvas, float width, float height) {
  const auto pieces = ReadablePieces(canvas);
  std::vector<std::string> faults;
  const Platform::Canvas::UiClip screen{0.0f, 0.0f, width, height};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& [path, rect] = pieces[i];
    if (SharedArea(rect, screen) + 1.0f < rect.Width * rect.Height) faults.push_back(path + " lies partly off the screen");
    for (std::size_t j = i + 1; j < pieces.size(); ++j)
      if (SharedArea(rect, pieces[j].second) > 1.0f) faults.push_back(path + " overlaps " + pieces[j].first);
    for (const RaycastTarget& target : RaycastTargets(canvas)) {
      if (target.Owner == nullptr) continue;
      const std::string owner = PathOf(*target.Owner);
      if (owner.starts_with(path + "/") || path.starts_with(owner + "/") || owner == path) continue;
      if (SharedArea(rect, target.Rect) > 1.0f) faults.push_back(path + " overlaps " + PathOf(*target.Node) + " (of " + owner + ")");
    }
  }
  std::sort(faults.begin(), faults.end());
  faults.erase(std::unique(faults.begin(), faults.end()), faults.end());
  return faults;
}

// The pieces that lie over the scout tower's square (the script's region of 4 x 4 around
// (30, 21.5), whose outline the game draws for the player to watch): every element that takes
// presses or keeps them from the level, and every piece a player reads, against the bounds of
// the square's projected corners. "piece over the square" lines.
std::vector<std::string> PiecesOverTheScoutSquare(SampleView& play, float height) {
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;  // bottom-left origin
  for (const float x : {28.0f, 32.0f})
    for (const float z : {19.5f, 23.5f}) {
      const Platform::Vector2 at = play.ScreenOf(x, z);
      left = std::min(left, at.x), right = std::max(right, at.x);
      bottom = std::min(bottom, height - at.y), top = std::max(top, height - at.y);
    }
  const Platform::Canvas::UiClip square{left, bottom, right - left, top - bottom};
  std::vector<std::string> faults;
  for (const RaycastTarget& piece : RaycastTargets(play.Canvas()))
    if (SharedArea(piece.Rect, square) > 0.0f) faults.push_back(PathOf(*piece.Node) + " over the square");
  for (const auto& [path, rect] : ReadablePieces(play.Canvas()))
    if (SharedArea(rect, square) > 0.0f) faults.push_back(path + " over the square");
  std::sort(faults.begin(), faults.end());
  faults.erase(std::unique(faults.begin(), faults.end()), faults.end());
  return faults;
}

TEST(SampleHud, NoInteractiveElementIsCoveredAtRestOrWithATowerMenuOpen) {
  // Landscape: each slot's menu opened where the slot shows at rest. Portrait: the camera
  // shows a part of the map, so each slot is brought near the left and near the right edge of
  // the screen (a menu there must move in to stay whole) and clicked there; each click must
  // select that slot. `vorn play --portrait` lays the HUD out for the portrait screen; a
  // portrait screen without it keeps the landscape HUD at its whole width. In neither may
  // anything be covered.
  struct Screen {
    Platform::Host::ScreenSize size;
    bool portraitLayout;
  };
  for (const Screen& screen : {Screen{{1280, 720}, false}, Screen{{1920, 1080}, false}, Screen{{720, 1280}, true},
                               Screen{{540, 960}, true}, Screen{{720, 1280}, false}}) {
    const bool portrait = screen.size.Height > screen.size.Width;
    SCOPED_TRACE(std::to_string(screen.size.Width) + " x " + std::to_string(screen.size.Height) +
                 (screen.portraitLayout ? " laid out for portrait" : ""));
    SampleView play(screen.size, VORN_SAMPLE_LEVEL, false, screen.portraitLayout);
    play.UntilAtRest();
    if (HasFatalFailure()) return;
    const float width = static_cast<float>(screen.size.Width), height = static_cast<float>(screen.size.Height);
    const auto faults = [&] { return Lines(CoveredElements(play.Canvas(), width, height)); };
    EXPECT_EQ(faults(), "");
    // At rest the pieces a player reads lie clear of each other and of every button.
    EXPECT_EQ(Lines(OverlappedReadablePieces(play.Canvas(), width, height)), "");
    // Nor do they lie over the square the scout tower walks to.
    EXPECT_EQ(Lines(PiecesOverTheScoutSquare(play, height)), "");
    std::vector<int> expected;  // the slots selected, in order
    if (!portrait) {
      for (const Slot& slot : Slots) {
        SCOPED_TRACE("the menu of the slot at " + std::to_string(slot.x) + ", " + std::to_string(slot.z));
        const Platform::Vector2 at = play.ScreenOf(slot.x, slot.z);
        play.Click(at.x, at.y, 40);
        EXPECT_EQ(faults(), "");
        expected.push_back(slot.entity);
        play.Click(at.x, at.y, 40);  // the same slot again closes its menu
      }
      // Zoomed in as far as the wheel goes, the barracks panned to the lower left: its menu
      // keeps clear of the spell bar there.
      {
        SCOPED_TRACE("the barracks' menu, zoomed in");
        for (int notch = 0; notch < 30; ++notch) {
          play.QueueEvent({Platform::Host::InputEventType::MouseMove, 0, width / 2, height / 2});
          play.QueueEvent({Platform::Host::InputEventType::Wheel, 0, width / 2, height / 2, 1.0f});
          play.Frames(2);
        }
        play.Frames(60);
        const Platform::Vector2 at = PanTo(play, Barracks.x, Barracks.z, {0.12f * width, 0.82f * height});
        play.Click(at.x, at.y, 40);
        EXPECT_EQ(faults(), "");
        expected.push_back(Barracks.entity);
      }
    } else {
      // Slot after slot near one edge, then near the other: each click selects its slot and
      // moves the menu there.
      for (const float edge : {40.0f, width - 40.0f}) {
        for (const Slot& slot : Slots) {
          SCOPED_TRACE("the menu of the slot at " + std::to_string(slot.x) + ", " + std::to_string(slot.z) +
                       " shown at x " + std::to_string(edge));
          const Platform::Vector2 at = PanTo(play, slot.x, slot.z, {edge, height / 2});
          ASSERT_TRUE(at.x > 0.0f && at.x < width && at.y > 0.0f && at.y < height) << at.x << ", " << at.y;
          play.Click(at.x, at.y, 40);
          EXPECT_EQ(faults(), "");
          expected.push_back(slot.entity);
        }
      }
    }
    // Each click on a slot selected it (a second one on the same slot deselected it): none
    // reached a menu button, the HUD or another unit.
    EXPECT_EQ(SelectedEntities(play), expected) << Lines(play.Commands());
    for (const std::string& command : play.Commands())
      EXPECT_NE(command.find("select_unit"), std::string::npos) << command;
  }
}

TEST(SampleHud, TheBossBarTakesTheBannersPlaceAndCoversNothing) {
  // The waves called as they come, until the warlord shows its bar: the objective banner has
  // gone, and neither the bar nor anything a player reads or presses lies over another piece or
  // over the scout tower's square.
  struct Screen {
    Platform::Host::ScreenSize size;
    bool portraitLayout;
  };
  for (const Screen& screen : {Screen{{1280, 720}, false}, Screen{{1920, 1080}, false}, Screen{{720, 1280}, true}}) {
    SCOPED_TRACE(std::to_string(screen.size.Width) + " x " + std::to_string(screen.size.Height));
    SampleView play(screen.size, VORN_SAMPLE_LEVEL, true, screen.portraitLayout);
    play.UntilAtRest();
    if (HasFatalFailure()) return;
    const auto shown = [&](const std::string& piece) {
      for (const auto& [path, rect] : ReadablePieces(play.Canvas()))
        if (path == piece) return true;
      return false;
    };
    for (int frame = 0; frame < 20000 && !shown("HudCanvas/InGamePage/Top/BossInfo/Item"); frame += 30) play.Frames(30);
    ASSERT_TRUE(shown("HudCanvas/InGamePage/Top/BossInfo/Item")) << [&] {
      std::string text;
      for (const auto& piece : ReadablePieces(play.Canvas())) text += piece.first + "\n";
      return text;
    }();
    play.Frames(30);  // the panels have moved
    EXPECT_FALSE(shown("HudCanvas/InGamePage/Top/Island"));
    const float width = static_cast<float>(screen.size.Width), height = static_cast<float>(screen.size.Height);
    EXPECT_EQ(Lines(OverlappedReadablePieces(play.Canvas(), width, height)), "");
    EXPECT_EQ(Lines(CoveredElements(play.Canvas(), width, height)), "");
    EXPECT_EQ(Lines(PiecesOverTheScoutSquare(play, height)), "");
  }
}

// The world health bars shown (the flagship's and the knight's once hurt): each one's screen
// rectangle (bottom-left origin), by its path.
std::vector<std::pair<std::string, Platform::Canvas::UiClip>> ShownHealthBars(Platform::Canvas::Canvas& canvas) {
  std::vector<std::pair<std::string, Platform::Canvas::UiClip>> bars;
  std::vector<Platform::Canvas::Walk::Frame> stack;
  Platform::Canvas::Walk::ForEachActive(canvas, stack, [&](const Platform::Canvas::Walk::Visit& v) {
    const std::string path = PathOf(*v.At);
    if (path.starts_with("HudCanvas/WorldUi/") && path.ends_with("HealthBar/HealthBar"))
      bars.emplace_back(path, Platform::Canvas::Walk::ScreenBounds(v.ToScreen, v.Local));
    return true;
  });
  return bars;
}

// Sets the flagship's health (the unit of the most health) to `share` of its maximum.
void DamageTheFlagship(SampleView& play, double share) {
  namespace C = Engine::Simulation::Components;
  auto& game = play.Game();
  auto& entities = game.World().SimulationWorld().EntityManager();
  std::optional<Platform::Ecs::Entity> ship;
  Engine::Common::FixedPointMath::FP most{};
  for (const auto unit : game.Actions().GetUnitComponentGroup().ToEntityArray()) {
    if (!entities.HasComponent<C::UnitHealthComponent>(unit)) continue;
    const auto health = entities.GetComponentData<C::UnitHealthComponent>(unit);
    if (!ship || health.MaxHealth > most) ship = unit, most = health.MaxHealth;
  }
  ASSERT_TRUE(ship.has_value());
  auto health = entities.GetComponentData<C::UnitHealthComponent>(*ship);
  health.SetCurHealth(health.MaxHealth * Engine::Common::FixedPointMath::FP(share));
  entities.SetComponentData(*ship, health);
}

TEST(SampleHud, TheFlagshipAndItsHealthBarShowAtRest) {
  // The flagship lies at the map's eastern end. Its health shows in one bar, the ship status
  // view's (the unit's own data asks for none), over the ship once it is hurt, whole on the
  // screen though it stands high over the hull, which the perspective carries outwards.
  for (const Platform::Host::ScreenSize size : {Platform::Host::ScreenSize{1280, 720}, Platform::Host::ScreenSize{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height));
    SampleView play(size);
    play.UntilAtRest();
    if (HasFatalFailure()) return;
    const float width = static_cast<float>(size.Width), height = static_cast<float>(size.Height);
    for (const float x : {42.0f, 48.0f}) {  // the hull's ends
      const Platform::Vector2 at = play.ScreenOf(x, 12.0f);
      EXPECT_TRUE(at.x > 0.0f && at.x < width && at.y > 0.0f && at.y < height) << x << ": " << at.x << ", " << at.y;
    }
    const auto names = [](const std::vector<std::pair<std::string, Platform::Canvas::UiClip>>& bars) {
      std::string text;
      for (const auto& bar : bars) text += bar.first + "\n";
      return text;
    };
    // Unhurt, no bar shows: the flagship's and the knight's (her hero slot's, her own data asks
    // for none either) come once they are hurt.
    EXPECT_EQ(ShownHealthBars(play.Canvas()).size(), 0u) << names(ShownHealthBars(play.Canvas()));
    DamageTheFlagship(play, 0.5);
    if (HasFatalFailure()) return;
    play.Frames(5);
    const auto bars = ShownHealthBars(play.Canvas());
    ASSERT_EQ(bars.size(), 1u) << names(bars);
    EXPECT_NE(bars.front().first.find("ShipHealthBar"), std::string::npos) << names(bars);
    for (const auto& [path, rect] : bars) {
      const std::string where = path + " at " + std::to_string(rect.X) + ", " + std::to_string(rect.Y) + ", " +
                                std::to_string(rect.Width) + " x " + std::to_string(rect.Height);
      EXPECT_GE(rect.X, 0.0f) << where;
      EXPECT_LE(rect.X + rect.Width, width) << where;
      EXPECT_GE(rect.Y, 0.0f) << where;
      EXPECT_LE(rect.Y + rect.Height, height) << where;
    }
  }
}

TEST(SampleHud, TheFlagshipsHurtBarIsDrawnWholeWhereItsAnchorProjects) {
  // Drawn: the ship status view's bar stands where the camera projects its anchor (1.66 over the
  // top of the flagship's selection bounds), left of its middle the fill of the health left,
  // right of it the empty bar, both ends inside the picture.
  for (const Platform::Host::ScreenSize size : {Platform::Host::ScreenSize{1280, 720}, Platform::Host::ScreenSize{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height));
    SampleView play(size, VORN_SAMPLE_LEVEL, false, false, true);
    play.UntilAtRest();
    if (HasFatalFailure()) return;
    auto& hub = play.hud->Hub();
    const auto barPoints = [&] {  // the bar's bottom centre and its width, pixels from the top-left
      const Platform::Vector3 anchor = hub.ShipStatus().HealthBar().LastPosition;
      const Platform::Vector3 at =
          play.loop.MainCamera().WorldToScreenPoint({anchor.x, anchor.y + hub.ShipHealthBarHeight(), anchor.z});
      return Platform::Vector2{at.x, static_cast<float>(size.Height) - at.y};
    };
    const auto isFill = [](const Platform::Host::Rgba8& c) { return c.b > 200 && c.r < 140 && c.g > 110 && c.g < 200; };
    const auto isEmpty = [](const Platform::Host::Rgba8& c) { return c.r < 70 && c.g < 70 && c.b < 90; };
    DamageTheFlagship(play, 0.5);
    if (HasFatalFailure()) return;
    play.Frames(5);
    const auto bars = ShownHealthBars(play.Canvas());
    ASSERT_EQ(bars.size(), 1u);
    const Platform::Canvas::UiClip rect = bars.front().second;
    const Platform::Vector2 foot = barPoints();
    EXPECT_NEAR(rect.X + rect.Width / 2, foot.x, 1.0f);
    const Platform::Host::Image hurt = play.Picture();
    ASSERT_EQ(hurt.Width, size.Width);
    const int row = static_cast<int>(foot.y - rect.Height / 2);
    const int left = static_cast<int>(foot.x - rect.Width / 2), right = static_cast<int>(foot.x + rect.Width / 2);
    ASSERT_TRUE(left >= 0 && right < size.Width) << left << " to " << right;
    int fill = 0, empty = 0;
    for (int x = left; x <= right; ++x) {
      fill += isFill(hurt.At(x, row)) ? 1 : 0;
      empty += isEmpty(hurt.At(x, row)) ? 1 : 0;
    }
    const auto& a = hurt.At(static_cast<int>(foot.x - rect.Width / 4), row);
    const auto& b = hurt.At(static_cast<int>(foot.x + rect.Width / 4), row);
    EXPECT_TRUE(isFill(a)) << int(a.r) << " " << int(a.g) << " " << int(a.b);
    EXPECT_TRUE(isEmpty(b)) << int(b.r) << " " << int(b.g) << " " << int(b.b);
    // Each half of the bar across its whole width, but for its rounded ends.
    EXPECT_GT(fill, rect.Width * 0.4f) << fill << " of " << rect.Width;
    EXPECT_GT(empty, rect.Width * 0.4f) << empty << " of " << rect.Width;
  }
}

struct Rgb {
  int r, g, b;
};

// The share of a HUD icon's round face that carries its mark: of the sprite's pixels within
// the middle of its disc, those that differ clearly from the commonest colour there (a blank
// disc gives 0). The sprite is found by name in the HUD atlases (assets/Hud/*.atlas.xml, rect
// from the bottom-left); -1 when no atlas has it.
float IconMarkShare(const std::string& sprite) {
  const std::regex atlasTexture(R"re(<UiSpriteAtlas[^>]*texture="([^"]+)")re");
  const std::regex entry("<Sprite name=\"" + sprite + R"re(" rect="(\d+) (\d+) (\d+) (\d+)")re");
  for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(VORN_ASSETS) / "Hud")) {
    if (!file.path().string().ends_with(".atlas.xml")) continue;
    std::stringstream text;
    text << std::ifstream(file.path()).rdbuf();
    const std::string listing = text.str();
    std::smatch texture, rect;
    if (!std::regex_search(listing, texture, atlasTexture) || !std::regex_search(listing, rect, entry)) continue;
    std::stringstream png;
    png << std::ifstream(file.path().parent_path() / texture[1].str(), std::ios::binary).rdbuf();
    const auto image = Engine::QVBridge::DecodeImage(png.str());
    if (image == nullptr) return -1.0f;
    const auto pixel = [&](int x, int y) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image->Width) + static_cast<std::size_t>(x)) * 4;
      return Rgb{image->Pixels[at], image->Pixels[at + 1], image->Pixels[at + 2]};
    };
    const int x0 = std::stoi(rect[1]), w = std::stoi(rect[3]), h = std::stoi(rect[4]);
    const int top = image->Height - std::stoi(rect[2]) - h;
    const float radius = 0.6f * 0.5f * static_cast<float>(std::min(w, h));
    std::vector<Rgb> inside;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - 0.5f * static_cast<float>(w);
        const float dy = static_cast<float>(y) + 0.5f - 0.5f * static_cast<float>(h);
        if (dx * dx + dy * dy <= radius * radius) inside.push_back(pixel(x0 + x, top + y));
      }
    std::map<int, int> counts;
    for (const Rgb& c : inside) ++counts[(c.r << 16) | (c.g << 8) | c.b];
    int commonest = 0, most = 0;
    for (const auto& [colour, n] : counts)
      if (n > most) most = n, commonest = colour;
    const Rgb base{commonest >> 16, (commonest >> 8) & 255, commonest & 255};
    int marked = 0;
    for (const Rgb& c : inside) marked += std::abs(c.r - base.r) + std::abs(c.g - base.g) + std::abs(c.b - base.b) > 60 ? 1 : 0;
    return inside.empty() ? 0.0f : static_cast<float>(marked) / static_cast<float>(inside.size());
  }
  return -1.0f;
}

// The icons of the HUD's buttons shown now (the images named "image": the spell bar's, the
// hero slot's and the tower menu's), as "path: sprite".
std::vector<std::string> ShownButtonIcons(Platform::Canvas::Canvas& canvas) {
  std::vector<std::string> icons;
  std::vector<Platform::Canvas::Walk::Frame> stack;
  Platform::Canvas::Walk::ForEachActive(canvas, stack, [&](const Platform::Canvas::Walk::Visit& v) {
    const auto& image = v.At->ImageComponent;
    if (v.At->Name() == "image" && image && image->Enabled && image->Sprite && image->Sprite->Name.starts_with("icon_"))
      icons.push_back(PathOf(*v.At) + ": " + image->Sprite->Name);
    return true;
  });
  return icons;
}

TEST(SampleHud, EveryButtonIconShowsItsMark) {
  // At rest and with each slot's menu open (the three towers a slot builds and the slot's
  // information), every icon on a button is more than its round face.
  SampleView play({1280, 720});
  play.UntilAtRest();
  if (HasFatalFailure()) return;
  std::map<std::string, std::string> seen;  // sprite -> where it showed first
  const auto look = [&] {
    for (const std::string& icon : ShownButtonIcons(play.Canvas())) {
      const std::string sprite = icon.substr(icon.rfind(": ") + 2);
      seen.emplace(sprite, icon);
    }
  };
  look();
  for (const Slot& slot : Slots) {
    const Platform::Vector2 at = play.ScreenOf(slot.x, slot.z);
    play.Click(at.x, at.y, 40);
    look();
    play.Click(at.x, at.y, 40);
  }
  for (const char* expected : {"icon_rally_cry", "icon_knight_shockwave", "icon_arrow_tower", "icon_cannon_tower", "icon_barracks"})
    EXPECT_TRUE(seen.contains(expected)) << expected;
  for (const auto& [sprite, where] : seen) EXPECT_GT(IconMarkShare(sprite), 0.05f) << where;
}

// The texts shown now (active, not faded out), by path.
std::vector<std::pair<std::string, std::string>> ShownTexts(Platform::Canvas::Canvas& canvas) {
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<Platform::Canvas::Walk::Frame> stack;
  Platform::Canvas::Walk::ForEachActive(canvas, stack, [&](const Platform::Canvas::Walk::Visit& v) {
    if (v.Alpha <= 0.0f) return false;
    const auto& text = v.At->TextComponent;
    if (text && text->Enabled && !text->Value.empty()) texts.emplace_back(PathOf(*v.At), text->Value);
    return true;
  });
  return texts;
}

TEST(SampleHud, TheEndOfAGameLeavesTheEndScreenInWordsAndNoPanelOrSecondBarBehind) {
  // The idle game lost (the waves called as they come, at four times the speed): once the end
  // screen shows, the HUD's top bar has shrunk away and the script's rows, which stand in and
  // beside it, have gone with it; the knight, hurt in the last fight by the ship, has one bar
  // over her, not the hero slot's and her own; and every text on the screen is in words, not a
  // message key.
  SampleView play({1280, 720}, VORN_SAMPLE_LEVEL, true, false, false, 4.0f, VORN_PACKAGES, 0);
  play.UntilAtRest();
  if (HasFatalFailure()) return;
  for (int frame = 0; frame < 8000 && !play.result; ++frame) play.Frames(1);
  ASSERT_TRUE(play.result.has_value());
  EXPECT_FALSE(*play.result);
  play.Frames(120);
  std::vector<Platform::Canvas::Walk::Frame> stack;
  std::vector<std::string> heroBars, scriptPieces;
  std::optional<Platform::Canvas::UiClip> topBar;
  Platform::Canvas::Walk::ForEachActive(play.Canvas(), stack, [&](const Platform::Canvas::Walk::Visit& v) {
    if (v.Alpha <= 0.0f) return false;
    const std::string path = PathOf(*v.At);
    if (path == "HudCanvas/InGamePage/Top") topBar = Platform::Canvas::Walk::ScreenBounds(v.ToScreen, v.Local);
    if (path.starts_with("HudCanvas/InGameUI/Root/")) scriptPieces.push_back(path);
    if (path.starts_with("HudCanvas/WorldUi/") && path.ends_with("/HeroHealthBar")) heroBars.push_back(path);
    return true;
  });
  ASSERT_TRUE(topBar.has_value());
  EXPECT_LT(topBar->Height, 1.0f);
  EXPECT_EQ(Lines(scriptPieces), "");
  for (const RaycastTarget& target : RaycastTargets(play.Canvas()))
    EXPECT_FALSE(PathOf(*target.Node).starts_with("HudCanvas/InGameUI/")) << PathOf(*target.Node);
  EXPECT_LE(heroBars.size(), 1u) << Lines(heroBars);
  const std::regex key(R"(^[a-z_]+(/[a-z_0-9]+)+$|^[a-z_]+(\.[a-z_0-9]+)+$)");
  bool endScreen = false;
  for (const auto& [path, text] : ShownTexts(play.Canvas())) {
    endScreen = endScreen || path == "EndScreen/Panel/Title";
    for (std::size_t from = 0; from <= text.size();) {  // line by line
      const std::size_t end = std::min(text.find('\n', from), text.size());
      EXPECT_FALSE(std::regex_search(text.substr(from, end - from), key)) << path << ": " << text;
      from = end + 1;
    }
  }
  EXPECT_TRUE(endScreen);
  // A HUD that a level is loaded in again (a host that keeps it across games) shows the script's
  // rows again, as it shows its top bar again.
  play.hud->Hub().OnLevelLoaded();
  play.Frames(2);
  std::vector<std::string> shownRows;
  for (const auto& [path, rect] : ReadablePieces(play.Canvas()))
    if (path.starts_with("HudCanvas/InGameUI/Root/")) shownRows.push_back(path);
  EXPECT_EQ(shownRows.size(), 2u) << Lines(shownRows);
}

TEST(SampleHud, AClickOnEachSlotSelectsThatSlot) {
  SampleView play({1280, 720});
  play.UntilAtRest();
  if (HasFatalFailure()) return;
  // Each slot clicked twice: the first click selects it and opens its menu, the second closes it.
  for (const Slot& slot : Slots) {
    const Platform::Vector2 at = play.ScreenOf(slot.x, slot.z);
    play.Click(at.x, at.y, 40);
    play.Click(at.x, at.y, 40);
  }
  std::vector<int> expected;
  for (const Slot& slot : Slots) expected.push_back(slot.entity);
  EXPECT_EQ(SelectedEntities(play), expected) << Lines(play.Commands());
}

}  // namespace
}  // namespace VORN::Testing

