/*
 * Turns a JSON list of editing operations into callable steps and runs them on an EditSession.
 * ReadEditOperations parses the text, picks a reader from the registry by each entry's kind, hands
 * it an EditOperationArgs over that entry and keeps the function the reader returns.
 * ApplyEditOperations later calls those functions in order, and the session builds its editors
 * when an operation first asks for them. EditSession::Finish has to run after that, because edits
 * made through the editors reach the records only there. Bad members and failed steps travel as
 * EditOperationError and become labelled error strings in the two entry functions.
 */
#include "Terrain/Editing/EditOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "Terrain/Editing/TerrainTextWriter.h"

namespace VORN::TerrainEditor {

namespace TD = ZQ::TerrainData;

namespace {

using Json = nlohmann::json;

// The header stores the JSON as const void*, so nlohmann's type stays out of it. The cast is valid
// only for a pointer taken from a Json value.
const Json& AsJson(const void* object) { return *static_cast<const Json*>(object); }

[[noreturn]] void Fail(std::string message) { throw EditOperationError{std::move(message)}; }

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The parser stores 3.0 and 1e2 as number_float although they are whole, hence the wording for
// that case. Signed and unsigned integers are separate types and both end in the default.
const char* KindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float: return "a number with a fraction part or an exponent";
    default: return "an integer";
  }
}

float FiniteFloat(const Json& value, std::string_view name) {
  if (!value.is_number()) Fail(Quoted(name) + ": expected a number, found " + KindOf(value));
  const double wide = value.get<double>();
  // An integer is passed in its stored 64-bit type instead of as `wide`, since a double has only
  // 53 significant bits.
  const float narrow = value.is_number_float() ? TD::TextNumberToFloat(wide)
                       : value.is_number_unsigned() ? TD::TextNumberToFloat(value.get<std::uint64_t>())
                                                    : TD::TextNumberToFloat(value.get<std::int64_t>());
  // 1e39 is finite as a double but lies above the largest float, about 3.4e38, so finiteness is
  // tested after narrowing.
  if (!std::isfinite(narrow)) Fail(Quoted(name) + ": the number is too large for a float");
  return narrow;
}

}  // namespace

// ---- EditOperationArgs ----

const void* EditOperationArgs::Find(std::string_view name) {
  const Json& object = AsJson(m_object);
  const auto found = object.find(name);
  if (found == object.end()) return nullptr;
  // Finish compares the object's members with this list. A name is noted once, as soon as it is
  // found and before its value is checked.
  if (std::find(m_read.begin(), m_read.end(), name) == m_read.end()) m_read.emplace_back(name);
  // The pointer leads into the parsed document and is usable only while that document lives.
  return &*found;
}

// Does not mark the member as read: a reader that tests a name with Has or HasObject and never
// fetches it makes Finish reject that member.
bool EditOperationArgs::Has(std::string_view name) const { return AsJson(m_object).contains(name); }

bool EditOperationArgs::HasObject(std::string_view name) const {
  const Json& object = AsJson(m_object);
  const auto found = object.find(name);
  return found != object.end() && found->is_object();
}

// Both bounds are inclusive. 3.0 is refused, because only numbers written without fraction or
// exponent count as integers.
std::int32_t EditOperationArgs::Int(std::string_view name, std::int32_t min, std::int32_t max) {
  const void* found = Find(name);
  if (found == nullptr) Fail("the member " + Quoted(name) + " is missing");
  const Json& value = AsJson(found);
  if (!value.is_number_integer()) Fail(Quoted(name) + ": expected an integer, found " + KindOf(value));
  // Unsigned values above the int64 maximum would turn negative when converted:
  // 18446744073709551615 would become -1 and pass a range of -1 to 10. They are caught before the
  // conversion.
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                        : true;
  const std::int64_t number = fits ? value.get<std::int64_t>() : std::numeric_limits<std::int64_t>::max();
  if (!fits || number < min || number > max)
    Fail(Quoted(name) + ": expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
  return static_cast<std::int32_t>(number);
}

// The fallback is returned without a range check, so it may lie outside min and max. An explicit
// null counts as present and fails instead of giving the fallback.
std::int32_t EditOperationArgs::Int(std::string_view name, std::int32_t min, std::int32_t max, std::int32_t fallback) {
  return Has(name) ? Int(name, min, max) : fallback;
}

float EditOperationArgs::Float(std::string_view name) {
  const void* found = Find(name);
  if (found == nullptr) Fail("the member " + Quoted(name) + " is missing");
  return FiniteFloat(AsJson(found), name);
}

float EditOperationArgs::Float(std::string_view name, float fallback) { return Has(name) ? Float(name) : fallback; }

bool EditOperationArgs::Bool(std::string_view name, bool fallback) {
  const void* found = Find(name);
  if (found == nullptr) return fallback;
  const Json& value = AsJson(found);
  if (!value.is_boolean()) Fail(Quoted(name) + ": expected true or false, found " + KindOf(value));
  return value.get<bool>();
}

std::string EditOperationArgs::String(std::string_view name) {
  const void* found = Find(name);
  if (found == nullptr) Fail("the member " + Quoted(name) + " is missing");
  const Json& value = AsJson(found);
  if (!value.is_string()) Fail(Quoted(name) + ": expected a string, found " + KindOf(value));
  return value.get<std::string>();
}

std::string EditOperationArgs::String(std::string_view name, std::string fallback) {
  return Has(name) ? String(name) : std::move(fallback);
}

Platform::Vector3 EditOperationArgs::Vector3(std::string_view name) {
  const void* found = Find(name);
  if (found == nullptr) Fail("the member " + Quoted(name) + " is missing");
  const Json& value = AsJson(found);
  if (!value.is_array() || value.size() != 3) Fail(Quoted(name) + ": expected a list of three numbers");
  // An error in one element names the list's member, not the element's position.
  return {FiniteFloat(value[0], name), FiniteFloat(value[1], name), FiniteFloat(value[2], name)};
}

Platform::Vector3 EditOperationArgs::Vector3(std::string_view name, Platform::Vector3 fallback) {
  return Has(name) ? Vector3(name) : fallback;
}

Platform::Vector2 EditOperationArgs::Vector2(std::string_view name, Platform::Vector2 fallback) {
  const void* found = Find(name);
  if (found == nullptr) return fallback;
  const Json& value = AsJson(found);
  if (!value.is_array() || value.size() != 2) Fail(Quoted(name) + ": expected a list of two numbers");
  return {FiniteFloat(value[0], name), FiniteFloat(value[1], name)};
}

// The number 2 gives {2, 2, 2}. Anything else goes to Vector3, so a string here is reported as not
// being a list of three numbers.
Platform::Vector3 EditOperationArgs::Scale(std::string_view name, Platform::Vector3 fallback) {
  const void* found = Find(name);
  if (found == nullptr) return fallback;
  const Json& value = AsJson(found);
  if (value.is_number()) {
    const float s = FiniteFloat(value, name);
    return {s, s, s};
  }
  return Vector3(name);
}

// The result keeps its own record of read names. Finish on the parent checks only that `name`
// itself was read, so unknown members inside are found only by calling Finish on the returned
// object too.
EditOperationArgs EditOperationArgs::Object(std::string_view name) {
  const void* found = Find(name);
  if (found == nullptr) Fail("the member " + Quoted(name) + " is missing");
  if (!AsJson(found).is_object()) Fail(Quoted(name) + ": expected an object, found " + KindOf(AsJson(found)));
  return EditOperationArgs(found);
}

// Has to come after the last getter, since a member not fetched by then counts as unknown.
void EditOperationArgs::Finish() const {
  for (const auto& [name, value] : AsJson(m_object).items())
    if (std::find(m_read.begin(), m_read.end(), name) == m_read.end())
      Fail("unknown member " + Quoted(name));
}

// ---- The registry ----

void EditOperationKinds::Add(std::string kind, Reader reader) { m_readers[std::move(kind)] = std::move(reader); }

// The map's std::less<> comparator allows lookup by string_view without building a string.
const EditOperationKinds::Reader* EditOperationKinds::Find(std::string_view kind) const {
  const auto found = m_readers.find(kind);
  return found == m_readers.end() ? nullptr : &found->second;
}

// The names come out in the map's sorted order, which is also the order in the "known:" list of an
// error.
std::vector<std::string> EditOperationKinds::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, reader] : m_readers) names.push_back(name);
  return names;
}

const EditOperationKinds& DefaultEditOperationKinds() {
  // Every kind of `vorn terrain --edit`, registered here.
  static const EditOperationKinds kinds = [] {
    EditOperationKinds all;
    AddTerrainEditOperationKinds(all);
    // Add assigns over an existing entry, so for a name registered twice the later call's reader
    // stays.
    AddRoadEditOperationKinds(all);
    return all;
  }();
  return kinds;
}

// ---- The reader ----

namespace {

// Not derived from Json::exception, so a throw from the parser callback is told apart from a
// syntax error.
struct TooLarge {
  std::string message;
};

// Index 3 with kind "ramp" gives "operation 3 (ramp)"; an empty kind gives "operation 3".
std::string Label(std::size_t index, std::string_view kind) {
  std::string label = "operation " + std::to_string(index);
  if (!kind.empty()) label += " (" + std::string(kind) + ")";
  return label;
}

}  // namespace

EditOperationsResult ReadEditOperations(std::string_view text, const EditOperationKinds& kinds) {
  EditOperationsResult result;
  // Drops operations already read, so a failure at entry 5 does not hand out entries 0 to 4.
  const auto failed = [&result](std::string message) {
    result.ok = false;
    result.error = std::move(message);
    result.operations.clear();
    return result;
  };
  if (text.size() > MaxEditOperationsBytes)
    return failed("the operations text is larger than " + std::to_string(MaxEditOperationsBytes >> 20) + " MiB");
  // The callback bounds nesting and the number of operations while the text is read, so that a
  // huge list is refused before it is built.
  std::size_t count = 0;
  // The outer list starts at depth 0 and its elements report depth 1. Counting only start and
  // value events there counts each element once, as end events are left out. Depth 16 passes and
  // 17 throws.
  const Json::parser_callback_t bound = [&count](int depth, Json::parse_event_t event, Json&) {
    if (static_cast<std::size_t>(depth) > MaxEditOperationsDepth)
      throw TooLarge{"values nest more than " + std::to_string(MaxEditOperationsDepth) + " deep"};
    if (depth == 1 && (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start ||
                       event == Json::parse_event_t::value))
      if (++count > MaxEditOperations)
        throw TooLarge{"the list holds more than " + std::to_string(MaxEditOperations) + " operations"};
    // Returning false would make the parser discard the value.
    return true;
  };
  Json list;
  try {
    list = Json::parse(text.begin(), text.end(), bound);
  } catch (const TooLarge& tooLarge) {
    return failed(tooLarge.message);
  } catch (const Json::exception& error) {
    std::string message = error.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 5: ..." without its tag.
    if (const std::size_t tag = message.find("] "); message.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
      message.erase(0, tag + 2);
    return failed(message);
  }
  if (!list.is_array()) return failed(std::string("expected a list of operations, found ") + KindOf(list));
  if (list.size() > MaxEditOperations)
    return failed("the list holds more than " + std::to_string(MaxEditOperations) + " operations");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& entry = list[i];
    if (!entry.is_object()) return failed(Label(i, "") + ": expected an object, found " + KindOf(entry));
    const auto kindMember = entry.find("kind");
    if (kindMember == entry.end()) return failed(Label(i, "") + ": the member \"kind\" is missing");
    if (!kindMember->is_string()) return failed(Label(i, "") + ": \"kind\": expected a string, found " + KindOf(*kindMember));
    const std::string kind = kindMember->get<std::string>();
    const EditOperationKinds::Reader* reader = kinds.Find(kind);
    if (reader == nullptr) {
      std::string known;
      for (const std::string& name : kinds.Names()) known += (known.empty() ? "" : ", ") + name;
      return failed(Label(i, kind) + ": unknown kind (known: " + known + ")");
    }
    try {
      // `args` points into `list`, which ends with this function, while the returned EditApply
      // lives on. A reader must therefore copy out what its function needs. Fetching "kind" again
      // marks it as read; otherwise Finish would reject it.
      EditOperationArgs args(&entry);
      (void)args.String("kind");
      EditApply apply = (*reader)(args);
      // Runs once the reader has fetched its members and before the operation is stored, so a
      // misspelled member stops the whole list.
      args.Finish();
      result.operations.push_back({i, kind, std::move(apply)});
    } catch (const EditOperationError& error) {
      return failed(Label(i, kind) + ": " + error.message);
    }
  }
  return result;
}

bool ApplyEditOperations(const std::vector<EditOperation>& operations, EditSession& session, std::string& error) {
  for (const EditOperation& operation : operations) {
    // Notes from this index on belong to the current operation. With two notes present beforehand,
    // only those from index 2 get its label, and earlier ones are not labelled twice.
    const std::size_t notes = session.notes.size();
    try {
      operation.apply(session);
      for (std::size_t i = notes; i < session.notes.size(); ++i)
        session.notes[i] = Label(operation.index, operation.kind) + ": " + session.notes[i];
    } catch (const EditOperationError& failure) {
      error = Label(operation.index, operation.kind) + ": " + failure.message;
      return false;
    }
  }
  return true;
}

// ---- EditSession ----

EditSession::EditSession(TD::TerrainDataContainer root) : m_root(std::move(root)) {}

TileMapEditing* EditSession::TileMap(std::string& error) {
  if (m_tileMap != nullptr) return m_tileMap.get();
  auto map = std::make_unique<TileSystem::TileMapGenerator>();
  const auto problems = [this](const std::string& where, const std::string& message) {
    warnings.push_back("TileMapData." + where + ": " + message);
  };
  const TD::TileMapDataContainer* data = m_root.TileMapData ? &*m_root.TileMapData : nullptr;
  // On failure neither m_map nor m_tileMap is set, so Finish leaves the section alone and a later
  // call tries again.
  if (!map->UnWrapAndApplyData(data, problems, error)) return nullptr;
  if (data != nullptr) map->DisableBorder = data->DisableBorder;
  auto editing = std::make_unique<TileMapEditing>(*map);
  // -1 means that the root has no TileSetSetting, as distinct from 0 for an empty path list.
  editing->tileSetCount =
      m_root.TileSetSetting ? static_cast<std::int32_t>(std::min<std::size_t>(m_root.TileSetSetting->TileSetPaths.size(),
                                                                              std::numeric_limits<std::int32_t>::max()))
                            : -1;
  if (data != nullptr) editing->spListData = data->SpListData;
  // The editor was constructed on *map. Moving the unique_ptr leaves the map at the same address,
  // and m_map, declared before m_tileMap, is destroyed after it.
  m_map = std::move(map);
  m_tileMap = std::move(editing);
  // Building the editor is enough to list the section as changed, even if no operation alters it.
  MarkChanged("TileMapData");
  return m_tileMap.get();
}

PropEditing& EditSession::Props() {
  if (m_props == nullptr) {
    m_props = std::make_unique<PropEditing>();
    m_props->ImportData(m_root.PropsData ? &*m_root.PropsData : nullptr,
                        [this](const std::string& where, const std::string& message) {
                          warnings.push_back(where + ": " + message);
                        });
    MarkChanged("PropsData");
  }
  return *m_props;
}

// The name has to match one from TerrainSectionNames, or Finish leaves it out of its result.
void EditSession::MarkChanged(std::string_view name) {
  if (std::find(m_changed.begin(), m_changed.end(), name) == m_changed.end()) m_changed.emplace_back(name);
}

std::vector<std::string> EditSession::Finish() {
  if (m_tileMap != nullptr) {
    // The wrapped data replaces the whole section, so the three members are copied from the map
    // first. Direct changes to this section of Root() made after the editor was built are
    // overwritten.
    TD::TileMapDataContainer data = m_tileMap->WrapData();
    data.MapYScale = m_map->mapYScale;
    data.DisableBorder = m_map->DisableBorder;
    data.useGridGraph = m_map->UseGridGraph;
    m_root.TileMapData = std::move(data);
  }
  if (m_props != nullptr) m_root.PropsData = m_props->WrapData();
  std::vector<std::string> changed;
  // Walking the section names instead of m_changed makes the order independent of which operation
  // ran first.
  for (const std::string_view name : TerrainSectionNames())
    if (std::find(m_changed.begin(), m_changed.end(), name) != m_changed.end()) changed.emplace_back(name);
  return changed;
}

}  // namespace VORN::TerrainEditor
