// The region functions: make, find, inspect, move, show and remove the ground rectangles that
// region triggers watch. Only RemoveRegion is queued; nothing here reads outside values.
#include <stdexcept>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/ScriptRegions.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"

namespace VORN::Engine::Scripting {

namespace {
using Region = ScriptingSystem::Region;
using Float2 = ScriptingSystem::Float2;
using Api = ScriptingSystem::ScriptingApi;

// Looks the regions up through the owner's world on every call and keeps no pointer between calls.
// A world without regions raises here, so callers can use the returned reference without a null
// check.
ScriptRegions& Regions() {
  ScriptRegions* regions = ApiOwner().GetWorld().Regions;
  if (regions == nullptr) throw std::runtime_error("This level has no regions.");
  return *regions;
}

// True with the region's entity for a live region; false for a handle whose entity is gone.
// Raises for an entity that exists but is no region.
bool Resolve(const Region& region, Entity& entity) {
  // Cleared first, so the caller holds the null entity and not an uninitialised one if this
  // returns false or throws.
  entity = Entity::Null();
  // Existence is tested before Regions() is touched. A handle to a vanished entity therefore gives
  // false even in a level that has no regions, where the next line would throw.
  if (!ApiOwner().EntityExists(region.UnsafeEntity)) return false;
  if (!Regions().IsRegion(region.UnsafeEntity)) throw std::runtime_error("Entity " + region.ToString() + " is not a region.");
  entity = region.UnsafeEntity;
  return true;
}

// Used by the functions for which a dead handle is a script mistake: it reports the error under
// the script function's name and returns false, so the caller can fall back to a neutral result. A
// live entity of the wrong kind still throws from Resolve.
bool ResolveOrReport(const Region& region, Entity& entity, const char* function) {
  if (Resolve(region, entity)) return true;
  ApiSupport::ReportError(std::string(function) + " called on an invalid region.");
  return false;
}

// The script's floats become fixed point here, before the region is made, so the stored rectangle
// and later tests against it use the same number type.
Region CreateRegion(float x, float z, float w, float h) {
  return Region(Regions().CreateRegion(FP::FromFloat(x), FP::FromFloat(z), FP::FromFloat(w), FP::FromFloat(h)));
}

void RemoveRegion(Region region) {
  Entity entity;
  // A region that is already gone is skipped without a report, so removing the same handle twice
  // does no harm. A wrong kind of entity still raises.
  if (Resolve(region, entity)) Regions().EnqueueRemoveRegion(entity);
}

void RemoveRegionSync(Region region) {
  Entity entity;
  // Applies the removal directly instead of queueing it, so later calls in the same script must
  // not count on this handle. A dead handle is ignored, as in RemoveRegion.
  if (Resolve(region, entity)) Regions().ApplyRemoveRegion(entity);
}

Region FindRegion(std::string name) {
  ScriptRegions& regions = Regions();
  // Names need not be unique: the first match in the order of Regions() wins. The comparison is
  // exact, so "Gate" does not find "gate".
  for (const Entity entity : regions.Regions())
    if (regions.Get(entity).Name == name) return Region(entity);
  return Api::RegionAny;
}

// FindRegion signals a miss with RegionAny, so this relies on RegionAny holding the null entity.
// In a level without regions the lookup throws instead of giving false.
bool RegionExists(std::string name) { return !FindRegion(std::move(name)).UnsafeEntity.IsNull(); }

std::string RegionName(Region region) {
  Entity entity;
  // A dead handle yields an empty string with no error report, which looks the same to a script as
  // a region with an empty name.
  return Resolve(region, entity) ? Regions().Get(entity).Name : std::string();
}

Float2 GetRandomPointInRegion(Region region) {
  Entity entity;
  if (!ResolveOrReport(region, entity, "GetRandomPointInRegion")) return {};
  return Regions().GetRandomPointInRegion(entity);
}

Float2 GetCenterOfRegion(Region region) {
  Entity entity;
  if (!ResolveOrReport(region, entity, "GetCenterOfRegion")) return {};
  const ScriptRegions::Info info = Regions().Get(entity);
  return {info.CenterX.AsFloat(), info.CenterZ.AsFloat()};
}

Float2 GetSizeOfRegion(Region region) {
  Entity entity;
  if (!ResolveOrReport(region, entity, "GetSizeOfRegion")) return {};
  const ScriptRegions::Info info = Regions().Get(entity);
  // These are full widths, not half extents. SizeY is the extent along the ground's z axis, as
  // CheckPointInRegion shows by comparing it with dz.
  return {info.SizeX.AsFloat(), info.SizeY.AsFloat()};
}

// Edges count as inside: |x - cx| <= w / 2 and |z - cz| <= h / 2, in fixed point.
bool CheckPointInRegion(Region region, float x, float z) {
  Entity entity;
  if (!ResolveOrReport(region, entity, "CheckPointInRegion")) return false;
  const ScriptRegions::Info info = Regions().Get(entity);
  // The point is converted before subtracting, so the whole test runs in fixed point and float
  // rounding cannot shift an edge.
  const FP dx = FP::FromFloat(x) - info.CenterX;
  const FP dz = FP::FromFloat(z) - info.CenterZ;
  const FP halfX = info.SizeX / FP(2);
  const FP halfY = info.SizeY / FP(2);
  // Testing both dx and -dx replaces an absolute value. With CenterX 10 and SizeX 4, halfX is 2: x
  // = 12 gives dx = 2 and x = 8 gives -dx = 2, both inside, while x = 12.5 gives 2.5 and is
  // outside.
  return dx <= halfX && -dx <= halfX && dz <= halfY && -dz <= halfY;
}

ApiUnitList GetUnitsInRegion(Region region) {
  Entity entity;
  if (!ResolveOrReport(region, entity, "GetUnitsInRegion")) return {};
  std::vector<ScriptingSystem::Unit> units;
  // Wraps each entity in a script Unit. The list is built afresh for each call and owns its
  // handles, so it does not follow units that enter or leave afterwards.
  for (const Entity unit : Regions().GetUnitsInRegion(entity)) units.emplace_back(unit);
  return ApiUnitList{std::move(units)};
}

// The outline names are inverted and scripts rely on them: HideRegion turns the outline on and
// RevealRegion turns it off.
void HideRegion(Region region) {
  Entity entity;
  if (ResolveOrReport(region, entity, "HideRegion")) Regions().SetRendering(entity, true);
}

void RevealRegion(Region region) {
  Entity entity;
  if (ResolveOrReport(region, entity, "RevealRegion")) Regions().SetRendering(entity, false);
}

void MoveRegion(Region region, float x, float z) {
  Entity entity;
  if (ResolveOrReport(region, entity, "MoveRegion")) Regions().MoveRegion(entity, FP::FromFloat(x), FP::FromFloat(z));
}

}  // namespace

// Binds each function to the name scripts call it by. The names in braces stand in the order of
// the C++ parameters, so a changed signature needs its entry changed as well.
void RegisterRegionFunctions(ScriptingApiRegistry& r) {
  r.Add("CreateRegion", {"x", "z", "w", "h"}, &CreateRegion, "Makes a region centred at (x, z) with the sizes w and h.");
  r.Add("RemoveRegion", {"region"}, &RemoveRegion, "Removes the region later in this drain.");
  r.Add("RemoveRegionSync", {"region"}, &RemoveRegionSync, "Removes the region at once.");
  r.Add("FindRegion", {"name"}, &FindRegion, "The first region with the name, or RegionAny.");
  r.Add("RegionExists", {"name"}, &RegionExists);
  r.Add("RegionName", {"region"}, &RegionName);
  r.Add("GetRandomPointInRegion", {"region"}, &GetRandomPointInRegion);
  r.Add("GetCenterOfRegion", {"region"}, &GetCenterOfRegion);
  r.Add("GetSizeOfRegion", {"region"}, &GetSizeOfRegion);
  r.Add("CheckPointInRegion", {"region", "x", "z"}, &CheckPointInRegion);
  r.Add("GetUnitsInRegion", {"region"}, &GetUnitsInRegion);
  r.Add("HideRegion", {"region"}, &HideRegion, "Draws the region's outline (the name is inverted; scripts rely on it).");
  r.Add("RevealRegion", {"region"}, &RevealRegion, "Stops drawing the region's outline (the name is inverted; scripts rely on it).");
  r.Add("MoveRegion", {"region", "x", "z"}, &MoveRegion);
}

}  // namespace VORN::Engine::Scripting
