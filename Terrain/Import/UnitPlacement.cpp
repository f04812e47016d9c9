/*
 * Keeps an editable list of placed units and converts it from and to the records of the terrain
 * text. Import replaces the whole list; adding and removing both go through SelectUnit, so they
 * share one idea of which unit stands at a spot. The cached meshes are only read here, to turn the
 * list into previews.
 */
#include "Terrain/Import/UnitPlacement.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace VORN::QVEditor {

namespace TD = ZQ::TerrainData;

// Divides by the length, so {0, 3, 0, 4} with length 5 becomes {0, 0.6, 0, 0.8}. The guard catches
// a length of zero, which would otherwise divide by zero.
Quaternion NormalizedRotation(Quaternion q) {
  const float magnitude = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (magnitude < std::numeric_limits<float>::denorm_min()) return Platform::Host::Identity;
  return {q.x / magnitude, q.y / magnitude, q.z / magnitude, q.w / magnitude};
}

void UnitPlacement::UnwrapAndApplyData(const TD::UnitsDataContainer* unitsDataContainer,
                                       const ProblemSink& problems) {
  // Clearing comes before the null test, so importing a null section leaves an empty list rather
  // than the previous units.
  Init();
  if (unitsDataContainer == nullptr) return;
  const auto& units = unitsDataContainer->UnitsData;
  UnitList.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const TD::SerializableUnit& unit = units[i];
    const std::string where = "UnitsData.UnitsData[" + std::to_string(i) + "]";
    if (unit.Position.size() < 3 || unit.Rotation.size() < 4) {
      if (problems) {
        // When both arrays are short only the position is reported, as each skipped unit gives one
        // message.
        const bool position = unit.Position.size() < 3;
        problems(where + (position ? ".Position" : ".Rotation"),
                 (position ? "3" : "4") + std::string(" values needed, found ") +
                     std::to_string(position ? unit.Position.size() : unit.Rotation.size()) + "; the unit is skipped");
      }
      continue;
    }
    std::string id = unit.UnitName;
    if (id == "Towersolot" || id == "TowerSlot") id = "Tower Slot";
    UnitList.emplace_back(std::move(id), Vector3{unit.Position[0], unit.Position[1], unit.Position[2]},
                          NormalizedRotation({unit.Rotation[0], unit.Rotation[1], unit.Rotation[2], unit.Rotation[3]}));
  }
}

TD::UnitsDataContainer UnitPlacement::WrapData() const {
  TD::UnitsDataContainer data;
  data.UnitsData.reserve(UnitList.size());
  // Ids go out as they stand in the list, so a unit imported as "TowerSlot" is written back as
  // "Tower Slot", and units skipped on import are absent.
  for (const Unit& unit : UnitList) data.UnitsData.emplace_back(unit.UnitId, unit.Position, unit.Rotation);
  return data;
}

std::int32_t UnitPlacement::SelectUnit(Vector3 position, float minDist) const {
  std::int32_t found = -1;
  for (std::size_t i = 0; i < UnitList.size(); ++i) {
    const float dx = UnitList[i].Position.x - position.x;
    const float dz = UnitList[i].Position.z - position.z;
    // There is no early exit, so a later match replaces an earlier one even when it is farther
    // away. With units at x = 0 and x = 0.3, a query at 0 with minDist 0.4 returns index 1.
    if (std::sqrt(dx * dx + dz * dz) < minDist) found = static_cast<std::int32_t>(i);
  }
  return found;
}

void UnitPlacement::AddUnit(const std::string& unitId, Vector3 position, Quaternion rotation) {
  // Height is ignored, so a unit directly above or below also blocks the new one. Import makes no
  // such check, so imported units may stand closer than this.
  if (SelectUnit(position, 0.4f) >= 0) return;
  UnitList.emplace_back(unitId, position, rotation);
}

void UnitPlacement::RemoveUnit(Vector3 location) {
  const std::int32_t index = SelectUnit(location, 0.4f);
  if (index >= 0) UnitList.erase(UnitList.begin() + index);
}

void UnitPlacement::ReplaceAll(const std::string& originUnitId, const std::string& newUnitId) {
  for (Unit& unit : UnitList)
    if (unit.UnitId == originUnitId) unit.UnitId = newUnitId;
}

std::vector<UnitPreview> UnitPlacement::EditorPreviews(bool inEditMode) const {
  std::vector<UnitPreview> previews;
  if (!inEditMode) return previews;
  for (const Unit& unit : UnitList) {
    const auto cached = CachedUnitMeshes.find(unit.UnitId);
    if (cached == CachedUnitMeshes.end() || !cached->second.second) continue;
    const bool enhanced = unit.UnitId.find("Enhanced") != std::string::npos;
    // The preview borrows the mesh owned through CachedUnitMeshes, so it must not be used after
    // that entry lets the mesh go.
    previews.push_back({cached->second.second.get(), unit.Position, unit.Rotation,
                        enhanced ? Platform::Host::Colors::Red : Platform::Host::Colors::White});
  }
  return previews;
}

}  // namespace VORN::QVEditor
