// The glTF reader on the sample's generated figures: what the generator wrote reads back, and
// damaged copies of a figure (edited here byte by byte or through its JSON) are refused with the
// model's name.
#include "Animation/Gltf/GltfModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace VORN::ZQ_AnimationSystem::Gltf {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A file that can't be opened comes back as an empty vector, not as an error, so a wrong models
// directory shows up later, when the bytes are used.
std::vector<std::byte> ReadModelFile(const std::string& name) {
  std::ifstream in(std::string(VORN_MODELS_DIR) + "/" + name + ".glb", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. The default-constructed iterator marks the end of the stream.
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

// Copies four bytes instead of casting the pointer, so `at` need not be aligned. The value is
// taken in the host's byte order, which matches the little-endian .glb format only on a
// little-endian machine. Nothing checks the range: `at + 4` must not exceed the size.
std::uint32_t U32(const std::vector<std::byte>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The counterpart of U32, with the same preconditions. It overwrites in place and never grows the
// vector.
void PutU32(std::vector<std::byte>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A .glb split into its JSON document and binary chunk, and put back together.
struct Glb {
  nlohmann::json doc;
  std::vector<std::byte> bin;

  // Expects a whole, well-formed file, since the offsets come straight from its header: 12 bytes
  // of file header, then 8 of chunk header, put the JSON at byte 20. Damage is therefore applied
  // after splitting, or to raw bytes without a split.
  static Glb Split(const std::vector<std::byte>& file) {
    Glb glb;
    const std::uint32_t jsonLength = U32(file, 12);
    glb.doc = nlohmann::json::parse(reinterpret_cast<const char*>(file.data()) + 20,
                                    reinterpret_cast<const char*>(file.data()) + 20 + jsonLength);
    // The 8 skips the binary chunk's own length and type. With 1000 bytes of JSON the chunk header
    // is at 1020 and the data at 1028.
    const std::size_t binAt = 20 + jsonLength + 8;
    // Takes everything to the end of the file, including any padding, so JoinText can write the
    // chunk back without padding it again.
    glb.bin.assign(file.begin() + static_cast<std::ptrdiff_t>(binAt), file.end());
    return glb;
  }

  // Both chunk lengths and the total are computed afresh, so an edit that makes the JSON longer or
  // shorter still gives a consistent container, and the reader gets as far as the edited content.
  std::vector<std::byte> Join() const { return JoinText(doc.dump()); }

  // Takes raw text so that a test can write JSON that it never builds as a document. The text is
  // passed by value because it is padded here: chunks must end on a 4-byte boundary, and spaces
  // are harmless after JSON. A text of 13 bytes becomes 16.
  std::vector<std::byte> JoinText(std::string text) const {
    while (text.size() % 4) text.push_back(' ');
    // The 28 is the 12-byte file header plus two 8-byte chunk headers. Every later offset builds
    // on it: the text starts at 20, the binary chunk's header directly after the text, and its
    // data 8 bytes further on.
    std::vector<std::byte> out(28 + text.size() + bin.size());
    // Stored low byte first, this spells "glTF"; the two chunk types below spell "JSON" and "BIN"
    // plus a zero byte in the same way.
    PutU32(out, 0, 0x46546C67);
    PutU32(out, 4, 2);
    PutU32(out, 8, static_cast<std::uint32_t>(out.size()));
    PutU32(out, 12, static_cast<std::uint32_t>(text.size()));
    PutU32(out, 16, 0x4E4F534A);
    std::memcpy(out.data() + 20, text.data(), text.size());
    // This is the size of `bin` as it stands. The byteLength that the JSON declares for the buffer
    // is a separate number and is not updated here.
    PutU32(out, 20 + text.size(), static_cast<std::uint32_t>(bin.size()));
    PutU32(out, 24 + text.size(), 0x004E4942);
    std::memcpy(out.data() + 28 + text.size(), bin.data(), bin.size());
    return out;
  }

  // The byte offset in `bin` of element 0 of an accessor.
  std::size_t AccessorStart(int accessor) const {
    const nlohmann::json& a = doc["accessors"][accessor];
    const nlohmann::json& v = doc["bufferViews"][a["bufferView"].get<int>()];
    // Both offsets are optional in glTF and default to zero. Their sum is an offset into `bin`
    // only for a view of the buffer held in the binary chunk.
    return v.value("byteOffset", std::size_t{0}) + a.value("byteOffset", std::size_t{0});
  }
};

// The name is fixed whatever the bytes hold, which is why the refusal tests can expect messages to
// start with "creep_grunt: ".
GltfModel Read(const std::vector<std::byte>& bytes, const GltfReadOptions& options = {}) {
  return ReadGltfModel("creep_grunt", bytes, options);
}

// An absolute tolerance, suited to values around one. A NaN on either side compares false and so
// fails the check.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-5f; }

TEST(GltfReader, GeneratedFigureReadsBackAsWritten) {
  const GltfModel model = Read(ReadModelFile("creep_grunt"));

  // The skeleton: the joints in the skin's order with their hierarchy.
  std::vector<std::string> names;
  std::vector<int> parents;
  for (const GltfJoint& joint : model.Skeleton.Joints) {
    names.push_back(joint.Name);
    parents.push_back(joint.Parent);
  }
  EXPECT_THAT(names, ElementsAre("hips", "spine", "head", "arm_l", "arm_r", "hand_r", "leg_l", "leg_r"));
  // Parents are positions in this joint list, not node indices: hand_r has 4, which is arm_r, and
  // the root has -1.
  EXPECT_THAT(parents, ElementsAre(-1, 0, 1, 1, 1, 4, 0, 0));

  // Each inverse bind matrix undoes its joint's model-space rest pose; the right hand's rest
  // position is (-0.32, 1.0, 0), so its inverse bind matrix translates by (0.32, -1.0, 0).
  for (const GltfJoint& joint : model.Skeleton.Joints) {
    const Matrix product = Multiply(joint.InverseBind, model.NodeModelMatrix(joint.Node));
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(Near(product[k], IdentityMatrix[k])) << joint.Name << " element " << k;
  }
  // Matrices are column-major, so elements 12 to 14 hold the translation.
  const Matrix& hand = model.Skeleton.Joints[5].InverseBind;
  EXPECT_TRUE(Near(hand[12], 0.32f) && Near(hand[13], -1.0f) && Near(hand[14], 0.0f));

  // The weapon attachment: a named node under the hand that is not a joint.
  const std::int32_t weapon = model.FindNode("weapon");
  // Stops the test here if the node was not found, because the index is used to subscript the
  // nodes next.
  ASSERT_GE(weapon, 0);
  EXPECT_EQ(model.Nodes[weapon].Parent, model.Skeleton.Joints[5].Node);
  EXPECT_EQ(model.Nodes[weapon].Joint, -1);

  // The mesh: nine boxes of 24 vertices, every vertex skinned rigidly to a joint.
  const GltfMesh& mesh = model.Mesh;
  // A box has 24 vertices, not 8, because each of its six faces has four of its own, and 36
  // indices for two triangles a face. That makes 216 vertices and 324 indices.
  EXPECT_EQ(mesh.Positions.size(), 9u * 24u);
  EXPECT_EQ(mesh.Indices.size(), 9u * 36u);
  ASSERT_EQ(mesh.SubMeshes.size(), 1u);
  EXPECT_EQ(mesh.SubMeshes[0].IndexCount, mesh.Indices.size());
  EXPECT_EQ(mesh.SubMeshes[0].Material, 0);
  // These size checks are assertions because the loop below indexes Joints with positions taken
  // from Weights.
  ASSERT_EQ(mesh.Normals.size(), mesh.Positions.size());
  ASSERT_EQ(mesh.Colors.size(), mesh.Positions.size());
  ASSERT_EQ(mesh.Joints.size(), mesh.Positions.size());
  ASSERT_EQ(mesh.Weights.size(), mesh.Positions.size());
  EXPECT_TRUE(mesh.Uvs.empty());
  for (std::size_t i = 0; i < mesh.Weights.size(); ++i) {
    // With the whole weight in the first slot, only the first joint index matters, so the next
    // check looks at that one alone.
    EXPECT_EQ(mesh.Weights[i], Vector4(1, 0, 0, 0));
    EXPECT_LT(mesh.Joints[i][0], model.Skeleton.Joints.size());
  }

  // The material's extras.
  ASSERT_EQ(model.Materials.size(), 1u);
  EXPECT_EQ(model.Materials[0].Shader, "AnimationInstancing/Mobile_VertLit");
  EXPECT_TRUE(model.Materials[0].Keywords.empty());
  EXPECT_THAT(model.Materials[0].Properties.at("_Color"), ElementsAre(1.0, 1.0, 1.0, 1.0));

  // The clips, and the attack's right-arm keys: the arm raised 150 degrees about x at 0.3 s.
  std::vector<std::string> clips;
  std::vector<float> durations;
  for (const GltfClip& clip : model.Clips) {
    clips.push_back(clip.Name);
    durations.push_back(clip.Duration);
  }
  EXPECT_THAT(clips, ElementsAre("idle", "walk", "attack", "die"));
  EXPECT_THAT(durations, ElementsAre(2.0f, 1.0f, 1.0f, 1.5f));
  const GltfClip& attack = model.Clips[model.FindClip("attack")];
  EXPECT_THAT(attack.ExtrasJson, HasSubstr("\"hit\""));
  // Tracks are looked up by joint, not by position in the list; joint 4 is arm_r in the order
  // checked above.
  const auto arm = std::find_if(attack.Tracks.begin(), attack.Tracks.end(), [](const NodeTracks& t) { return t.Joint == 4; });
  ASSERT_NE(arm, attack.Tracks.end());
  EXPECT_TRUE(arm->Translation.Empty());
  EXPECT_EQ(arm->Rotation.Mode, Interpolation::Linear);
  EXPECT_THAT(arm->Rotation.Times, ElementsAre(0.0f, 0.3f, 0.5f, 0.7f, 1.0f));
  ASSERT_EQ(arm->Rotation.Values.size(), 5u);
  // A quaternion stores the sine and cosine of half the angle, so a turn of -150 degrees is
  // written with -75: x is about -0.966 and w about 0.259. The negated quaternion would be the
  // same rotation but would fail this check.
  const float half = -75.0f * 3.14159265358979f / 180.0f;
  const Quaternion raised = arm->Rotation.Values[1];
  EXPECT_TRUE(Near(raised.x, std::sin(half)) && Near(raised.y, 0) && Near(raised.z, 0) && Near(raised.w, std::cos(half)));
  // The walk moves the hips up and down.
  const GltfClip& walk = model.Clips[model.FindClip("walk")];
  const auto hips = std::find_if(walk.Tracks.begin(), walk.Tracks.end(), [](const NodeTracks& t) { return t.Joint == 0; });
  ASSERT_NE(hips, walk.Tracks.end());
  ASSERT_EQ(hips->Translation.Values.size(), 5u);
  EXPECT_TRUE(Near(hips->Translation.Values[1].y, 0.94f));
}

TEST(GltfReader, EveryUnitModelOfTheSampleReads) {
  for (const char* name : {"creep_grunt", "creep_brute", "troop_footman"}) {
    const GltfModel model = ReadGltfModel(name, ReadModelFile(name));
    EXPECT_EQ(model.Name, name);
    EXPECT_EQ(model.Skeleton.Joints.size(), 8u) << name;
    EXPECT_EQ(model.Clips.size(), 4u) << name;
    EXPECT_GE(model.FindNode("weapon"), 0) << name;
  }
}

// One way to damage a file and the words its refusal must contain. `damage` gets the good bytes as
// const and returns a changed copy, so the cases can't affect one another.
struct DamageCase {
  const char* what;
  std::function<std::vector<std::byte>(const std::vector<std::byte>&)> damage;
  const char* message;
};

// A copy of the figure with its JSON edited.
std::function<std::vector<std::byte>(const std::vector<std::byte>&)> EditJson(std::function<void(nlohmann::json&)> edit) {
  // Captures `edit` by value, because the returned function is called long after EditJson's
  // parameter is gone.
  return [edit](const std::vector<std::byte>& file) {
    Glb glb = Glb::Split(file);
    edit(glb.doc);
    return glb.Join();
  };
}

// A copy with binary-chunk bytes changed at an accessor's first element.
std::function<std::vector<std::byte>(const std::vector<std::byte>&)> EditBinary(
    std::function<int(const nlohmann::json&)> accessor, std::function<void(std::byte*)> edit) {
  return [accessor, edit](const std::vector<std::byte>& file) {
    Glb glb = Glb::Split(file);
    // The accessor index is looked up in the parsed document when the case runs, so the cases hold
    // no fixed byte offsets. The edit receives a bare pointer and must stay within the chunk.
    edit(glb.bin.data() + glb.AccessorStart(accessor(glb.doc)));
    return glb.Join();
  };
}

// Looks only at the first primitive of the first mesh; the attribute must be present there.
int PrimitiveAttribute(const nlohmann::json& doc, const char* key) {
  return doc["meshes"][0]["primitives"][0]["attributes"][key].get<int>();
}

TEST(GltfReader, DamagedFilesAreRefusedWithTheModelsName) {
  const std::vector<std::byte> good = ReadModelFile("creep_grunt");
  // Proves first that the untouched figure is accepted, so that each refusal below is due to its
  // damage.
  ASSERT_NO_THROW(Read(good));
  const DamageCase cases[] = {
      {"cut in half", [](const auto& f) { return std::vector<std::byte>(f.begin(), f.begin() + f.size() / 2); },
       "truncated"},
      {"shorter than a header", [](const auto& f) { return std::vector<std::byte>(f.begin(), f.begin() + 10); },
       "truncated"},
      {"binary chunk shorter than its buffer, lengths patched to match",
       [](const auto& f) {
         std::vector<std::byte> cut(f.begin(), f.end() - 64);
         // The total length at byte 8 and the binary chunk's length, found just past the JSON,
         // both drop by 64. The container then agrees with itself, and only the buffer's declared
         // byteLength is too large.
         PutU32(cut, 8, static_cast<std::uint32_t>(cut.size()));
         PutU32(cut, 20 + U32(cut, 12), U32(cut, 20 + U32(cut, 12)) - 64);
         return cut;
       },
       "does not parse"},
      {"not a glTF binary",
       [](const auto& f) {
         auto copy = f;
         copy[0] = std::byte{'x'};
         return copy;
       },
       "not a glTF binary"},
      {"an index past the vertices",
       EditBinary([](const nlohmann::json& d) { return d["meshes"][0]["primitives"][0]["indices"].get<int>(); },
                  [](std::byte* p) {
                    // The figure has vertices 0 to 215, so 216 is the first index out of range and
                    // tests the exact boundary.
                    const std::uint32_t big = 216;
                    std::memcpy(p, &big, 4);
                  }),
       "index 216 is out of range"},
      {"a vertex skinned to a joint the skin lacks",
       EditBinary([](const nlohmann::json& d) { return PrimitiveAttribute(d, "JOINTS_0"); },
                  [](std::byte* p) { *p = std::byte{8}; }),
       "joint index 8 is out of range"},
      {"positions counted past their buffer view",
       EditJson([](nlohmann::json& d) { d["accessors"][PrimitiveAttribute(d, "POSITION")]["count"] = 100000; }),
       "reads past the end of its buffer view"},
      {"an accessor offset near the top of size_t",
       EditJson([](nlohmann::json& d) { d["accessors"][PrimitiveAttribute(d, "NORMAL")]["byteOffset"] = 18446744073709551612ull; }),
       "reads past the end of its buffer view"},
      {"a buffer view past its buffer", EditJson([](nlohmann::json& d) { d["bufferViews"][0]["byteLength"] = 1u << 30; }),
       "past the end of its buffer"},
      {"a stride shorter than the elements", EditJson([](nlohmann::json& d) { d["bufferViews"][0]["byteStride"] = 4; }),
       "stride shorter"},
      {"normals that are not 3-vectors",
       EditJson([](nlohmann::json& d) { d["accessors"][PrimitiveAttribute(d, "NORMAL")]["type"] = "VEC2"; }),
       "wrong element type"},
      {"an attribute naming a missing accessor",
       EditJson([](nlohmann::json& d) { d["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"] = 999; }),
       "accessor 999, which does not exist"},
      {"a skin joint that is no node", EditJson([](nlohmann::json& d) { d["skins"][0]["joints"][3] = 99; }),
       "joint node 99, which does not exist"},
      {"a skin naming a node twice", EditJson([](nlohmann::json& d) { d["skins"][0]["joints"][3] = 2; }), "twice"},
      {"fewer inverse bind matrices than joints",
       EditJson([](nlohmann::json& d) { d["accessors"][d["skins"][0]["inverseBindMatrices"].get<int>()]["count"] = 3; }),
       "fewer inverse bind matrices"},
      {"a channel naming a missing sampler", EditJson([](nlohmann::json& d) { d["animations"][2]["channels"][0]["sampler"] = 40; }),
       "sampler that does not exist"},
      {"a channel aimed at a missing node",
       EditJson([](nlohmann::json& d) { d["animations"][1]["channels"][0]["target"]["node"] = 500; }),
       "node that does not exist"},
      {"key values fewer than key times",
       EditJson([](nlohmann::json& d) {
         // Lowers the count of the values only; the sampler's times keep theirs, so the two no
         // longer pair up.
         d["accessors"][d["animations"][0]["samplers"][0]["output"].get<int>()]["count"] = 2;
       }),
       "do not match its key times"},
      {"key times out of order",
       EditBinary([](const nlohmann::json& d) { return d["animations"][3]["samplers"][0]["input"].get<int>(); },
                  [](std::byte* p) {
                    // The figure's longest clip lasts 2 s, so a first key at 5 s comes after the
                    // second.
                    const float late = 5.0f;
                    std::memcpy(p, &late, 4);
                  }),
       "key times do not increase"},
      {"a key value that is not finite",
       EditBinary([](const nlohmann::json& d) { return d["animations"][3]["samplers"][0]["output"].get<int>(); },
                  [](std::byte* p) {
                    // Written into the binary chunk because JSON has no way to express NaN.
                    const float nan = std::nanf("");
                    std::memcpy(p, &nan, 4);
                  }),
       "not finite"},
      {"a node that is its own ancestor", EditJson([](nlohmann::json& d) { d["nodes"][3]["children"] = {0}; }),
       "its own ancestor"},
      {"a node with two parents", EditJson([](nlohmann::json& d) { d["nodes"][3]["children"] = {2}; }),
       "more than one parent"},
      {"a buffer in an outside file", EditJson([](nlohmann::json& d) { d["buffers"].push_back({{"byteLength", 4}, {"uri", "more.bin"}}); }),
       "does not parse"},
      {"a buffer in a data URI",
       EditJson([](nlohmann::json& d) {
         // Four base64 characters decode to the three bytes declared, so the buffer is valid in
         // itself and is refused only for where it is stored.
         d["buffers"].push_back({{"byteLength", 3}, {"uri", "data:application/octet-stream;base64,AAAA"}});
       }),
       "is not the file's binary chunk"},
      {"an image", EditJson([](nlohmann::json& d) { d["images"] = {{{"uri", "skin.png"}}}; }), "holds images"},
      {"material extras of the wrong type",
       EditJson([](nlohmann::json& d) { d["materials"][0]["extras"]["keywords"] = "TEAM"; }), "keywords are not a list"},
      {"JSON nested deeper than allowed",
       [](const auto& f) {
         Glb glb = Glb::Split(f);
         std::string text = glb.doc.dump();
         // The text ends with the root object's closing brace, so inserting one character before
         // the end adds a member to the root. The brackets balance, which leaves depth as the only
         // thing wrong.
         text.insert(text.size() - 1, ",\"extras\":" + std::string(100000, '[') + std::string(100000, ']'));
         return glb.JoinText(text);
       },
       "nests deeper than 64"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The expected path is a GltfError. If the read succeeds, the failure is recorded and the
      // loop goes on to the next case; an exception of another type is not caught here and fails
      // the test.
      Read(c.damage(good));
      ADD_FAILURE() << "accepted";
    } catch (const GltfError& e) {
      EXPECT_THAT(e.what(), StartsWith("creep_grunt: "));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

// The forest check visits each node once: a chain of 160,000 nodes (a few MB of file) reads, and
// the same chain closed into a loop is refused, at the node where the loop closes.
TEST(GltfReader, ALongChainOfNodesIsCheckedOnceAndALoopInItRefused) {
  constexpr int Chain = 160000;
  const auto chained = [](bool closed) {
    Glb glb = Glb::Split(ReadModelFile("creep_grunt"));
    nlohmann::json& nodes = glb.doc["nodes"];
    // Taken before anything is appended, so the new nodes are numbered from `first` and no
    // existing node refers to them.
    const int first = static_cast<int>(nodes.size());
    for (int i = 0; i < Chain; ++i) {
      // A default-constructed json value is null, so the last node of the open chain, which gets
      // no children, has to be made an object explicitly.
      nlohmann::json node = nlohmann::json::object();
      // Each node names the next as its child. In the closed chain the last one names the first,
      // so every node in the loop has exactly one parent and the check for two parents has nothing
      // to find.
      if (i + 1 < Chain) node["children"] = {first + i + 1};
      else if (closed) node["children"] = {first};
      nodes.push_back(std::move(node));
    }
    return glb.Join();
  };
  const GltfModel model = Read(chained(false));
  EXPECT_EQ(model.Nodes.size(), Glb::Split(ReadModelFile("creep_grunt")).doc["nodes"].size() + Chain);
  // The last node's parent is the one just before it, which shows that the links were followed to
  // the end of the chain.
  EXPECT_EQ(model.Nodes.back().Parent, static_cast<std::int32_t>(model.Nodes.size()) - 2);
  try {
    Read(chained(true));
    ADD_FAILURE() << "accepted";
  } catch (const GltfError& e) {
    EXPECT_THAT(e.what(), HasSubstr("is its own ancestor"));
  }
}

TEST(GltfReader, SizeCapsRefuseALargerFileAndTooManyDecodedValues) {
  const std::vector<std::byte> good = ReadModelFile("creep_grunt");
  GltfReadOptions options;
  // The cap is inclusive: a file of exactly this size is read, and lowering the cap by one byte
  // refuses it.
  options.MaxFileBytes = good.size();
  EXPECT_NO_THROW(Read(good, options));
  options.MaxFileBytes = good.size() - 1;
  try {
    Read(good, options);
    ADD_FAILURE() << "accepted";
  } catch (const GltfError& e) {
    EXPECT_THAT(e.what(), StartsWith("creep_grunt: the file is " + std::to_string(good.size()) + " bytes, more than"));
  }
  // Oversized garbage is refused by its size alone, whatever it holds.
  std::vector<std::byte> huge(options.MaxFileBytes + 1, std::byte{0xFF});
  EXPECT_THROW(Read(huge, options), GltfError);

  // Values decoded are bounded apart from the file: a thousand primitives naming the same
  // accessors would decode a thousand copies.
  Glb glb = Glb::Split(good);
  nlohmann::json& primitives = glb.doc["meshes"][0]["primitives"];
  // A copy, not a reference: push_back may reallocate the array and would leave a reference to its
  // first element dangling.
  const nlohmann::json one = primitives[0];
  // With the original this makes 1000 primitives, or 216,000 vertices and 324,000 indices if each
  // is decoded separately, while the binary chunk stays as it was.
  for (int i = 0; i < 999; ++i) primitives.push_back(one);
  const std::vector<std::byte> repeated = glb.Join();
  // A fresh set of options, so the lowered file size cap from above does not refuse the repeated
  // file first.
  GltfReadOptions tight;
  tight.MaxDecodedBytes = 16u << 20;
  // The single-primitive figure fits within the same 16 MiB, so the refusal below comes from the
  // repetition and not from a cap too small for any figure.
  EXPECT_NO_THROW(Read(good, tight));
  try {
    Read(repeated, tight);
    ADD_FAILURE() << "accepted";
  } catch (const GltfError& e) {
    EXPECT_THAT(e.what(), StartsWith("creep_grunt: decodes to more values than allowed"));
  }
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem::Gltf
