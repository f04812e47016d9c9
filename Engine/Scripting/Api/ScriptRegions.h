#pragma once
// What the region functions need of the level's regions: the region system and the action
// system's region operations, behind one narrow seam that the level host fills in.

#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingSystem.h"

namespace VORN::Engine::Scripting {

class ScriptRegions {
 public:
  struct Info {
    std::string Name;  // "" for a region made by a script
    FP CenterX;
    FP CenterZ;
    FP SizeX;
    FP SizeY;
    bool Rendering = false;
  };
  virtual ~ScriptRegions() = default;

  // At once: a region centred at (x, 0, z) with the sizes, id -1, not drawn.
  virtual Entity CreateRegion(FP x, FP z, FP sizeX, FP sizeY) = 0;
  // Queued, or at once: drops the region's members and destroys the entity when it still exists.
  virtual void EnqueueRemoveRegion(Entity region) = 0;
  virtual void ApplyRemoveRegion(Entity region) = 0;
  // Every region, in the region query's order.
  virtual std::vector<Entity> Regions() const = 0;
  // Whether the (existing) entity carries a region.
  virtual bool IsRegion(Entity entity) const = 0;
  virtual Info Get(Entity region) const = 0;
  // A uniformly drawn ground point (two draws of the shared random generator).
  virtual ScriptingSystem::Float2 GetRandomPointInRegion(Entity region) = 0;
  // The units whose centres lie in the rectangle now, in the grid's order.
  virtual std::vector<Entity> GetUnitsInRegion(Entity region) = 0;
  virtual void SetRendering(Entity region, bool rendering) = 0;
  virtual void MoveRegion(Entity region, FP x, FP z) = 0;
};

}  // namespace VORN::Engine::Scripting
