// The glTF model reader on arbitrary bytes: it either throws GltfError or returns a model whose
// every index is in range (triangle indices within the vertices, skinning joints within the
// skeleton, parents and joints within their tables, sub-meshes within the indices) and whose
// per-vertex columns are empty or one per vertex.
//
// Input: a first byte 'G' means the rest is a whole file. Otherwise the input is a 4-byte
// little-endian JSON length, the JSON text and the binary chunk, which the target packs into a
// well-formed container, so that mutations reach the document's checks rather than stopping at
// the container's lengths (the corpus holds a generated figure in both forms). A model that reads is baked too (short clips
// only, to keep each run quick): the baker either throws GltfError or writes a blob.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "Animation/Gltf/GltfBake.h"
#include "Animation/Gltf/GltfModel.h"

namespace G = VORN::ZQ_AnimationSystem::Gltf;

namespace {

void PutU32(std::vector<std::byte>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::byte{static_cast<std::uint8_t>(v >> (8 * i))});
}

// The whole file for an input (see above); empty when the input is too short to say.
std::vector<std::byte> FileOf(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 'G') return {reinterpret_cast<const std::byte*>(data + 1), reinterpret_cast<const std::byte*>(data + size)};
  if (size < 4) return {};
  std::uint32_t jsonLength;
  std::memcpy(&jsonLength, data, 4);
  if (jsonLength > size - 4) jsonLength = static_cast<std::uint32_t>(size - 4);
  const uint8_t* json = data + 4;
  const uint8_t* bin = json + jsonLength;
  const std::size_t binLength = size - 4 - jsonLength;
  const std::size_t paddedJson = (jsonLength + 3) & ~std::size_t{3};
  const std::size_t paddedBin = (binLength + 3) & ~std::size_t{3};
  std::vector<std::byte> out;
  PutU32(out, 0x46546C67);
  PutU32(out, 2);
  PutU32(out, static_cast<std::uint32_t>(12 + 8 + paddedJson + (binLength ? 8 + paddedBin : 0)));
  PutU32(out, static_cast<std::uint32_t>(paddedJson));
  PutU32(out, 0x4E4F534A);
  for (std::size_t i = 0; i < paddedJson; ++i) out.push_back(std::byte{i < jsonLength ? json[i] : std::uint8_t{' '}});
  if (binLength) {
    PutU32(out, static_cast<std::uint32_t>(paddedBin));
    PutU32(out, 0x004E4942);
    for (std::size_t i = 0; i < paddedBin; ++i) out.push_back(std::byte{i < binLength ? bin[i] : std::uint8_t{0}});
  }
  return out;
}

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
    model = G::ReadGltfModel("fuzz", FileOf(data, size), options);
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
