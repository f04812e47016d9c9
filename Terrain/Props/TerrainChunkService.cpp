/*
 * Carries requests from callers into the scene. Layer calls pass through to the prop placement and
 * refresh the shadow map when it reports success; chunk calls look an object up by name or by
 * clone id, then read, set or smoothly move it. Both kinds of smooth move meet in MoveSmooth,
 * which keeps a token in a table slot and starts a coroutine sharing that token, so raising its
 * flag is how a running move is ended. Reset(true) and then RegisterChunk must come first, because
 * chunk use starts switched off and the tables start empty.
 */
#include "Terrain/Props/TerrainChunkService.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/host/HostMath.h"

namespace VORN::TileSystem {

using Platform::SceneObjectId;
using Platform::Vector3;

TerrainChunkService::TerrainChunkService(Platform::SceneGraph& scene, Platform::RoutineRunner& routines,
                                         std::function<float()> frameDeltaTime)
    : m_scene(scene), m_routines(routines), m_frameDeltaTime(std::move(frameDeltaTime)) {}

// The runner is held by reference, so its routines can outlive this object; flagging their tokens
// here ends them at their next resume.
TerrainChunkService::~TerrainChunkService() { Reset(false); }

void TerrainChunkService::Stop(MoveHandle& handle) noexcept {
  // The coroutine owns a reference of its own, so dropping the handle without raising the flag
  // would leave the move running. An empty handle is accepted, as a slot that has not seen a move
  // yet holds one.
  if (handle) handle->Stopped = true;
  handle.reset();
}

void TerrainChunkService::Reset(bool useChunk) {
  // Flag the moves before the tables are cleared: clearing releases the handles but stops nothing.
  for (auto& [name, handle] : m_terrainChunkCoroutineDict) Stop(handle);
  for (auto& [id, handle] : m_terrainChunkInstanceCoroutineDict) Stop(handle);
  m_terrainChunkDict.clear();
  m_terrainChunkCoroutineDict.clear();
  m_terrainChunkInstanceDict.clear();
  m_terrainChunkInstanceCoroutineDict.clear();
  m_terrainInstanceId = 0;
  m_useChunk = useChunk;
}

void TerrainChunkService::RegisterChunk(const std::string& id, SceneObjectId chunk) { m_terrainChunkDict[id] = chunk; }

// ---- Prop layers

void TerrainChunkService::UpdateShadow() {
  if (RefreshShadow) RefreshShadow();
}

void TerrainChunkService::ChangePropLayerDisplay(const std::string& name, bool display) {
  if (PropPlacementReady() && m_propPlacement->TogglePropLayer(name, display)) UpdateShadow();
}

void TerrainChunkService::LoadPropLayer(const std::string& name, bool initialDisplay) {
  if (PropPlacementReady() && m_propPlacement->LoadPropLayer(name, initialDisplay, true)) UpdateShadow();
}

void TerrainChunkService::UnloadPropLayer(const std::string& name) {
  if (PropPlacementReady() && m_propPlacement->UnloadPropLayer(name)) UpdateShadow();
}

bool TerrainChunkService::GetPropLayerLoadStatus(const std::string& name) const {
  return PropPlacementReady() && m_propPlacement->GetPropLayerLoadStatus(name);
}

// ---- Chunks

Vector3 TerrainChunkService::GetChunkPosition(const std::string& name) const {
  // The zero vector is also a possible real position, so a caller cannot tell failure from a chunk
  // at the origin.
  if (!m_useChunk) return {};
  const auto found = m_terrainChunkDict.find(name);
  return found != m_terrainChunkDict.end() ? m_scene.WorldPosition(found->second) : Vector3{};
}

bool TerrainChunkService::SetChunkPosition(const std::string& name, Vector3 pos) {
  if (!m_useChunk) return false;
  const auto found = m_terrainChunkDict.find(name);
  if (found == m_terrainChunkDict.end()) return false;
  m_scene.SetWorldPosition(found->second, pos);
  return true;
}

bool TerrainChunkService::SetChunkPositionSmooth(const std::string& chunkName, Vector3 target, float duration) {
  if (!m_useChunk) return false;
  const auto found = m_terrainChunkDict.find(chunkName);
  if (found == m_terrainChunkDict.end()) return false;
  // Indexing creates an empty slot on a chunk's first move; later moves find the previous token
  // there and stop it.
  MoveSmooth(found->second, m_terrainChunkCoroutineDict[chunkName], target, duration);
  return true;
}

std::int32_t TerrainChunkService::InstantiateTerrainChunk(const std::string& chunkName, Vector3 position) {
  if (!m_useChunk) return 0;
  const auto found = m_terrainChunkDict.find(chunkName);
  // The table may still name an object that has died, so the id is checked before it is copied. 0
  // means failure.
  if (found == m_terrainChunkDict.end() || !m_scene.IsAlive(found->second)) return 0;
  // Ids are never reused within a load, so the last one is never handed out twice.
  if (m_terrainInstanceId == std::numeric_limits<std::int32_t>::max()) return 0;
  const SceneObjectId copy =
      m_scene.Instantiate(found->second, m_scene.Parent(found->second), position, Platform::Host::Identity);
  // Incrementing first makes the first clone 1, which keeps 0 free as the failure value.
  const std::int32_t id = ++m_terrainInstanceId;
  m_scene.Get(copy)->Name = chunkName + "Instance_" + std::to_string(id);
  // The props the chunk holds are copied with it; they are drawn and moved as the clone's own.
  if (m_propPlacement != nullptr) m_propPlacement->AdoptCopies(found->second, copy);
  m_terrainChunkInstanceDict[id] = copy;
  return id;
}

void TerrainChunkService::DestroyTerrainChunkInstance(std::int32_t id) {
  const auto found = m_terrainChunkInstanceDict.find(id);
  if (found == m_terrainChunkInstanceDict.end()) return;
  const auto move = m_terrainChunkInstanceCoroutineDict.find(id);
  if (move != m_terrainChunkInstanceCoroutineDict.end()) {
    // The object lives until the end of the frame, so an unstopped move could still step it.
    Stop(move->second);
    m_terrainChunkInstanceCoroutineDict.erase(move);
  }
  m_scene.DestroyAtEndOfFrame(found->second);
  m_terrainChunkInstanceDict.erase(found);
}

Vector3 TerrainChunkService::GetTerrainChunkInstancePosition(std::int32_t id) const {
  if (!m_useChunk) return {};
  const auto found = m_terrainChunkInstanceDict.find(id);
  return found != m_terrainChunkInstanceDict.end() ? m_scene.WorldPosition(found->second) : Vector3{};
}

bool TerrainChunkService::SetChunkInstancePosition(std::int32_t id, Vector3 pos) {
  if (!m_useChunk) return false;
  const auto found = m_terrainChunkInstanceDict.find(id);
  if (found == m_terrainChunkInstanceDict.end()) return false;
  m_scene.SetWorldPosition(found->second, pos);
  return true;
}

bool TerrainChunkService::SetChunkInstancePositionSmooth(std::int32_t id, Vector3 target, float duration) {
  if (!m_useChunk) return false;
  const auto found = m_terrainChunkInstanceDict.find(id);
  if (found == m_terrainChunkInstanceDict.end()) return false;
  MoveSmooth(found->second, m_terrainChunkInstanceCoroutineDict[id], target, duration);
  return true;
}

SceneObjectId TerrainChunkService::ChunkInstance(std::int32_t id) const {
  const auto found = m_terrainChunkInstanceDict.find(id);
  return found != m_terrainChunkInstanceDict.end() ? found->second : SceneObjectId{};
}

// ---- Smooth moves

void TerrainChunkService::MoveSmooth(SceneObjectId object, MoveHandle& slot, Vector3 target, float duration) {
  const float magnitude = std::fabs(duration);
  // NaN compares false everywhere: it is no duration at all, so the move is immediate too.
  if (!(magnitude >= EPSILON)) {
    Stop(slot);
    m_scene.SetWorldPosition(object, target);
    return;
  }
  // The velocity is fixed once from the current position: 10 units in 2 seconds, or in -2, gives 5
  // units per second.
  const Vector3 speed = (target - m_scene.WorldPosition(object)) * (1.0f / magnitude);
  // The old move has to be flagged before its token is replaced, or two routines would push the
  // same object.
  Stop(slot);
  slot = std::make_shared<MoveToken>();
  m_routines.Start(ChunkMoveCoroutine(m_scene, object, speed, target, slot, m_frameDeltaTime));
}

// Static, with its arguments copied into the coroutine frame, so a resume after the service is
// gone reads no member. The scene is held by reference and must outlive the routine.
Platform::Routine TerrainChunkService::ChunkMoveCoroutine(Platform::SceneGraph& scene, SceneObjectId object, Vector3 speed,
                                                          Vector3 target, MoveHandle token,
                                                          std::function<float()> frameDeltaTime) {
  const float speedLength = Platform::Magnitude(speed);
  while (!token->Stopped && scene.IsAlive(object)) {
    const float dt = frameDeltaTime ? frameDeltaTime() : 0.0f;
    // Measured afresh each frame. At speed 5 and dt 0.5, a 10 unit move sees distances 10, 7.5, 5
    // and 2.5; the last is not above the 2.5 step, so the fourth step lands on the target.
    const float distance = Platform::Magnitude(target - scene.WorldPosition(object));
    // Written so that a distance that is not a number ends the move too.
    if (!(distance > speedLength * dt)) {
      scene.SetWorldPosition(object, target);
      co_return;
    }
    scene.Translate(object, speed * dt);
    co_await Platform::NextFrame{};
  }
}

}  // namespace VORN::TileSystem
