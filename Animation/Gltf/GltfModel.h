#pragma once
// Reading a unit model from glTF 2.0 binary (.glb) bytes into plain structs: the mesh, the
// skeleton, the clips, the named nodes and the materials' extras.
//
// The file comes from outside and is treated as hostile. The bytes are held to a size cap before
// anything parses them and are read from memory only: a buffer or image that names an outside file
// or a data URI is refused, and so is every image (unit models carry their colours in the
// vertices). The container (header, chunk lengths, padding) is checked first; then every buffer
// view, accessor (component type, element type, count, stride and the span it reads against its
// buffer), index, skin joint, inverse bind matrix, node link and animation channel and sampler is
// checked before it is used. Every failure throws GltfError whose message starts with the model's
// name; nothing reads past the end of the bytes and no partial model is returned.
//
// Axes and units are the file's: glTF is right-handed, Y up; matrices are column-major.
// Any thread may read: the reader keeps no state between calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types/Vector.h"

namespace VORN::ZQ_AnimationSystem::Gltf {

using Platform::Quaternion;
using Platform::Vector2;
using Platform::Vector3;
using Platform::Vector4;

// 16 floats, column-major (element (row r, column c) at m[c * 4 + r]), as glTF stores them.
using Matrix = std::array<float, 16>;
inline constexpr Matrix IdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class GltfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GltfReadOptions {
  // The largest file accepted, in bytes; a longer one is refused before it is parsed.
  std::size_t MaxFileBytes = std::size_t{16} << 20;
  // The most bytes of values decoded from accessors, over the whole model: many accessors may
  // name the same stretch of a buffer, so the decoded values are bounded apart from the file.
  std::size_t MaxDecodedBytes = std::size_t{256} << 20;
  // The deepest nesting of JSON arrays and objects accepted (the extras are free-form JSON).
  int MaxJsonDepth = 64;
};

// A node's local transform: translation, rotation (unit quaternion x, y, z, w) and scale.
struct Transform {
  Vector3 Translation{0, 0, 0};
  Quaternion Rotation{0, 0, 0, 1};
  Vector3 Scale{1, 1, 1};
  friend bool operator==(const Transform&, const Transform&) = default;
};

// The column-major matrix of translation * rotation * scale.
Matrix ToMatrix(const Transform& t);
// a * b.
Matrix Multiply(const Matrix& a, const Matrix& b);

// One triangle list of the mesh: a range of Indices drawn with one material (-1: none).
struct SubMesh {
  std::uint32_t FirstIndex = 0;
  std::uint32_t IndexCount = 0;
  std::int32_t Material = -1;
};

// The model's triangles, every primitive of every mesh appended in file order, in the space of
// the mesh (node transforms are not applied). Normals, colours, uvs, joints and weights are either
// empty or hold one entry per position; a primitive without an attribute others have gets the
// default (normal (0, 0, 0), colour white, uv (0, 0), joints 0 and weights (1, 0, 0, 0)).
struct GltfMesh {
  std::vector<Vector3> Positions;
  std::vector<Vector3> Normals;
  std::vector<Vector4> Colors;
  std::vector<Vector2> Uvs;
  std::vector<std::uint32_t> Indices;
  std::vector<std::array<std::uint16_t, 4>> Joints;  // indices into GltfSkeleton::Joints
  std::vector<Vector4> Weights;
  std::vector<SubMesh> SubMeshes;
};

struct GltfJoint {
  std::string Name;
  std::int32_t Node = -1;    // the node it animates
  std::int32_t Parent = -1;  // the nearest ancestor node that is a joint, as a joint index
  Transform Rest;            // the node's local transform
  Matrix InverseBind = IdentityMatrix;
};

// The skin's joints in the skin's order; empty for a model without a skin.
struct GltfSkeleton {
  std::vector<GltfJoint> Joints;
};

enum class Interpolation { Linear, Step, CubicSpline };

// The keys of one node property. Values hold one entry per time (three per time for cubic
// splines: in-tangent, value, out-tangent).
template <class T>
struct KeyTrack {
  Interpolation Mode = Interpolation::Linear;
  std::vector<float> Times;
  std::vector<T> Values;
  bool Empty() const { return Times.empty(); }
};

// The keys a clip holds for one node.
struct NodeTracks {
  std::int32_t Node = -1;
  std::int32_t Joint = -1;  // the node's joint index, or -1 when the node is not a joint
  KeyTrack<Vector3> Translation;
  KeyTrack<Quaternion> Rotation;
  KeyTrack<Vector3> Scale;
};

struct GltfClip {
  std::string Name;
  float Duration = 0;                // the last key time over all its tracks
  std::vector<NodeTracks> Tracks;    // one per animated node, in order of first channel
  std::string ExtrasJson;            // the animation's extras as JSON text ("" when absent)
};

struct GltfNode {
  std::string Name;
  std::int32_t Parent = -1;
  std::int32_t Joint = -1;  // the node's joint index, or -1
  Transform Local;
};

// A material's extras: {"shader": name, "keywords": [name, ...], "properties": {name: number or
// [numbers]}}; every member optional.
struct GltfMaterial {
  std::string Name;
  std::string Shader;
  std::vector<std::string> Keywords;
  std::map<std::string, std::vector<double>> Properties;
  Vector4 BaseColor{1, 1, 1, 1};
};

struct GltfModel {
  std::string Name;
  GltfMesh Mesh;
  GltfSkeleton Skeleton;
  std::vector<GltfClip> Clips;
  std::vector<GltfNode> Nodes;
  std::vector<GltfMaterial> Materials;

  // The index of the first node of that name, or -1.
  std::int32_t FindNode(std::string_view name) const;
  // The index of the clip of that name, or -1.
  std::int32_t FindClip(std::string_view name) const;
  // The node's transform in model space (its local transforms composed up to the root).
  Matrix NodeModelMatrix(std::int32_t node) const;
};

// Reads `bytes` as the model `name` (the name only labels errors). Throws GltfError.
GltfModel ReadGltfModel(std::string_view name, std::span<const std::byte> bytes,
                        const GltfReadOptions& options = {});

}  // namespace VORN::ZQ_AnimationSystem::Gltf
