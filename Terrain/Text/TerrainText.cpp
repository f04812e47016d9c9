/*
 * Turns terrain JSON into records in two passes over the same text. ParseWith first streams the
 * text through TextCheck, which builds no values but can refuse it, then parses it into a Json
 * tree and hands that to a reader callback. The Read overloads walk the tree recursively, picked
 * by the type of the destination field, while one Path object carries the current member path and
 * the dictionary's key order along. A Failure thrown at any depth unwinds to ParseWith, which
 * turns it into the TerrainTextResult that the public functions return.
 */
#include "Terrain/Text/TerrainText.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <vector>

namespace VORN::ZQ::TerrainData {

namespace {

// Objects are read into sorted maps, so that a text of many members parses in time n log n (an
// insertion-ordered map searches linearly on every insert); a member written twice keeps its
// last value. The one place where text order matters, the dictionary, records it while parsing.
using Json = nlohmann::json;

// Values nest at most this deep; deeper texts are refused before they cost memory.
constexpr int MaxDepth = 512;

// Thrown by value from the readers, and also the form in which TextCheck reports why it stopped.
// It does not derive from std::exception, so only a handler for Failure itself takes it.
struct Failure {
  std::string where;
  std::string message;
};

// The member path of the value being read, for error messages, and what the parse saw of the
// text that the parsed values no longer show.
class Path {
 public:
  const std::vector<std::string>* dictionaryOrder = nullptr;  // the dictionary's keys in text order

  std::string Text() const { return m_text.empty() ? std::string("the terrain text") : m_text; }

  // Cuts the path back to its length before the append when the value has been read, also while an
  // exception unwinds. It must be held in a named variable for as long as the value is read: a
  // discarded Scope would shorten the path at once, and nested ones have to end in reverse order.
  struct Scope {
    Path& path;
    std::size_t size;
    ~Scope() { path.m_text.resize(size); }
  };
  [[nodiscard]] Scope Member(std::string_view name) {
    const std::size_t size = m_text.size();
    // The dot goes only between names: Member("RoadData"), Member("NodesData"), Element(2) and
    // Member("Radius") in turn give "RoadData.NodesData[2].Radius".
    if (!m_text.empty()) m_text += '.';
    m_text += name;
    return Scope{*this, size};
  }
  [[nodiscard]] Scope Element(std::size_t index) {
    const std::size_t size = m_text.size();
    m_text += '[';
    m_text += std::to_string(index);
    m_text += ']';
    return Scope{*this, size};
  }

 private:
  std::string m_text;
};

const char* KindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float: return "a number with a fraction part or an exponent";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer outside the 32-bit range";
    default: return "a value of another kind";
  }
}

// Copies the path text into the Failure before the throw, because the Scope destructors shorten
// the path during unwinding and it would be empty by the time the failure is caught.
[[noreturn]] void Fail(const Path& path, const char* expected, const Json& found) {
  throw Failure{path.Text(), std::string("expected ") + expected + ", found " + KindOf(found)};
}

// ---- Scalars ----

void Read(const Json& v, float& out, Path& path) {
  // The parser stores 5 as unsigned, -5 as signed and 5.0 as a double; each is handed on in its
  // stored type, so an integer is not turned into a double here first.
  switch (v.type()) {
    case Json::value_t::number_float: out = TextNumberToFloat(v.get<double>()); return;
    case Json::value_t::number_integer: out = TextNumberToFloat(v.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: out = TextNumberToFloat(v.get<std::uint64_t>()); return;
    default: Fail(path, "a number", v);
  }
}

// Non-negative integers are stored as unsigned and negative ones as signed 64-bit values, so both
// kinds need their own range check. 2147483647 is taken, while 2147483648 drops out of its branch
// to the Fail at the end. So does 7.0, which is stored as a float although its value is whole.
void Read(const Json& v, std::int32_t& out, Path& path) {
  if (v.type() == Json::value_t::number_integer) {
    const auto value = v.get<std::int64_t>();
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
      out = static_cast<std::int32_t>(value);
      return;
    }
  } else if (v.type() == Json::value_t::number_unsigned) {
    const auto value = v.get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      out = static_cast<std::int32_t>(value);
      return;
    }
  }
  Fail(path, "an integer", v);
}

void Read(const Json& v, bool& out, Path& path) {
  if (!v.is_boolean()) Fail(path, "true or false", v);
  out = v.get<bool>();
}

// std::vector<bool> hands out proxies.
void Read(const Json& v, std::vector<bool>::reference out, Path& path) {
  bool value = false;
  Read(v, value, path);
  out = value;
}

void Read(const Json& v, std::string& out, Path& path) {
  if (v.is_null()) {
    out.clear();
    return;
  }
  if (!v.is_string()) Fail(path, "a string", v);
  out = v.get_ref<const std::string&>();
}

// The cast is not followed by a check against the enumerators, so code that switches on the mode
// can meet a value that none of them names.
void Read(const Json& v, BezierControlPointMode& out, Path& path) {
  std::int32_t value = 0;
  Read(v, value, path);
  out = static_cast<BezierControlPointMode>(value);
}

// ---- Records ----

// Calls read(member value) for each member of `object` that names a field; the table lists the
// record's fields with the reader of each.
template <class Record>
struct Field {
  std::string_view name;
  // A plain function pointer, so a table entry can only be a lambda without captures; the record
  // and the path reach it as arguments.
  void (*read)(const Json& value, Record& record, Path& path);
};

// Walks the members of the object, not the table, so a field whose member is absent keeps the
// value it had, and an unknown member is passed over without its kind being checked. The object
// iterates in sorted key order, which decides the error reported when several members are bad: a
// vector {"Y": null, "X": null} fails at X.
template <class Record>
void ReadFields(const Json& v, Record& out, Path& path, std::initializer_list<Field<Record>> fields, const char* what) {
  if (!v.is_object()) Fail(path, what, v);
  for (const auto& [name, value] : v.items()) {
    for (const Field<Record>& field : fields) {
      if (field.name != name) continue;
      auto scope = path.Member(name);
      field.read(value, out, path);
      break;
    }
  }
}

// #Name makes the C++ member name the JSON name as well, so renaming a record member changes which
// text is accepted. The overload of Read follows from the member's type.
#define VORN_FIELD(Record, Name) \
  Field<Record> { #Name, [](const Json& member, Record& record, Path& at) { Read(member, record.Name, at); } }

// Declared ahead because the record readers below are not templates and see only the overloads
// declared before them. The bodies can come later: their calls to Read depend on a template
// parameter and are also looked up at instantiation through the namespace of Path, which holds the
// readers.
template <class T>
void Read(const Json& v, std::vector<T>& out, Path& path);
template <class Record>
void Read(const Json& v, std::optional<Record>& out, Path& path);

// The value records have no null branch, so null reaches the object check in ReadFields and fails.
// They are not reset either: {"X": 1} sets X and leaves Y as the record already had it.
void Read(const Json& v, FVector2& out, Path& path) {
  ReadFields(v, out, path, {VORN_FIELD(FVector2, X), VORN_FIELD(FVector2, Y)}, "an object (a vector)");
}

void Read(const Json& v, FVector3& out, Path& path) {
  ReadFields(v, out, path, {VORN_FIELD(FVector3, X), VORN_FIELD(FVector3, Y), VORN_FIELD(FVector3, Z)},
             "an object (a vector)");
}

void Read(const Json& v, FVector4& out, Path& path) {
  ReadFields(v, out, path,
             {VORN_FIELD(FVector4, X), VORN_FIELD(FVector4, Y), VORN_FIELD(FVector4, Z), VORN_FIELD(FVector4, W)},
             "an object (a vector)");
}

void Read(const Json& v, FMatrix& out, Path& path) {
  ReadFields(v, out, path,
             {VORN_FIELD(FMatrix, M00), VORN_FIELD(FMatrix, M01), VORN_FIELD(FMatrix, M02), VORN_FIELD(FMatrix, M03),
              VORN_FIELD(FMatrix, M10), VORN_FIELD(FMatrix, M11), VORN_FIELD(FMatrix, M12), VORN_FIELD(FMatrix, M13),
              VORN_FIELD(FMatrix, M20), VORN_FIELD(FMatrix, M21), VORN_FIELD(FMatrix, M22), VORN_FIELD(FMatrix, M23),
              VORN_FIELD(FMatrix, M30), VORN_FIELD(FMatrix, M31), VORN_FIELD(FMatrix, M32), VORN_FIELD(FMatrix, M33)},
             "an object (a matrix)");
}

void Read(const Json& v, CtrlPtData& out, Path& path) {
  ReadFields(v, out, path,
             {VORN_FIELD(CtrlPtData, Position), VORN_FIELD(CtrlPtData, IsBorder), VORN_FIELD(CtrlPtData, IsRamp),
              VORN_FIELD(CtrlPtData, TileSetId), VORN_FIELD(CtrlPtData, TextureValue),
              VORN_FIELD(CtrlPtData, TextureVariation), VORN_FIELD(CtrlPtData, IsClamped)},
             "an object (a control point)");
}

void Read(const Json& v, IntPair& out, Path& path) {
  ReadFields(v, out, path, {VORN_FIELD(IntPair, Item1), VORN_FIELD(IntPair, Item2)}, "an object (an integer pair)");
}

// Class records: `null` leaves them empty (as a section, absent).
#define VORN_CLASS_RECORD(Record, What, ...)                                   \
  void Read(const Json& v, Record& out, Path& path) {                          \
    out = Record();                                                            \
    if (v.is_null()) return;                                                   \
    ReadFields(v, out, path, {__VA_ARGS__}, What);                             \
  }

// Each use of the macro defines one Read overload. The record is reset before the null check, so
// null and {} both end as a default record, and nothing from an earlier read survives.
VORN_CLASS_RECORD(BezierPointData, "an object (a Bezier point)", VORN_FIELD(BezierPointData, LocalPosition),
                  VORN_FIELD(BezierPointData, LocalRotation), VORN_FIELD(BezierPointData, LocalScale),
                  VORN_FIELD(BezierPointData, HandleMode),
                  VORN_FIELD(BezierPointData, PrecedingControlPointLocalPosition),
                  VORN_FIELD(BezierPointData, FollowingControlPointLocalPosition))
VORN_CLASS_RECORD(BezierSplineData, "an object (a spline)", VORN_FIELD(BezierSplineData, EndPoints))
VORN_CLASS_RECORD(TileMapDataContainer, "an object (the tile map)", VORN_FIELD(TileMapDataContainer, SpListData),
                  VORN_FIELD(TileMapDataContainer, MapWidth), VORN_FIELD(TileMapDataContainer, MapHeight),
                  VORN_FIELD(TileMapDataContainer, TileSize), VORN_FIELD(TileMapDataContainer, MapYScale),
                  VORN_FIELD(TileMapDataContainer, SubdivLevel), VORN_FIELD(TileMapDataContainer, CtrlPtsData),
                  VORN_FIELD(TileMapDataContainer, ClampTileId),
                  VORN_FIELD(TileMapDataContainer, SpecialTileVariations),
                  VORN_FIELD(TileMapDataContainer, useGridGraph), VORN_FIELD(TileMapDataContainer, DisableBorder))
VORN_CLASS_RECORD(NodeData, "an object (a road node)", VORN_FIELD(NodeData, Radius), VORN_FIELD(NodeData, ArcRadius),
                  VORN_FIELD(NodeData, IsCurveCenter), VORN_FIELD(NodeData, EIndexList),
                  VORN_FIELD(NodeData, TexBlend))
VORN_CLASS_RECORD(EdgeData, "an object (a road edge)", VORN_FIELD(EdgeData, StartNodeIndex),
                  VORN_FIELD(EdgeData, EndNodeIndex), VORN_FIELD(EdgeData, NextEdgeIndex),
                  VORN_FIELD(EdgeData, TwinEdgeIndex))
VORN_CLASS_RECORD(RoadDataContainer, "an object (the roads)", VORN_FIELD(RoadDataContainer, NodesData),
                  VORN_FIELD(RoadDataContainer, EdgesData), VORN_FIELD(RoadDataContainer, PtList),
                  VORN_FIELD(RoadDataContainer, BorderOuter), VORN_FIELD(RoadDataContainer, BorderInner),
                  VORN_FIELD(RoadDataContainer, BorderUvScale),
                  VORN_FIELD(RoadDataContainer, FirstBorderCenterHeight),
                  VORN_FIELD(RoadDataContainer, UseSecondBorder), VORN_FIELD(RoadDataContainer, SecondBorderOuter),
                  VORN_FIELD(RoadDataContainer, SecondBorderInner),
                  VORN_FIELD(RoadDataContainer, SecondBorderUvScale),
                  VORN_FIELD(RoadDataContainer, DisableProjectToTerrain))
VORN_CLASS_RECORD(RoadBorderData, "an object (the road borders)", VORN_FIELD(RoadBorderData, BorderOuter),
                  VORN_FIELD(RoadBorderData, BorderInner), VORN_FIELD(RoadBorderData, BorderUvScale),
                  VORN_FIELD(RoadBorderData, FirstBorderCenterHeight), VORN_FIELD(RoadBorderData, UseSecondBorder),
                  VORN_FIELD(RoadBorderData, SecondBorderOuter), VORN_FIELD(RoadBorderData, SecondBorderInner),
                  VORN_FIELD(RoadBorderData, SecondBorderUvScale))
VORN_CLASS_RECORD(MaterialSetting, "an object (the materials)", VORN_FIELD(MaterialSetting, TileMatPath),
                  VORN_FIELD(MaterialSetting, WaterMaterialPath), VORN_FIELD(MaterialSetting, RoadPavMatPath),
                  VORN_FIELD(MaterialSetting, RoadBorderMatPath),
                  VORN_FIELD(MaterialSetting, RoadSecondBorderMatPath),
                  VORN_FIELD(MaterialSetting, LayerTexturePaths), VORN_FIELD(MaterialSetting, PostEffectMatPath),
                  VORN_FIELD(MaterialSetting, LayerLockStatus), VORN_FIELD(MaterialSetting, RoadBorderData))
VORN_CLASS_RECORD(TileSetData, "an object (the tile sets)", VORN_FIELD(TileSetData, TileSetPaths))
VORN_CLASS_RECORD(PropLayerInfo, "an object (a prop layer)", VORN_FIELD(PropLayerInfo, name),
                  VORN_FIELD(PropLayerInfo, display))

void Read(const Json& v, std::optional<std::vector<std::pair<std::string, PropLayerInfo>>>& out, Path& path) {
  // Keeps null apart from an empty object: null leaves the optional without a value, while {}
  // gives it an empty list.
  out.reset();
  if (v.is_null()) return;
  if (!v.is_object()) Fail(path, "an object (the prop layers)", v);
  auto& entries = out.emplace();
  const auto read = [&](const std::string& key, const Json& value) {
    auto scope = path.Member(key);
    Read(value, entries.emplace_back(key, PropLayerInfo()).second, path);
  };
  // The Json object iterates its keys sorted, so the order comes from the first pass: keys written
  // "b", "a" are stored as b, a. If the recorded keys do not fit the object, in number or by name,
  // the partly filled list is dropped and the sorted order is used instead.
  if (const std::vector<std::string>* order = path.dictionaryOrder; order != nullptr && order->size() == v.size()) {
    for (const std::string& key : *order) {
      const auto found = v.find(key);
      if (found == v.end()) break;
      read(key, *found);
    }
    if (entries.size() == v.size()) return;
    entries.clear();
  }
  for (const auto& [key, value] : v.items()) read(key, value);
}

// Has to stay below the reader of the prop layers, since its field table would otherwise find only
// the generic optional template for LayerSettings.
VORN_CLASS_RECORD(PropsDataContainer, "an object (the props)", VORN_FIELD(PropsDataContainer, PrefabsPath),
                  VORN_FIELD(PropsDataContainer, PrefabIds), VORN_FIELD(PropsDataContainer, MatrixData),
                  VORN_FIELD(PropsDataContainer, BoxesSizeData), VORN_FIELD(PropsDataContainer, ContoursLocation),
                  VORN_FIELD(PropsDataContainer, LayerSettings), VORN_FIELD(PropsDataContainer, PropLayers),
                  VORN_FIELD(PropsDataContainer, PropTags))
VORN_CLASS_RECORD(WaterDataContainer, "an object (the water)", VORN_FIELD(WaterDataContainer, WaterLevels),
                  VORN_FIELD(WaterDataContainer, PickLocation))

// A list: `null` is an empty one; each element by `readElement` (value, element, path).
template <class List, class ReadElement>
void ReadList(const Json& v, List& out, Path& path, ReadElement readElement) {
  // Clearing before the resize makes every element a fresh one instead of keeping old contents.
  // The size is set once, so the references handed to readElement stay valid while the elements
  // are read.
  out.clear();
  if (v.is_null()) return;
  if (!v.is_array()) Fail(path, "an array", v);
  out.resize(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto scope = path.Element(i);
    readElement(v[i], out[i], path);
  }
}

// One raw waypoint path: a list, or the schema's object shape, which reads as an empty list.
template <class T>
void ReadRawPath(const Json& v, std::vector<T>& out, Path& path) {
  // The object is not looked into here; ParseSchemaRawPaths reads its contents. The empty list
  // still takes its place in the outer list, so a path's index is the same in the results of both
  // functions.
  if (v.is_object()) {
    out.clear();
    return;
  }
  Read(v, out, path);
}

void ReadRawPaths(const Json& v, auto& out, Path& path) {
  ReadList(v, out, path, [](const Json& element, auto& list, Path& at) { ReadRawPath(element, list, at); });
}

// The two raw path members have hand-written entries because VORN_FIELD would pick the plain list
// reader, which fails on an object where it expects an array.
VORN_CLASS_RECORD(WayPointDataContainer, "an object (the waypoints)", VORN_FIELD(WayPointDataContainer, PathNameData),
                  (Field<WayPointDataContainer>{"RawPathesData",
                                                [](const Json& member, WayPointDataContainer& record, Path& at) {
                                                  ReadRawPaths(member, record.RawPathesData, at);
                                                }}),
                  (Field<WayPointDataContainer>{"RawPathesLocData",
                                                [](const Json& member, WayPointDataContainer& record, Path& at) {
                                                  ReadRawPaths(member, record.RawPathesLocData, at);
                                                }}),
                  VORN_FIELD(WayPointDataContainer, AdditionalNodesData),
                  VORN_FIELD(WayPointDataContainer, AdditionalNodesLocData),
                  VORN_FIELD(WayPointDataContainer, DisableRallyStatus))
VORN_CLASS_RECORD(NodeDataList, "an object (a raw path's nodes)", VORN_FIELD(NodeDataList, values))
VORN_CLASS_RECORD(FVector3List, "an object (a raw path's positions)", VORN_FIELD(FVector3List, values))
VORN_CLASS_RECORD(SerializableUnit, "an object (a unit)", VORN_FIELD(SerializableUnit, UnitName),
                  VORN_FIELD(SerializableUnit, Position), VORN_FIELD(SerializableUnit, Rotation))
VORN_CLASS_RECORD(UnitsDataContainer, "an object (the units)", VORN_FIELD(UnitsDataContainer, UnitsData))
VORN_CLASS_RECORD(TerrainChunkDefinition, "an object (a terrain chunk)", VORN_FIELD(TerrainChunkDefinition, Id),
                  VORN_FIELD(TerrainChunkDefinition, Center), VORN_FIELD(TerrainChunkDefinition, StartPoint),
                  VORN_FIELD(TerrainChunkDefinition, Size))
VORN_CLASS_RECORD(TerrainChunkDataContainer, "an object (the terrain chunks)",
                  VORN_FIELD(TerrainChunkDataContainer, UseTerrainChunk),
                  VORN_FIELD(TerrainChunkDataContainer, TerrainChunkDefinitions))

// The two raw-path members of the root's "WaypointsData", in the schema's shape.
struct SchemaRawPaths {
  std::vector<NodeDataList> RawPathesData;
  std::vector<FVector3List> RawPathesLocData;
};
// The table names only two fields, so the other waypoint members are skipped here and a wrong kind
// of value in them does not fail this read.
VORN_CLASS_RECORD(SchemaRawPaths, "an object (the waypoints)", VORN_FIELD(SchemaRawPaths, RawPathesData),
                  VORN_FIELD(SchemaRawPaths, RawPathesLocData))

void ReadSchemaRawPaths(const Json& v, SchemaRawPaths& out, Path& path) {
  if (!v.is_object()) Fail(path, "an object (the terrain)", v);
  for (const auto& [name, value] : v.items()) {
    if (name != "WaypointsData") continue;
    auto scope = path.Member(name);
    Read(value, out, path);
  }
}

#undef VORN_CLASS_RECORD
#undef VORN_FIELD

// Lists: `null` is an empty list; each element by its own type's rules.
template <class T>
void Read(const Json& v, std::vector<T>& out, Path& path) {
  // The element parameter is auto&& because a std::vector<bool> yields a temporary proxy, which
  // auto& could not bind. A list of lists comes back to this overload for its inner lists.
  ReadList(v, out, path, [](const Json& element, auto&& value, Path& at) { Read(element, value, at); });
}

// Sections and other optional class records: `null` is absent.
template <class Record>
void Read(const Json& v, std::optional<Record>& out, Path& path) {
  // An object, even {}, gives the optional a value, which is then filled in place. If the inner
  // read throws, a half-filled record stays behind, and the caller has to discard it.
  out.reset();
  if (v.is_null()) return;
  Read(v, out.emplace(), path);
}

// Sections are read in sorted name order, not text order, and the first failure stops the rest. A
// section that is absent leaves its field untouched, so the caller passes in a fresh root.
void ReadRoot(const Json& v, TerrainDataContainer& out, Path& path) {
  if (!v.is_object()) Fail(path, "an object (the terrain)", v);
  for (const auto& [name, value] : v.items()) {
    auto scope = path.Member(name);
    if (name == "TileMapData") Read(value, out.TileMapData, path);
    else if (name == "RoadData") Read(value, out.RoadData, path);
    else if (name == "MatSetting") Read(value, out.MatSetting, path);
    else if (name == "TileSetSetting") Read(value, out.TileSetSetting, path);
    else if (name == "PropsData") Read(value, out.PropsData, path);
    else if (name == "WaterData") Read(value, out.WaterData, path);
    else if (name == "WaypointsData") Read(value, out.WaypointsData, path);
    else if (name == "UnitsData") Read(value, out.UnitsData, path);
    else if (name == "TerrainChunkData") Read(value, out.TerrainChunkData, path);
  }
}

// A first pass over the text, before any value is built: it checks the syntax (with the place of
// the first error), bounds the nesting, finds a key written twice in the one dictionary,
// PropsData.LayerSettings (in records a repeated member simply sets its field again), and
// records that dictionary's keys in text order. Linear in the text: nlohmann's own filtering
// parse would search the parent of every finished object or array, which is quadratic.
class TextCheck final : public nlohmann::json_sax<Json> {
 public:
  // Returning true lets the parse go on and false stops it. Scalars are accepted wherever the
  // syntax allows them, since only the readers know which kind a field takes.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }

  bool start_object(std::size_t) override {
    if (!Enter()) return false;
    // Worked out before this object's own frame is pushed, so exactly two frames must be open: the
    // root at its member PropsData and that object at its member LayerSettings. The same name at
    // another depth, or below an array, does not match. The size test comes first because it
    // guards the two indexed accesses.
    const bool dictionary = m_frames.size() == 2 && m_frames[0].isObject && m_frames[0].key == "PropsData" &&
                            m_frames[1].isObject && m_frames[1].key == "LayerSettings";
    // A later copy of the dictionary replaces an earlier one, and so does its order.
    if (dictionary) order.clear();
    m_frames.push_back({true, dictionary, {}, {}});
    return true;
  }
  bool key(string_t& name) override {
    // Finished values have popped their frames, so the top one is the object this key belongs to.
    // The key is kept there for start_object to look at when the value opens.
    Frame& frame = m_frames.back();
    frame.key = name;
    if (frame.dictionary) {
      if (frame.seen.insert(name).second) {
        order.push_back(name);
      } else {
        failure = {"PropsData.LayerSettings", "the key \"" + name + "\" occurs twice"};
        return false;
      }
    }
    return true;
  }
  bool end_object() override {
    m_frames.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (!Enter()) return false;
    m_frames.push_back({false, false, {}, {}});
    return true;
  }
  bool end_array() override {
    m_frames.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    // There is no member path in this pass, so the byte position serves as the place. The test
    // covers the common start "[json.exception", so the tag of any of the library's error classes
    // is cut, and other text stays whole.
    std::string message = error.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 5: ..." without its tag.
    if (const std::size_t tag = message.find("] "); message.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
      message.erase(0, tag + 2);
    failure = {"byte " + std::to_string(position), message};
    return false;
  }

  // Set before each callback returns false, so it holds a reason whenever sax_parse reports
  // failure.
  Failure failure;                 // why the pass stopped
  std::vector<std::string> order;  // the dictionary's keys in text order

 private:
  // Counts the objects and arrays already open: the 512th may still open, the 513th is refused.
  // Scalars do not count.
  bool Enter() {
    if (m_frames.size() < MaxDepth) return true;
    failure = {"the terrain text", "values nest more than " + std::to_string(MaxDepth) + " deep"};
    return false;
  }

  struct Frame {
    bool isObject;
    bool dictionary;
    std::string key;  // the member being read
    // Filled only in the dictionary's frame and gone with it, so a second copy of LayerSettings
    // starts with an empty set and may repeat the keys of the first.
    std::set<std::string> seen;
  };
  std::vector<Frame> m_frames;
};

}  // namespace

std::string TerrainTextResult::ToString() const { return Ok ? std::string() : Where + ": " + Message; }

namespace {

// Checks the text in the first pass, parses it and hands the value to `read` (with the path it
// reads along); a failure anywhere is the result.
template <class Read>
TerrainTextResult ParseWith(std::string_view text, Read read) {
  // Failures of both passes meet in the handlers below, the first pass throwing its own into the
  // same try block. Exceptions of other types, such as std::bad_alloc, go on to the caller.
  TerrainTextResult result;
  try {
    TextCheck check;
    if (!Json::sax_parse(text.begin(), text.end(), &check)) throw check.failure;
    // Built only after the first pass has accepted the text, so the nesting of the tree is already
    // bounded.
    const Json json = Json::parse(text.begin(), text.end());
    Path path;
    // Path only borrows the key order, so check has to live until read returns.
    path.dictionaryOrder = &check.order;
    read(json, path);
  } catch (const Failure& failure) {
    result.Ok = false;
    result.Where = failure.where;
    result.Message = failure.message;
  } catch (const Json::exception& error) {
    // Not expected once the first pass has accepted the text; reported all the same.
    result.Ok = false;
    result.Where = "the terrain text";
    result.Message = error.what();
  }
  return result;
}

}  // namespace

// The readers fill root in place, so a failure can leave earlier sections behind: with a good
// MatSetting and a bad PropsData, the first would already be set. The second reset makes a failed
// parse end with an empty root.
TerrainTextResult ParseTerrainText(std::string_view text, TerrainDataContainer& root) {
  root = TerrainDataContainer();
  TerrainTextResult result = ParseWith(text, [&root](const Json& json, Path& path) { ReadRoot(json, root, path); });
  if (!result.ok()) root = TerrainDataContainer();
  return result;
}

TerrainTextResult ParseSchemaRawPaths(std::string_view text, std::vector<NodeDataList>& nodes,
                                      std::vector<FVector3List>& locations) {
  // Reads into a local record and moves the lists out only once everything has succeeded, so after
  // a failure both stay as cleared here. The whole text goes through the first pass again, so a
  // syntax error or a repeated dictionary key outside the waypoints fails this call too.
  nodes.clear();
  locations.clear();
  return ParseWith(text, [&](const Json& json, Path& path) {
    SchemaRawPaths paths;
    ReadSchemaRawPaths(json, paths, path);
    nodes = std::move(paths.RawPathesData);
    locations = std::move(paths.RawPathesLocData);
  });
}

}  // namespace VORN::ZQ::TerrainData
