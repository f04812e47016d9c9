/*
 * Keeps a level's water bodies as generators, levels and pick locations matched by index. Loading
 * goes through UnwrapAndApplyData, which pairs and trims the two data lists and then has
 * RegenerateAllWater replace the generators and build their meshes. Editing calls work on the
 * selection, held as an index and a pointer that must agree. When a single body cannot be built,
 * this is reported and its list entries stay, so WrapData still writes them. Changed settings just
 * raise a flag, and CheckAndPerformRegenerate does the rebuild later.
 */
#include "Terrain/Water/WaterManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/log/Log.h"

namespace VORN::WaterMesh {

namespace {

std::string Indexed(const char* list, std::size_t index) {
  return std::string("WaterData.") + list + "[" + std::to_string(index) + "]";
}

void CheckIndex(std::int32_t index, std::size_t count, const char* operation) {
  if (index < 0 || static_cast<std::size_t>(index) >= count)
    throw std::out_of_range(std::string(operation) + ": water body " + std::to_string(index) + " of " +
                            std::to_string(count));
}

}  // namespace

WaterManager::~WaterManager() { DestroyGenerators(); }

void WaterManager::Report(const std::string& where, const std::string& message) const {
  if (problems)
    problems(where, message);
  else
    Platform::Log::Warning(where + ": " + message);
}

// Levels and pick locations are kept, which lets RegenerateAllWater build the same bodies again.
// The selection pointer must be cleared here because it points at a generator being freed.
void WaterManager::DestroyGenerators() {
  for (const std::unique_ptr<WaterGenerator>& generator : waterList)
    if (generator) generator->Destroy();
  waterList.clear();
  currentWater = nullptr;
}

// The generator gets the map, ground and mask as they are now; later changes to the manager's
// fields are not passed on until a rebuild makes new generators. No mesh is built here. The
// returned reference survives growth of the list, which holds pointers, but not the generator's
// removal.
WaterGenerator& WaterManager::AddWater(float waterLevel, bool addWaterLevel) {
  auto generator = std::make_unique<WaterGenerator>();
  generator->Init(WaterMaterial ? &*WaterMaterial : nullptr);
  generator->waterLevel = waterLevel;
  generator->m_tilemap = m_tilemap;
  generator->ground = ground;
  generator->groundLayerMask = groundLayerMask;
  waterList.push_back(std::move(generator));
  if (addWaterLevel) {
    waterLevels.push_back(waterLevel);
    pickLocation.emplace_back(0.0f, 0.0f);
  }
  return *waterList.back();
}

void WaterManager::ResetManager() {
  DestroyGenerators();
  waterList.clear();
  waterLevels.clear();
  pickLocation.clear();
  currentSelectedId = 0;
  _isInit = true;
}

void WaterManager::SelectCurrentWater(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= waterList.size()) return;
  currentSelectedId = index;
  currentWater = waterList[static_cast<std::size_t>(index)].get();
}

void WaterManager::ShowSelectedGizmo(std::int32_t index) {
  CheckIndex(index, waterList.size(), "ShowSelectedGizmo");
  waterList[static_cast<std::size_t>(index)]->showGizmo = true;
}

void WaterManager::HideSelectedGizmo(std::int32_t index) {
  CheckIndex(index, waterList.size(), "HideSelectedGizmo");
  waterList[static_cast<std::size_t>(index)]->showGizmo = false;
}

void WaterManager::RemoveCurrentSelectWater() {
  if (currentWater == nullptr) return;
  DeleteWater(currentSelectedId);
  currentSelectedId = 0;
}

// The three lists are checked before anything changes, so a throw leaves them as they were. With
// body 3 selected, deleting body 1 leaves the same body selected as index 2.
void WaterManager::DeleteWater(std::int32_t index) {
  CheckIndex(index, waterList.size(), "DeleteWater");
  CheckIndex(index, waterLevels.size(), "DeleteWater");
  CheckIndex(index, pickLocation.size(), "DeleteWater");
  const auto at = static_cast<std::ptrdiff_t>(index);
  WaterGenerator* gone = waterList[static_cast<std::size_t>(index)].get();
  gone->Destroy();
  // The selection follows its body: it is forgotten with it, or moves down with the entries.
  if (currentWater == gone)
    currentWater = nullptr;
  else if (currentWater != nullptr && index < currentSelectedId)
    --currentSelectedId;
  waterList.erase(waterList.begin() + at);
  waterLevels.erase(waterLevels.begin() + at);
  pickLocation.erase(pickLocation.begin() + at);
}

void WaterManager::GenerateCurrentWater(Vector2 clickPoint) {
  if (currentWater == nullptr) return;
  CheckIndex(currentSelectedId, waterLevels.size(), "GenerateCurrentWater");
  CheckIndex(currentSelectedId, pickLocation.size(), "GenerateCurrentWater");
  const auto index = static_cast<std::size_t>(currentSelectedId);
  // The level is read from the list again, so an edited value takes effect, and the pick is stored
  // before the build, so it is kept even if the build is refused.
  currentWater->waterLevel = waterLevels[index];
  pickLocation[index] = clickPoint;
  std::string error;
  if (!currentWater->GenerateWaterMesh(clickPoint, &error)) Report(Indexed("PickLocation", index), error + "; skipped");
}

ZQ::TerrainData::WaterDataContainer WaterManager::WrapData() const {
  ZQ::TerrainData::WaterDataContainer data;
  data.WaterLevels = waterLevels;
  data.PickLocation.reserve(pickLocation.size());
  for (Vector2 p : pickLocation) data.PickLocation.emplace_back(p.x, p.y);
  return data;
}

void WaterManager::UnwrapAndApplyData(const ZQ::TerrainData::WaterDataContainer* waterData) {
  // Null returns before the reset, so the present bodies survive.
  if (waterData == nullptr) return;
  ResetManager();
  waterLevels = waterData->WaterLevels;
  pickLocation.clear();
  if (waterData->PickLocation.empty()) return;  // levels without locations: no water is built
  for (const ZQ::TerrainData::FVector2& p : waterData->PickLocation) pickLocation.emplace_back(p.X, p.Y);
  // The lists are parallel: a body needs both, and entries without a partner are dropped so that
  // every later index names the same body in all three lists.
  for (std::size_t i = pickLocation.size(); i < waterLevels.size(); ++i)
    Report(Indexed("WaterLevels", i), "has no pick location; skipped");
  // At most one of the two loops runs. With 3 levels and 5 locations this one reports entries 3
  // and 4, and 3 bodies remain.
  for (std::size_t i = waterLevels.size(); i < pickLocation.size(); ++i)
    Report(Indexed("PickLocation", i), "has no water level; skipped");
  const std::size_t bodies = std::min(waterLevels.size(), pickLocation.size());
  if (bodies > TileSystem::MaxWaterBodies) {
    Report("WaterData", "holds " + std::to_string(bodies) + " water bodies, more than the " +
                            std::to_string(TileSystem::MaxWaterBodies) + " a level may have (MaxWaterBodies); no water is built");
    waterLevels.clear();
    pickLocation.clear();
    return;
  }
  waterLevels.resize(bodies);
  pickLocation.resize(bodies);
  RegenerateAllWater();
}

void WaterManager::Generate(std::size_t index) {
  if (!std::isfinite(waterLevels[index])) {
    // An infinite level would flood the whole map at an infinite height.
    waterList[index]->Destroy();
    Report(Indexed("WaterLevels", index), "is not a finite number; skipped");
    return;
  }
  std::string error;
  if (!waterList[index]->GenerateWaterMesh(pickLocation[index], &error))
    Report(Indexed("PickLocation", index), error + "; skipped");
}

void WaterManager::RegenerateAllWater() {
  DestroyGenerators();
  // The bodies built together share one bound on their grids; a body rebuilt alone later has
  // only its own.
  std::int64_t gridVerticesLeft = TileSystem::MaxWaterGridVerticesInAll;
  // AddWater appends to the list emptied above, so generator i lands at index i, as Generate
  // expects. Earlier bodies draw on the shared vertices first, and a large one can leave too few
  // for those after it.
  for (std::size_t i = 0; i < waterLevels.size(); ++i) {
    WaterGenerator& generator = AddWater(waterLevels[i], false);
    generator.gridVerticesLeft = &gridVerticesLeft;
    // Levels loaded without locations reach the other branch on a later rebuild; they get a
    // generator but no mesh.
    if (i < pickLocation.size())
      Generate(i);
    else
      Report(Indexed("WaterLevels", i), "has no pick location; skipped");
    // The count is a local variable, so the pointer must be cleared before it goes out of scope.
    generator.gridVerticesLeft = nullptr;
  }
}

void WaterManager::CheckAndPerformRegenerate() {
  if (!isNeedRegenerate) return;
  if (_isInit) DestroyGenerators();
  RegenerateAllWater();
  // Cleared last, so a rebuild ended by an exception stays requested.
  isNeedRegenerate = false;
}

void WaterManager::OnSettingsChanged() {
  if (_isInit) isNeedRegenerate = true;
}

}  // namespace VORN::WaterMesh
