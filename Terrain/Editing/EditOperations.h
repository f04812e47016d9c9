#pragma once
// A list of editing operations on a level's terrain text, as `vorn terrain --edit` reads it
// (format in README.md): read by a bounded reader, every operation checked before any is
// applied, then applied in order to an EditSession, which writes the edited sections back.
//
// The kinds of operation live in one registry (EditOperationKinds); each kind reads its own
// members through EditOperationArgs and returns what it does. A kind added to the registry is
// read, documented and applied like the built-in ones.
//
// Errors name the operation by its index in the list (from 0) and its kind: "operation 3
// (ramp): ...".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Terrain/Editing/PropEditing.h"
#include "Terrain/Editing/TileMapEditing.h"
#include "Terrain/TileMap/TerrainData.h"
#include "Terrain/TileMap/TileMap.h"

namespace VORN::TerrainEditor {

// The terrain being edited: the parsed records and, built on first use, the tile-map and prop
// editors over their sections. Finish writes what the editors changed back into the records.
class EditSession {
 public:
  explicit EditSession(ZQ::TerrainData::TerrainDataContainer root);
  EditSession(const EditSession&) = delete;
  EditSession& operator=(const EditSession&) = delete;

  ZQ::TerrainData::TerrainDataContainer& Root() { return m_root; }
  // The tile-map editor over the section (absent: the default map); null, with the reason in
  // `error`, when the section's map cannot be built.
  TileMapEditing* TileMap(std::string& error);
  PropEditing& Props();
  // Records that an operation changed the section `name` of Root() itself.
  void MarkChanged(std::string_view name);

  // Puts the editors' sections back into Root() and returns the names of every changed section,
  // in the root's field order. The tile-map section keeps the members its writer leaves out
  // (MapYScale, DisableBorder, useGridGraph) as they were.
  std::vector<std::string> Finish();

  std::vector<std::string> warnings;  // data problems found while building the editors
  std::vector<std::string> notes;     // what operations report (props removed, ...)

 private:
  ZQ::TerrainData::TerrainDataContainer m_root;
  std::unique_ptr<TileSystem::TileMapGenerator> m_map;
  std::unique_ptr<TileMapEditing> m_tileMap;
  std::unique_ptr<PropEditing> m_props;
  std::vector<std::string> m_changed;
};

// Thrown by EditOperationArgs and by an operation's apply step; the message says what is wrong
// without the operation's index and kind, which the caller adds.
struct EditOperationError {
  std::string message;
};

// The members of one operation, read with checks. Every getter fails (EditOperationError) on a
// value of the wrong kind or range; Finish fails on a member no getter asked for.
class EditOperationArgs {
 public:
  explicit EditOperationArgs(const void* object) : m_object(object) {}

  bool Has(std::string_view name) const;
  std::int32_t Int(std::string_view name, std::int32_t min, std::int32_t max);
  std::int32_t Int(std::string_view name, std::int32_t min, std::int32_t max, std::int32_t fallback);
  float Float(std::string_view name);
  float Float(std::string_view name, float fallback);
  bool Bool(std::string_view name, bool fallback);
  std::string String(std::string_view name);
  std::string String(std::string_view name, std::string fallback);
  Platform::Vector3 Vector3(std::string_view name);
  Platform::Vector3 Vector3(std::string_view name, Platform::Vector3 fallback);
  Platform::Vector2 Vector2(std::string_view name, Platform::Vector2 fallback);
  // A number (the same on every axis) or a list of three.
  Platform::Vector3 Scale(std::string_view name, Platform::Vector3 fallback);
  // A nested object's members (a brush, ...), read with the same checks.
  EditOperationArgs Object(std::string_view name);
  bool HasObject(std::string_view name) const;
  void Finish() const;

 private:
  const void* Find(std::string_view name);
  const void* m_object;  // the operation's JSON object
  std::vector<std::string> m_read;
};

// What an operation does once read: changes the session, or throws EditOperationError.
using EditApply = std::function<void(EditSession&)>;

struct EditOperation {
  std::size_t index = 0;
  std::string kind;
  EditApply apply;
};

// The registry of operation kinds: a kind's name and the reader of its members.
class EditOperationKinds {
 public:
  using Reader = std::function<EditApply(EditOperationArgs& args)>;
  void Add(std::string kind, Reader reader);
  const Reader* Find(std::string_view kind) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, Reader, std::less<>> m_readers;
};

// Every kind `vorn terrain --edit` knows: the tile-map and prop kinds of this library.
const EditOperationKinds& DefaultEditOperationKinds();
// Adds the tile-map and prop kinds to `kinds`.
void AddTerrainEditOperationKinds(EditOperationKinds& kinds);
// The road network kinds (RoadEditOperationKinds.cpp).
void AddRoadEditOperationKinds(EditOperationKinds& kinds);

// Bounds of the reader.
inline constexpr std::size_t MaxEditOperationsBytes = std::size_t{16} << 20;
inline constexpr std::size_t MaxEditOperations = 10000;
inline constexpr std::size_t MaxEditOperationsDepth = 16;

struct EditOperationsResult {
  bool ok = true;
  std::string error;  // "operation 3 (ramp): ..." or where the text broke
  std::vector<EditOperation> operations;
};

// Reads the whole list; nothing is returned unless every operation reads.
EditOperationsResult ReadEditOperations(std::string_view text, const EditOperationKinds& kinds);

// Applies the operations in order; false, with "operation i (kind): reason" in `error`, at the
// first that fails (the session is then partly edited and must not be written).
bool ApplyEditOperations(const std::vector<EditOperation>& operations, EditSession& session, std::string& error);

}  // namespace VORN::TerrainEditor
