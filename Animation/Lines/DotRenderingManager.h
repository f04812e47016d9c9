#pragma once
// DotRenderingManager: the minimap's dots, one textured square per unit shown on the minimap,
// keyed by the unit's entity, lying flat at height 1. The minimap system creates a unit's dot
// when the unit is initialised, moves it every tick and removes it when the unit dies; the
// scripting interface sets the minimap camera when a script makes a minimap frame.
//
// Every rendered frame (Update), while a minimap camera is set and after Init, the visible dots
// are dealt into caches by priority and sprite (key "{priority}-{sprite name}", "Default" for a
// dot without a sprite of its own, which takes DefaultSprite) and into packages of 32 in each;
// each filled package is drawn once with the ground quad instanced (or, without instancing, the
// batch mesh at the cover matrix) in the cache's material, whose render queue is raised by the
// priority so that higher priorities draw later. A dot with no sprite at all is not drawn.
//
// Ownership: the renderer and the camera are borrowed; the meshes are the manager's. Main thread
// only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation/Lines/OverlayBatch.h"
#include "platform/ecs/Entity.h"
#include "platform/host/Camera.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::Presentation {

inline constexpr std::string_view DotShader = "Effects/QuadSprite";
inline constexpr std::string_view DotScriptedKeyword = "Scripted";

struct DotData {
  Vector3 Center{};
  float Size = 0.0f;  // the side of the square
  Color TintColor = Platform::Host::Colors::White;
  bool Hide = false;
  std::optional<OverlaySprite> Sprite;
  std::int32_t Priority = 0;  // higher values draw later
};

// Per package one array of 32 entries in each list.
struct DotRenderingData {
  std::vector<std::vector<Matrix4>> WorldMatrix;
  std::vector<std::vector<float>> Sizes;
  std::vector<std::vector<Vector4>> Centers, TintColor;

  void AppendPackage(std::size_t size);
};

struct DotRenderingCache {
  DotRenderingData InstanceData;
  std::int32_t RuntimePackageIndex = 0;
  std::vector<OverlayPackage> PackageList;
  Platform::Host::TextureId Texture = 0;
  Platform::Host::Material Material;
};

class DotRenderingManager {
 public:
  using Entity = Platform::Ecs::Entity;
  static constexpr std::int32_t InstancePerPackage = 32;

  explicit DotRenderingManager(Platform::Host::Renderer& renderer);
  ~DotRenderingManager();
  DotRenderingManager(const DotRenderingManager&) = delete;
  DotRenderingManager& operator=(const DotRenderingManager&) = delete;

  void Init();
  // The minimap camera; null stops the drawing.
  void SetCamera(const Platform::Host::Camera* cam) noexcept { m_cam = cam; }
  const Platform::Host::Camera* Camera() const noexcept { return m_cam; }
  // The sprite of dots without their own.
  std::optional<OverlaySprite> DefaultSprite;

  // The entity's dot at (x, 1, z) of `position2D`, 2 x `spriteSize` across.
  void CreateSprite(Entity entity, const OverlaySprite* sprite, double spriteSize, Platform::Vector2 position2D,
                    Color color, std::int32_t renderPriority);
  void CreateSimpleDot(Entity entity, double radius, Platform::Vector2 position2D, Color color,
                       std::int32_t renderPriority);
  // The general form; a second creation for an entity replaces its dot.
  void CreateDot(Entity entity, Vector3 centerPt, float size, Color color, const OverlaySprite* sprite,
                 std::int32_t renderPriority);
  // Centre (pos.x, 1, pos.y).
  void UpdateDotPosition(Entity entity, Platform::Vector2 pos);
  void SetDotTintColor(Entity entity, Color color);
  void SetDotDisplay(Entity entity, bool display);
  void RemoveDot(Entity entity);
  void ClearAllDots();
  DotData* GetDot(Entity entity);
  // A new empty dot under the entity (replacing one it had).
  DotData& AddDot(Entity entity);

  // Each rendered frame: collects and draws the dots while a minimap camera is set.
  void Update();

  // ---- State, for tests and tools ----
  const std::map<Entity, DotData>& DotCollection() const noexcept { return m_dots; }
  const OverlayCacheList<DotRenderingCache>& Caches() const noexcept { return m_dotRenderingCaches; }
  std::int32_t CurrentId() const noexcept { return m_currentId; }
  Platform::Host::MeshId QuadMesh() const noexcept { return m_meshes.QuadId(); }
  Platform::Host::MeshId MasterMesh() const noexcept { return m_meshes.MasterId(); }

 private:
  void Collect();
  void Draw();
  DotRenderingCache& CacheFor(const std::string& key, const OverlaySprite& sprite, std::int32_t priority);
  void CreatePackage(DotRenderingCache& cache);

  Platform::Host::Renderer* m_renderer;
  std::map<Entity, DotData> m_dots;
  OverlayCacheList<DotRenderingCache> m_dotRenderingCaches;
  std::map<std::string, OverlaySprite> m_spriteDict;
  std::int32_t m_instancingPackageSize = InstancePerPackage;
  bool m_useInstancing = true;
  OverlayMeshes m_meshes;
  Platform::Host::Material m_dotMaterial;
  std::int32_t m_currentId = 0;
  bool m_isInited = false;
  const Platform::Host::Camera* m_cam = nullptr;
  std::string m_key;  // the cache key being collected
};

}  // namespace VORN::Engine::Presentation
