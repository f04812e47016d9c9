// The minimap in a drawn game of the sample: the units whose definition asks for it get a dot
// from the HUD's sprites, sized, tinted and ordered by their definition, which follows them every
// tick and goes on the first tick they are dead; the game's hashes stay those of a game without
// a minimap. And the HUD's corner minimap: one camera frame that looks down on the map and draws
// the dots.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Animation/Lines/DotRenderingManager.h"
#include "Engine/Host/MiniMapSystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/Hud/MiniMapView.h"
#include "Engine/Ui/InGame/FrameCamera.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/host/recording/RecordingBackend.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Sim = Simulation;
using HubTesting::Hud;
using Platform::Ecs::Entity;
using Sim::Components::PositionComponent;
using Sim::Components::UnitComponent;
using Sim::Components::UnitStatsComponent;

struct MiniMapPlay {
  explicit MiniMapPlay(bool shown = true) : withMiniMap(shown) {
    dots.Init();
    VORNPlayer::OverridingLevelSource = Testing::SampleSource();
    play.host->RandomSeed = 5;
    play.host->CallWaves = true;
    play.host->WriteLoadingTimeFile = false;
    // Loading goes on over several frames. The loop below ends on a failed load as well as on a
    // running game, so the tests assert IsRunning before they use the game.
    play.host->Start();
    while (!play.host->LoadFailed() && !play.host->IsRunning()) Frame();
  }
  // The host goes first, while the HUD and the dots it was given still exist. The level source is
  // static and would otherwise carry over into later tests.
  ~MiniMapPlay() {
    play.host.reset();
    VORNPlayer::OverridingLevelSource.reset();
  }
  void Frame() {
    play.loop.RunFrame();
    play.clock.Advance(1.0 / 60.0);
    if (withMiniMap) hud.hub->LateUpdate();
  }
  // Frames until the game has run one more tick.
  void Tick() {
    // The wait gives up after 60 frames, one second of clock time, so a game that no longer ticks
    // cannot hang the test.
    const std::int32_t ticks = play.host->Game()->Input().FrameCount();
    for (int i = 0; i < 60 && play.host->Game()->Input().FrameCount() == ticks; ++i) Frame();
  }
  Platform::Ecs::EntityManager& Units() { return play.host->Game()->World().SimulationWorld().EntityManager(); }
  std::vector<Entity> AllUnits() { return Units().CreateEntityQuery<UnitComponent>().ToEntityArray(); }
  const ::vorn::engine::proto::Unit* Definition(Entity e) {
    const auto* shared = play.host->Game()->World().GetExistingSimulationSystem<Sim::SharedDataSystem>();
    const auto* units = shared->SharedData()->Catalogs().Units;
    const auto* info = units->Get(Units().GetComponentData<UnitComponent>(e).TypeId());
    return info != nullptr ? info->Proto : nullptr;
  }
  // The game is asked for the base class and the result is cast to the drawing one, so null means
  // the game did not get the system that makes dots.
  Host::MiniMapSystem* System() {
    return dynamic_cast<Host::MiniMapSystem*>(play.host->Game()->World().GetExistingSimulationSystem<Sim::MiniMapSystem>());
  }

  // The order of these members matters. They are initialised from top to bottom: dots needs the
  // renderer, and the function that builds the scene for play reads withMiniMap and takes the
  // addresses of hud and dots. Destruction runs the other way, so play ends before anything it
  // points to.
  bool withMiniMap;
  HubTesting::Hud hud;
  Platform::Host::RecordingRenderer renderer;
  Presentation::DotRenderingManager dots{renderer};
  Testing::FramePlay play{60, [this] {
    HostScene scene;
    if (withMiniMap) {
      scene.Hud = hud.hub.get();
      scene.Dots = &dots;
    }
    return scene;
  }()};
};

TEST(MiniMap, DotsFollowTheirUnitsAndGoOnTheFirstTickTheyAreDead) {
  MiniMapPlay p;
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  std::set<Entity> deadBefore;
  int deaths = 0, shown = 0;
  bool sawCircle = false, sawSprite = false, sawWhite = false;
  for (int tick = 0; tick < 900; ++tick) {
    p.Tick();
    for (const Entity e : p.AllUnits()) {
      const bool enabled = static_cast<bool>(p.Units().GetComponentData<Sim::MiniMapComponent>(e).Enabled);
      const auto* dot = p.dots.GetDot(e);
      const auto* definition = p.Definition(e);
      if (!enabled) {
        // No dot without show_on_mini_map.
        EXPECT_EQ(dot, nullptr);
        EXPECT_FALSE(definition != nullptr && definition->mini_map_config().show_on_mini_map());
        continue;
      }
      const bool dead = p.Units().GetComponentData<UnitStatsComponent>(e).Dead();
      // Units enter deadBefore further down, after this check. In the tick where a death is first
      // seen the dot is therefore not looked at; from the next tick on it must be gone.
      if (deadBefore.count(e) > 0) {
        EXPECT_EQ(dot, nullptr) << "a unit dead at the last tick keeps its dot";
      }
      if (dead) {
        // The second member of insert's result is true only for a new entry, so a dead unit that
        // stays in the world for many ticks is counted once.
        if (deadBefore.insert(e).second) ++deaths;
        continue;
      }
      ASSERT_NE(dot, nullptr);
      ++shown;
      const PositionComponent position = p.Units().GetComponentData<PositionComponent>(e);
      EXPECT_FLOAT_EQ(dot->Center.x, position.Value.x.AsFloat());
      EXPECT_FLOAT_EQ(dot->Center.z, position.Value.z.AsFloat());
      EXPECT_FLOAT_EQ(dot->Center.y, 1.0f);
      const auto& config = definition->mini_map_config();
      EXPECT_EQ(dot->Priority, config.render_priority());
      ASSERT_TRUE(dot->Sprite.has_value());
      if (config.has_circle()) {
        sawCircle = true;
        EXPECT_EQ(dot->Sprite->Name, "circle_mask");
        // A dot's size is its full width, so the radius, like the sprite's size below, is doubled.
        EXPECT_FLOAT_EQ(dot->Size, static_cast<float>(2.0 * config.circle().radius()));
      } else {
        sawSprite = true;
        EXPECT_EQ(dot->Sprite->Name, config.sprite().icon());
        EXPECT_FLOAT_EQ(dot->Size, static_cast<float>(2.0 * config.sprite().size()));
      }
      if (!config.has_tint_color()) {
        sawWhite = true;
        EXPECT_EQ(dot->TintColor.r, 1.0f);
        EXPECT_EQ(dot->TintColor.b, 1.0f);
      } else {
        // Definitions give channels from 0 to 255 and dots use 0 to 1, so 51 becomes 0.2. Alpha is
        // 1 with or without a tint.
        EXPECT_FLOAT_EQ(dot->TintColor.r, static_cast<float>(config.tint_color().r()) / 255.0f);
      }
      EXPECT_EQ(dot->TintColor.a, 1.0f);
    }
  }
  // The loop's checks sit in branches that might never be entered. These totals and flags prove
  // that living units, deaths, both shapes and an untinted dot really occurred.
  EXPECT_GT(shown, 0);
  EXPECT_GT(deaths, 0) << "the sample's creeps die within the ticks";
  EXPECT_TRUE(sawCircle);
  EXPECT_TRUE(sawSprite);
  EXPECT_TRUE(sawWhite);
}

TEST(MiniMap, ConfigurationsMakeTheirDotsAndRemovingAMissingDotChangesNothing) {
  MiniMapPlay p;
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  Host::MiniMapSystem* system = p.System();
  ASSERT_NE(system, nullptr);
  p.Tick();
  const std::vector<Entity> units = p.AllUnits();
  ASSERT_FALSE(units.empty());
  const Entity unit = units.front();

  Host::MiniMapSystem::MiniMapConfig circle;
  // A radius of 3 gives a size of 6. Only red is set, and unset channels read as 0, so the colour
  // is pure red instead of the white used when there is no tint at all.
  circle.set_show_on_mini_map(true);
  circle.mutable_circle()->set_radius(3);
  circle.mutable_tint_color()->set_r(255);
  circle.set_render_priority(7);
  system->CreateOnMiniMap(unit, circle);
  const auto* dot = p.dots.GetDot(unit);
  ASSERT_NE(dot, nullptr);
  EXPECT_FLOAT_EQ(dot->Size, 6.0f);
  EXPECT_EQ(dot->Sprite->Name, "circle_mask");
  EXPECT_EQ(dot->TintColor.r, 1.0f);
  EXPECT_EQ(dot->TintColor.g, 0.0f);
  EXPECT_EQ(dot->TintColor.b, 0.0f);
  EXPECT_EQ(dot->TintColor.a, 1.0f);
  EXPECT_EQ(dot->Priority, 7);

  // Colour channels out of range are held to 0..255.
  Host::MiniMapSystem::MiniMapConfig sprite;
  // This configuration leaves show_on_mini_map unset and still gets a dot, so CreateOnMiniMap goes
  // by the shape alone. The new dot takes the place of the circle, which is why the pointer is
  // fetched again below.
  sprite.mutable_sprite()->set_icon("minimap_tower");
  sprite.mutable_sprite()->set_size(0.8);
  sprite.mutable_tint_color()->set_g(1000);
  sprite.mutable_tint_color()->set_b(-5);
  system->CreateOnMiniMap(unit, sprite);
  dot = p.dots.GetDot(unit);
  ASSERT_NE(dot, nullptr);
  EXPECT_FLOAT_EQ(dot->Size, 1.6f);
  EXPECT_EQ(dot->Sprite->Name, "minimap_tower");
  EXPECT_EQ(dot->TintColor.g, 1.0f);
  EXPECT_EQ(dot->TintColor.b, 0.0f);

  // Neither shape: no dot. Removing a dot twice, or one of a unit that never had one, is harmless.
  system->RemoveFromMiniMap(unit);
  // The earlier dot was removed just before, so finding none here shows that the empty
  // configuration made none.
  system->CreateOnMiniMap(unit, Host::MiniMapSystem::MiniMapConfig());
  EXPECT_EQ(p.dots.GetDot(unit), nullptr);
  const std::size_t count = p.dots.DotCollection().size();
  system->RemoveFromMiniMap(unit);
  system->RemoveFromMiniMap(Entity{999999, 3});
  EXPECT_EQ(p.dots.DotCollection().size(), count);
  // A sprite the HUD does not have leaves the dot without one of its own.
  Host::MiniMapSystem::MiniMapConfig missing;
  missing.mutable_sprite()->set_icon("no_such_icon");
  system->CreateOnMiniMap(unit, missing);
  ASSERT_NE(p.dots.GetDot(unit), nullptr);
  EXPECT_FALSE(p.dots.GetDot(unit)->Sprite.has_value());
}

TEST(MiniMap, TheGamesHashesStayThoseOfAGameWithoutAMiniMap) {
  // The hash is kept outside the block so that the first game is destroyed before the second
  // starts, as both set the same static level source. Seed, waves and the 200 ticks are equal,
  // which leaves the minimap as the only intended difference.
  std::uint64_t without = 0;
  {
    MiniMapPlay p(false);
    ASSERT_TRUE(p.play.host->IsRunning());
    p.play.RunUntilTicks(200);
    without = Sim::StateHash(*p.play.host->Game());
  }
  MiniMapPlay p;
  while (p.play.host->Game()->Input().FrameCount() < 200) p.Tick();
  // Equal hashes would prove little if the second game had drawn no dots.
  EXPECT_FALSE(p.dots.DotCollection().empty());
  EXPECT_EQ(Sim::StateHash(*p.play.host->Game()), without);
}

TEST(MiniMap, AHeadlessGameKeepsThePlaceholder) {
  VORNPlayer::OverridingLevelSource = Testing::SampleSource();
  VORNPlayer host;
  host.RandomSeed = 5;
  host.WriteLoadingTimeFile = false;
  host.Start();
  Testing::PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  // No scene is given to this host, so the simulation's own system stays in place and the cast to
  // the drawing class gives null.
  EXPECT_EQ(dynamic_cast<Host::MiniMapSystem*>(host.Game()->World().GetExistingSimulationSystem<Sim::MiniMapSystem>()), nullptr);
  VORNPlayer::OverridingLevelSource.reset();
}

TEST(MiniMap, TheHudsCornerMiniMapLooksDownOnTheMapAndDrawsTheDots) {
  // Before a game is bound the panel stays hidden.
  Hud unbound;
  EXPECT_FALSE(unbound.At("InGamePage/Top/MiniMap").ActiveSelf());
  unbound.hub->LateUpdate();
  EXPECT_EQ(unbound.hub->MiniMap()->CameraFrame(), nullptr);

  MiniMapPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  p.Frame();
  UiManager::MiniMapView* view = p.hud.hub->MiniMap();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->Panel(), nullptr);
  EXPECT_TRUE(view->Panel()->ActiveSelf());
  // The camera is reached in steps: the frame is a canvas node under the panel, its layout
  // component holds the frame camera, and that camera holds the view settings.
  Platform::Canvas::Node* frame = view->CameraFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Parent(), view->Panel());
  auto* layout = Ui::InGameUILayoutComponent::Of(*frame);
  ASSERT_NE(layout, nullptr);
  const Ui::FrameCamera* camera = layout->GetFrameCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(camera->DrawsMinimapDots);
  EXPECT_TRUE(camera->Camera.Orthographic);
  // The view's half height: the whole map fits the panel's picture, wider than tall.
  const float aspect = static_cast<float>(camera->Camera.PixelWidth) / static_cast<float>(camera->Camera.PixelHeight);
  EXPECT_GT(aspect, 1.0f);
  // An orthographic size is half the visible height. A map 40 wide and 20 high in a picture of
  // aspect 1.6 needs a height of 40 / 1.6 = 25 to show its width, so the larger of 20 and 25 is
  // halved to 12.5.
  EXPECT_FLOAT_EQ(camera->Camera.OrthographicSize,
                  std::max(static_cast<float>(view->MapHeight()), static_cast<float>(view->MapWidth()) / aspect) * 0.5f);
  EXPECT_NE(camera->Target, nullptr);
  EXPECT_FLOAT_EQ(camera->Camera.Position.x, static_cast<float>(view->MapWidth()) * 0.5f);
  // The same frame serves every later pass.
  p.Frame();
  EXPECT_EQ(view->CameraFrame(), frame);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
