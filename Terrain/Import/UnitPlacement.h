#pragma once
// The pre-placed units of the terrain text, held for the level-editing tools: imported from the
// text's unit section, edited (add, remove, rename) and written back as records. The game never
// fills the list, and the simulation does not read this section.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Terrain/TileMap/TerrainData.h"
#include "platform/host/HostMath.h"
#include "platform/host/Mesh.h"

namespace VORN::QVEditor {

using Platform::Quaternion;
using Platform::Vector3;

struct Unit {
  std::string UnitId;  // the unit type name
  Vector3 Position;    // world position
  Quaternion Rotation;

  Unit(std::string unitId, Vector3 position, Quaternion rotation)
      : UnitId(std::move(unitId)), Position(position), Rotation(rotation) {}
};

// Declared for the editing tools; nothing uses it.
enum class UnitType : std::int32_t { TowerSlot = 5, Ship = 6 };

// The unit itself at its position and rotation, in the colour the editor draws it in.
struct UnitPreview {
  const Platform::Host::MeshData* Mesh = nullptr;
  Vector3 Position;
  Quaternion Rotation;
  Platform::Host::Color Color;
};

// `q` scaled to unit length; the identity for a zero quaternion.
Quaternion NormalizedRotation(Quaternion q);

class UnitPlacement {
 public:
  // (where, what): a unit of the text that cannot be used and was skipped.
  using ProblemSink = std::function<void(const std::string& where, const std::string& message)>;

  std::vector<Unit> UnitList;
  // Unit id to (name, preview mesh); nothing in the system fills it.
  std::map<std::string, std::pair<std::string, std::shared_ptr<const Platform::Host::MeshData>>> CachedUnitMeshes;

  void Init() { UnitList.clear(); }
  // Imports the section's units in order: position and rotation from their arrays (the rotation
  // normalised), "Towersolot" and "TowerSlot" renamed "Tower Slot". A unit whose `Position` has
  // fewer than 3 entries or whose `Rotation` has fewer than 4 goes to `problems` with where it
  // sits and is skipped.
  void UnwrapAndApplyData(const ZQ::TerrainData::UnitsDataContainer* unitsDataContainer,
                          const ProblemSink& problems = {});
  // The units as records, every component rounded to two decimals (halves to even).
  ZQ::TerrainData::UnitsDataContainer WrapData() const;

  // Appends a unit unless one stands within 0.4 of `position` on the ground plane.
  void AddUnit(const std::string& unitId, Vector3 position, Quaternion rotation);
  // The last unit whose distance to `position` in x and z is below `minDist`, or -1.
  std::int32_t SelectUnit(Vector3 position, float minDist) const;
  // Removes the unit SelectUnit(location, 0.4) finds, if any.
  void RemoveUnit(Vector3 location);
  void ReplaceAll(const std::string& originUnitId, const std::string& newUnitId);

  // What the editor draws in edit mode: each unit whose id has a cached preview mesh, red when
  // the id contains "Enhanced", white otherwise. Nothing outside edit mode.
  std::vector<UnitPreview> EditorPreviews(bool inEditMode) const;
};

}  // namespace VORN::QVEditor
