#pragma once
// What flipbooks and beams share to draw quads in packages: the unit quad, the batch mesh that
// stands in for instancing on devices without it (its quads carry their index in the vertex
// colours), the way a frame's units are dealt into packages, and the loading of an effect's
// material by address.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Gpu/GpuAnimationManager.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"

namespace VORN::ZQ_AnimationSystem {

// The material at an asset address, or none when the host has none there. The host resolves
// addresses through its asset catalogue only, never as file paths.
using EffectMaterialLoader = std::function<std::optional<Platform::Host::Material>(const std::string& address)>;

// Whether an effect name from level data may become part of an asset address: not empty, at
// most 200 bytes, no path separators, no "..", no control characters.
bool IsSafeEffectName(std::string_view name) noexcept;

// The colour carrying `index` in a batch mesh: ((index div 256) / 256, (index mod 256) / 256, 1, 1).
// A shader recovers the index as 256 x round(256 r) + round(256 g). `index` must lie in 0 .. 65535.
Color EncodeIntToColor(std::int32_t index);

// The unit quad in the xy plane: corners (+-0.5, +-0.5, 0), uvs (0, 0) .. (1, 1), triangles
// 0, 2, 1 and 2, 3, 1.
Platform::Host::MeshData UnitQuadData();
// `count` copies of the unit quad in one mesh; copy i has all four vertex colours
// EncodeIntToColor(i) and the indices of the quad offset by 4 i.
Platform::Host::MeshData QuadBatchData(std::int32_t count);

// Takes the next free slot of a frame's packages: the package at `runtimeIndex` while it has
// room, else the next one, created with `createPackage` (which appends to `packages`) when the
// list has none there. Returns the package index; its InstancingCount - 1 is the slot.
std::size_t TakePackageSlot(std::vector<InstancingPackage>& packages, std::int32_t& runtimeIndex, std::int32_t size,
                            const std::function<void()>& createPackage);

// Readies a loaded effect material as the template of its packages: the instancing switch, and
// the keyword "Animated" unless the effect is one still image.
void PrepareEffectMaterial(Platform::Host::Material& material, bool isStatic, bool useInstancing);

// A new package of `size` instances drawing a copy of `material`: with instancing the copy has
// "INSTANCING_ON" (and no "Scripted"), without it the reverse ("Scripted" only when
// `scriptedKeyword`).
InstancingPackage MakeQuadPackage(const Platform::Host::Material& material, bool useInstancing, std::int32_t size,
                                  bool scriptedKeyword);

// Empties a flipbook or beam draw cache for `material` and gives it its first, empty package
// (`createPackage(cache)` appends one).
template <class Cache, class CreatePackage>
void InitDataCache(Cache& cache, const Platform::Host::Material& material, bool isStatic, CreatePackage&& createPackage) {
  cache = Cache{};
  cache.IsStatic = isStatic;
  cache.SourceMaterial = material;
  createPackage(cache);
  cache.PackageList.back().InstancingCount = 0;
  cache.RuntimePackageIndex = 0;
  cache.Layer = 1;
}

// The position of `name` in `names`, or -1.
std::int32_t IndexOfName(const std::vector<std::string>& names, std::string_view name);

// Destroys and removes the unit `id` of `table` (a unit table); an absent id or table is ignored.
template <class Table>
void RemoveAnimatorFrom(Table* table, std::int32_t id) {
  if (!table) return;
  auto* animator = table->Find(id);
  if (!animator) return;
  (*animator)->Destroy();
  table->Remove(id);
}

}  // namespace VORN::ZQ_AnimationSystem
