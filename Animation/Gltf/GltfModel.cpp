/*
 * Turns the bytes of a binary glTF into a GltfModel and throws GltfError for input it refuses.
 * ReadGltfModel checks size and container first, lets tinygltf parse with file and image access
 * shut off, then runs a Reader over the parsed document. The order of the Reader's steps matters:
 * buffer views are checked before accessors rely on them, nodes come before the skin that marks
 * some as joints, and the skin before the mesh and clips that look joints up. Decoded accessor
 * data draws on one budget held by the Reader, which limits how far a small file can expand.
 */
#include "Animation/Gltf/GltfModel.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "platform/host/HostMath.h"

namespace VORN::ZQ_AnimationSystem::Gltf {

namespace {

// The tags are compared as little-endian numbers, so the first character is the lowest byte: 0x67
// is 'g'.
constexpr std::uint32_t GlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t JsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t BinChunk = 0x004E4942;   // "BIN\0"
// Three 4-byte fields: magic, version and total length.
constexpr std::size_t HeaderBytes = 12;
// Two 4-byte fields, the data length and then the type. The length does not count these 8 bytes.
constexpr std::size_t ChunkHeaderBytes = 8;

// Joins four bytes with the lowest first, whatever the byte order of the host: 02 00 00 00 gives
// 2. It does no bounds check, so the caller must know that offset + 4 lies within the span.
std::uint32_t LoadU32(std::span<const std::byte> bytes, std::size_t offset) {
  return std::to_integer<std::uint32_t>(bytes[offset]) | std::to_integer<std::uint32_t>(bytes[offset + 1]) << 8 |
         std::to_integer<std::uint32_t>(bytes[offset + 2]) << 16 |
         std::to_integer<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The reading of one model: its name for the messages and the parsed document.
class Reader {
 public:
  // Keeps a reference to the document, not a copy, so `doc` must outlive the Reader. The name is
  // copied.
  Reader(std::string_view name, const tinygltf::Model& doc, std::size_t maxDecodedBytes)
      : m_name(name), m_doc(doc), m_decodeBudget(maxDecodedBytes) {}

  // Puts the model's name before each message. Being noreturn, it lets callers go on after a
  // failed check without a return of their own.
  [[noreturn]] void Fail(const std::string& what) const { throw GltfError(m_name + ": " + what); }

  // Must run before the other reads: CheckAccessor indexes the buffer of a view and adds the
  // view's offset without testing them again.
  void CheckBuffers() const;
  void ReadNodes(GltfModel& out) const;
  // Needs the nodes from ReadNodes. It sets their Joint and fills the skeleton, which ReadMesh and
  // ReadClips then use.
  void ReadSkin(GltfModel& out) const;
  void ReadMesh(GltfModel& out) const;
  void ReadClips(GltfModel& out) const;
  void ReadMaterials(GltfModel& out) const;

 private:
  // A checked accessor: `count` elements of `components` values, `stride` bytes apart from `base`.
  struct View {
    // Points into the document's buffer data and owns nothing.
    const unsigned char* base = nullptr;
    std::size_t count = 0;
    // At least the size of one element, even when the file gives none; see CheckAccessor.
    std::size_t stride = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
  };

  // Index, type, component type and byte range are tested here, so Floats and Integers can read
  // through the View without bounds checks.
  View CheckAccessor(int index, const std::string& what, std::initializer_list<int> types,
                     std::initializer_list<int> componentTypes) const;
  // Values as floats (normalised integers scaled to [0, 1] or [-1, 1]); all finite.
  std::vector<float> Floats(const View& view, const std::string& what) const;
  // Integer values (only for integer component types).
  std::vector<std::uint32_t> Integers(const View& view) const;

  // Takes `values` 4-byte values from the decode budget; fails when it is spent.
  void Charge(std::size_t values) const;

  std::string m_name;
  const tinygltf::Model& m_doc;
  // In bytes. It is mutable because the read methods are const yet all draw on this one amount, so
  // it limits the sum over the model and not just one accessor.
  mutable std::size_t m_decodeBudget;
};

// Size of one component in bytes. Types not listed give 0, so callers let only listed ones through
// before they use the size.
int ComponentBytes(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// Values in one element. Types that no reader here asks for, such as 2x2 matrices, give 0.
int TypeComponents(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    case TINYGLTF_TYPE_MAT4:
      return 16;
    default:
      return 0;
  }
}

bool Contains(std::initializer_list<int> list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Checks the accessor and returns a View that can be read from the first element to the last. The
// allowed types come from the caller and have a size above zero, which keeps the division by the
// stride further down valid.
Reader::View Reader::CheckAccessor(int index, const std::string& what, std::initializer_list<int> types,
                                   std::initializer_list<int> componentTypes) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_doc.accessors.size()) {
    Fail(what + " names accessor " + std::to_string(index) + ", which does not exist");
  }
  const tinygltf::Accessor& accessor = m_doc.accessors[static_cast<std::size_t>(index)];
  const std::string label = what + " (accessor " + std::to_string(index) + ")";
  if (accessor.sparse.isSparse) Fail(label + " is sparse, which is not supported");
  if (!Contains(types, accessor.type)) Fail(label + " has the wrong element type");
  if (!Contains(componentTypes, accessor.componentType)) Fail(label + " has the wrong component type");
  // An empty accessor would make count - 1 wrap around below. ReadClips also counts on at least
  // one key time when it takes the last one.
  if (accessor.count < 1) Fail(label + " has no elements");
  if (accessor.bufferView < 0 || static_cast<std::size_t>(accessor.bufferView) >= m_doc.bufferViews.size()) {
    Fail(label + " has no buffer view");
  }
  const tinygltf::BufferView& bufferView = m_doc.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
  const tinygltf::Buffer& buffer = m_doc.buffers[static_cast<std::size_t>(bufferView.buffer)];
  View view;
  view.componentType = accessor.componentType;
  view.components = TypeComponents(accessor.type);
  view.normalized = accessor.normalized;
  view.count = accessor.count;
  const std::size_t element = static_cast<std::size_t>(view.components) * ComponentBytes(accessor.componentType);
  // A stride of 0 means the elements are packed, so three floats are 12 bytes apart. Interleaved
  // data gives its own stride, for instance 32.
  view.stride = bufferView.byteStride == 0 ? element : bufferView.byteStride;
  if (view.stride < element) Fail(label + " has a stride shorter than its elements");
  // The span read, offset + (count - 1) * stride + element, must lie within the view; computed
  // without overflow.
  std::size_t room = bufferView.byteLength;
  // The order of the two tests matters: the subtraction cannot wrap once the offset is known to be
  // within the view.
  if (accessor.byteOffset > room || element > room - accessor.byteOffset) {
    Fail(label + " reads past the end of its buffer view");
  }
  // What is left after the first element. With 44 bytes, offset 0, elements of 12 and a stride of
  // 16, room is 32 and 32 / 16 = 2 more elements fit. A count of 3 passes, since the last one
  // covers bytes 32 to 43, and a count of 4 fails.
  room -= accessor.byteOffset + element;
  if (view.count - 1 > room / view.stride) Fail(label + " reads past the end of its buffer view");
  view.base = buffer.data.data() + bufferView.byteOffset + accessor.byteOffset;
  return view;
}

// Called before the memory is reserved, so a refused model never causes the allocation. Comparing
// with a quarter of the budget avoids an overflow in values * 4. With 10 bytes left, 2 values pass
// and leave 2 bytes, while 3 values fail.
void Reader::Charge(std::size_t values) const {
  if (values > m_decodeBudget / 4) Fail("decodes to more values than allowed");
  m_decodeBudget -= values * 4;
}

// Decodes element by element into a packed array in which component c of element i sits at i *
// components + c, so the stride of the source is gone from the result.
std::vector<float> Reader::Floats(const View& view, const std::string& what) const {
  const bool integer = view.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT;
  // Raw integers have no meaning as floats here. A caller that allows integer component types
  // still gets them only with the normalized flag set.
  if (integer && !view.normalized) Fail(what + " holds integers that are not normalized");
  Charge(view.count * static_cast<std::size_t>(view.components));
  std::vector<float> values(view.count * static_cast<std::size_t>(view.components));
  const int bytes = ComponentBytes(view.componentType);
  for (std::size_t i = 0; i < view.count; ++i) {
    const unsigned char* element = view.base + i * view.stride;
    for (int c = 0; c < view.components; ++c) {
      const unsigned char* p = element + c * bytes;
      float value = 0;
      switch (view.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
          // Copied rather than read through a cast pointer, as the address in the buffer need not
          // be aligned for a float.
          std::memcpy(&value, p, 4);
          break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
          value = static_cast<float>(p[0]) / 255.0f;
          break;
        case TINYGLTF_COMPONENT_TYPE_BYTE:
          // The signed range is lopsided: -128 / 127 is about -1.008, so it is clamped and both
          // -127 and -128 give -1.
          value = std::max(static_cast<float>(static_cast<std::int8_t>(p[0])) / 127.0f, -1.0f);
          break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          std::uint16_t u;
          std::memcpy(&u, p, 2);
          value = static_cast<float>(u) / 65535.0f;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
          std::int16_t s;
          std::memcpy(&s, p, 2);
          // The same clamp as for bytes: -32768 / 32767 falls just below -1.
          value = std::max(static_cast<float>(s) / 32767.0f, -1.0f);
          break;
        }
        default:
          Fail(what + " has the wrong component type");
      }
      // Only stored floats can fail this, as the integer cases are bounded by their division.
      // Later code can then compare and take minima without meeting NaN.
      if (!std::isfinite(value)) Fail(what + " holds a value that is not finite");
      values[i * static_cast<std::size_t>(view.components) + static_cast<std::size_t>(c)] = value;
    }
  }
  return values;
}

// Widens without sign extension and ignores the normalized flag, so callers must allow only
// unsigned component types. The layout of the result is that of Floats.
std::vector<std::uint32_t> Reader::Integers(const View& view) const {
  Charge(view.count * static_cast<std::size_t>(view.components));
  std::vector<std::uint32_t> values(view.count * static_cast<std::size_t>(view.components));
  const int bytes = ComponentBytes(view.componentType);
  for (std::size_t i = 0; i < view.count; ++i) {
    const unsigned char* element = view.base + i * view.stride;
    for (int c = 0; c < view.components; ++c) {
      const unsigned char* p = element + c * bytes;
      std::uint32_t value = 0;
      if (bytes == 1) {
        value = p[0];
      } else if (bytes == 2) {
        std::uint16_t u;
        std::memcpy(&u, p, 2);
        value = u;
      } else {
        std::memcpy(&value, p, 4);
      }
      values[i * static_cast<std::size_t>(view.components) + static_cast<std::size_t>(c)] = value;
    }
  }
  return values;
}

// Makes sure that the views lie inside their buffers and that no data comes from a uri.
// CheckAccessor builds on this and tests only the range within a view.
void Reader::CheckBuffers() const {
  if (!m_doc.images.empty()) Fail("holds images, which unit models may not carry");
  for (std::size_t i = 0; i < m_doc.buffers.size(); ++i) {
    if (!m_doc.buffers[i].uri.empty()) Fail("buffer " + std::to_string(i) + " is not the file's binary chunk");
  }
  for (std::size_t i = 0; i < m_doc.bufferViews.size(); ++i) {
    const tinygltf::BufferView& view = m_doc.bufferViews[i];
    const std::string label = "buffer view " + std::to_string(i);
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= m_doc.buffers.size()) {
      Fail(label + " names a buffer that does not exist");
    }
    const std::size_t size = m_doc.buffers[static_cast<std::size_t>(view.buffer)].data.size();
    // Offset and length are tested apart, because their sum could overflow and appear to fit.
    if (view.byteOffset > size || view.byteLength > size - view.byteOffset) {
      Fail(label + " lies past the end of its buffer");
    }
    // Zero stands for packed elements and is allowed. Other strides must be multiples of 4 from 4
    // to 252.
    if (view.byteStride != 0 && (view.byteStride < 4 || view.byteStride > 252 || view.byteStride % 4 != 0)) {
      Fail(label + " has an invalid stride");
    }
  }
}

// True for an empty list, so a node that leaves out part of its transform passes.
bool AllFinite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Translation, rotation and scale of an affine column-major matrix.
Transform Decompose(const Matrix& m) {
  // The translation is the last column, at indices 12 to 14. The scale is the length of each of
  // the first three columns, and the rotation is what remains once those lengths are divided out.
  Transform t;
  t.Translation = {m[12], m[13], m[14]};
  float sx = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  const float sy = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
  const float sz = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
  const float det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                    m[8] * (m[1] * m[6] - m[5] * m[2]);
  // A negative determinant means the matrix mirrors, which no rotation can express, so the sign is
  // put on x whichever axis was mirrored. A diagonal of 2, -3, 4 becomes a scale of -2, 3, 4 with
  // a half turn about z, which gives the same matrix again.
  if (det < 0) sx = -sx;
  t.Scale = {sx, sy, sz};
  // A flattened axis has no direction to recover, and dividing by its length would give NaN. The
  // rotation then keeps its default value.
  if (sx == 0 || sy == 0 || sz == 0) return t;
  // Rotation matrix r (row, column).
  const float r[3][3] = {{m[0] / sx, m[4] / sy, m[8] / sz},  //
                         {m[1] / sx, m[5] / sy, m[9] / sz},
                         {m[2] / sx, m[6] / sy, m[10] / sz}};
  t.Rotation = Platform::Host::RotationFromMatrix(r);
  return t;
}

// Works in three passes: local transforms, parent links, then a search for cycles. Node indices
// stay those of the document, so skins and channels can use them directly.
void Reader::ReadNodes(GltfModel& out) const {
  const std::size_t count = m_doc.nodes.size();
  out.Nodes.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const tinygltf::Node& node = m_doc.nodes[i];
    GltfNode& target = out.Nodes[i];
    target.Name = node.name;
    const std::string label = "node " + std::to_string(i);
    if (!AllFinite(node.matrix) || !AllFinite(node.translation) || !AllFinite(node.rotation) ||
        !AllFinite(node.scale)) {
      Fail(label + " has a transform that is not finite");
    }
    // The matrix goes in first, so a separate translation, rotation or scale given on the same
    // node replaces that part of it.
    if (node.matrix.size() == 16) {
      Matrix m;
      for (std::size_t k = 0; k < 16; ++k) m[k] = static_cast<float>(node.matrix[k]);
      target.Local = Decompose(m);
    } else if (!node.matrix.empty()) {
      Fail(label + " has a matrix of the wrong size");
    }
    // An empty list means the property was left out. The value then stays as the matrix or the
    // default set it.
    if (!node.translation.empty()) {
      if (node.translation.size() != 3) Fail(label + " has a translation of the wrong size");
      target.Local.Translation = {static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                                  static_cast<float>(node.translation[2])};
    }
    // Stored in the order x, y, z, w and kept as given, without bringing it to unit length.
    if (!node.rotation.empty()) {
      if (node.rotation.size() != 4) Fail(label + " has a rotation of the wrong size");
      target.Local.Rotation = {static_cast<float>(node.rotation[0]), static_cast<float>(node.rotation[1]),
                               static_cast<float>(node.rotation[2]), static_cast<float>(node.rotation[3])};
    }
    if (!node.scale.empty()) {
      if (node.scale.size() != 3) Fail(label + " has a scale of the wrong size");
      target.Local.Scale = {static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                            static_cast<float>(node.scale[2])};
    }
    // Doubles beyond the float range become infinite here.
    const Transform& t = target.Local;
    // This also catches an overflow inside Decompose: a matrix entry of 1e30 fits a float, but its
    // square does not, and the scale comes out infinite.
    for (float v : {t.Translation.x, t.Translation.y, t.Translation.z, t.Rotation.x, t.Rotation.y, t.Rotation.z,
                    t.Rotation.w, t.Scale.x, t.Scale.y, t.Scale.z}) {
      if (!std::isfinite(v)) Fail(label + " has a transform that is not finite");
    }
  }
  // A pass of its own, since a child may stand before or after its parent in the list.
  for (std::size_t i = 0; i < count; ++i) {
    for (int child : m_doc.nodes[i].children) {
      if (child < 0 || static_cast<std::size_t>(child) >= count) {
        Fail("node " + std::to_string(i) + " names child " + std::to_string(child) + ", which does not exist");
      }
      GltfNode& target = out.Nodes[static_cast<std::size_t>(child)];
      // Parent is still -1 for a node nobody has claimed. The test also refuses a node that lists
      // itself and one listed twice by the same parent.
      if (target.Parent != -1 || static_cast<std::size_t>(child) == i) {
        Fail("node " + std::to_string(child) + " has more than one parent");
      }
      target.Parent = static_cast<std::int32_t>(i);
    }
  }
  // With one parent each, the links form a forest unless some walk up never reaches a root. Each
  // walk stops at a node an earlier walk has passed, so every node is visited once: a chain of
  // any length is checked in linear time. A walk that meets its own marks has found a cycle.
  std::vector<std::size_t> walkOf(count, 0);  // 0: not yet visited; else 1 + the walk that passed it
  // Suppose 0 has parent 1, and 1 has parent 2, a root. Walk 0 marks all three with 1, and walk 1
  // stops at once on a mark that is not its own 2. If 0 and 1 were each other's parent, walk 0
  // would come back to 0, find its own mark 1, and fail.
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t at = static_cast<std::int32_t>(i);
    while (at != -1 && walkOf[static_cast<std::size_t>(at)] == 0) {
      walkOf[static_cast<std::size_t>(at)] = i + 1;
      at = out.Nodes[static_cast<std::size_t>(at)].Parent;
    }
    if (at != -1 && walkOf[static_cast<std::size_t>(at)] == i + 1) Fail("node " + std::to_string(at) + " is its own ancestor");
  }
}

// Fills the skeleton in the order of the skin's joint list, which is the numbering that JOINTS_0
// values use. Without a skin the skeleton stays empty, and a mesh with JOINTS_0 then fails in
// ReadMesh.
void Reader::ReadSkin(GltfModel& out) const {
  if (m_doc.skins.empty()) return;
  if (m_doc.skins.size() > 1) Fail("has more than one skin");
  const tinygltf::Skin& skin = m_doc.skins[0];
  if (skin.joints.empty()) Fail("skin 0 has no joints");
  // With at most 65536 joints the highest index is 65535, so ReadMesh can store joint indices in
  // 16 bits without loss.
  if (skin.joints.size() > 65536) Fail("skin 0 has too many joints");
  // A node holds a single Joint index, so a second entry for the same node would overwrite the
  // first.
  std::set<int> seen;
  for (int node : skin.joints) {
    if (node < 0 || static_cast<std::size_t>(node) >= out.Nodes.size()) {
      Fail("skin 0 names joint node " + std::to_string(node) + ", which does not exist");
    }
    if (!seen.insert(node).second) Fail("skin 0 names node " + std::to_string(node) + " twice");
  }
  std::vector<float> inverse;
  // The matrices are optional. When they are left out, `inverse` stays empty and the joints keep
  // their default InverseBind.
  if (skin.inverseBindMatrices >= 0) {
    const View view = CheckAccessor(skin.inverseBindMatrices, "the inverse bind matrices", {TINYGLTF_TYPE_MAT4},
                                    {TINYGLTF_COMPONENT_TYPE_FLOAT});
    // Surplus matrices are accepted and ignored, but Floats still charges for all of them.
    if (view.count < skin.joints.size()) Fail("skin 0 has fewer inverse bind matrices than joints");
    inverse = Floats(view, "the inverse bind matrices");
  }
  out.Skeleton.Joints.resize(skin.joints.size());
  // All joints are marked before any parent is looked up, because a child may come before its
  // parent in the skin's list.
  for (std::size_t j = 0; j < skin.joints.size(); ++j) {
    out.Nodes[static_cast<std::size_t>(skin.joints[j])].Joint = static_cast<std::int32_t>(j);
  }
  // The joint nearest above each node, found once per node (a walk up stops at a node already
  // known), so that a long chain of joints costs linear time.
  constexpr std::int32_t Unknown = -2;
  std::vector<std::int32_t> jointAbove(out.Nodes.size(), Unknown);
  std::vector<std::int32_t> chain;
  // Climbs from the node's parent until it meets a joint, a known answer or the root, then stores
  // the result for the nodes it passed. If plain nodes 4 and 3 lie between a joint and joint 0,
  // both are recorded as 0, and the next joint under node 4 has its answer after one step.
  const auto nearestJointAbove = [&](std::int32_t node) {
    chain.clear();
    std::int32_t up = out.Nodes[static_cast<std::size_t>(node)].Parent;
    std::int32_t found = -1;
    while (up != -1) {
      const GltfNode& at = out.Nodes[static_cast<std::size_t>(up)];
      if (at.Joint != -1) {
        found = at.Joint;
        break;
      }
      if (jointAbove[static_cast<std::size_t>(up)] != Unknown) {
        found = jointAbove[static_cast<std::size_t>(up)];
        break;
      }
      chain.push_back(up);
      up = at.Parent;
    }
    for (const std::int32_t passed : chain) jointAbove[static_cast<std::size_t>(passed)] = found;
    return found;
  };
  for (std::size_t j = 0; j < skin.joints.size(); ++j) {
    GltfJoint& joint = out.Skeleton.Joints[j];
    const GltfNode& node = out.Nodes[static_cast<std::size_t>(skin.joints[j])];
    joint.Name = node.Name;
    joint.Node = skin.joints[j];
    // Rest is relative to the node's direct parent, whereas Parent below may skip plain nodes in
    // between. NodeModelMatrix does include the transforms of those nodes.
    joint.Rest = node.Local;
    joint.Parent = nearestJointAbove(skin.joints[j]);
    // Matrix j takes the 16 floats from j * 16 on, in the order stored. The count check above
    // guarantees that they exist.
    if (!inverse.empty()) std::copy_n(inverse.begin() + static_cast<std::ptrdiff_t>(j * 16), 16, joint.InverseBind.begin());
  }
}

// Appends `values` to `column`, first giving earlier vertices that lacked the attribute the default.
template <class T>
void AppendColumn(std::vector<T>& column, std::size_t base, const std::vector<T>& values, const T& fallback) {
  // `base` is the number of vertices before this primitive. If 4 vertices came without normals and
  // 3 come with them, the column grows from 0 to 4 defaults and then to 7, so entry i still
  // belongs to vertex i. A column that is already up to date is only appended to.
  if (column.size() < base) column.resize(base, fallback);
  column.insert(column.end(), values.begin(), values.end());
}

// Defaults for vertices whose primitive lacks an attribute that another primitive has.
const Vector3 NoNormal{0, 0, 0};
const Vector4 White{1, 1, 1, 1};
const Vector2 NoUv{0, 0};
const std::array<std::uint16_t, 4> NoJoints{0, 0, 0, 0};
// Together with NoJoints this ties a vertex without weights fully to joint 0.
const Vector4 FirstWeight{1, 0, 0, 0};

// Joins the primitives of all meshes into one set of vertex columns and one index list, with a
// SubMesh for each primitive. Positions are copied as stored, with no node transform applied.
void Reader::ReadMesh(GltfModel& out) const {
  GltfMesh& mesh = out.Mesh;
  // Named lists keep their backing arrays alive until the method returns, so the lambda below can
  // be handed them repeatedly.
  const std::initializer_list<int> Float = {TINYGLTF_COMPONENT_TYPE_FLOAT};
  const std::initializer_list<int> Unit = {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                               TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};
  for (std::size_t m = 0; m < m_doc.meshes.size(); ++m) {
    const tinygltf::Mesh& source = m_doc.meshes[m];
    for (std::size_t p = 0; p < source.primitives.size(); ++p) {
      const tinygltf::Primitive& primitive = source.primitives[p];
      const std::string label = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
      // A mode of -1, meaning none set, is taken as a triangle list.
      if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) Fail(label + " is not a triangle list");
      // The size is cast to int so that -1, no material, compares as a negative number. Unsigned,
      // it would look like a huge index.
      if (primitive.material < -1 || primitive.material >= static_cast<int>(m_doc.materials.size())) {
        Fail(label + " names a material that does not exist");
      }
      // Gives the accessor index for an attribute, or -1 when the primitive lacks it, which the
      // optional reads below treat as absent.
      auto attribute = [&](const char* key) {
        const auto it = primitive.attributes.find(key);
        return it == primitive.attributes.end() ? -1 : it->second;
      };
      const int positionIndex = attribute("POSITION");
      if (positionIndex < 0) Fail(label + " has no positions");
      const std::string positionLabel = label + " positions";
      const View positionView = CheckAccessor(positionIndex, positionLabel, {TINYGLTF_TYPE_VEC3}, Float);
      // Must be taken before the positions are appended. It is both the offset for this
      // primitive's indices and the length AppendColumn pads to.
      const std::size_t base = mesh.Positions.size();
      const std::size_t n = positionView.count;
      // Keeps base + index within 32 bits for each vertex of this primitive.
      if (n > std::numeric_limits<std::uint32_t>::max() - base) Fail(label + " has too many vertices");
      const std::vector<float> positions = Floats(positionView, positionLabel);
      for (std::size_t i = 0; i < n; ++i) mesh.Positions.push_back({positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]});

      // For the optional attributes: adds the test that there is exactly one element per position,
      // so the loops below may run to n.
      auto view = [&](int index, const std::string& what, std::initializer_list<int> types,
                      std::initializer_list<int> components) {
        const View v = CheckAccessor(index, label + " " + what, types, components);
        if (v.count != n) Fail(label + " " + what + " do not match its positions in count");
        return v;
      };
      if (const int index = attribute("NORMAL"); index >= 0) {
        const std::vector<float> f = Floats(view(index, "normals", {TINYGLTF_TYPE_VEC3}, Float), label + " normals");
        std::vector<Vector3> values(n);
        for (std::size_t i = 0; i < n; ++i) values[i] = {f[i * 3], f[i * 3 + 1], f[i * 3 + 2]};
        AppendColumn(mesh.Normals, base, values, NoNormal);
      }
      if (const int index = attribute("COLOR_0"); index >= 0) {
        const View v = view(index, "colours", {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, Unit);
        const std::vector<float> f = Floats(v, label + " colours");
        // Colours may have 3 or 4 components, so k is the step from one vertex to the next. With 3
        // the alpha becomes 1.
        const std::size_t k = static_cast<std::size_t>(v.components);
        std::vector<Vector4> values(n);
        for (std::size_t i = 0; i < n; ++i) {
          values[i] = {f[i * k], f[i * k + 1], f[i * k + 2], k == 4 ? f[i * k + 3] : 1.0f};
        }
        AppendColumn(mesh.Colors, base, values, White);
      }
      if (const int index = attribute("TEXCOORD_0"); index >= 0) {
        const std::vector<float> f = Floats(view(index, "uvs", {TINYGLTF_TYPE_VEC2}, Unit), label + " uvs");
        std::vector<Vector2> values(n);
        for (std::size_t i = 0; i < n; ++i) values[i] = {f[i * 2], f[i * 2 + 1]};
        AppendColumn(mesh.Uvs, base, values, NoUv);
      }
      if (const int index = attribute("JOINTS_0"); index >= 0) {
        const std::vector<std::uint32_t> ids = Integers(view(index, "joints", {TINYGLTF_TYPE_VEC4},
                                                             {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}));
        std::vector<std::array<std::uint16_t, 4>> values(n);
        // Runs over single values, four to a vertex: value 6 goes to vertex 1, slot 2. The range
        // check comes before the cast to 16 bits, so nothing is cut off. Slots with zero weight
        // are checked as well.
        for (std::size_t i = 0; i < ids.size(); ++i) {
          if (ids[i] >= out.Skeleton.Joints.size()) {
            Fail(label + " joint index " + std::to_string(ids[i]) + " is out of range");
          }
          values[i / 4][i % 4] = static_cast<std::uint16_t>(ids[i]);
        }
        AppendColumn(mesh.Joints, base, values, NoJoints);
      }
      if (const int index = attribute("WEIGHTS_0"); index >= 0) {
        const std::vector<float> f = Floats(view(index, "weights", {TINYGLTF_TYPE_VEC4}, Unit), label + " weights");
        std::vector<Vector4> values(n);
        for (std::size_t i = 0; i < n; ++i) {
          values[i] = {f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]};
          // Negative weights are refused. The others are stored as they come, without being scaled
          // to a sum of 1.
          if (std::min({f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]}) < 0) Fail(label + " has a negative weight");
        }
        AppendColumn(mesh.Weights, base, values, FirstWeight);
      }

      SubMesh sub;
      // Read before this primitive's indices are added; IndexCount further down is the growth
      // since then.
      sub.FirstIndex = static_cast<std::uint32_t>(mesh.Indices.size());
      sub.Material = primitive.material;
      if (primitive.indices >= 0) {
        const std::vector<std::uint32_t> indices = Integers(CheckAccessor(
            primitive.indices, label + " indices", {TINYGLTF_TYPE_SCALAR},
            {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
             TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT}));
        if (indices.size() % 3 != 0) Fail(label + " has an index count that is not a multiple of 3");
        // Keeps the total index count within 32 bits, as FirstIndex and IndexCount are stored in
        // that size.
        if (indices.size() > std::numeric_limits<std::uint32_t>::max() - mesh.Indices.size()) {
          Fail(label + " has too many indices");
        }
        for (std::uint32_t index : indices) {
          // Indices in the file count from the primitive's own first vertex. With base 4, index 2
          // becomes 6 in the joined mesh, and the test against n stops it from reaching another
          // primitive's vertices.
          if (index >= n) Fail(label + " index " + std::to_string(index) + " is out of range");
          mesh.Indices.push_back(static_cast<std::uint32_t>(base) + index);
        }
      } else {
        // Without indices each three vertices in a row form a triangle, and the matching indices
        // are written out so that users of the mesh always have an index list.
        if (n % 3 != 0) Fail(label + " has a vertex count that is not a multiple of 3");
        // These indices are made here and not decoded from an accessor, so they are charged by
        // hand.
        Charge(n);
        for (std::size_t i = 0; i < n; ++i) mesh.Indices.push_back(static_cast<std::uint32_t>(base + i));
      }
      sub.IndexCount = static_cast<std::uint32_t>(mesh.Indices.size() - sub.FirstIndex);
      mesh.SubMeshes.push_back(sub);
    }
  }
  // Pads the columns that later primitives did not supply. An attribute that no primitive has
  // stays empty, so on return a column is either empty or as long as Positions.
  const std::size_t total = mesh.Positions.size();
  if (!mesh.Normals.empty()) mesh.Normals.resize(total, NoNormal);
  if (!mesh.Colors.empty()) mesh.Colors.resize(total, White);
  if (!mesh.Uvs.empty()) mesh.Uvs.resize(total, NoUv);
  if (!mesh.Joints.empty()) mesh.Joints.resize(total, NoJoints);
  if (!mesh.Weights.empty()) mesh.Weights.resize(total, FirstWeight);
}

// Gathers the channels of each animation into one NodeTracks per animated node. Must follow
// ReadSkin, as it copies each node's joint index.
void Reader::ReadClips(GltfModel& out) const {
  for (std::size_t a = 0; a < m_doc.animations.size(); ++a) {
    const tinygltf::Animation& animation = m_doc.animations[a];
    GltfClip clip;
    clip.Name = animation.name;
    clip.ExtrasJson = animation.extras_json_string;
    const std::string label = "animation " + std::to_string(a) + " (" + animation.name + ")";
    for (std::size_t c = 0; c < animation.channels.size(); ++c) {
      const tinygltf::AnimationChannel& channel = animation.channels[c];
      const std::string channelLabel = label + " channel " + std::to_string(c);
      // Tested before the channel can be skipped, so a bad sampler index fails even on a channel
      // that would be ignored.
      if (channel.sampler < 0 || static_cast<std::size_t>(channel.sampler) >= animation.samplers.size()) {
        Fail(channelLabel + " names a sampler that does not exist");
      }
      if (channel.target_node == -1) continue;  // a channel without a node is ignored
      if (channel.target_node < 0 || static_cast<std::size_t>(channel.target_node) >= out.Nodes.size()) {
        Fail(channelLabel + " names a node that does not exist");
      }
      if (channel.target_path == "weights") continue;  // morph targets are not read
      const bool rotation = channel.target_path == "rotation";
      if (!rotation && channel.target_path != "translation" && channel.target_path != "scale") {
        Fail(channelLabel + " animates an unknown property");
      }
      const tinygltf::AnimationSampler& sampler = animation.samplers[static_cast<std::size_t>(channel.sampler)];
      Interpolation mode;
      // An interpolation left empty counts as linear.
      if (sampler.interpolation == "LINEAR" || sampler.interpolation.empty()) {
        mode = Interpolation::Linear;
      } else if (sampler.interpolation == "STEP") {
        mode = Interpolation::Step;
      } else if (sampler.interpolation == "CUBICSPLINE") {
        mode = Interpolation::CubicSpline;
      } else {
        Fail(channelLabel + " has an unknown interpolation");
      }
      const std::vector<float> times = Floats(CheckAccessor(sampler.input, channelLabel + " key times",
                                                            {TINYGLTF_TYPE_SCALAR}, {TINYGLTF_COMPONENT_TYPE_FLOAT}),
                                              channelLabel + " key times");
      for (std::size_t k = 0; k < times.size(); ++k) {
        // Times must start at 0 or later and rise strictly, so two neighbouring keys are never at
        // the same time.
        if (times[k] < 0 || (k > 0 && times[k] <= times[k - 1])) Fail(channelLabel + " key times do not increase");
      }
      // Rotations may be stored as integers as well as floats, and Floats then insists that they
      // are normalized. Translation and scale must be floats.
      const View outputView =
          rotation ? CheckAccessor(sampler.output, channelLabel + " key values", {TINYGLTF_TYPE_VEC4},
                                   {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_BYTE,
                                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_SHORT,
                                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT})
                   : CheckAccessor(sampler.output, channelLabel + " key values", {TINYGLTF_TYPE_VEC3},
                                   {TINYGLTF_COMPONENT_TYPE_FLOAT});
      // A cubic spline stores an in-tangent, the value and an out-tangent for each key, so 5 keys
      // need 15 elements. All three are kept in Values in that order, and users of the track must
      // step by 3.
      const std::size_t perKey = mode == Interpolation::CubicSpline ? 3 : 1;
      if (outputView.count != times.size() * perKey) Fail(channelLabel + " key values do not match its key times");
      const std::vector<float> values = Floats(outputView, channelLabel + " key values");

      const std::int32_t node = channel.target_node;
      // Channels for the same node share one entry, whatever their order in the file.
      auto tracks = std::find_if(clip.Tracks.begin(), clip.Tracks.end(), [&](const NodeTracks& t) { return t.Node == node; });
      if (tracks == clip.Tracks.end()) {
        NodeTracks fresh;
        fresh.Node = node;
        fresh.Joint = out.Nodes[static_cast<std::size_t>(node)].Joint;
        clip.Tracks.push_back(std::move(fresh));
        // Fetched after the push, because growing the vector can invalidate older iterators.
        tracks = clip.Tracks.end() - 1;
      }
      // Shared by translation and scale. A track that is already filled means an earlier channel
      // of this clip drives the same property, and the two could not both apply.
      auto fill3 = [&](KeyTrack<Vector3>& track) {
        if (!track.Empty()) Fail(channelLabel + " animates a property another channel animates");
        track.Mode = mode;
        track.Times = times;
        for (std::size_t i = 0; i + 2 < values.size(); i += 3) track.Values.push_back({values[i], values[i + 1], values[i + 2]});
      };
      if (rotation) {
        if (!tracks->Rotation.Empty()) Fail(channelLabel + " animates a property another channel animates");
        tracks->Rotation.Mode = mode;
        tracks->Rotation.Times = times;
        for (std::size_t i = 0; i + 3 < values.size(); i += 4) {
          tracks->Rotation.Values.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
        }
      } else if (channel.target_path == "translation") {
        fill3(tracks->Translation);
      } else {
        fill3(tracks->Scale);
      }
      // The last time is the largest because the times increase. Channels that end at 1.5 and 2.0
      // give a clip of 2.0.
      clip.Duration = std::max(clip.Duration, times.back());
    }
    // Added even if all its channels were skipped, so clip indices match the animation indices of
    // the document.
    out.Clips.push_back(std::move(clip));
  }
}

// Keeps the document's order, which SubMesh.Material relies on as an index. Shader, keywords and
// properties come from the material's extras, and each of them may be absent.
void Reader::ReadMaterials(GltfModel& out) const {
  for (std::size_t i = 0; i < m_doc.materials.size(); ++i) {
    const tinygltf::Material& source = m_doc.materials[i];
    const std::string label = "material " + std::to_string(i) + " (" + source.name + ")";
    GltfMaterial material;
    material.Name = source.name;
    const std::vector<double>& base = source.pbrMetallicRoughness.baseColorFactor;
    if (base.size() != 4 || !AllFinite(base)) Fail(label + " has an invalid base colour");
    material.BaseColor = {static_cast<float>(base[0]), static_cast<float>(base[1]), static_cast<float>(base[2]),
                          static_cast<float>(base[3])};
    const tinygltf::Value& extras = source.extras;
    // Keys other than the three read here are passed over without an error.
    if (extras.IsObject()) {
      if (extras.Has("shader")) {
        if (!extras.Get("shader").IsString()) Fail(label + " extras: the shader is not a string");
        material.Shader = extras.Get("shader").Get<std::string>();
      }
      if (extras.Has("keywords")) {
        const tinygltf::Value& keywords = extras.Get("keywords");
        if (!keywords.IsArray()) Fail(label + " extras: the keywords are not a list");
        for (std::size_t k = 0; k < keywords.ArrayLen(); ++k) {
          const tinygltf::Value& keyword = keywords.Get(static_cast<int>(k));
          if (!keyword.IsString()) Fail(label + " extras: a keyword is not a string");
          material.Keywords.push_back(keyword.Get<std::string>());
        }
      }
      if (extras.Has("properties")) {
        const tinygltf::Value& properties = extras.Get("properties");
        if (!properties.IsObject()) Fail(label + " extras: the properties are not an object");
        for (const std::string& key : properties.Keys()) {
          const tinygltf::Value& value = properties.Get(key);
          // A single number and a list end up in the same form: 0.5 becomes a list of one, and [1,
          // 2, 3] a list of three. An empty list is accepted and stays empty.
          std::vector<double> numbers;
          if (value.IsNumber()) {
            numbers.push_back(value.GetNumberAsDouble());
          } else if (value.IsArray()) {
            for (std::size_t k = 0; k < value.ArrayLen(); ++k) {
              const tinygltf::Value& number = value.Get(static_cast<int>(k));
              if (!number.IsNumber()) Fail(label + " extras: property " + key + " is not a number or list of numbers");
              numbers.push_back(number.GetNumberAsDouble());
            }
          } else {
            Fail(label + " extras: property " + key + " is not a number or list of numbers");
          }
          if (!AllFinite(numbers)) Fail(label + " extras: property " + key + " is not finite");
          material.Properties[key] = std::move(numbers);
        }
      }
    } else if (extras.Type() != tinygltf::NULL_TYPE) {
      Fail(label + " extras are not an object");
    }
    out.Materials.push_back(std::move(material));
  }
}

// The container: header, chunks within the file, each padded to 4 bytes, JSON first and BIN (if
// any) second; and the JSON no deeper than allowed.
void CheckContainer(const std::string& name, std::span<const std::byte> bytes, const GltfReadOptions& options) {
  auto fail = [&](const std::string& what) { throw GltfError(name + ": " + what); };
  // At least 20 bytes, which covers the fixed header fields that are read next without further
  // checks.
  if (bytes.size() < HeaderBytes + ChunkHeaderBytes) fail("the file is truncated (shorter than its header)");
  if (LoadU32(bytes, 0) != GlbMagic) fail("not a glTF binary file");
  if (LoadU32(bytes, 4) != 2) fail("glTF binary version " + std::to_string(LoadU32(bytes, 4)) + " is not supported");
  // The length field has 32 bits. ReadGltfModel has already refused larger inputs, so the
  // comparison is exact.
  if (LoadU32(bytes, 8) != bytes.size()) fail("the file is truncated or has trailing bytes (its header gives another length)");
  std::size_t offset = HeaderBytes;
  std::size_t jsonOffset = 0;
  std::size_t jsonLength = 0;
  // Goes on until the chunks have used up the file exactly. Chunks after the second are checked
  // for length and padding, but their type is left open.
  for (int chunk = 0; offset < bytes.size(); ++chunk) {
    if (bytes.size() - offset < ChunkHeaderBytes) fail("the file is truncated inside a chunk header");
    const std::size_t length = LoadU32(bytes, offset);
    const std::uint32_t type = LoadU32(bytes, offset + 4);
    offset += ChunkHeaderBytes;
    // Compared with the bytes left rather than by adding to the offset, which keeps the sum from
    // overflowing.
    if (length > bytes.size() - offset) fail("the file is truncated (a chunk runs past its end)");
    if (length % 4 != 0) fail("a chunk is not padded to 4 bytes");
    if (chunk == 0) {
      if (type != JsonChunk || length == 0) fail("the first chunk is not JSON");
      jsonOffset = offset;
      jsonLength = length;
    } else if (chunk == 1 && type != BinChunk) {
      fail("the second chunk is not binary");
    }
    offset += length;
  }
  // Nesting depth, counted outside strings.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = jsonOffset; i < jsonOffset + jsonLength; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string,
      // but a quote after an escaped backslash does.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > options.MaxJsonDepth) fail("the JSON nests deeper than " + std::to_string(options.MaxJsonDepth));
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

// File access for the parser: none. Every outside file a document names is refused.
bool NoFileExists(const std::string&, void*) { return false; }
// Returns the path unchanged, with no expansion of home folders or variables.
std::string SamePath(const std::string& path, void*) { return path; }
// Returning false reports the read as failed, and the text added to `err` can end up in the
// GltfError message.
bool NoFileRead(std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
  if (err) *err += "outside files are not read\n";
  return false;
}
bool NoFileWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "files are not written\n";
  return false;
}
// Refuses image data that the parser hands over for decoding. CheckBuffers also refuses a document
// that still lists images after parsing.
bool NoImage(tinygltf::Image*, const int, std::string* err, std::string*, int, int, const unsigned char*, int, void*) {
  if (err) *err += "images are not decoded\n";
  return false;
}

}  // namespace

// Builds translation * rotation * scale in column-major order, the layout Decompose takes apart.
// Each rotation column is multiplied by one scale component. The rotation is expected to be of
// unit length. With no rotation, a scale of 2 and a translation of (5, 0, 0), entries 0, 5 and 10
// are 2 and entry 12 is 5.
Matrix ToMatrix(const Transform& t) {
  const float x = t.Rotation.x, y = t.Rotation.y, z = t.Rotation.z, w = t.Rotation.w;
  const Vector3 s = t.Scale;
  // Starting from zero leaves entries 3, 7 and 11, the bottom row, at 0 as an affine matrix needs.
  Matrix m{};
  m[0] = (1 - 2 * (y * y + z * z)) * s.x;
  m[1] = (2 * (x * y + z * w)) * s.x;
  m[2] = (2 * (x * z - y * w)) * s.x;
  m[4] = (2 * (x * y - z * w)) * s.y;
  m[5] = (1 - 2 * (x * x + z * z)) * s.y;
  m[6] = (2 * (y * z + x * w)) * s.y;
  m[8] = (2 * (x * z + y * w)) * s.z;
  m[9] = (2 * (y * z - x * w)) * s.z;
  m[10] = (1 - 2 * (x * x + y * y)) * s.z;
  m[12] = t.Translation.x;
  m[13] = t.Translation.y;
  m[14] = t.Translation.z;
  m[15] = 1;
  return m;
}

// Computes a * b in column-major order, with the element at (row, c) stored at c * 4 + row.
// Applied to a point, b acts first and a second, so the arguments cannot be swapped.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  }
  return r;
}

// Names need not be unique: the first match in document order wins. Returns -1 if there is none.
std::int32_t GltfModel::FindNode(std::string_view name) const {
  for (std::size_t i = 0; i < Nodes.size(); ++i) {
    if (Nodes[i].Name == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Same rule as FindNode: the first clip with exactly this name, or -1.
std::int32_t GltfModel::FindClip(std::string_view name) const {
  for (std::size_t i = 0; i < Clips.size(); ++i) {
    if (Clips[i].Name == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Climbs from the node to its root and puts each parent's matrix on the left, so the node's own
// transform acts first. A node moved by 1 along x under a parent scaled by 2 ends up at x = 2. A
// negative or too large index gives the identity.
Matrix GltfModel::NodeModelMatrix(std::int32_t node) const {
  Matrix m = IdentityMatrix;
  // The reader refused cycles, so the walk ends.
  for (std::int32_t at = node; at >= 0 && static_cast<std::size_t>(at) < Nodes.size();
       at = Nodes[static_cast<std::size_t>(at)].Parent) {
    m = Multiply(ToMatrix(Nodes[static_cast<std::size_t>(at)].Local), m);
  }
  return m;
}

GltfModel ReadGltfModel(std::string_view name, std::span<const std::byte> bytes, const GltfReadOptions& options) {
  const std::string label(name);
  // However high the option is set, the limit stays within 32 bits, since both the length in the
  // header and the size passed to the parser are 32-bit.
  const std::size_t cap = std::min<std::size_t>(options.MaxFileBytes, std::numeric_limits<std::uint32_t>::max());
  if (bytes.size() > cap) {
    throw GltfError(label + ": the file is " + std::to_string(bytes.size()) + " bytes, more than the " +
                    std::to_string(cap) + " allowed");
  }
  // Done before parsing, so the parser only receives a container whose lengths add up and whose
  // JSON nesting is limited.
  CheckContainer(label, bytes, options);

  tinygltf::TinyGLTF parser;
  parser.SetImageLoader(NoImage, nullptr);
  // All file access goes through the refusing callbacks, so a document cannot make the parser open
  // files.
  parser.SetFsCallbacks({NoFileExists, SamePath, NoFileRead, NoFileWrite, nullptr});
  // Makes the parser keep the extras as text, which ReadClips copies into ExtrasJson.
  parser.SetStoreOriginalJSONForExtrasAndExtensions(true);
  tinygltf::Model doc;
  std::string err;
  std::string warn;
  bool ok = false;
  // Standard exceptions from the parser are turned into an ordinary failure, so callers get a
  // GltfError with the model's name.
  try {
    ok = parser.LoadBinaryFromMemory(&doc, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()), "");
  } catch (const std::exception& e) {
    err = e.what();
  }
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    // Trailing line breaks have been stripped, so the parser's message fits at the end of this
    // one.
    throw GltfError(label + ": the file does not parse: " + (err.empty() ? std::string("unknown error") : err));
  }

  // `doc` is local and declared earlier, so it outlives the reader that refers to it. The decode
  // budget starts here and is shared by all the calls below.
  const Reader reader(label, doc, options.MaxDecodedBytes);
  // The order matters: views before accessors, nodes before the skin, and the skin before the mesh
  // and clips. A failure throws out of the function, so a half-filled model is never returned.
  reader.CheckBuffers();
  GltfModel model;
  model.Name = label;
  reader.ReadNodes(model);
  reader.ReadSkin(model);
  reader.ReadMaterials(model);
  reader.ReadMesh(model);
  reader.ReadClips(model);
  return model;
}

}  // namespace VORN::ZQ_AnimationSystem::Gltf
