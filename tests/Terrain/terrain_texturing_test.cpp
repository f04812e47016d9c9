// Terrain texturing: the corner-mask permutations, the colour packing and its decoding, the
// material variant of a tile, the paint flow from control points into tiles, and the layer atlas.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Terrain/Texturing/TerrainLayerShading.h"
#include "Terrain/Texturing/TerrainTexturing.h"
#include "Terrain/Texturing/TextureCombiner.h"
#include "Terrain/TileMap/TileMap.h"

namespace TD = VORN::ZQ::TerrainData;
using VORN::Platform::Vector2;
using VORN::Platform::Host::Image;
using VORN::Platform::Host::Rgba8;
using namespace VORN::TileSystem;

namespace {

// The mask bit of each tile corner (bit 0 = corner 1, bit 1 = corner 0, bit 2 = corner 2,
// bit 3 = corner 3).
constexpr int CornerBit[4] = {1, 0, 2, 3};

TEST(TerrainTexturing, MaskPermutationsFollowTheTable) {
  // For each operation, the input bit each result bit takes.
  struct Case {
    const char* name;
    int (*apply)(int);
    int takes[4];
  };
  const Case cases[] = {
      {"phase 0", [](int m) { return RotateTextureMask(m, 0); }, {0, 1, 2, 3}},
      {"phase 1", [](int m) { return RotateTextureMask(m, 1); }, {1, 3, 0, 2}},
      {"phase 2", [](int m) { return RotateTextureMask(m, 2); }, {3, 2, 1, 0}},
      {"phase 3", [](int m) { return RotateTextureMask(m, 3); }, {2, 0, 3, 1}},
      {"phase -1", [](int m) { return RotateTextureMask(m, -1); }, {0, 1, 2, 3}},
      {"phase 4", [](int m) { return RotateTextureMask(m, 4); }, {0, 1, 2, 3}},
      {"mirror", [](int m) { return MirrorTextureMask(m); }, {1, 0, 3, 2}},
  };
  for (const Case& c : cases) {
    for (int bit = 0; bit < 4; ++bit) {
      int expected = 0;
      for (int b = 0; b < 4; ++b)
        if (c.takes[b] == bit) expected |= 1 << b;
      EXPECT_EQ(c.apply(1 << bit), expected) << c.name << ", input bit " << bit;
    }
  }
  // Phase 1 moves each corner's paint one corner onward, and phases 2 and 3 are its powers.
  for (int corner = 0; corner < 4; ++corner)
    EXPECT_EQ(RotateTextureMask(1 << CornerBit[corner], 1), 1 << CornerBit[(corner + 1) % 4]) << corner;
  for (int mask = 0; mask < 16; ++mask) {
    const int once = RotateTextureMask(mask, 1);
    EXPECT_EQ(RotateTextureMask(once, 1), RotateTextureMask(mask, 2)) << mask;
    EXPECT_EQ(RotateTextureMask(RotateTextureMask(mask, 2), 1), RotateTextureMask(mask, 3)) << mask;
    EXPECT_EQ(RotateTextureMask(RotateTextureMask(mask, 3), 1), mask) << mask;
    EXPECT_EQ(MirrorTextureMask(MirrorTextureMask(mask)), mask) << mask;
  }
}

TEST(TerrainTexturing, EncodeToColorChannel) {
  struct Case {
    int mask, variation, value;
  };
  const Case cases[] = {
      {1, 0, 4},    {1, 1, 33},   {1, 4, 24},   {15, 2, 15},  {15, 9, 31},  {0, 5, 0},     {0, -7, 0},
      {15, -3, 15}, {15, -4, 0},  {15, 7, 15},  {15, 8, 31},  {15, 11, 31}, {15, 12, 15},  {15, 15, 15},
      {15, 16, 0},  {3, 0, 12},   {6, 2, 73},    {1, -1, -28},
      // Level data may carry any variation: the sum wraps at 32 bits instead of overflowing.
      {1, INT_MAX, 88},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EncodeToColorChannel(c.mask, c.variation), c.value) << c.mask << ", " << c.variation;
}

TEST(TerrainTexturing, PartialMasksDecodeBackFromTheChannel) {
  // What the shader recovers from value = channel * 256: the low four bits are the turned mask
  // with its halves swapped, bit 4 the mirror flag, bits 5 and 6 the phase.
  for (int mask = 1; mask < 15; ++mask) {
    for (int variation = 0; variation < 8; ++variation) {
      const int value = EncodeToColorChannel(mask, variation);
      ASSERT_GE(value, 0);
      ASSERT_LT(value, 128);
      const int turned = ((value & 3) << 2) | ((value >> 2) & 3);
      const bool mirrored = ((value >> 4) & 1) != 0;
      const int phase = value >> 5;
      EXPECT_EQ(mirrored, variation >= 4) << mask << ", " << variation;
      EXPECT_EQ(phase, variation % 4) << mask << ", " << variation;
      const int unturned = RotateTextureMask(turned, (4 - phase) % 4);
      EXPECT_EQ(mirrored ? MirrorTextureMask(unturned) : unturned, mask) << mask << ", " << variation;
      EXPECT_EQ(PaintedCorners(value), mask) << mask << ", " << variation;
    }
  }
  // A full tile whatever its variation, and no paint.
  for (int variation : {0, 5, 9, 14}) EXPECT_EQ(PaintedCorners(EncodeToColorChannel(15, variation)), 15) << variation;
  EXPECT_EQ(PaintedCorners(0), 0);
  EXPECT_EQ(PaintedCorners(-3), 0);
  const auto color = TextureEncodeToColor({1, 15, 0, 3}, {1, 9, 4, 0});
  EXPECT_FLOAT_EQ(color.x, 33.0f / 256.0f);
  EXPECT_FLOAT_EQ(color.y, 31.0f / 256.0f);
  EXPECT_FLOAT_EQ(color.z, 0.0f);
  EXPECT_FLOAT_EQ(color.w, 12.0f / 256.0f);
  Tile tile;
  tile.textureMasks = {1, 15, 0, 3};
  tile.textureVariation = {1, 9, 4, 0};
  std::vector<VORN::Platform::Vector4> colors(5);
  SetMeshColor(tile, colors);
  for (const auto& c : colors) EXPECT_EQ(c, color);
}

TEST(TerrainTexturing, ALayerWeighsItsPaintedCornersByThePlaceInTheTile) {
  // Corner 0 is bit 1 at (0, 0), corner 1 bit 0 at (1, 0), corner 2 bit 2 at (1, 1), corner 3
  // bit 3 at (0, 1).
  struct Case {
    int corners;
    float x, y, weight;
  };
  const Case cases[] = {
      {2, 0.0f, 0.0f, 1.0f},  {2, 1.0f, 0.0f, 0.0f},   {1, 1.0f, 0.0f, 1.0f},   {4, 1.0f, 1.0f, 1.0f},
      {8, 0.0f, 1.0f, 1.0f},  {8, 0.2f, 0.9f, 0.72f},  {8, 0.9f, 0.1f, 0.01f},  {4, 0.5f, 0.5f, 0.25f},
      {3, 0.3f, 0.0f, 1.0f},  {3, 0.3f, 0.75f, 0.25f}, {15, 0.3f, 0.6f, 1.0f},  {0, 0.3f, 0.6f, 0.0f},
      {6, 0.5f, 0.5f, 0.5f},  {6, 0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CornerWeight(c.corners, c.x, c.y), c.weight, 1e-6f) << c.corners << " at " << c.x << ", " << c.y;
}

TEST(TerrainTexturing, TilePlacesTakeEachVertexsTileFromItsLargestTriangle) {
  using VORN::Platform::Vector3;
  // Two flat tiles of size 2 side by side, (1, 0) and (2, 0), with separate vertices on their
  // shared edge x = 4; a sliver lying on that edge (no area from above) and a wall standing on
  // it (vertices 8..10) must not move the edge's vertices into the other tile.
  VORN::Platform::Host::MeshData mesh;
  mesh.Positions = {{2, 0, 0}, {4, 0, 0}, {4, 0, 2}, {2, 0, 2},   // tile (1, 0)
                    {4, 0, 0}, {6, 0, 0}, {6, 0, 2}, {4, 0, 2},   // tile (2, 0)
                    {4, 0, 0}, {4, 1, 1}, {4, 0, 2}, {7, 7, 7}};  // the wall; a vertex of no triangle
  mesh.Indices = {0, 2, 1, 3, 2, 0, 4, 6, 5, 7, 6, 4, 1, 2, 2, 8, 9, 10};
  const std::vector<Vector2> places = TilePlaces(mesh, 2.0f);
  ASSERT_EQ(places.size(), mesh.Positions.size());
  const Vector2 expected[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 0.5f}};
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_FLOAT_EQ(places[i].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(places[i].y, expected[i].y) << i;
  }
  // No tile size: every vertex in the middle of its tile, with no division by zero.
  for (const Vector2& p : TilePlaces(mesh, 0.0f)) EXPECT_EQ(p, (Vector2{0.5f, 0.5f}));
  // An index past the last vertex is skipped.
  mesh.Indices.push_back(0);
  mesh.Indices.push_back(1);
  mesh.Indices.push_back(99);
  EXPECT_EQ(TilePlaces(mesh, 2.0f).size(), mesh.Positions.size());
}

TEST(TerrainTexturing, MaterialVariantOfATile) {
  struct Case {
    const char* name;
    std::array<int, 4> masks;
    TileType type;
    int id;
  };
  const Case cases[] = {
      {"no paint, flat", {0, 0, 0, 0}, TileType::Flat, 1},
      {"no paint, cliff", {0, 0, 0, 0}, TileType::General, 33},
      {"no paint, ramp", {0, 0, 0, 0}, TileType::Ramp, 33},
      {"layer 2 covers, hides base and layers 0 and 1", {5, 3, 15, 0}, TileType::Flat, 8},
      {"layer 3 covers, hides nothing", {4, 0, 0, 15}, TileType::Flat, 1 + 2 + 16},
      {"layer 0 covers", {15, 0, 0, 0}, TileType::Flat, 2},
      {"layer 1 covers over a partial layer 0", {3, 15, 0, 0}, TileType::Flat, 4},
      {"every layer partial, border", {1, 2, 4, 8}, TileType::Border, 63},
  };
  for (const Case& c : cases) {
    Tile tile;
    tile.textureMasks = c.masks;
    tile.type = c.type;
    EXPECT_EQ(GetTileMatId(tile), c.id) << c.name;
  }
}

TEST(TerrainTexturing, MaterialVariantsSwitchKeywordsAndLayerTextures) {
  const std::vector<MaterialVariant> variants = MaterialVariants();
  ASSERT_EQ(variants.size(), 64u);
  for (int i = 0; i < 64; ++i) {
    const MaterialVariant& v = variants[static_cast<std::size_t>(i)];
    EXPECT_EQ(v.id, i);
    std::vector<std::string> textures;
    for (const auto& binding : v.textures) {
      textures.push_back(std::string(binding.property));
      EXPECT_EQ(binding.property, LayerTextureProperties[static_cast<std::size_t>(binding.layer)]);
    }
    std::vector<std::string> expected;
    for (int k = 0; k < 4; ++k)
      if ((i >> (k + 1)) & 1) expected.push_back("_Layer" + std::to_string(k));
    EXPECT_EQ(textures, expected) << i;
    for (int bit = 0; bit < 6; ++bit) EXPECT_EQ(v.keywordOn[static_cast<std::size_t>(bit)], ((i >> bit) & 1) != 0);
  }
  EXPECT_EQ(VariantKeywords[0], "USE_BASE_ON");
  EXPECT_EQ(VariantKeywords[5], "USE_CLIFF_ON");

  EXPECT_TRUE(UpdateTextures(false, {true, true, true, true}).empty());
  const auto bindings = UpdateTextures(true, {true, false, true, false});
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0].property, "_Layer0");
  EXPECT_EQ(bindings[1].property, "_Layer2");
  EXPECT_EQ(bindings[1].layer, 2);
}

TEST(TerrainTexturing, RotateUvAndModifyBit) {
  const Vector2 uv{0.25f, 0.75f};
  EXPECT_EQ(RotateUV(uv, 0), uv);
  EXPECT_EQ(RotateUV(uv, 1), Vector2(0.25f, 0.25f));
  EXPECT_EQ(RotateUV(uv, 2), Vector2(0.75f, 0.25f));
  EXPECT_EQ(RotateUV(uv, 3), Vector2(0.75f, 0.75f));
  EXPECT_EQ(RotateUV(uv, 4), uv);
  EXPECT_EQ(RotateUV(uv, -1), uv);

  EXPECT_EQ(ModifyBit(0, 3, 1), 8);
  EXPECT_EQ(ModifyBit(15, 1, 0), 13);
  EXPECT_EQ(ModifyBit(5, 0, 2), 4);      // only bit 0 of the value counts
  EXPECT_EQ(ModifyBit(0, 33, 1), 2);     // the position counts modulo 32
  EXPECT_EQ(ModifyBit(-1, 31, 0), INT_MAX);
  EXPECT_EQ(ModifyBit(0, -1, 1), INT_MIN);
}

// A width x height map painted by `paint(col, row)` (texture values, variations).
struct PaintedMap {
  TileMapGenerator map;
  bool ok = false;
};

std::unique_ptr<PaintedMap> Paint(int width, int height,
                                  const std::function<std::pair<std::vector<int>, std::vector<int>>(int, int)>& paint) {
  TD::TileMapDataContainer data;
  data.MapWidth = width;
  data.MapHeight = height;
  data.TileSize = 1.0f;
  data.MapYScale = 1.0f;
  data.CtrlPtsData.resize(static_cast<std::size_t>(width * height));
  for (int col = 0; col < width; ++col) {
    for (int row = 0; row < height; ++row) {
      TD::CtrlPtData& point = data.CtrlPtsData[static_cast<std::size_t>(row + col * height)];
      point.Position = TD::FVector3(static_cast<float>(col), 0.0f, static_cast<float>(row));
      auto [values, variations] = paint(col, row);
      point.TextureValue = values;
      point.TextureVariation = variations;
    }
  }
  auto painted = std::make_unique<PaintedMap>();
  std::string error;
  painted->ok = painted->map.UnWrapAndApplyData(&data, [](const std::string&, const std::string&) {}, error);
  return painted;
}

TEST(TerrainTexturing, PaintFlowsFromPointsIntoTheirTiles) {
  // 3 x 3 points, 2 x 2 tiles; layer 1 painted at the centre point with value 3 (bit 0 set),
  // layer 2 at the centre with value 2 (bit 0 clear: not painted). Every point carries its own
  // variation, col * 10 + row, on every layer.
  auto painted = Paint(3, 3, [](int col, int row) {
    const int v = col * 10 + row;
    const bool centre = col == 1 && row == 1;
    return std::pair{std::vector<int>{0, centre ? 3 : 0, centre ? 2 : 0, 0}, std::vector<int>{v, v, v, v}};
  });
  ASSERT_TRUE(painted->ok);
  TileMapGenerator& map = painted->map;
  std::vector<int> recoloured;
  for (const TextureControlPoint& point : map.texCtrlPts)
    UpdateAllTiles(point, map.tiles, [&](int tile) { recoloured.push_back(tile); });
  // Every tile is reached once from each of its four corners.
  EXPECT_EQ(recoloured.size(), 16u);

  // The centre is corner 2 of tile (0, 0), corner 3 of (1, 0), corner 1 of (0, 1) and corner 0
  // of (1, 1).
  struct Expect {
    int col, row, centreCorner;
  };
  for (const Expect& e : {Expect{0, 0, 2}, Expect{1, 0, 3}, Expect{0, 1, 1}, Expect{1, 1, 0}}) {
    const Tile& tile = map.tiles[static_cast<std::size_t>(map.TileIndex(e.col, e.row))];
    EXPECT_EQ(tile.textureMasks[1], 1 << CornerBit[e.centreCorner]) << e.col << ", " << e.row;
    EXPECT_EQ(tile.textureMasks[0], 0);
    EXPECT_EQ(tile.textureMasks[2], 0) << "a value of 2 does not paint";
    // The last point to reach a tile in index order is its corner 2, (col + 1, row + 1).
    const int corner2 = (e.col + 1) * 10 + (e.row + 1);
    EXPECT_EQ(tile.textureVariation[1], corner2) << e.col << ", " << e.row;
  }
  // Variant and colour follow the masks: layer 1 partial on a flat tile.
  Tile& first = map.tiles[0];
  first.type = TileType::Flat;
  EXPECT_EQ(GetTileMatId(first), 1 + 4);
  ResetLayerRotation(first, 1);
  EXPECT_EQ(first.textureVariation[1], 0);
  EXPECT_EQ(TileMeshColor(first).y, static_cast<float>(EncodeToColorChannel(4, 0)) / 256.0f);
  ResetLayerRotation(first, 4);  // no such layer: nothing changes
  EXPECT_EQ(first.textureVariation[2], 11);

  // Painting a point again clears its bit when the layer is taken off.
  TextureControlPoint centre = map.texCtrlPts[static_cast<std::size_t>(map.ControlPointIndex(1, 1))];
  centre.textureValue = {0, 0, 0, 0};
  UpdateAllTiles(centre, map.tiles);
  for (const Tile& tile : map.tiles) EXPECT_EQ(tile.textureMasks[1], 0);
}

TEST(TerrainTexturing, LinksOutsideTheTilesAreSkipped) {
  std::vector<Tile> tiles(2);
  TextureControlPoint point;
  point.textureValue = {1, 1, 1, 1};
  point.has_tile_ne = true;
  point.tile_ne = 7;   // past the end
  point.has_tile_nw = true;
  point.tile_nw = -3;  // negative
  point.has_tile_se = false;
  point.tile_se = 0;   // not linked
  point.has_tile_sw = true;
  point.tile_sw = 1;
  int calls = 0;
  UpdateAllTiles(point, tiles, [&](int tile) {
    EXPECT_EQ(tile, 1);
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tiles[0].textureMasks[0], 0);
  EXPECT_EQ(tiles[1].textureMasks[0], 4);
}

// ---- Layer atlas ----

Image Filled(int size, Rgba8 color) {
  Image image;
  image.Width = image.Height = size;
  image.Pixels.resize(static_cast<std::size_t>(size * size) * 4);
  for (std::size_t i = 0; i < image.Pixels.size(); i += 4) {
    image.Pixels[i] = color.r;
    image.Pixels[i + 1] = color.g;
    image.Pixels[i + 2] = color.b;
    image.Pixels[i + 3] = color.a;
  }
  return image;
}

void SetScreen(Image& image, int x, int y, Rgba8 c) {
  const std::size_t at = (static_cast<std::size_t>(image.Height - 1 - y) * static_cast<std::size_t>(image.Width) +
                          static_cast<std::size_t>(x)) * 4;
  image.Pixels[at] = c.r, image.Pixels[at + 1] = c.g, image.Pixels[at + 2] = c.b, image.Pixels[at + 3] = c.a;
}

const Rgba8 Colors[4] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {90, 90, 90, 255}};
const Rgba8 Marker{255, 255, 0, 255};

TEST(TerrainTexturing, CombinePlacesTheFourLayers) {
  std::vector<Image> layers;
  for (const Rgba8& c : Colors) {
    layers.push_back(Filled(512, c));
    SetScreen(layers.back(), 0, 0, Marker);  // each layer's bottom-left pixel
  }
  Image atlas;
  std::string error;
  ASSERT_TRUE(TextureCombiner::Combine(layers[0], layers[1], layers[2], layers[3], atlas, error)) << error;
  ASSERT_EQ(atlas.Width, 1024);
  ASSERT_EQ(atlas.Height, 1024);
  const int origin[4][2] = {{0, 512}, {512, 512}, {0, 0}, {512, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(atlas.AtScreen(origin[i][0], origin[i][1]), Marker) << i;
    EXPECT_EQ(atlas.AtScreen(origin[i][0] + 511, origin[i][1] + 511), Colors[i]) << i;
    EXPECT_EQ(atlas.AtScreen(origin[i][0] + 1, origin[i][1]), Colors[i]) << i;
  }

  // The atlas may be one of the layers it is made from.
  Image aliased = layers[2];
  ASSERT_TRUE(TextureCombiner::Combine(layers[0], layers[1], aliased, layers[3], aliased, error)) << error;
  EXPECT_EQ(aliased.Pixels, atlas.Pixels);

  Image small = Filled(256, Colors[0]);
  const Image before = atlas;
  EXPECT_FALSE(TextureCombiner::Combine(layers[0], small, layers[2], layers[3], atlas, error));
  EXPECT_NE(error.find("layer 1"), std::string::npos) << error;
  EXPECT_EQ(atlas.Pixels, before.Pixels);
  Image truncated = layers[3];
  truncated.Pixels.resize(100);
  EXPECT_FALSE(TextureCombiner::Combine(layers[0], layers[1], layers[2], truncated, atlas, error));
}

TEST(TerrainTexturing, CombineListReadsTheBottomLeftBlockAndHalvesTheAtlas) {
  std::vector<Image> layers;
  for (const Rgba8& c : Colors) layers.push_back(Filled(512, c));
  // A larger first layer: only its bottom-left 512 x 512 block is read.
  layers[0] = Filled(600, Marker);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) SetScreen(layers[0], x, y, Colors[0]);
  Image atlas;
  std::string error;
  ASSERT_TRUE(TextureCombiner::Combine(layers, atlas, error)) << error;
  ASSERT_EQ(atlas.Width, 512);
  ASSERT_EQ(atlas.Height, 512);
  EXPECT_EQ(atlas.AtScreen(0, 511), Colors[0]);
  EXPECT_EQ(atlas.AtScreen(255, 256), Colors[0]);
  EXPECT_EQ(atlas.AtScreen(511, 511), Colors[1]);
  EXPECT_EQ(atlas.AtScreen(0, 0), Colors[2]);
  EXPECT_EQ(atlas.AtScreen(511, 0), Colors[3]);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) ASSERT_NE(atlas.AtScreen(x, y), Marker) << x << ", " << y;

  // Each result pixel takes the full-size pixel under its centre: (2x + 1, 2y + 1).
  std::vector<Image> one{Filled(512, Colors[2])};
  SetScreen(one[0], 1, 1, Marker);
  SetScreen(one[0], 0, 0, Colors[1]);
  ASSERT_TRUE(TextureCombiner::Combine(one, atlas, error));
  EXPECT_EQ(atlas.AtScreen(0, 256), Marker);
  EXPECT_EQ(atlas.AtScreen(1, 256), Colors[2]);

  // Or the first of the list.
  std::vector<Image> own = layers;
  ASSERT_TRUE(TextureCombiner::Combine(own, own[0], error)) << error;
  ASSERT_TRUE(TextureCombiner::Combine(layers, atlas, error)) << error;
  EXPECT_EQ(own[0].Pixels, atlas.Pixels);

  std::vector<Image> five(5, Filled(512, Colors[0]));
  EXPECT_FALSE(TextureCombiner::Combine(five, atlas, error));
  std::vector<Image> tiny{Filled(511, Colors[0])};
  EXPECT_FALSE(TextureCombiner::Combine(tiny, atlas, error));
}

}  // namespace
