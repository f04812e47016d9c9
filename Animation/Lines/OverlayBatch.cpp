/*
 * Builds flat quads and draws them a package at a time, either instanced or as one batch mesh.
 * OverlayMeshes::Make prepares the meshes and CreatePackage the materials; the caller then fills
 * slots, and DrawPackage submits the package and empties it. The same instancing choice has to
 * reach all three, since the batch mesh is made only when instancing is off.
 */
#include "Animation/Lines/OverlayBatch.h"

#include "Animation/Effects/QuadBatch.h"
#include "Animation/Gpu/AnimatorMath.h"

namespace VORN::Engine::Presentation {

// A size below 1 (or NaN) becomes 0 and returns early, so nothing is divided by zero. A 64 x 32
// rectangle at (64, 32) in a 256 x 128 texture gives (0.25, 0.25, 0.25, 0.25).
Vector4 SpriteUvOffset(const OverlaySprite& sprite) {
  const float w = sprite.TextureWidth >= 1.0f ? sprite.TextureWidth : 0.0f;
  const float h = sprite.TextureHeight >= 1.0f ? sprite.TextureHeight : 0.0f;
  if (w == 0.0f || h == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {sprite.RectX / w, sprite.RectY / h, sprite.RectWidth / w, sprite.RectHeight / h};
}

Platform::Host::MeshData GroundQuadData() {
  Platform::Host::MeshData data;
  data.Positions = {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {-0.5f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.5f}};
  data.Uv0 = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  // Both triangles wind the same way, so the quad faces one side as a whole.
  data.Indices = {0, 2, 1, 2, 3, 1};
  return data;
}

Platform::Host::MeshData GroundQuadBatchData(std::int32_t count) {
  const Platform::Host::MeshData quad = GroundQuadData();
  Platform::Host::MeshData data;
  for (std::int32_t copy = 0; copy < count; ++copy) {
    // Taken before the copy's vertices are appended: copy 2 has base 8 and indices 8, 10, 9, 10,
    // 11, 9.
    const auto base = static_cast<std::uint32_t>(data.Positions.size());
    data.Positions.insert(data.Positions.end(), quad.Positions.begin(), quad.Positions.end());
    data.Uv0.insert(data.Uv0.end(), quad.Uv0.begin(), quad.Uv0.end());
    data.Colors.insert(data.Colors.end(), quad.Positions.size(), ZQ_AnimationSystem::EncodeIntToColor(copy));
    for (const std::uint32_t index : quad.Indices) data.Indices.push_back(base + index);
  }
  return data;
}

Matrix4 TranslationScale(Vector3 position, Vector3 scale) {
  return ZQ_AnimationSystem::TranslationRotationScale(position, Platform::Host::Identity, scale);
}

Matrix4 OverlayCoverMapMatrix() {
  return ZQ_AnimationSystem::TranslationRotationScale(
      Vector3{15.5f, 1.0f, 15.5f}, Platform::Host::AngleAxis(90.0f, Vector3{1.0f, 0.0f, 0.0f}), Vector3{40.0f, 40.0f, 40.0f});
}

// Flag and keyword are set in both directions, so a keyword already on in the source material
// cannot disagree with the chosen path.
OverlayPackage OverlayPackage::CreatePackage(bool useInstancing, std::int32_t size, const Platform::Host::Material& material) {
  OverlayPackage package;
  package.Material = material;
  package.Material.SetInstancingEnabled(useInstancing);
  if (useInstancing) {
    package.Material.EnableKeyword(Platform::Host::InstancingKeyword);
  } else {
    package.Material.DisableKeyword(Platform::Host::InstancingKeyword);
  }
  package.Size = size;
  return package;
}

void OverlayMeshes::Make(Platform::Host::Renderer& renderer, bool useInstancing, std::int32_t packageSize) {
  if (!Quad) {
    Quad = std::make_unique<Platform::Host::Mesh>(renderer);
    Quad->Data() = GroundQuadData();
    Quad->Upload(useInstancing);
  }
  // Built once: a later call with another packageSize keeps the first batch mesh.
  if (!useInstancing && !Master) {
    Master = std::make_unique<Platform::Host::Mesh>(renderer);
    Master->Data() = GroundQuadBatchData(packageSize);
    Master->Upload(true);
  }
}

void OverlayMeshes::DrawPackage(Platform::Host::Renderer& renderer, bool useInstancing, OverlayPackage& package,
                                std::span<const Matrix4> matrices) const {
  if (useInstancing) {
    // `matrices` must hold at least InstancingCount entries, as first() does not allow more.
    renderer.DrawMeshInstanced(QuadId(), package.Material, Platform::Host::DrawPass::Main,
                               matrices.first(static_cast<std::size_t>(package.InstancingCount)), package.PropertyBlock);
  } else {
    package.PropertyBlock.SetInt("unitCount", package.InstancingCount);
    // The whole batch mesh is submitted however few slots are filled, and `matrices` is not used.
    renderer.DrawMesh(MasterId(), package.Material, Platform::Host::DrawPass::Main, CoverMap, package.PropertyBlock);
  }
  package.InstancingCount = 0;
}

}  // namespace VORN::Engine::Presentation
