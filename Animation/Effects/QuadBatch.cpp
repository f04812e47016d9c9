/*
 * Builds the quad geometry, the material copies and the package bookkeeping behind instanced and
 * batched quad drawing. A loaded material goes through PrepareEffectMaterial once, then
 * MakeQuadPackage makes a copy for each package. During a frame TakePackageSlot deals units into
 * those packages, and the caller resets the counts and the running index after drawing.
 */
#include "Animation/Effects/QuadBatch.h"

namespace VORN::ZQ_AnimationSystem {

bool IsSafeEffectName(std::string_view name) noexcept {
  if (name.empty() || name.size() > 200) return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would be negative and
    // fail the control character test.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

// Index 300 gives r = 1/256 and g = 44/256, which reads back as 256 + 44.
Color EncodeIntToColor(std::int32_t index) {
  return {static_cast<float>(index / 256) / 256.0f, static_cast<float>(index % 256) / 256.0f, 1.0f, 1.0f};
}

Platform::Host::MeshData UnitQuadData() {
  Platform::Host::MeshData data;
  data.Positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}};
  data.Uv0 = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  // Both triangles wind the same way, so face culling treats them alike.
  data.Indices = {0, 2, 1, 2, 3, 1};
  return data;
}

Platform::Host::MeshData QuadBatchData(std::int32_t count) {
  const Platform::Host::MeshData quad = UnitQuadData();
  Platform::Host::MeshData data;
  // A negative count gives an empty mesh; cast directly it would become a huge size.
  const auto copies = static_cast<std::size_t>(count < 0 ? 0 : count);
  data.Positions.reserve(copies * 4);
  data.Uv0.reserve(copies * 4);
  data.Colors.reserve(copies * 4);
  data.Indices.reserve(copies * 6);
  for (std::size_t i = 0; i < copies; ++i) {
    const Color color = EncodeIntToColor(static_cast<std::int32_t>(i));
    for (std::size_t v = 0; v < 4; ++v) {
      data.Positions.push_back(quad.Positions[v]);
      data.Uv0.push_back(quad.Uv0[v]);
      data.Colors.push_back(color);
    }
    // Copy 2 adds 8, giving 8, 10, 9, 10, 11, 9.
    for (const std::uint32_t index : quad.Indices) data.Indices.push_back(static_cast<std::uint32_t>(4 * i) + index);
  }
  return data;
}

std::size_t TakePackageSlot(std::vector<InstancingPackage>& packages, std::int32_t& runtimeIndex, std::int32_t size,
                            const std::function<void()>& createPackage) {
  // `runtimeIndex` must already name an existing package.
  InstancingPackage* package = &packages[static_cast<std::size_t>(runtimeIndex)];
  if (package->InstancingCount + 1 > size) {
    ++runtimeIndex;
    // Appending may reallocate the vector, so the package pointer is fetched again afterwards.
    if (static_cast<std::size_t>(runtimeIndex) >= packages.size()) createPackage();
    package = &packages[static_cast<std::size_t>(runtimeIndex)];
    package->InstancingCount = 1;
  } else {
    ++package->InstancingCount;
  }
  return static_cast<std::size_t>(runtimeIndex);
}

void PrepareEffectMaterial(Platform::Host::Material& material, bool isStatic, bool useInstancing) {
  material.SetInstancingEnabled(useInstancing);
  if (isStatic) {
    material.DisableKeyword("Animated");
  } else {
    material.EnableKeyword("Animated");
  }
}

InstancingPackage MakeQuadPackage(const Platform::Host::Material& material, bool useInstancing, std::int32_t size,
                                  bool scriptedKeyword) {
  InstancingPackage package;
  Platform::Host::Material copy = material;
  if (useInstancing) {
    copy.EnableKeyword("INSTANCING_ON");
    copy.DisableKeyword("Scripted");
  } else {
    copy.DisableKeyword("INSTANCING_ON");
    if (scriptedKeyword) copy.EnableKeyword("Scripted");
  }
  copy.SetInstancingEnabled(useInstancing);
  package.Material.push_back(std::move(copy));
  package.SubMeshCount = 1;
  package.Size = size;
  return package;
}

std::int32_t IndexOfName(const std::vector<std::string>& names, std::string_view name) {
  // With duplicate names the first position wins.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace VORN::ZQ_AnimationSystem
