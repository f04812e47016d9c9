// The tile-map and prop kinds of the editing-operation list. Each entry reads its members (all
// checks that need no map happen here, before anything is applied) and returns its apply step.
// Other editing libraries add their kinds beside these in DefaultEditOperationKinds.
#include <cmath>
#include <limits>
#include <string>

#include "Terrain/Editing/EditOperations.h"
#include "Terrain/Editing/PropCollections.h"

namespace VORN::TerrainEditor {

namespace {

using Platform::Vector2;
using Platform::Vector3;

// Turns the named map, prop and water operations into closures that carry out the edit. A reader
// takes its members from the arguments and captures them by value, so the closure it returns no
// longer needs the arguments. The closure looks up the tile map or the props through the session
// only when it runs, and so sees what earlier operations changed. Both stages report failure
// through Fail, which throws. Steps that place or move props test every resulting matrix before
// the first prop changes, so a refusal there leaves the props as they were.
constexpr std::int32_t IntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t IntMax = std::numeric_limits<std::int32_t>::max();

// Throws instead of returning a status, so a check can stand as a single statement and the code
// after it may rely on the condition. MapOf dereferences its pointer on that basis.
[[noreturn]] void Fail(std::string message) { throw EditOperationError{std::move(message)}; }

std::string PointName(std::int32_t col, std::int32_t row) {
  return "(" + std::to_string(col) + ", " + std::to_string(row) + ")";
}

// Serves both control points and tiles; whether the pair is valid depends on which of MapWithPoint
// and MapWithTile the apply step calls.
struct GridAddress {
  std::int32_t col = 0, row = 0;
};

// The full integer range is accepted because the map's bounds are known only when the step runs.
// The braces fix the order of evaluation: col is read before row.
GridAddress ReadAddress(EditOperationArgs& args) { return {args.Int("col", IntMin, IntMax), args.Int("row", IntMin, IntMax)}; }

TileMapEditing& MapOf(EditSession& session) {
  std::string error;
  TileMapEditing* map = session.TileMap(error);
  if (map == nullptr) Fail("the tile map cannot be edited: " + error);
  return *map;
}

// Looks the map up again at each call and tests the address against its present size, which an
// earlier blankMap may have changed. Steps that address a control point come through here first.
TileMapEditing& MapWithPoint(EditSession& session, GridAddress at) {
  TileMapEditing& map = MapOf(session);
  if (!map.IsPoint(at.col, at.row)) Fail("control point " + PointName(at.col, at.row) + " is not on the map");
  return map;
}

TileMapEditing& MapWithTile(EditSession& session, GridAddress at) {
  TileMapEditing& map = MapOf(session);
  if (!map.IsTile(at.col, at.row)) Fail("tile " + PointName(at.col, at.row) + " is not on the map");
  return map;
}

// The current height of a point the map holds.
float HeightAt(EditSession& session, GridAddress at) { return MapWithPoint(session, at).Height(at.col, at.row); }

// Shared end of setHeight, raise and lower. Border and ramp state is tested when the step runs,
// since earlier operations in the list can change it.
void SetHeight(EditSession& session, GridAddress at, float height, std::int32_t tileSet) {
  TileMapEditing& map = MapWithPoint(session, at);
  // Needed even when the inputs are finite: raise and lower pass a sum, and two large finite
  // floats can add up to infinity.
  if (!std::isfinite(height)) Fail("the new height of " + PointName(at.col, at.row) + " is not a finite number");
  if (map.IsBorder(at.col, at.row)) Fail("control point " + PointName(at.col, at.row) + " is a border point; its height follows the border");
  if (map.IsRamp(at.col, at.row)) Fail("control point " + PointName(at.col, at.row) + " is a ramp point; its height follows the ramp");
  map.ModifyCpHeight(at.col, at.row, height, tileSet);
}

EditApply ReadSetHeight(EditOperationArgs& args) {
  const GridAddress at = ReadAddress(args);
  const float height = args.Float("height");
  const std::int32_t tileSet = args.Int("tileSet", -1, IntMax, -1);
  return [=](EditSession& session) { SetHeight(session, at, height, tileSet); };
}

// One reader for both directions, with sign 1 or -1. The current height is read when the step
// runs, so repeated raises add up: from 2, two raises of 0.5 give 2.5 and then 3. With sign -1 the
// first would give 1.5. The sign of the amount is not restricted, so raising by -1 equals lowering
// by 1.
EditApply ReadRaise(EditOperationArgs& args, float sign) {
  const GridAddress at = ReadAddress(args);
  const float amount = args.Float("amount", 1.0f);
  const std::int32_t tileSet = args.Int("tileSet", -1, IntMax, -1);
  return [=](EditSession& session) { SetHeight(session, at, HeightAt(session, at) + sign * amount, tileSet); };
}

EditApply ReadBlankMap(EditOperationArgs& args) {
  const std::int32_t width = args.Int("width", 2, 512), height = args.Int("height", 2, 512);
  const float tileSize = args.Float("tileSize", 1.0f);
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with zero and negative sizes.
  if (!(tileSize > 0.0f)) Fail("\"tileSize\": expected a number above 0");
  return [=](EditSession& session) {
    std::string error;
    if (!MapOf(session).Init(width, height, tileSize, error)) Fail(error);
  };
}

EditApply ReadBorder(EditOperationArgs& args) {
  const GridAddress at = ReadAddress(args);
  const bool on = args.Bool("on", true);
  return [=](EditSession& session) {
    TileMapEditing& map = MapWithPoint(session, at);
    // Refused for either value of `on`, so asking for a border that the ring already has is an
    // error too, not a silent success.
    if (map.IsOnOuterRing(at.col, at.row))
      Fail("control point " + PointName(at.col, at.row) + " is on the map's outer ring, which is always border");
    map.ChangeCpAsBorder(at.col, at.row, on);
  };
}

EditApply ReadRamp(EditOperationArgs& args) {
  const GridAddress at = ReadAddress(args);
  const bool on = args.Bool("on", true);
  return [=](EditSession& session) {
    TileMapEditing& map = MapWithPoint(session, at);
    if (map.IsOnOuterRing(at.col, at.row))
      Fail("control point " + PointName(at.col, at.row) + " is on the map's outer ring, which cannot be a ramp");
    // A point already in the wanted state is left alone. Without this return, the request would go
    // on to ChangeCpAsRamp, whose false result is reported as a failure. The ring test above comes
    // first, so clearing a ramp on the outer ring still fails.
    if (map.IsRamp(at.col, at.row) == on) return;
    if (!map.ChangeCpAsRamp(at.col, at.row, on))
      Fail("control point " + PointName(at.col, at.row) +
           " and its four neighbours are level or more than 1 apart in height; no ramp fits there");
  };
}

EditApply ReadPaint(EditOperationArgs& args) {
  const GridAddress at = ReadAddress(args);
  // Four layers, 0 to 3, and a value of 0 or 1; leaving the value out paints with 1.
  const std::int32_t layer = args.Int("layer", 0, 3), value = args.Int("value", 0, 1, 1);
  return [=](EditSession& session) { MapWithPoint(session, at).ChangeCpTexture(at.col, at.row, value, layer, false); };
}

EditApply ReadResetLayerVariation(EditOperationArgs& args) {
  const std::int32_t layer = args.Int("layer", 0, 3);
  return [=](EditSession& session) { MapOf(session).ResetAllTileRotationLayer(layer); };
}

EditApply ReadTileVariation(EditOperationArgs& args) {
  const GridAddress at = ReadAddress(args);
  // Only the lower bound is checked here; the variation is handed to the map as given.
  const std::int32_t variation = args.Int("variation", 0, IntMax);
  return [=](EditSession& session) { MapWithTile(session, at).ChangeTileVariation(at.col, at.row, variation); };
}

EditApply ReadToggleClamp(EditOperationArgs& args) {
  const GridAddress at = ReadAddress(args);
  return [=](EditSession& session) { MapWithTile(session, at).ModifyTileClamp(at.col, at.row); };
}

// ---- Props ----

struct BrushArgs {
  Vector3 position;
  float radius = 0.5f;
  float yaw = 0.0f;
};

// The brush is a nested object with its own reader, finished here before the caller goes on with
// the outer members. Position is required, while radius and yaw have defaults; a radius of 0 is
// accepted.
BrushArgs ReadBrush(EditOperationArgs& args) {
  EditOperationArgs brush = args.Object("brush");
  BrushArgs out;
  out.position = brush.Vector3("position");
  out.radius = brush.Float("radius", 0.5f);
  if (out.radius < 0.0f) Fail("\"radius\": expected a number of 0 or more");
  out.yaw = brush.Float("yaw", 0.0f);
  brush.Finish();
  return out;
}

// Fills only the position, the radius and the matrix; all other settings keep their initial
// values. The radius is half a side, so the default 0.5 covers a square of 1 by 1 world units. Yaw
// goes into the matrix alone, and the scale is fixed at 1 so that the brush never resizes what is
// placed through it.
BrushSetting MakeBrush(const BrushArgs& args) {
  BrushSetting brush;
  brush.Position = args.position;
  brush.Radius = args.radius;
  brush.LocalToWorld = TrsMatrix(args.position, Platform::Host::AngleAxis(args.yaw, Platform::Host::Up), {1.0f, 1.0f, 1.0f});
  return brush;
}

// The template, layer and tag of props an operation places.
struct PropChoice {
  std::string prefab;
  Vector2 boxSize{0.5f, 0.5f};
  std::int32_t layer = 0;
  std::string tag;
};

std::string ReadTemplate(EditOperationArgs& args, std::string_view name) {
  std::string prefab = args.String(name);
  if (prefab.empty()) Fail("\"" + std::string(name) + "\": expected the address of a template");
  return prefab;
}

// The template's member name is a parameter because placeProp calls it "template" and fence calls
// it "endTemplate"; the other members are the same for both.
PropChoice ReadChoice(EditOperationArgs& args, std::string_view templateName) {
  PropChoice choice;
  choice.prefab = ReadTemplate(args, templateName);
  choice.boxSize = args.Vector2("boxSize", choice.boxSize);
  if (choice.boxSize.x < 0.0f || choice.boxSize.y < 0.0f) Fail("\"boxSize\": expected two numbers of 0 or more");
  choice.layer = args.Int("layer", IntMin, IntMax, 0);
  choice.tag = args.String("tag", "");
  return choice;
}

// Takes the template separately from the choice, so a fence can give its end and middle pieces the
// same layer and tag with different templates.
PropItem ItemOf(const PropChoice& choice, const std::string& prefab) {
  PropItem item;
  item.SourcePrefab = prefab;
  item.Layer = choice.layer;
  item.Tag = choice.tag;
  return item;
}

// To be called before the first Place with the whole number of new props, so that an operation
// places all of them or none. Reaching MaxProps exactly is allowed.
void CheckRoom(const PropEditing& props, std::size_t more) {
  if (props.Props.size() + more > PropEditing::MaxProps)
    Fail("the level would hold more than " + std::to_string(PropEditing::MaxProps) + " props");
}

// Finite inputs are not enough, because multiplying matrices can overflow; the finished matrix is
// what gets tested.
void CheckPlacement(const Platform::Host::Matrix4& m) {
  for (const float value : m.m)
    if (!std::isfinite(value)) Fail("the placement is too far or too large to be written");
}

EditApply ReadPlaceProp(EditOperationArgs& args) {
  const PropChoice choice = ReadChoice(args, "template");
  const Vector3 position = args.Vector3("position");
  const float yaw = args.Float("yaw", 0.0f);
  const Vector3 scale = args.Scale("scale", {1.0f, 1.0f, 1.0f});
  const bool hasBrush = args.HasObject("brush") || args.Has("brush");
  const BrushArgs brush = hasBrush ? ReadBrush(args) : BrushArgs();
  return [=](EditSession& session) {
    const BrushSetting setting = MakeBrush(brush);
    const Platform::Host::Matrix4 offset = TrsMatrix(position, Platform::Host::AngleAxis(yaw, Platform::Host::Up), scale);
    // With a brush, position, yaw and scale are relative to it: a brush at (10, 0, 5) with yaw 0
    // and a position of (1, 0, 0) give (11, 0, 5). Without one, the offset is already the world
    // placement. The check has to use the same product that the placement will use.
    CheckPlacement(hasBrush ? setting.LocalToWorld * offset : offset);
    CheckRoom(session.Props(), 1);
    session.Props().Place(ItemOf(choice, choice.prefab), hasBrush ? &setting : nullptr, choice.boxSize, 0, offset);
  };
}

EditApply ReadRemoveProps(EditOperationArgs& args) {
  const BrushArgs brush = ReadBrush(args);
  return [=](EditSession& session) {
    PropEditing& props = session.Props();
    const std::size_t before = props.Props.size();
    std::vector<PropNode> selection;
    props.RemoveSelections(MakeBrush(brush), selection);
    // Counts by the change in the list's size, which is why the size is taken before the removal.
    session.notes.push_back("removed " + std::to_string(before - props.Props.size()) + " props");
  };
}

EditApply ReadMoveProps(EditOperationArgs& args) {
  const BrushArgs brush = ReadBrush(args);
  const Vector3 by = args.Vector3("by", {0.0f, 0.0f, 0.0f});
  const float yaw = args.Float("yaw", 0.0f);
  return [=](EditSession& session) {
    PropEditing& props = session.Props();
    PropCollection group;
    props.CheckAabbSelection(MakeBrush(brush), group.PropNodes);
    if (!group.PropNodes.empty()) {
      // The order matters: the pivot is found first, then each prop's matrix relative to it, and
      // only then is the group moved. Local matrices taken after the move would already contain it
      // and cancel it out.
      group.CalculatePivot();
      group.CalPropsMatrix();
      group.Position = group.Position + by;
      // Multiplying from the left turns the group about the world's up axis through its pivot,
      // whatever rotation the group already has.
      group.Rotation = Platform::Host::AngleAxis(yaw, Platform::Host::Up) * group.Rotation;
      // Checked before any prop moves, so that a failed move leaves every prop in place.
      for (const Platform::Host::Matrix4& local : group.PropsLocalMatrix)
        CheckPlacement(TrsMatrix(group.Position, group.Rotation, group.Scale) * local);
      group.UpdatePropsTransform(props);
    }
    // An empty selection is not an error; the step then changes nothing and notes 0 props.
    session.notes.push_back("moved " + std::to_string(group.PropNodes.size()) + " props");
  };
}

EditApply ReadReplaceProps(EditOperationArgs& args) {
  const BrushArgs brush = ReadBrush(args);
  const std::string prefab = ReadTemplate(args, "template");
  return [=](EditSession& session) {
    PropEditing& props = session.Props();
    std::vector<PropNode> selection;
    // The selection is complete before the first replacement, so props changed by the loop cannot
    // alter which ones are picked.
    props.CheckAabbSelection(MakeBrush(brush), selection);
    PropItem replacement;
    replacement.SourcePrefab = prefab;
    for (const PropNode& node : selection) props.ReplacePropItem(*node->Value, replacement);
    session.notes.push_back("replaced " + std::to_string(selection.size()) + " props");
  };
}

EditApply ReadFence(EditOperationArgs& args) {
  const PropChoice choice = ReadChoice(args, "endTemplate");
  const std::string middle = ReadTemplate(args, "middleTemplate");
  ModularPropCollection run;
  run.StartPos = args.Vector3("start");
  run.EndPos = args.Vector3("end");
  run.EndPropSize = args.Float("endSize", 0.0f);
  run.SpaceDistance = args.Float("middleDepth");
  if (run.EndPropSize < 0.0f) Fail("\"endSize\": expected a number of 0 or more");
  if (!(run.SpaceDistance > 0.0f)) Fail("\"middleDepth\": expected a number above 0");
  run.EndPropYOffset = args.Float("endYOffset", 0.0f);
  run.MiddlePropYOffset = args.Float("middleYOffset", 0.0f);
  run.MiddlePropXScale = args.Float("xScale", 1.0f);
  run.PropPrefabEnd.SourcePrefabPath = choice.prefab;
  run.PropPrefabMiddle.SourcePrefabPath = middle;
  // Mutable because UpdatePropsList writes the computed positions and rotations into the closure's
  // own copy of the run.
  return [=](EditSession& session) mutable {
    run.UpdatePropsList();
    PropEditing& props = session.Props();
    std::vector<Platform::Host::Matrix4> ends, middles;
    for (std::size_t i = 0; i < run.EndPropPositions.size(); ++i)
      ends.push_back(TrsMatrix(run.EndPropPositions[i], run.EndPropRotations[i], {run.MiddlePropXScale, 1.0f, 1.0f}));
    // Middle pieces also take MiddlePropZScale, which no argument sets, so this must come after
    // UpdatePropsList. The x scale is shared with the end pieces.
    for (std::size_t i = 0; i < run.MiddlePropPositions.size(); ++i)
      middles.push_back(TrsMatrix(run.MiddlePropPositions[i], run.MiddlePropRotations[i],
                                  {run.MiddlePropXScale, 1.0f, run.MiddlePropZScale}));
    for (const auto& m : ends) CheckPlacement(m);
    for (const auto& m : middles) CheckPlacement(m);
    // Counts the whole run at once: 2 ends and 5 middles ask for room for 7.
    CheckRoom(props, ends.size() + middles.size());
    // Pieces are placed in order along the run: first end, middles, last end. front() and back()
    // require the end list to be non-empty.
    props.Place(ItemOf(choice, choice.prefab), nullptr, choice.boxSize, 0, ends.front());
    for (const auto& m : middles) props.Place(ItemOf(choice, middle), nullptr, choice.boxSize, 0, m);
    props.Place(ItemOf(choice, choice.prefab), nullptr, choice.boxSize, 0, ends.back());
    session.notes.push_back("placed " + std::to_string(middles.size()) + " middle pieces and 2 end pieces");
  };
}

// A water body: its level and the control point it is flooded from (the game floods the basin
// of points below the level around it).
EditApply ReadAddWater(EditOperationArgs& args) {
  const GridAddress at = ReadAddress(args);
  const float level = args.Float("level");
  return [=](EditSession& session) {
    // Called only for its check; the returned map is not used.
    MapWithPoint(session, at);
    // The water record is optional and is created by the first water body.
    ZQ::TerrainData::WaterDataContainer& water = session.Root().WaterData ? *session.Root().WaterData : session.Root().WaterData.emplace();
    // The two lists grow together, so the same index in both describes one water body.
    water.WaterLevels.push_back(level);
    water.PickLocation.push_back({static_cast<float>(at.col), static_cast<float>(at.row)});
    // The record is changed directly through the root, so the step itself must report which member
    // changed.
    session.MarkChanged("WaterData");
  };
}

}  // namespace

// The strings are the operation names that an edit list uses, so renaming one breaks the lists
// that contain it. Raise and lower need lambdas because their shared reader takes a sign.
void AddTerrainEditOperationKinds(EditOperationKinds& kinds) {
  kinds.Add("blankMap", ReadBlankMap);
  kinds.Add("setHeight", ReadSetHeight);
  kinds.Add("raise", [](EditOperationArgs& args) { return ReadRaise(args, 1.0f); });
  kinds.Add("lower", [](EditOperationArgs& args) { return ReadRaise(args, -1.0f); });
  kinds.Add("border", ReadBorder);
  kinds.Add("ramp", ReadRamp);
  kinds.Add("paint", ReadPaint);
  kinds.Add("resetLayerVariation", ReadResetLayerVariation);
  kinds.Add("tileVariation", ReadTileVariation);
  kinds.Add("toggleClamp", ReadToggleClamp);
  kinds.Add("placeProp", ReadPlaceProp);
  kinds.Add("removeProps", ReadRemoveProps);
  kinds.Add("moveProps", ReadMoveProps);
  kinds.Add("replaceProps", ReadReplaceProps);
  kinds.Add("fence", ReadFence);
  kinds.Add("addWater", ReadAddWater);
}

}  // namespace VORN::TerrainEditor
