#pragma once
// RegionRenderingManager: the regions of the level that are to be drawn, as flat quads with the
// fog-of-war shader ("Unlit/FogOfWar"). The region system empties the list at the start of
// every simulation tick and adds one quad per drawn region (lifted 0.2 above the region's
// position, scaled by its sizes); Update draws the current list every rendered frame, so frames
// without a tick draw the same quads again and a tick that adds none clears them.
//
// With instanced drawing the ground quad is drawn instanced with every matrix of the list, in
// as few draws as the renderer's per-draw limit allows; without it, once per matrix.
//
// Ownership: the renderer is borrowed; the quad mesh is the manager's. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "Animation/Lines/OverlayBatch.h"
#include "Engine/Simulation/Regions/RegionOutlines.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::Presentation {

inline constexpr std::string_view RegionShader = "Unlit/FogOfWar";

class RegionRenderingManager final : public Simulation::RegionOutlines {
 public:
  // Lift of every quad above its region's position, so that it lies over the ground.
  static constexpr float HeightOffset = 0.2f;

  explicit RegionRenderingManager(Platform::Host::Renderer& renderer);
  ~RegionRenderingManager() override;
  RegionRenderingManager(const RegionRenderingManager&) = delete;
  RegionRenderingManager& operator=(const RegionRenderingManager&) = delete;

  void Init();
  void ClearMatrices() override { m_renderingMatrices.clear(); }
  void AddMatrices(Vector3 position, Vector3 scale) override;
  // Each rendered frame, once Init has run: draws the current list.
  void Update();

  // ---- State, for tests and tools ----
  const std::vector<Matrix4>& RenderingMatrices() const noexcept { return m_renderingMatrices; }
  const Platform::Host::Material& RegionMaterial() const noexcept { return m_regionMaterial; }
  Platform::Host::MeshId QuadMesh() const noexcept { return m_meshes.QuadId(); }
  bool UseInstancing() const noexcept { return m_useInstancing; }

 private:
  Platform::Host::Renderer* m_renderer;
  bool m_useInstancing = true;
  bool m_isInited = false;
  OverlayMeshes m_meshes;
  Platform::Host::Material m_regionMaterial;
  Platform::Host::PropertyBlock m_noProperties;
  std::vector<Matrix4> m_renderingMatrices;
};

}  // namespace VORN::Engine::Presentation
