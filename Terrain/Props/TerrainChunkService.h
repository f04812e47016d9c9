#pragma once
// TerrainChunkService: what level scripts do to a loaded terrain's prop layers and chunks. The
// terrain loader owns one, fills its chunk table at each load (Reset, then RegisterChunk per
// chunk object) and hands it the load's prop placement.
//
// Chunks and clones are scene objects held by checked ids; a clone is a deep copy of a chunk.
// The props a chunk holds are its children, so they move with it; a clone's copies of them are
// handed to the prop placement as instances of their own (drawn like the originals, untagged).
// Smooth moves run at constant speed as routines on the loader's runner, one step per rendered
// frame with the frame time from `frameDeltaTime`: each step moves by speed x dt, and the step
// that would reach or pass the target lands exactly on it and ends the move. A negative duration
// counts by its magnitude. A move is stopped when another move of the same object starts, when
// its clone is destroyed, at the next load and when the service is destroyed; a stopped move, or
// one whose object has died, touches nothing.
//
// Positions are world positions in world units; durations in seconds. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Terrain/Props/PropPlacementControl.h"
#include "platform/routines/Routine.h"
#include "platform/scene/SceneGraph.h"

namespace VORN::TileSystem {

class TerrainChunkService {
 public:
  // Durations whose magnitude is below this mean an immediate move (seconds).
  static constexpr float EPSILON = 0.001f;

  TerrainChunkService(Platform::SceneGraph& scene, Platform::RoutineRunner& routines, std::function<float()> frameDeltaTime);
  ~TerrainChunkService();
  TerrainChunkService(const TerrainChunkService&) = delete;
  TerrainChunkService& operator=(const TerrainChunkService&) = delete;

  // ---- Set by the loader
  // A load: stops every move, empties the chunk and clone tables and restarts clone ids at 1.
  void Reset(bool useChunk);
  void RegisterChunk(const std::string& id, Platform::SceneObjectId chunk);
  // The load's prop placement (null: none); it must outlive its use here.
  void SetPropPlacement(PropPlacementControl* propPlacement) noexcept { m_propPlacement = propPlacement; }
  // Refreshes the static shadow map; set only when the terrain uses one and a shadow camera exists.
  std::function<void()> RefreshShadow;

  // ---- Prop layers (nothing, or false, without an initialised prop placement)
  void UpdateShadow();
  void ChangePropLayerDisplay(const std::string& name, bool display);
  void LoadPropLayer(const std::string& name, bool initialDisplay);
  void UnloadPropLayer(const std::string& name);
  bool GetPropLayerLoadStatus(const std::string& name) const;

  // ---- Chunks (false, 0 or the zero vector while chunks are off or the name is unknown)
  Platform::Vector3 GetChunkPosition(const std::string& name) const;
  bool SetChunkPosition(const std::string& name, Platform::Vector3 pos);
  bool SetChunkPositionSmooth(const std::string& chunkName, Platform::Vector3 target, float duration);
  std::int32_t InstantiateTerrainChunk(const std::string& chunkName, Platform::Vector3 position);
  // Stops the clone's move and destroys it at the end of the frame (also while chunks are off).
  void DestroyTerrainChunkInstance(std::int32_t id);
  Platform::Vector3 GetTerrainChunkInstancePosition(std::int32_t id) const;
  bool SetChunkInstancePosition(std::int32_t id, Platform::Vector3 pos);
  bool SetChunkInstancePositionSmooth(std::int32_t id, Platform::Vector3 target, float duration);

  // The clone's object (none for an unknown id).
  Platform::SceneObjectId ChunkInstance(std::int32_t id) const;

 private:
  struct MoveToken {
    bool Stopped = false;
  };
  using MoveHandle = std::shared_ptr<MoveToken>;

  bool PropPlacementReady() const noexcept { return m_propPlacement != nullptr && m_propPlacement->IsInit; }
  void MoveSmooth(Platform::SceneObjectId object, MoveHandle& slot, Platform::Vector3 target, float duration);
  static void Stop(MoveHandle& handle) noexcept;
  static Platform::Routine ChunkMoveCoroutine(Platform::SceneGraph& scene, Platform::SceneObjectId object,
                                              Platform::Vector3 speed, Platform::Vector3 target, MoveHandle token,
                                              std::function<float()> frameDeltaTime);

  Platform::SceneGraph& m_scene;
  Platform::RoutineRunner& m_routines;
  std::function<float()> m_frameDeltaTime;
  PropPlacementControl* m_propPlacement = nullptr;
  bool m_useChunk = false;
  std::map<std::string, Platform::SceneObjectId> m_terrainChunkDict;
  std::map<std::string, MoveHandle> m_terrainChunkCoroutineDict;
  std::map<std::int32_t, Platform::SceneObjectId> m_terrainChunkInstanceDict;
  std::map<std::int32_t, MoveHandle> m_terrainChunkInstanceCoroutineDict;
  std::int32_t m_terrainInstanceId = 0;
};

}  // namespace VORN::TileSystem
