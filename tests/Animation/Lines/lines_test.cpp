// Script lines and grids and the minimap's dots on the recording renderer: ids, grids, movement,
// the quads' matrices and per-instance values, packages of 32 per sprite (and per priority for
// dots), hidden entries, the batch mesh of devices without instancing, and dots only while a
// minimap camera is set.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Animation/Lines/DotRenderingManager.h"
#include "Animation/Lines/LineRenderingManager.h"
#include "platform/device/Device.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {
namespace {

using Platform::Host::ModelDraw;
using Platform::Host::MultiplyPoint;
using Platform::Host::PropertyBlock;

// Sets only the instancing flag; the other facts keep their defaults.
Platform::DeviceFacts InstancingFacts(bool instancing) {
  Platform::DeviceFacts facts;
  facts.SupportsInstancing = instancing;
  return facts;
}

// Compares each axis on its own, so a failure shows which one is off, and `what` tells which point
// was meant.
void ExpectNear(Vector3 actual, Vector3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// A property that is absent gives an empty list, so a comparison with expected values fails
// instead of dereferencing null.
std::vector<float> Values(const ModelDraw& draw, const char* name) {
  const PropertyBlock::Entry* entry = draw.Properties.Find(name);
  return entry ? entry->Values : std::vector<float>{};
}

// The rectangle is a quarter of the way into the texture and half its size on both axes: 16/64 and
// 8/32 give 0.25, 32/64 and 16/32 give 0.5.
OverlaySprite Sprite(const char* name, Platform::Host::TextureId texture) {
  OverlaySprite sprite;
  sprite.Name = name;
  sprite.Texture = texture;
  sprite.TextureWidth = 64;
  sprite.TextureHeight = 32;
  sprite.RectX = 16;
  sprite.RectY = 8;
  sprite.RectWidth = 32;
  sprite.RectHeight = 16;
  return sprite;
}

constexpr Color Red{1, 0, 0, 1};

class LinesTest : public ::testing::Test {
 protected:
  // Init runs here, after the members are built, so every test starts with a manager that can
  // draw.
  explicit LinesTest(bool instancing = true) : facts(InstancingFacts(instancing)), manager(renderer, &time) {
    manager.Init();
  }
  std::vector<ModelDraw> Frame() {
    // Earlier draws are dropped first, so the result holds this frame only.
    renderer.DiscardModelDraws();
    manager.Update();
    const auto queued = renderer.QueuedModelDraws();
    // Copied out of the renderer's queue, because the next call discards that queue while a test
    // may still hold the result.
    return {queued.begin(), queued.end()};
  }
  std::int32_t Line(Vector3 from, Vector3 to, const OverlaySprite* sprite = nullptr) {
    return manager.CreateLine(from, to, 0.5f, Red, false, sprite, 1.0f);
  }

  // The member order matters: the device facts must be in force before the manager is built, and
  // the renderer and clock it is given must outlive it.
  Platform::ScopedDeviceFacts facts;
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  LineRenderingManager manager;
};

TEST_F(LinesTest, IdsCountFromOneApartForLinesAndGridsAndStartAgainAfterRemoveAll) {
  // Lines and grids have separate counters, so the first grid below also gets id 1 although a line
  // already has it.
  EXPECT_EQ(Line({0, 0, 0}, {1, 0, 0}), 1);
  EXPECT_EQ(manager.CreateGrid({0, 0, 0}, 2, 2, 1, 1, 0.1f, Red, false, nullptr, 1), 1);
  // The grid's four lines took ids 2 to 5.
  EXPECT_EQ(Line({0, 0, 0}, {1, 0, 0}), 6);
  // A count of 0 still makes a grid, with one line in each direction, and takes the next grid id.
  EXPECT_EQ(manager.CreateGrid({0, 0, 0}, 2, 2, 0, 0, 0.1f, Red, false, nullptr, 1), 2);
  // Empties both collections and resets both counters, which the two creations at the end show.
  manager.RemoveAllLines();
  EXPECT_TRUE(manager.LineCollection().empty());
  EXPECT_TRUE(manager.GridCollection().empty());
  EXPECT_EQ(Line({0, 0, 0}, {1, 0, 0}), 1);
  EXPECT_EQ(manager.CreateGrid({0, 0, 0}, 2, 2, 1, 1, 0.1f, Red, false, nullptr, 1), 1);
}

TEST_F(LinesTest, CreateLineStoresCapsReciprocalRepeatAndSprite) {
  const OverlaySprite arrow = Sprite("arrow", 7);
  // The flag before the sprite asks for square caps and is stored inverted as RoundEnd. The last
  // argument is a repeat length, stored as its reciprocal: 4 becomes 0.25.
  const std::int32_t square = manager.CreateLine({1, 2, 3}, {4, 5, 6}, 0.3f, Red, true, &arrow, 4.0f);
  const std::int32_t round = manager.CreateLine({0, 0, 0}, {1, 0, 0}, 0.3f, Red, false, nullptr, 1.0f);
  const LineData& s = *manager.GetLine(square);
  EXPECT_FALSE(s.RoundEnd);
  EXPECT_EQ(s.TexMultiplier, 0.25f);
  ASSERT_TRUE(s.Sprite);
  EXPECT_EQ(s.Sprite->Name, "arrow");
  // The points are asked for at time 0; a line that was never moved gives its created ends.
  ExpectNear(s.StartPt(0), {1, 2, 3}, "start");
  ExpectNear(s.EndPt(0), {4, 5, 6}, "end");
  EXPECT_TRUE(manager.GetLine(round)->RoundEnd);
  EXPECT_FALSE(manager.GetLine(round)->Sprite);
}

TEST_F(LinesTest, GridLinesRunAlongZThenAlongXAtEvenSpacing) {
  struct Case {
    std::int32_t xCount, zCount;
    std::size_t lines;
  };
  // A direction with count n gets n + 1 lines, and a negative count gets none: 2 x 3 gives 3 + 4 =
  // 7, -1 x 2 gives 0 + 3, and 0 x 0 gives 1 + 1.
  const Case cases[] = {{2, 3, 7}, {1, 1, 4}, {-1, 2, 3}, {-1, -1, 0}, {0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.xCount << " x " << c.zCount);
    // The position is the centre, followed by the size along x and z and then the cell counts for
    // the same axes.
    const std::int32_t grid = manager.CreateGrid({10, 1, 20}, 4, 6, c.xCount, c.zCount, 0.1f, Red, false, nullptr, 1);
    ASSERT_EQ(manager.GetGridLines(grid)->size(), c.lines);
  }
  manager.RemoveAllLines();
  // 2 x 3 over a 4 x 6 rectangle centred on (10, 1, 20): x = 8, 10, 12 from z 17 to 23, then
  // z = 17, 19, 21, 23 from x 8 to 12, all at height 1.
  const std::int32_t grid = manager.CreateGrid({10, 1, 20}, 4, 6, 2, 3, 0.1f, Red, true, nullptr, 2);
  const std::vector<std::int32_t>& ids = *manager.GetGridLines(grid);
  ASSERT_EQ(ids.size(), 7u);
  // Spacing is size over count, here 4 / 2 and 6 / 3, both 2. The first and last line of each
  // direction lie on the rectangle's edges.
  const Vector3 expected[7][2] = {{{8, 1, 17}, {8, 1, 23}},  {{10, 1, 17}, {10, 1, 23}}, {{12, 1, 17}, {12, 1, 23}},
                                  {{8, 1, 17}, {12, 1, 17}}, {{8, 1, 19}, {12, 1, 19}},  {{8, 1, 21}, {12, 1, 21}},
                                  {{8, 1, 23}, {12, 1, 23}}};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    const LineData& line = *manager.GetLine(ids[i]);
    ExpectNear(line.StartPt(0), expected[i][0], "start");
    ExpectNear(line.EndPt(0), expected[i][1], "end");
    EXPECT_FALSE(line.RoundEnd);
    // The grid passes its repeat length of 2 on to each line, which stores 1 / 2.
    EXPECT_EQ(line.TexMultiplier, 0.5f);
    EXPECT_EQ(line.Width, 0.1f);
  }
}

TEST_F(LinesTest, AHugeGridCountIsCappedWithAWarning) {
  // Must exist before the grid is made, so that it is there to collect the warning.
  Platform::CapturingLogSink log;
  // The largest int shows why the cap is needed: adding one for the closing line would overflow,
  // apart from the number of lines it would ask for.
  const std::int32_t grid = manager.CreateGrid({0, 0, 0}, 4, 4, std::numeric_limits<std::int32_t>::max(), 1, 0.1f, Red,
                                               false, nullptr, 1);
  // The cap counts lines, not cells, so the capped direction adds exactly that many; the other
  // direction, with count 1, adds 2.
  EXPECT_EQ(manager.GetGridLines(grid)->size(), static_cast<std::size_t>(LineRenderingManager::MaxGridLinesPerDirection) + 2);
  EXPECT_FALSE(log.Entries().empty());
}

TEST_F(LinesTest, RemovingLinesAndGridsLeavesTheRest) {
  const std::int32_t single = Line({0, 0, 0}, {1, 0, 0});
  const std::int32_t grid = manager.CreateGrid({0, 0, 0}, 2, 2, 1, 1, 0.1f, Red, false, nullptr, 1);
  // Copied, because the grid's own list is gone once the grid is removed.
  const std::vector<std::int32_t> gridLines = *manager.GetGridLines(grid);
  // A grid line removed on its own stays listed; removing the grid later skips it.
  manager.RemoveLine(gridLines[0]);
  EXPECT_EQ(manager.GetGridLines(grid)->size(), 4u);
  manager.RemoveGrid(grid);
  // A removed grid gives null, not an empty list; a grid made with two negative counts gives an
  // empty list.
  EXPECT_EQ(manager.GetGridLines(grid), nullptr);
  EXPECT_EQ(manager.LineCollection().size(), 1u);
  EXPECT_NE(manager.GetLine(single), nullptr);
  // Unknown ids change nothing.
  manager.RemoveLine(99);
  manager.RemoveGrid(99);
  manager.MoveLine(99, {}, {}, 1);
  manager.SetLineTintColor(99, Red);
  manager.SetLineDisplay(99, false);
  EXPECT_EQ(manager.LineCollection().size(), 1u);
}

TEST_F(LinesTest, AMoveRunsLinearlyOnGameTimeAndAnotherStartsWhereTheLineIs) {
  const std::int32_t id = Line({0, 0, 0}, {2, 0, 0});
  // The manager was given the address of this clock, so setting it advances movements without a
  // call to Update.
  time.TimeSeconds = 10.0;
  manager.MoveLine(id, {4, 0, 0}, {6, 0, 4}, 2.0f);
  time.TimeSeconds = 11.0;
  // This reference is kept across the moves below, so a move has to change the stored line in
  // place.
  const LineData& line = *manager.GetLine(id);
  // One of two seconds has passed, so each end is half-way: the start from x 0 to 4 is at 2, the
  // end from (2, 0, 0) to (6, 0, 4) is at (4, 0, 2).
  ExpectNear(line.StartPt(manager.GameTime()), {2, 0, 0}, "start at 1 s");
  ExpectNear(line.EndPt(manager.GameTime()), {4, 0, 2}, "end at 1 s");
  // A new move at the mid-point starts from there.
  manager.MoveLine(id, {0, 0, 0}, {0, 0, 0}, 1.0f);
  // The field startPt holds where the current movement began, while StartPt(time) gives the
  // position at that time.
  ExpectNear(line.startPt, {2, 0, 0}, "new movement's start");
  ExpectNear(line.endPt, {4, 0, 2}, "new movement's end");
  time.TimeSeconds = 11.5;
  // Half of the one-second move from x 2 to 0 has run, which leaves x at 1.
  ExpectNear(line.StartPt(manager.GameTime()), {1, 0, 0}, "half-way back");
  time.TimeSeconds = 20.0;
  // Well past the end of the move, the point rests at its target and does not run on beyond it.
  ExpectNear(line.EndPt(manager.GameTime()), {0, 0, 0}, "after the movement");
  // No duration jumps at once.
  for (const float duration : {0.0f, -1.0f}) {
    // Zero cannot be divided by and a negative duration has no meaning, so the target must hold at
    // the same clock value.
    manager.MoveLine(id, {7, 0, 7}, {8, 0, 8}, duration);
    ExpectNear(line.StartPt(manager.GameTime()), {7, 0, 7}, "jump");
  }
  // Setting a point ends any movement.
  manager.MoveLine(id, {0, 0, 0}, {0, 0, 0}, 5.0f);
  manager.GetLine(id)->SetEndPt({3, 3, 3});
  // With the five-second move still running, the end would read (8, 0, 8) here, since no time has
  // passed since it began.
  ExpectNear(line.EndPt(manager.GameTime()), {3, 3, 3}, "set");
}

TEST_F(LinesTest, EachLineIsAQuadOverItsRectangleGrownByTheWidth) {
  // The line runs towards lower z and rises from 0 to 2, so the quad needs the smaller and larger
  // coordinate of each axis and the mean height, not simply start and end.
  const std::int32_t id = manager.CreateLine({1, 0, 2}, {5, 2, 0}, 0.5f, Red, true, nullptr, 4.0f);
  const std::vector<ModelDraw> draws = Frame();
  ASSERT_EQ(draws.size(), 1u);
  const ModelDraw& draw = draws[0];
  EXPECT_TRUE(draw.Instanced);
  EXPECT_EQ(draw.InstanceCount, 1);
  EXPECT_EQ(draw.Mesh, manager.QuadMesh());
  EXPECT_EQ(draw.Material.Shader(), LineShader);
  EXPECT_TRUE(draw.Material.IsKeywordEnabled("INSTANCING_ON"));
  // The quad's corners: x from 1 - 0.5 to 5 + 0.5, z from 0 - 0.5 to 2 + 0.5, at height 1.
  ExpectNear(MultiplyPoint(draw.Matrices[0], {-0.5f, 0, -0.5f}), {0.5f, 1, -0.5f}, "corner");
  // The unit quad reaches 0.5 from its centre. Centred on (3, 1, 1) and scaled by 5 and 3, it
  // reaches x 3 + 2.5 and z 1 + 1.5.
  ExpectNear(MultiplyPoint(draw.Matrices[0], {0.5f, 0, 0.5f}), {5.5f, 1, 2.5f}, "opposite corner");
  // The ends are passed as they were given, heights included and not grown by the width; the
  // fourth component is 0.
  EXPECT_EQ(Values(draw, "_StartPt"), (std::vector<float>{1, 0, 2, 0}));
  EXPECT_EQ(Values(draw, "_EndPt"), (std::vector<float>{5, 2, 0, 0}));
  EXPECT_EQ(Values(draw, "_Width"), std::vector<float>{0.5f});
  EXPECT_EQ(Values(draw, "tintColor"), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(Values(draw, "_RoundEnd"), std::vector<float>{0.0f});
  EXPECT_EQ(Values(draw, "_TexMultiplier"), std::vector<float>{0.25f});
  // Without a sprite the offset says "no texture".
  const auto* offset = draw.Material.Find("_UV_Offset");
  // Stops the test here if the property is absent, as the lines below dereference it.
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(std::get<Vector4>(*offset).x, 1.0f);
  EXPECT_EQ(std::get<Vector4>(*offset).z, 0.0f);
  // Recoloured between frames: the next frame carries the new tint.
  manager.SetLineTintColor(id, {0, 0, 1, 1});
  EXPECT_EQ(Values(Frame()[0], "tintColor"), (std::vector<float>{0, 0, 1, 1}));
}

TEST_F(LinesTest, LinesOfOneSpriteDrawInPackagesOf32AndSpritesApart) {
  const OverlaySprite arrow = Sprite("arrow", 7);
  struct Case {
    int lines;
    std::vector<int> counts;
  };
  // The order of the cases matters: 65 lines come before the single line, so the cache has grown
  // to three packages by the time the last case needs just one.
  for (const Case& c : {Case{32, {32}}, Case{33, {32, 1}}, Case{65, {32, 32, 1}}, Case{1, {1}}}) {
    SCOPED_TRACE(c.lines);
    manager.RemoveAllLines();
    // Each line's z is its index, so a package's start point tells which line it begins with.
    for (int i = 0; i < c.lines; ++i) Line({0, 0, float(i)}, {1, 0, float(i)}, &arrow);
    const std::vector<ModelDraw> draws = Frame();
    ASSERT_EQ(draws.size(), c.counts.size());
    for (std::size_t d = 0; d < draws.size(); ++d) {
      EXPECT_EQ(draws[d].InstanceCount, c.counts[d]);
      const auto* texture = draws[d].Material.Find("_MainTex");
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(std::get<Platform::Host::TextureId>(*texture), 7u);
    }
    // The second package's first line is line 33.
    if (c.lines == 33) {
      // Counting from zero, the first line of the second package is index 32, hence z 32.
      EXPECT_EQ(Values(draws[1], "_StartPt"), (std::vector<float>{0, 0, 32, 0}));
    }
  }
  // Packages made for 65 lines stay and serve a smaller frame.
  EXPECT_EQ(manager.Caches().begin()->second.PackageList.size(), 3u);

  // A plain line and a line of another sprite go to their own caches, in order of first use.
  const OverlaySprite dash = Sprite("dash", 9);
  // Removes the lines but not the caches, so the arrow cache from the loop keeps its first place.
  manager.RemoveAllLines();
  Line({0, 0, 0}, {1, 0, 0}, &dash);
  Line({0, 0, 0}, {1, 0, 0});
  Line({0, 0, 0}, {1, 0, 0}, &arrow);
  const std::vector<ModelDraw> draws = Frame();
  ASSERT_EQ(draws.size(), 3u);
  std::vector<std::string> keys;
  for (const auto& [key, cache] : manager.Caches()) keys.push_back(key);
  // The dash line was made before the arrow line, yet comes second, since the arrow cache is
  // older. Lines without a sprite use the key "Default".
  EXPECT_EQ(keys, (std::vector<std::string>{"arrow", "dash", "Default"}));
  // Draws follow the order of the caches, so index 1 is the dash. x and y are the sprite
  // rectangle's offset and z and w its size, as fractions of the texture.
  const Vector4 uv = std::get<Vector4>(*draws[1].Material.Find("_UV_Offset"));
  EXPECT_EQ(uv.x, 0.25f);
  EXPECT_EQ(uv.y, 0.25f);
  EXPECT_EQ(uv.z, 0.5f);
  EXPECT_EQ(uv.w, 0.5f);
}

TEST_F(LinesTest, AHiddenLineKeepsItsDataAndReappearsWhereItsMovementIs) {
  const std::int32_t id = Line({0, 0, 0}, {2, 0, 0});
  // Starts at time 0 and goes on while the line is hidden.
  manager.MoveLine(id, {2, 0, 0}, {4, 0, 0}, 2.0f);
  manager.SetLineDisplay(id, false);
  EXPECT_TRUE(Frame().empty());
  ASSERT_NE(manager.GetLine(id), nullptr);
  time.TimeSeconds = 1.0;
  manager.SetLineDisplay(id, true);
  manager.SetLineTintColor(id, {0, 1, 0, 0.5f});
  const std::vector<ModelDraw> draws = Frame();
  ASSERT_EQ(draws.size(), 1u);
  // Half of the two-second move has passed, so the start is at x 1: hiding neither paused nor
  // restarted it.
  EXPECT_EQ(Values(draws[0], "_StartPt"), (std::vector<float>{1, 0, 0, 0}));
  EXPECT_EQ(Values(draws[0], "tintColor"), (std::vector<float>{0, 1, 0, 0.5f}));
}

TEST_F(LinesTest, NothingIsDrawnBeforeInit) {
  // The fixture's manager was already initialised in the constructor, so this case needs one of
  // its own on the same renderer.
  LineRenderingManager fresh(renderer, &time);
  fresh.CreateLine({0, 0, 0}, {1, 0, 0}, 0.1f, Red, false, nullptr, 1);
  renderer.DiscardModelDraws();
  fresh.Update();
  EXPECT_TRUE(renderer.QueuedModelDraws().empty());
}

class LinesWithoutInstancing : public LinesTest {
 protected:
  // The flag has to reach the base constructor, because Init already runs there; changing it in
  // SetUp would come too late.
  LinesWithoutInstancing() : LinesTest(false) {}
};

TEST_F(LinesWithoutInstancing, APackageIsOneDrawOfTheBatchMeshAtTheCoverMatrix) {
  for (int i = 0; i < 33; ++i) Line({0, 0, float(i)}, {1, 0, float(i)});
  const std::vector<ModelDraw> draws = Frame();
  // 33 lines fill one package of 32 and leave one line for a second.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_FALSE(draws[0].Instanced);
  EXPECT_EQ(draws[0].Mesh, manager.MasterMesh());
  EXPECT_FALSE(draws[0].Material.IsKeywordEnabled("INSTANCING_ON"));
  // The batch mesh has 32 quads however full the package is, so unitCount carries the number of
  // lines in it.
  EXPECT_EQ(Values(draws[0], "unitCount"), std::vector<float>{32});
  EXPECT_EQ(Values(draws[1], "unitCount"), std::vector<float>{1});
  ExpectNear(MultiplyPoint(draws[0].Matrices[0], {0, 0, 0}), {15.5f, 1, 15.5f}, "cover matrix");
  // The batch mesh: 32 ground quads whose vertex colours carry their index.
  const Platform::Host::MeshData batch = GroundQuadBatchData(32);
  // Four vertices and six indices for each of 32 quads give 128 and 192.
  ASSERT_EQ(batch.Positions.size(), 128u);
  EXPECT_EQ(batch.Indices.size(), 192u);
  // The last quad's indices begin at 6 x 31 = 186 and point to its first vertex, 4 x 31 = 124.
  EXPECT_EQ(batch.Indices[6 * 31], 4u * 31u);
  // The green channel holds the quad's number divided by 256.
  EXPECT_FLOAT_EQ(batch.Colors[4 * 31].g, 31.0f / 256.0f);
  EXPECT_EQ(batch.Positions[4 * 31 + 3].y, 0.0f);
}

// ---- Dots ----

class DotsTest : public ::testing::Test {
 protected:
  explicit DotsTest(bool instancing = true) : facts(InstancingFacts(instancing)), manager(renderer) {
    manager.Init();
    // Dots are drawn only while a camera is set, so the fixture sets one for every test.
    manager.SetCamera(&minimap);
  }
  std::vector<ModelDraw> Frame() {
    renderer.DiscardModelDraws();
    manager.Update();
    const auto queued = renderer.QueuedModelDraws();
    // A copy, since the next Frame discards the renderer's queue.
    std::vector<ModelDraw> draws(queued.begin(), queued.end());
    return draws;
  }
  // The version is fixed at 1, so an entity with the same index and another version can stand for
  // a stale one.
  static Platform::Ecs::Entity Unit(int index) { return {index, 1}; }

  Platform::ScopedDeviceFacts facts;
  Platform::Host::RecordingRenderer renderer;
  // Declared before the manager, which is given its address, so the camera is destroyed after it.
  Platform::Host::Camera minimap;
  DotRenderingManager manager;
  const OverlaySprite circle = Sprite("circle_mask", 5);
};

TEST_F(DotsTest, ASpriteDotLiesAtHeightOneTwiceItsSizeAcrossUnderItsPriorityKey) {
  // The two-component position is x and z on the ground; the height of 1 is added by the manager.
  // A radius of 3 is stored as a side of 6.
  manager.CreateSprite(Unit(1), &circle, 3.0, {4, 5}, Red, 3);
  const DotData& dot = *manager.GetDot(Unit(1));
  ExpectNear(dot.Center, {4, 1, 5}, "centre");
  EXPECT_EQ(dot.Size, 6.0f);
  const std::vector<ModelDraw> draws = Frame();
  ASSERT_EQ(draws.size(), 1u);
  // The key is the priority, a hyphen and the sprite's name, so dots share a batch only when both
  // agree.
  EXPECT_EQ(manager.Caches().begin()->first, "3-circle_mask");
  const ModelDraw& draw = draws[0];
  EXPECT_EQ(draw.Material.Shader(), DotShader);
  EXPECT_TRUE(draw.Material.IsKeywordEnabled("Scripted"));
  // The priority is added to the default queue and so decides the drawing order.
  EXPECT_EQ(draw.Material.RenderQueue(), Platform::Host::DefaultRenderQueue + 3);
  EXPECT_EQ(std::get<std::int32_t>(*draw.Material.Find("_Src")), 5);
  EXPECT_EQ(std::get<std::int32_t>(*draw.Material.Find("_Dst")), 10);
  EXPECT_EQ(std::get<Platform::Host::TextureId>(*draw.Material.Find("_MainTex")), 5u);
  // From the centre (4, 1, 5), half the side of 6 adds 3 on x and z.
  ExpectNear(MultiplyPoint(draw.Matrices[0], {0.5f, 0, 0.5f}), {7, 1, 8}, "corner");
  EXPECT_EQ(Values(draw, "tintColor"), (std::vector<float>{1, 0, 0, 1}));
}

TEST_F(DotsTest, FortyDotsDrawInTwoBatchesAndPrioritiesApartTheHigherLater) {
  // 40 dots of one key split into 32 and 8.
  for (int i = 0; i < 40; ++i) manager.CreateSprite(Unit(i + 1), &circle, 1.0, {float(i), 0}, Red, 0);
  std::vector<ModelDraw> draws = Frame();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].InstanceCount, 32);
  EXPECT_EQ(draws[1].InstanceCount, 8);
  for (const ModelDraw& draw : draws) EXPECT_EQ(std::get<Platform::Host::TextureId>(*draw.Material.Find("_MainTex")), 5u);

  // The same sprite at a higher priority, made first, is a batch of its own whose render queue
  // puts it after the other (the renderer draws lower queues first).
  manager.ClearAllDots();
  manager.CreateSprite(Unit(1), &circle, 1.0, {0, 0}, Red, 2);
  manager.CreateSprite(Unit(2), &circle, 1.0, {0, 0}, Red, 0);
  draws = Frame();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].InstanceCount, 1);
  EXPECT_EQ(draws[1].InstanceCount, 1);
  EXPECT_EQ(draws[0].RenderQueue(), Platform::Host::DefaultRenderQueue);
  EXPECT_EQ(draws[1].RenderQueue(), Platform::Host::DefaultRenderQueue + 2);
}

// Dots are dealt in entity order, their keys alternating: each goes to its own key's cache
// whatever key the dot before it had, and a sprite of its own named "Default" shares the cache
// of the dots without one.
TEST_F(DotsTest, DotsOfAlternatingKeysEachReachTheirOwnKeysCache) {
  // Its texture differs from the circle's, so the texture check at the end shows which of the two
  // sprites set up the shared cache.
  const OverlaySprite named = Sprite("Default", 7);
  manager.DefaultSprite = circle;
  manager.CreateSprite(Unit(1), &circle, 1.0, {1, 0}, Red, 0);
  manager.CreateSprite(Unit(2), &circle, 1.0, {2, 0}, Red, 1);
  manager.CreateSprite(Unit(3), &circle, 1.0, {3, 0}, Red, 1);
  manager.CreateSprite(Unit(4), &circle, 1.0, {4, 0}, Red, 0);
  manager.CreateSimpleDot(Unit(5), 1.0, {5, 0}, Red, 0);
  manager.CreateSprite(Unit(6), &circle, 1.0, {6, 0}, Red, 1);
  manager.CreateSprite(Unit(7), &named, 1.0, {7, 0}, Red, 0);
  manager.CreateSprite(Unit(8), &circle, 1.0, {8, 0}, Red, 0);
  // Dot 4 has the key of dots 1 and 8, so its hiding must leave just those two in the first draw.
  manager.SetDotDisplay(Unit(4), false);
  // The second pass runs with caches already filled, so instances left over from the first would
  // show as wrong counts.
  for (int frame = 0; frame < 2; ++frame) {
    const std::vector<ModelDraw> draws = Frame();
    ASSERT_EQ(draws.size(), 3u);
    std::vector<std::string> keys;
    for (const auto& [key, cache] : manager.Caches()) keys.push_back(key);
    // Keys stand in order of first use: dot 1, then dot 2, then dot 5.
    EXPECT_EQ(keys, (std::vector<std::string>{"0-circle_mask", "1-circle_mask", "0-Default"}));
    // Each draw's instances in entity order, by their x.
    const std::vector<std::vector<float>> xs = {{1, 8}, {2, 3, 6}, {5, 7}};
    for (std::size_t d = 0; d < draws.size(); ++d) {
      // Stops on a wrong count before the loop below indexes the matrices.
      ASSERT_EQ(draws[d].InstanceCount, static_cast<std::int32_t>(xs[d].size())) << "draw " << d;
      for (std::size_t i = 0; i < xs[d].size(); ++i)
        EXPECT_FLOAT_EQ(MultiplyPoint(draws[d].Matrices[i], {0, 0, 0}).x, xs[d][i]) << "draw " << d << " instance " << i;
    }
    // The cache of the dots without a sprite took the default sprite's texture, when it was made.
    EXPECT_EQ(std::get<Platform::Host::TextureId>(*draws[2].Material.Find("_MainTex")), 5u);
  }
}

TEST_F(DotsTest, NoCameraNoDotsAndDotsWithoutAnySpriteAreSkipped) {
  for (int i = 0; i < 5; ++i) manager.CreateSimpleDot(Unit(i + 1), 1.0, {0, 0}, Red, 0);
  // No DefaultSprite: the simple dots have no sprite at all.
  EXPECT_TRUE(Frame().empty());
  // Set after the dots were made, and still used for them: the default is looked up when drawing,
  // not when a dot is created.
  manager.DefaultSprite = circle;
  // The dots could now be drawn, so the missing camera alone accounts for the empty frame.
  manager.SetCamera(nullptr);
  EXPECT_TRUE(Frame().empty());
  manager.SetCamera(&minimap);
  const std::vector<ModelDraw> draws = Frame();
  ASSERT_EQ(draws.size(), 1u);
  // All five dots survived the frames that drew nothing.
  EXPECT_EQ(draws[0].InstanceCount, 5);
  EXPECT_EQ(manager.Caches().begin()->first, "0-Default");
}

TEST_F(DotsTest, ASecondCreationReplacesAndUnknownEntitiesChangeNothing) {
  manager.CreateSprite(Unit(1), &circle, 1.0, {0, 0}, Red, 0);
  // The same entity again, with another size, priority and no sprite: the new data replaces the
  // old dot rather than adding a second.
  manager.CreateSimpleDot(Unit(1), 2.0, {3, 4}, {0, 0, 1, 1}, 4);
  ASSERT_EQ(manager.DotCollection().size(), 1u);
  // This reference is read again after later updates, so those must change the stored dot in
  // place.
  const DotData& dot = *manager.GetDot(Unit(1));
  EXPECT_EQ(dot.Size, 4.0f);
  EXPECT_EQ(dot.Priority, 4);
  EXPECT_FALSE(dot.Sprite);
  // Same index, other version: another entity.
  const Platform::Ecs::Entity stale{1, 2};
  manager.UpdateDotPosition(stale, {9, 9});
  manager.SetDotTintColor(stale, Red);
  manager.SetDotDisplay(stale, false);
  manager.RemoveDot(stale);
  // A dot is found by index and version together, so the stale entity has none although its index
  // is in use.
  EXPECT_EQ(manager.GetDot(stale), nullptr);
  ASSERT_EQ(manager.DotCollection().size(), 1u);
  ExpectNear(dot.Center, {3, 1, 4}, "untouched");
  manager.UpdateDotPosition(Unit(1), {7, 8});
  ExpectNear(dot.Center, {7, 1, 8}, "moved");
  manager.SetDotDisplay(Unit(1), false);
  // With a default sprite the dot could be drawn, so the empty frame below is due to its hidden
  // state alone.
  manager.DefaultSprite = circle;
  EXPECT_TRUE(Frame().empty());
  // The counter goes up with each creation, replacements included, so it stands at 2 with one dot
  // stored.
  EXPECT_EQ(manager.CurrentId(), 2);
  manager.ClearAllDots();
  EXPECT_EQ(manager.CurrentId(), 0);
  EXPECT_TRUE(manager.DotCollection().empty());
}

TEST_F(DotsTest, ASizeBeyondFloatRangeIsClampedAndNotANumberIsZero) {
  struct Case {
    double radius;
    float side;
  };
  // Doubling 1e300 still fits a double but not a float, and converting such a value is undefined
  // in C++, so the limit applies to the doubled side and keeps its sign. The last case is
  // ordinary: 0.25 becomes 0.5.
  const Case cases[] = {{1e300, std::numeric_limits<float>::max()},
                        {-1e300, -std::numeric_limits<float>::max()},
                        {std::nan(""), 0.0f},
                        {0.25, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    // Reuses one entity, so each case replaces the dot of the case before.
    manager.CreateSimpleDot(Unit(1), c.radius, {0, 0}, Red, 0);
    EXPECT_EQ(manager.GetDot(Unit(1))->Size, c.side);
  }
}

class DotsWithoutInstancing : public DotsTest {
 protected:
  // Passed up for the same reason as for lines: the base constructor already initialises the
  // manager.
  DotsWithoutInstancing() : DotsTest(false) {}
};

TEST_F(DotsWithoutInstancing, APackageIsOneBatchMeshDrawWithItsCount) {
  for (int i = 0; i < 40; ++i) manager.CreateSprite(Unit(i + 1), &circle, 1.0, {float(i), 0}, Red, 0);
  const std::vector<ModelDraw> draws = Frame();
  // The split into packages is the same as with instancing; what differs is that one mesh is drawn
  // with a count instead of per-instance matrices.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].Mesh, manager.MasterMesh());
  EXPECT_EQ(Values(draws[0], "unitCount"), std::vector<float>{32});
  EXPECT_EQ(Values(draws[1], "unitCount"), std::vector<float>{8});
  // The Scripted keyword does not depend on the drawing path.
  EXPECT_TRUE(draws[0].Material.IsKeywordEnabled("Scripted"));
}

}  // namespace
}  // namespace VORN::Engine::Presentation
