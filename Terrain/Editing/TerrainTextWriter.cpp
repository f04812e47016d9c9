/*
 * Turns the terrain records into a JSON tree through overloads of Value, then prints that tree
 * with its own line layout. Object chains the members of a record, and each Add extends a shared
 * Path, so a value that cannot be written throws a WriteFailure naming its member.
 * WriteTerrainText and WriteTerrainTextOver catch that, fill `error` and return false. Both finish
 * the text in a local string before moving it to the caller's. The second one lays the new
 * sections over the parsed original, with null standing for a member to erase.
 */
#include "Terrain/Editing/TerrainTextWriter.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

namespace VORN::TerrainEditor {

namespace TD = ZQ::TerrainData;

namespace {

using Json = nlohmann::ordered_json;

// Thrown from inside nested Value calls, so that the overloads need no error result. `where` is
// the path at that moment, such as TileMapData.TileSize.
struct WriteFailure {
  std::string where;
  std::string message;
};

// The member path of the value being written, for error messages.
class Path {
 public:
  // Cuts the path back to its earlier length when it goes out of scope, also while an exception
  // unwinds. Scopes must end in the reverse of the order they were made, and the Path must outlive
  // them.
  struct Scope {
    Path& path;
    std::size_t size;
    ~Scope() { path.m_text.resize(size); }
  };
  // The result has to be kept in a variable: a dropped Scope would remove the name again at once.
  // The dot is left out for the first name, so the root adds nothing to the path.
  [[nodiscard]] Scope Member(std::string_view name) {
    const std::size_t size = m_text.size();
    if (!m_text.empty()) m_text += '.';
    m_text += name;
    return Scope{*this, size};
  }
  // Adds no dot, which gives TileMapData.CtrlPtsData[2] for the third element.
  [[nodiscard]] Scope Element(std::size_t index) {
    const std::size_t size = m_text.size();
    m_text += '[' + std::to_string(index) + ']';
    return Scope{*this, size};
  }
  const std::string& Text() const { return m_text; }

  // An absent optional record inside a section is written as null (which reads as absent), so
  // that an overlay can tell it from a member the records do not know.
  bool absentAsNull = false;

 private:
  std::string m_text;
};

// The double whose JSON form reads back to `value`: the shortest decimal of the float when it
// survives the reader's double-then-float narrowing, else the float's exact value (always does).
Json FloatValue(float value, const Path& path) {
  // nlohmann would print NaN and infinity as null, which reads as an absent member, so they are
  // stopped here while the path is known.
  if (!std::isfinite(value)) throw WriteFailure{path.Text(), "a value that is not a finite number has no JSON form"};
  char buffer[64];
  // Without a precision, to_chars gives the shortest decimal that identifies the float: 0.1f
  // becomes 0.1, where plain widening to double would print 0.10000000149011612.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double wide = 0.0;
  const auto read = std::from_chars(buffer, written.ptr, wide);
  // The short decimal is kept only if it narrows back to the same float. The sign is compared
  // separately because -0.0 equals 0.0.
  if (read.ec != std::errc() || TD::TextNumberToFloat(wide) != value || std::signbit(wide) != std::signbit(value))
    wide = static_cast<double>(value);
  return Json(wide);
}

Json Value(float value, Path& path) { return FloatValue(value, path); }
Json Value(std::int32_t value, Path&) { return Json(value); }
Json Value(bool value, Path&) { return Json(value); }
Json Value(const std::string& value, Path&) { return Json(value); }
// The mode is stored as its number, so renumbering the enum would change the meaning of texts
// already written.
Json Value(TD::BezierControlPointMode value, Path&) { return Json(static_cast<std::int32_t>(value)); }

// Elements may be of a type whose Value is declared further down: Path lives in this namespace, so
// argument-dependent lookup finds those overloads when the template is instantiated. An empty list
// gives [].
template <class T>
Json Value(const std::vector<T>& list, Path& path) {
  Json out = Json::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Ends with each pass, so [0] is gone before [1] is added.
    auto scope = path.Element(i);
    out.push_back(Value(list[i], path));
  }
  return out;
}

// An object of the given members, each written by its own type's rule.
class Object {
 public:
  explicit Object(Path& path) : m_path(path) {}
  template <class T>
  Object& Add(std::string_view name, const T& value) {
    // Lives until Add returns, so anything written inside the value, however deep, has this name
    // in its path.
    auto scope = m_path.Member(name);
    // ordered_json keeps insertion order, so the order of the Add calls is the order of members in
    // the text.
    m_json[std::string(name)] = Value(value, m_path);
    return *this;
  }
  // A section or other optional record: written only when present.
  template <class T>
  Object& Add(std::string_view name, const std::optional<T>& value) {
    // The path is empty only at the root, so an absent section is left out in both modes, while an
    // absent optional inside a section becomes null when absentAsNull is set. The recursive call
    // picks the plain overload and does the path work there.
    if (value)
      Add(name, *value);
    else if (m_path.absentAsNull && !m_path.Text().empty())
      m_json[std::string(name)] = nullptr;
    return *this;
  }
  // Moves the tree out, so it has to be the last call of a chain.
  Json Take() { return std::move(m_json); }

 private:
  Path& m_path;
  Json m_json = Json::object();
};

// The strings in these overloads are the keys in the text. They are independent of the C++ field
// names, so renaming a field must leave its string alone.
Json Value(const TD::FVector2& v, Path& path) { return Object(path).Add("X", v.X).Add("Y", v.Y).Take(); }
Json Value(const TD::FVector3& v, Path& path) { return Object(path).Add("X", v.X).Add("Y", v.Y).Add("Z", v.Z).Take(); }
Json Value(const TD::FVector4& v, Path& path) {
  return Object(path).Add("X", v.X).Add("Y", v.Y).Add("Z", v.Z).Add("W", v.W).Take();
}
// The names and At are both indexed row first, so M01 is row 0, column 1. Changing the order in
// only one of them would write the matrix transposed.
Json Value(const TD::FMatrix& m, Path& path) {
  Object out(path);
  static constexpr const char* names[4][4] = {{"M00", "M01", "M02", "M03"},
                                              {"M10", "M11", "M12", "M13"},
                                              {"M20", "M21", "M22", "M23"},
                                              {"M30", "M31", "M32", "M33"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.Add(names[r][c], m.At(r, c));
  return out.Take();
}
Json Value(const TD::CtrlPtData& p, Path& path) {
  return Object(path)
      .Add("Position", p.Position)
      .Add("IsBorder", p.IsBorder)
      .Add("IsRamp", p.IsRamp)
      .Add("TileSetId", p.TileSetId)
      .Add("TextureValue", p.TextureValue)
      .Add("TextureVariation", p.TextureVariation)
      .Add("IsClamped", p.IsClamped)
      .Take();
}
Json Value(const TD::IntPair& p, Path& path) { return Object(path).Add("Item1", p.Item1).Add("Item2", p.Item2).Take(); }
Json Value(const TD::BezierPointData& p, Path& path) {
  return Object(path)
      .Add("LocalPosition", p.LocalPosition)
      .Add("LocalRotation", p.LocalRotation)
      .Add("LocalScale", p.LocalScale)
      .Add("HandleMode", p.HandleMode)
      .Add("PrecedingControlPointLocalPosition", p.PrecedingControlPointLocalPosition)
      .Add("FollowingControlPointLocalPosition", p.FollowingControlPointLocalPosition)
      .Take();
}
Json Value(const TD::BezierSplineData& s, Path& path) { return Object(path).Add("EndPoints", s.EndPoints).Take(); }
Json Value(const TD::TileMapDataContainer& t, Path& path) {
  return Object(path)
      .Add("SpListData", t.SpListData)
      .Add("MapWidth", t.MapWidth)
      .Add("MapHeight", t.MapHeight)
      .Add("TileSize", t.TileSize)
      .Add("MapYScale", t.MapYScale)
      .Add("SubdivLevel", t.SubdivLevel)
      .Add("CtrlPtsData", t.CtrlPtsData)
      .Add("ClampTileId", t.ClampTileId)
      .Add("SpecialTileVariations", t.SpecialTileVariations)
      .Add("useGridGraph", t.useGridGraph)
      .Add("DisableBorder", t.DisableBorder)
      .Take();
}
Json Value(const TD::NodeData& n, Path& path) {
  return Object(path)
      .Add("Radius", n.Radius)
      .Add("ArcRadius", n.ArcRadius)
      .Add("IsCurveCenter", n.IsCurveCenter)
      .Add("EIndexList", n.EIndexList)
      .Add("TexBlend", n.TexBlend)
      .Take();
}
Json Value(const TD::EdgeData& e, Path& path) {
  return Object(path)
      .Add("StartNodeIndex", e.StartNodeIndex)
      .Add("EndNodeIndex", e.EndNodeIndex)
      .Add("NextEdgeIndex", e.NextEdgeIndex)
      .Add("TwinEdgeIndex", e.TwinEdgeIndex)
      .Take();
}
Json Value(const TD::RoadDataContainer& r, Path& path) {
  return Object(path)
      .Add("NodesData", r.NodesData)
      .Add("EdgesData", r.EdgesData)
      .Add("PtList", r.PtList)
      .Add("BorderOuter", r.BorderOuter)
      .Add("BorderInner", r.BorderInner)
      .Add("BorderUvScale", r.BorderUvScale)
      .Add("FirstBorderCenterHeight", r.FirstBorderCenterHeight)
      .Add("UseSecondBorder", r.UseSecondBorder)
      .Add("SecondBorderOuter", r.SecondBorderOuter)
      .Add("SecondBorderInner", r.SecondBorderInner)
      .Add("SecondBorderUvScale", r.SecondBorderUvScale)
      .Add("DisableProjectToTerrain", r.DisableProjectToTerrain)
      .Take();
}
// The same member names occur in RoadDataContainer as well. The two are written separately, and
// the path shows which one failed: RoadData.BorderOuter or MatSetting.RoadBorderData.BorderOuter.
Json Value(const TD::RoadBorderData& r, Path& path) {
  return Object(path)
      .Add("BorderOuter", r.BorderOuter)
      .Add("BorderInner", r.BorderInner)
      .Add("BorderUvScale", r.BorderUvScale)
      .Add("FirstBorderCenterHeight", r.FirstBorderCenterHeight)
      .Add("UseSecondBorder", r.UseSecondBorder)
      .Add("SecondBorderOuter", r.SecondBorderOuter)
      .Add("SecondBorderInner", r.SecondBorderInner)
      .Add("SecondBorderUvScale", r.SecondBorderUvScale)
      .Take();
}
Json Value(const TD::MaterialSetting& m, Path& path) {
  return Object(path)
      .Add("TileMatPath", m.TileMatPath)
      .Add("WaterMaterialPath", m.WaterMaterialPath)
      .Add("RoadPavMatPath", m.RoadPavMatPath)
      .Add("RoadBorderMatPath", m.RoadBorderMatPath)
      .Add("RoadSecondBorderMatPath", m.RoadSecondBorderMatPath)
      .Add("LayerTexturePaths", m.LayerTexturePaths)
      .Add("PostEffectMatPath", m.PostEffectMatPath)
      .Add("LayerLockStatus", m.LayerLockStatus)
      .Add("RoadBorderData", m.RoadBorderData)
      .Take();
}
Json Value(const TD::TileSetData& t, Path& path) { return Object(path).Add("TileSetPaths", t.TileSetPaths).Take(); }
Json Value(const TD::PropLayerInfo& l, Path& path) {
  return Object(path).Add("name", l.name).Add("display", l.display).Take();
}
// A dictionary held as a list of pairs, which keeps its order. Being no template, this overload
// wins over the list one, which would write an array.
Json Value(const std::vector<std::pair<std::string, TD::PropLayerInfo>>& layers, Path& path) {
  Json out = Json::object();
  for (const auto& [key, layer] : layers) {
    auto scope = path.Member(key);
    // Assigning to a repeated key would silently replace the earlier layer, so the write fails
    // instead. The path already ends in the key.
    if (out.contains(key)) throw WriteFailure{path.Text(), "the key is written twice"};
    out[key] = Value(layer, path);
  }
  return out;
}
Json Value(const TD::PropsDataContainer& p, Path& path) {
  return Object(path)
      .Add("PrefabsPath", p.PrefabsPath)
      .Add("PrefabIds", p.PrefabIds)
      .Add("MatrixData", p.MatrixData)
      .Add("BoxesSizeData", p.BoxesSizeData)
      .Add("ContoursLocation", p.ContoursLocation)
      .Add("LayerSettings", p.LayerSettings)
      .Add("PropLayers", p.PropLayers)
      .Add("PropTags", p.PropTags)
      .Take();
}
Json Value(const TD::WaterDataContainer& w, Path& path) {
  return Object(path).Add("WaterLevels", w.WaterLevels).Add("PickLocation", w.PickLocation).Take();
}
Json Value(const TD::WayPointDataContainer& w, Path& path) {
  return Object(path)
      .Add("PathNameData", w.PathNameData)
      .Add("RawPathesData", w.RawPathesData)
      .Add("RawPathesLocData", w.RawPathesLocData)
      .Add("AdditionalNodesData", w.AdditionalNodesData)
      .Add("AdditionalNodesLocData", w.AdditionalNodesLocData)
      .Add("DisableRallyStatus", w.DisableRallyStatus)
      .Take();
}
Json Value(const TD::SerializableUnit& u, Path& path) {
  return Object(path).Add("UnitName", u.UnitName).Add("Position", u.Position).Add("Rotation", u.Rotation).Take();
}
Json Value(const TD::UnitsDataContainer& u, Path& path) { return Object(path).Add("UnitsData", u.UnitsData).Take(); }
Json Value(const TD::TerrainChunkDefinition& c, Path& path) {
  return Object(path)
      .Add("Id", c.Id)
      .Add("Center", c.Center)
      .Add("StartPoint", c.StartPoint)
      .Add("Size", c.Size)
      .Take();
}
Json Value(const TD::TerrainChunkDataContainer& c, Path& path) {
  return Object(path)
      .Add("UseTerrainChunk", c.UseTerrainChunk)
      .Add("TerrainChunkDefinitions", c.TerrainChunkDefinitions)
      .Take();
}

// The flag must be set before the first Add, which already writes whole sections. With false,
// absent optionals are left out; with true, those inside sections become null, which the overlay
// needs.
Json RootValue(const TD::TerrainDataContainer& root, bool absentAsNull) {
  Path path;
  path.absentAsNull = absentAsNull;
  return Object(path)
      .Add("TileMapData", root.TileMapData)
      .Add("RoadData", root.RoadData)
      .Add("MatSetting", root.MatSetting)
      .Add("TileSetSetting", root.TileSetSetting)
      .Add("PropsData", root.PropsData)
      .Add("WaterData", root.WaterData)
      .Add("WaypointsData", root.WaypointsData)
      .Add("UnitsData", root.UnitsData)
      .Add("TerrainChunkData", root.TerrainChunkData)
      .Take();
}

// Containers this deep and deeper are written on one line (a control point, a matrix, a
// vector), shallower ones one member per line, indented by two spaces per level.
constexpr int InlineDepth = 3;

// `depth` counts the containers around the value. The root is 0, TileMapData 1, its CtrlPtsData
// list 2, and each control point 3, which reaches InlineDepth and goes on one line.
void Print(const Json& json, int depth, std::string& out) {
  const bool container = json.is_object() || json.is_array();
  // Plain values and empty containers take this way at any depth, so an empty list prints as []
  // and not as two brackets on separate lines.
  if (!container || depth >= InlineDepth || json.empty()) {
    // -1 asks for no line breaks, false keeps non-ASCII characters as they are, and strict makes
    // invalid UTF-8 throw; Dump turns that into an error.
    out += json.dump(-1, ' ', false, Json::error_handler_t::strict);
    return;
  }
  // Members stand one level deeper than the brackets around them: at depth 1 they get 4 spaces and
  // the closing bracket 2.
  const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
  out += json.is_object() ? '{' : '[';
  bool first = true;
  for (auto it = json.begin(); it != json.end(); ++it) {
    // The comma goes before each later item, so none is left after the last.
    out += first ? "\n" : ",\n";
    first = false;
    out += indent;
    if (json.is_object()) {
      // Keys pass through dump as well, to be quoted, escaped and checked for UTF-8 like any
      // string value.
      out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::strict);
      out += ": ";
    }
    Print(*it, depth + 1, out);
  }
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += json.is_object() ? '}' : ']';
}

// The text of `json`; strings that are not UTF-8 fail here (nlohmann's strict dump).
bool Dump(const Json& json, std::string& text, std::string& error) {
  try {
    std::string out;
    Print(json, 0, out);
    // Reached only once the whole tree has printed, so a failure halfway leaves `text` alone.
    text = std::move(out) + "\n";
    return true;
  } catch (const Json::exception& failure) {
    error = std::string("a string is not valid UTF-8 (") + failure.what() + ")";
    return false;
  }
}

}  // namespace

// The names and their order must match the Add calls in RootValue. The list is built on the first
// call and then shared, so the reference stays valid.
const std::vector<std::string_view>& TerrainSectionNames() {
  static const std::vector<std::string_view> names = {"TileMapData", "RoadData",      "MatSetting",
                                                      "TileSetSetting", "PropsData", "WaterData",
                                                      "WaypointsData",  "UnitsData", "TerrainChunkData"};
  return names;
}

bool WriteTerrainText(const TD::TerrainDataContainer& root, std::string& text, std::string& error) {
  try {
    std::string written;
    if (!Dump(RootValue(root, false), written, error)) return false;
    text = std::move(written);
    return true;
  } catch (const WriteFailure& failure) {
    error = failure.where + ": " + failure.message;
    return false;
  }
}

bool WriteTerrainTextOver(std::string_view original, const TD::TerrainDataContainer& root,
                          const std::vector<std::string>& sections, std::string& text, std::string& error) {
  try {
    // Parsing into the ordered type keeps the original's member order. Text that is not JSON
    // throws and ends in the last handler below.
    Json out = Json::parse(original.begin(), original.end());
    if (!out.is_object()) {
      error = "the terrain text is not a JSON object";
      return false;
    }
    // The whole root is converted, not just the named sections, so a value without a JSON form in
    // an unnamed section fails this write too.
    const Json written = RootValue(root, true);
    for (const std::string& name : sections) {
      // The root never holds a null section, so a name that is not found means the section is
      // absent and it is removed from the text.
      const auto found = written.find(name);
      if (found == written.end()) {
        out.erase(name);
        continue;
      }
      // An existing section keeps its place; a new one is appended at the end, starts as null and
      // becomes an object on the next line.
      Json& section = out[name];
      if (!section.is_object()) section = Json::object();
      // Merging member by member is what preserves the section's unknown members. Each known
      // member is replaced whole, with everything nested in it.
      for (const auto& [member, value] : found->items()) {
        // Null means that the record has no such optional, so an old value must go and not linger.
        if (value.is_null())
          section.erase(member);
        else
          section[member] = value;
      }
    }
    std::string result;
    if (!Dump(out, result, error)) return false;
    text = std::move(result);
    return true;
  } catch (const WriteFailure& failure) {
    error = failure.where + ": " + failure.message;
    return false;
  } catch (const Json::exception& failure) {
    // Dump handles its own exceptions, so what arrives here comes mainly from parsing the
    // original.
    error = std::string("the terrain text cannot be read: ") + failure.what();
    return false;
  }
}

}  // namespace VORN::TerrainEditor
