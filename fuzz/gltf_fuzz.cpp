// The glTF model reader on arbitrary bytes: it either throws GltfError or returns a model whose
// every index is in range (triangle indices within the vertices, skinning joints within the
// skeleton, parents and joints within their tables, sub-meshes within the indices) and whose
// per-vertex columns are empty or one per vertex. A model that reads is baked too (short clips
// only, to keep each run quick): the baker either throws GltfError or writes a blob.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Animation/Gltf/GltfBake.h"
#include "Animation/Gltf/GltfModel.h"

namespace G = VORN::ZQ_AnimationSystem::Gltf;

namespace {

template <class Column>
void CheckColumn(const Column& column, std::size_t vertices) {
  if (!column.empty() && column.size() != vertices) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  G::GltfReadOptions options;
  options.MaxFileBytes = 1u << 20;
  G::GltfModel model;
  try {
    model = G::ReadGltfModel("fuzz", std::span(reinterpret_cast<const std::byte*>(data), size), options);
  } catch (const G::GltfError&) {
    return 0;
  }
  const G::GltfMesh& mesh = model.Mesh;
  const std::size_t vertices = mesh.Positions.size();
  CheckColumn(mesh.Normals, vertices);
  CheckColumn(mesh.Colors, vertices);
  CheckColumn(mesh.Uvs, vertices);
  CheckColumn(mesh.Joints, vertices);
  CheckColumn(mesh.Weights, vertices);
  for (std::uint32_t index : mesh.Indices) {
    if (index >= vertices) std::abort();
  }
  for (const auto& sub : mesh.SubMeshes) {
    if (sub.FirstIndex > mesh.Indices.size() || sub.IndexCount > mesh.Indices.size() - sub.FirstIndex) std::abort();
    if (sub.Material >= static_cast<std::int32_t>(model.Materials.size())) std::abort();
  }
  const std::size_t joints = model.Skeleton.Joints.size();
  for (const auto& four : mesh.Joints) {
    for (std::uint16_t j : four) {
      if (j >= joints) std::abort();
    }
  }
  for (const auto& joint : model.Skeleton.Joints) {
    if (joint.Parent >= static_cast<std::int32_t>(joints)) std::abort();
    if (joint.Node < 0 || static_cast<std::size_t>(joint.Node) >= model.Nodes.size()) std::abort();
  }
  for (const auto& node : model.Nodes) {
    if (node.Parent >= static_cast<std::int32_t>(model.Nodes.size())) std::abort();
    if (node.Joint >= static_cast<std::int32_t>(joints)) std::abort();
  }
  for (std::size_t i = 0; i < model.Nodes.size(); ++i) (void)model.NodeModelMatrix(static_cast<std::int32_t>(i));
  for (const auto& clip : model.Clips) {
    for (const auto& tracks : clip.Tracks) {
      if (tracks.Node < 0 || static_cast<std::size_t>(tracks.Node) >= model.Nodes.size()) std::abort();
      const std::size_t perKey = tracks.Rotation.Mode == G::Interpolation::CubicSpline ? 3 : 1;
      if (tracks.Rotation.Values.size() != tracks.Rotation.Times.size() * perKey) std::abort();
    }
  }
  float length = 0;
  for (const auto& clip : model.Clips) length += clip.Duration;
  if (length <= 10 && model.Nodes.size() <= 256) {
    try {
      if (G::BakeAnimationBlob(model).empty()) std::abort();
    } catch (const G::GltfError&) {
    }
  }
  return 0;
}
