#pragma once
// The mirror records of the terrain text: plain data whose public field names are the text's JSON
// member names (Terrain/Text reads them, every terrain builder reads its section from them).
//
// A record is built empty: numbers 0, booleans false, strings and lists empty, nested class
// records absent. An absent list and an empty one mean the same. `FVector2`, `FVector3`,
// `FVector4` and `FMatrix` hold single-precision floats; they are not the fixed-point types of the
// same short names in math/.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types/Vector.h"

namespace VORN::ZQ::TerrainData {

// ---- Value records ----

struct FVector2 {
  float X = 0.0f;
  float Y = 0.0f;  // the world z coordinate wherever the record is a ground position

  FVector2() = default;
  FVector2(float x, float y) : X(x), Y(y) {}
  Platform::Vector2 ToVector2() const { return {X, Y}; }
  friend bool operator==(const FVector2&, const FVector2&) = default;
};

struct FVector3 {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;

  FVector3() = default;
  FVector3(float x, float y, float z) : X(x), Y(y), Z(z) {}
  Platform::Vector3 ToVector3() const { return {X, Y, Z}; }
  friend bool operator==(const FVector3&, const FVector3&) = default;
};

// A rotation quaternion (x, y, z, w), kept as written: never normalised.
struct FVector4 {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
  float W = 0.0f;

  FVector4() = default;
  FVector4(float x, float y, float z, float w) : X(x), Y(y), Z(z), W(w) {}
  Platform::Quaternion ToQuaternion() const { return {X, Y, Z, W}; }
  friend bool operator==(const FVector4&, const FVector4&) = default;
};

// A 4 by 4 transformation; Mrc is the element in row r and column c. Column 3 is the translation,
// column 2 the forward axis, column 1 the up axis.
struct FMatrix {
  float M00 = 0.0f, M01 = 0.0f, M02 = 0.0f, M03 = 0.0f;
  float M10 = 0.0f, M11 = 0.0f, M12 = 0.0f, M13 = 0.0f;
  float M20 = 0.0f, M21 = 0.0f, M22 = 0.0f, M23 = 0.0f;
  float M30 = 0.0f, M31 = 0.0f, M32 = 0.0f, M33 = 0.0f;

  // The element in row `row` and column `column` (each 0..3).
  float At(int row, int column) const;
  float& At(int row, int column);
  friend bool operator==(const FMatrix&, const FMatrix&) = default;
};

// One control point of the tile map: position (x, height, z), flags, tile set, and per texture
// layer its texture value and variation (four entries each in valid data).
struct CtrlPtData {
  FVector3 Position;
  bool IsBorder = false;
  bool IsRamp = false;
  std::int32_t TileSetId = 0;
  std::vector<std::int32_t> TextureValue;
  std::vector<std::int32_t> TextureVariation;
  bool IsClamped = false;
};

// (tile index, variation number) of `SpecialTileVariations`.
struct IntPair {
  std::int32_t Item1 = 0;
  std::int32_t Item2 = 0;
};

// ---- The tile map ----

// A Bezier point's handle mode; the text may hold any integer.
enum class BezierControlPointMode : std::int32_t { Free = 0, Aligned = 1, Mirrored = 2 };

// One end point of a profile curve, relative to the curve's owner.
struct BezierPointData {
  FVector3 LocalPosition;
  FVector4 LocalRotation;
  FVector3 LocalScale;
  BezierControlPointMode HandleMode = BezierControlPointMode::Free;
  FVector3 PrecedingControlPointLocalPosition;
  FVector3 FollowingControlPointLocalPosition;
};

struct BezierSplineData {
  std::vector<BezierPointData> EndPoints;
};

struct TileMapDataContainer {
  std::vector<BezierSplineData> SpListData;  // profile curves by spline index
  std::int32_t MapWidth = 0;                 // control points along x
  std::int32_t MapHeight = 0;                // control points along z
  float TileSize = 0.0f;                     // world units per tile edge
  float MapYScale = 0.0f;                    // vertical scale of the drawn terrain
  std::int32_t SubdivLevel = 0;
  std::vector<CtrlPtData> CtrlPtsData;  // MapWidth x MapHeight, (x, z) at z + x * MapHeight
  std::vector<std::int32_t> ClampTileId;
  std::vector<IntPair> SpecialTileVariations;
  bool useGridGraph = false;
  bool DisableBorder = false;
};

// ---- Roads ----

struct NodeData {
  float Radius = 0.0f;
  float ArcRadius = 0.0f;
  bool IsCurveCenter = false;
  std::vector<std::int32_t> EIndexList;  // indices into EdgesData
  float TexBlend = 0.0f;
};

// A half-edge of the road graph.
struct EdgeData {
  std::int32_t StartNodeIndex = 0;
  std::int32_t EndNodeIndex = 0;
  std::int32_t NextEdgeIndex = 0;
  std::int32_t TwinEdgeIndex = 0;
};

// Border values of 0 keep the road builder's defaults.
struct RoadDataContainer {
  std::vector<NodeData> NodesData;
  std::vector<EdgeData> EdgesData;
  std::vector<FVector3> PtList;  // PtList[i]: the world position of NodesData[i]
  float BorderOuter = 0.0f;
  float BorderInner = 0.0f;
  float BorderUvScale = 0.0f;
  float FirstBorderCenterHeight = 0.0f;
  bool UseSecondBorder = false;
  float SecondBorderOuter = 0.0f;
  float SecondBorderInner = 0.0f;
  float SecondBorderUvScale = 0.0f;
  bool DisableProjectToTerrain = false;
};

// ---- Materials and tile sets ----

struct RoadBorderData {
  float BorderOuter = 0.0f;
  float BorderInner = 0.0f;
  float BorderUvScale = 0.0f;
  float FirstBorderCenterHeight = 0.0f;
  bool UseSecondBorder = false;
  float SecondBorderOuter = 0.0f;
  float SecondBorderInner = 0.0f;
  float SecondBorderUvScale = 0.0f;
};

// Asset addresses; an empty one means none (or, for a layer texture, the layer's default).
struct MaterialSetting {
  std::string TileMatPath;
  std::string WaterMaterialPath;
  std::string RoadPavMatPath;
  std::string RoadBorderMatPath;
  std::string RoadSecondBorderMatPath;
  std::vector<std::string> LayerTexturePaths;  // one per texture layer
  std::string PostEffectMatPath;
  std::vector<bool> LayerLockStatus;  // editing only
  std::optional<::VORN::ZQ::TerrainData::RoadBorderData> RoadBorderData;
};

struct TileSetData {
  std::vector<std::string> TileSetPaths;  // in tile-set id order
};

// ---- Props ----

struct PropLayerInfo {
  std::string name;
  bool display = false;
};

// Parallel per-prop lists share one index, the prop index.
struct PropsDataContainer {
  std::vector<std::string> PrefabsPath;
  std::vector<std::int32_t> PrefabIds;  // per prop: index into PrefabsPath
  std::vector<FMatrix> MatrixData;
  std::vector<FVector2> BoxesSizeData;
  std::vector<float> ContoursLocation;
  // The prop layers in text order; a key is one character followed by the layer id (LayerIdOfKey).
  std::optional<std::vector<std::pair<std::string, PropLayerInfo>>> LayerSettings;
  std::vector<std::int32_t> PropLayers;
  std::vector<std::string> PropTags;
};

// The layer id a `LayerSettings` key names: the decimal integer after its first character; 0 for
// a key of one character or one whose remainder is not an integer.
std::int32_t LayerIdOfKey(std::string_view key);

// ---- Water, waypoints, units, chunks ----

struct WaterDataContainer {
  std::vector<float> WaterLevels;
  std::vector<FVector2> PickLocation;  // X column, Y row of a control point inside each body
};

// A raw path written in the schema's shape (an object with a member `values`) reads as an empty
// list here; the waypoint reader takes those paths from the raw text.
struct WayPointDataContainer {
  std::vector<std::string> PathNameData;
  std::vector<std::vector<NodeData>> RawPathesData;
  std::vector<std::vector<FVector3>> RawPathesLocData;
  std::vector<NodeData> AdditionalNodesData;
  std::vector<FVector3> AdditionalNodesLocData;
  std::vector<bool> DisableRallyStatus;
};

// One raw path in the schema's shape: an object whose member `values` holds the path's nodes, or
// their positions.
struct NodeDataList {
  std::vector<NodeData> values;
};
struct FVector3List {
  std::vector<FVector3> values;
};

struct SerializableUnit {
  std::string UnitName;
  std::vector<float> Position;  // x, y, z
  std::vector<float> Rotation;  // x, y, z, w

  SerializableUnit() = default;
  // From a placed unit: every component rounded to two decimals, halves to even.
  SerializableUnit(std::string unitName, Platform::Vector3 position, Platform::Quaternion rotation);
};

// `value` rounded to two decimal places, halves to even (0.125 gives 0.12, 0.375 gives 0.38).
float RoundToTwoDecimals(float value);

struct UnitsDataContainer {
  std::vector<SerializableUnit> UnitsData;
};

struct TerrainChunkDefinition {
  std::string Id;
  FVector2 Center;      // ground position (x, z) of the chunk object
  FVector2 StartPoint;  // lower-left ground corner of the area
  FVector2 Size;        // extent along x and z
};

struct TerrainChunkDataContainer {
  bool UseTerrainChunk = false;
  std::vector<TerrainChunkDefinition> TerrainChunkDefinitions;
};

// ---- The root ----

struct TerrainDataContainer {
  std::optional<TileMapDataContainer> TileMapData;  // required by the loader
  std::optional<RoadDataContainer> RoadData;
  std::optional<MaterialSetting> MatSetting;
  std::optional<TileSetData> TileSetSetting;
  std::optional<PropsDataContainer> PropsData;
  std::optional<WaterDataContainer> WaterData;
  std::optional<WayPointDataContainer> WaypointsData;
  std::optional<UnitsDataContainer> UnitsData;
  std::optional<TerrainChunkDataContainer> TerrainChunkData;
};

// ---- Numbers of the text ----
// The one conversion from the text's numbers to the records' floats, shared by the parser and by
// anything that builds records in code, so that both give the same bits on every machine: a
// number with a fraction or exponent is read as the nearest double and narrowed to the nearest
// float; an integer goes to the nearest float in one rounding.
float TextNumberToFloat(double value);
float TextNumberToFloat(std::int64_t value);
float TextNumberToFloat(std::uint64_t value);

}  // namespace VORN::ZQ::TerrainData
