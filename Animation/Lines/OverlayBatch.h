#pragma once
// What the scene overlays (script lines, minimap dots, region quads) share to draw flat quads:
// the unit quad lying in the ground plane, the batch mesh that stands in for instancing on
// devices without it, the packages of a frame's instances, and the sprites they are textured
// with.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/HostMath.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::Presentation {

using Platform::Host::Color;
using Platform::Host::Matrix4;
using Platform::Vector3;
using Platform::Vector4;

// A sprite as the overlays draw it: a rectangle (pixels from the texture's bottom-left corner)
// of a texture of the given size. A texture size below 1 gives a zero offset.
struct OverlaySprite {
  std::string Name;
  Platform::Host::TextureId Texture = 0;
  float TextureWidth = 1.0f;
  float TextureHeight = 1.0f;
  float RectX = 0.0f, RectY = 0.0f, RectWidth = 1.0f, RectHeight = 1.0f;
};

// "_UV_Offset" of a sprite: (rect x-min / texture width, y-min / texture height, rect width /
// texture width, rect height / texture height).
Vector4 SpriteUvOffset(const OverlaySprite& sprite);

// The unit quad in the horizontal plane: corners (+-0.5, 0, +-0.5), uvs (0, 0) .. (1, 1),
// triangles 0, 2, 1 and 2, 3, 1.
Platform::Host::MeshData GroundQuadData();
// `count` copies of the ground quad in one mesh; copy i has all four vertex colours
// EncodeIntToColor(i) and the quad's indices offset by 4 i.
Platform::Host::MeshData GroundQuadBatchData(std::int32_t count);

// translation(position) x scale(scale), no rotation.
Matrix4 TranslationScale(Vector3 position, Vector3 scale);

// The placement of the batch mesh: translation (15.5, 1, 15.5), 90 degrees about x, uniform
// scale 40.
Matrix4 OverlayCoverMapMatrix();

// One draw's worth of instances: how many are filled this frame, the capacity, the package's
// own copy of its cache's material and the values of its draw.
struct OverlayPackage {
  std::int32_t InstancingCount = 0;
  std::int32_t Size = 0;
  Platform::Host::Material Material;
  Platform::Host::PropertyBlock PropertyBlock;

  // A copy of `material` with instancing and the keyword "INSTANCING_ON" on or off to match.
  static OverlayPackage CreatePackage(bool useInstancing, std::int32_t size, const Platform::Host::Material& material);
};

// The meshes of a manager that draws packages: the ground quad (its CPU copy dropped when drawn
// instanced) and, without instancing, the batch mesh of `packageSize` quads placed by the cover
// matrix.
struct OverlayMeshes {
  std::unique_ptr<Platform::Host::Mesh> Quad, Master;
  Matrix4 CoverMap = OverlayCoverMapMatrix();

  // Makes the meshes the path needs that are not made yet.
  void Make(Platform::Host::Renderer& renderer, bool useInstancing, std::int32_t packageSize);
  Platform::Host::MeshId QuadId() const noexcept { return Quad ? Quad->Id() : 0; }
  Platform::Host::MeshId MasterId() const noexcept { return Master ? Master->Id() : 0; }
  // Draws a filled package with its property block: the quad instanced with the first
  // InstancingCount of `matrices`, or the batch mesh at the cover matrix with "unitCount"; then
  // empties the package.
  void DrawPackage(Platform::Host::Renderer& renderer, bool useInstancing, OverlayPackage& package,
                   std::span<const Matrix4> matrices) const;
};

// Takes the next free slot of a frame's packages: the package at `runtimeIndex` while it has
// room, else the next one, made by `createPackage` (which appends to `packages`) when there is
// none yet. Returns the package index; its InstancingCount - 1 is the slot.
template <class CreatePackage>
std::size_t TakeOverlaySlot(std::vector<OverlayPackage>& packages, std::int32_t& runtimeIndex, CreatePackage&& createPackage) {
  OverlayPackage* package = &packages[static_cast<std::size_t>(runtimeIndex)];
  if (package->InstancingCount >= package->Size) {
    ++runtimeIndex;
    if (static_cast<std::size_t>(runtimeIndex) >= packages.size()) createPackage();
    package = &packages[static_cast<std::size_t>(runtimeIndex)];
  }
  ++package->InstancingCount;
  return static_cast<std::size_t>(runtimeIndex);
}

// Draw caches in the order their keys were first used (a frame draws them in that order).
template <class Cache>
class OverlayCacheList {
 public:
  Cache* Find(const std::string& key) {
    for (auto& [name, cache] : m_caches) {
      if (name == key) return &cache;
    }
    return nullptr;
  }
  Cache& Add(const std::string& key) { return m_caches.emplace_back(key, Cache{}).second; }
  // The cache at `index` in first-use order; valid below size().
  Cache& At(std::size_t index) { return m_caches[index].second; }
  auto begin() { return m_caches.begin(); }
  auto end() { return m_caches.end(); }
  auto begin() const { return m_caches.begin(); }
  auto end() const { return m_caches.end(); }
  std::size_t size() const noexcept { return m_caches.size(); }
  void clear() noexcept { m_caches.clear(); }

 private:
  std::vector<std::pair<std::string, Cache>> m_caches;
};

}  // namespace VORN::Engine::Presentation
