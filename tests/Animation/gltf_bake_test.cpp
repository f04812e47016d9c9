// The baker: key sampling, half floats, and the blob of a generated figure read back field by
// field (clip table, the attack's hit event, the weapon's matrices, the bone texture's texels).
#include "Animation/Gltf/GltfBake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace VORN::ZQ_AnimationSystem::Gltf {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

GltfModel Figure() {
  std::ifstream in(std::string(VORN_MODELS_DIR) + "/creep_grunt.glb", std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadGltfModel("creep_grunt", std::as_bytes(std::span(chars)));
}

float HalfToFloat(std::uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const int mantissa = h & 0x3FF;
  const float sign = (h & 0x8000) ? -1.0f : 1.0f;
  if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31) return mantissa ? std::nanf("") : sign * INFINITY;
  return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// Reads the blob's fields in order, failing the test on a read past the end.
class Cursor {
 public:
  explicit Cursor(const std::vector<std::byte>& bytes) : m_bytes(bytes) {}
  std::int32_t Int() { return Load<std::int32_t>(); }
  float Float() { return Load<float>(); }
  bool Bool() { return Load<std::uint8_t>() != 0; }
  std::uint16_t Half() { return Load<std::uint16_t>(); }
  std::string String() {
    std::uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = Load<std::uint8_t>();
      length |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    Need(length);
    std::string s(reinterpret_cast<const char*>(m_bytes.data()) + m_at, length);
    m_at += length;
    return s;
  }
  // A matrix stored in row order, returned column-major.
  Matrix Rows() {
    Matrix m;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) m[c * 4 + r] = Float();
    }
    return m;
  }
  std::size_t Left() const { return m_bytes.size() - m_at; }

 private:
  void Need(std::size_t n) {
    if (n > Left()) throw std::runtime_error("read past the end of the blob");
  }
  template <class T>
  T Load() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, m_bytes.data() + m_at, sizeof(T));
    m_at += sizeof(T);
    return v;
  }
  const std::vector<std::byte>& m_bytes;
  std::size_t m_at = 0;
};

TEST(GltfBake, FloatToHalfRoundsToNearestEven) {
  struct Case {
    float value;
    std::uint16_t half;
  };
  const Case cases[] = {
      {0.0f, 0x0000},       {-0.0f, 0x8000},
      {1.0f, 0x3C00},       {-2.0f, 0xC000},
      {0.5f, 0x3800},       {65504.0f, 0x7BFF},       // the largest half
      {65520.0f, 0x7C00},   {1e9f, 0x7C00},           // rounds up past it: infinity
      {INFINITY, 0x7C00},   {-INFINITY, 0xFC00},
      {std::ldexp(1.0f, -14), 0x0400},                 // the smallest normal
      {std::ldexp(1.0f, -24), 0x0001},                 // the smallest subnormal
      {std::ldexp(1.0f, -25), 0x0000},                 // half of it: a tie, to even (zero)
      {std::ldexp(3.0f, -25), 0x0002},                 // 1.5 units: a tie, to even (two)
      {1e-10f, 0x0000},
      {1.0f + std::ldexp(1.0f, -11), 0x3C00},          // a tie below: stays even
      {1.0f + std::ldexp(3.0f, -11), 0x3C02},          // a tie above an odd mantissa: up
      {1.0f + std::ldexp(1.0f, -11) + std::ldexp(1.0f, -20), 0x3C01},  // just past a tie: up
      {2.0f - std::ldexp(1.0f, -11), 0x4000},         // a tie above the largest mantissa: carry into the exponent
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
  EXPECT_EQ(FloatToHalf(std::nanf("")) & 0x7C00, 0x7C00);
  EXPECT_NE(FloatToHalf(std::nanf("")) & 0x03FF, 0);
}

TEST(GltfBake, KeysAreSampledBetweenAndBeyondTheirTimes) {
  const GltfModel model = Figure();
  const GltfClip& attack = model.Clips[model.FindClip("attack")];
  const std::int32_t arm = model.FindNode("arm_r");
  auto angleAboutX = [&](float time) {
    const Quaternion q = SampleNode(model, attack, arm, time).Rotation;
    EXPECT_NEAR(q.y, 0, 1e-6);
    EXPECT_NEAR(q.z, 0, 1e-6);
    return 2 * std::atan2(q.x, q.w) * 180 / 3.14159265f;
  };
  EXPECT_NEAR(angleAboutX(0.0f), 0, 1e-4);
  EXPECT_NEAR(angleAboutX(0.15f), -75, 1e-3);  // halfway to the 0.3 s key, on the arc
  EXPECT_NEAR(angleAboutX(0.3f), -150, 1e-3);
  EXPECT_NEAR(angleAboutX(0.4f), -105, 1e-3);
  EXPECT_NEAR(angleAboutX(5.0f), 0, 1e-4);     // past the last key: the last value
  // A node the clip does not move keeps its rest transform.
  const std::int32_t head = model.FindNode("head");
  EXPECT_EQ(SampleNode(model, attack, head, 0.3f), model.Nodes[head].Local);
}

TEST(GltfBake, StepKeysHoldAndCubicSplineTangentsScaleWithTheirSegment) {
  GltfModel model;
  model.Name = "fixture";
  model.Nodes.push_back({"node", -1, -1, Transform{}});
  GltfClip clip;
  NodeTracks tracks;
  tracks.Node = 0;
  tracks.Translation.Mode = Interpolation::Step;
  tracks.Translation.Times = {0.0f, 1.0f};
  tracks.Translation.Values = {{1, 0, 0}, {2, 0, 0}};
  // Two keys 2 s apart, value 0 then 1; the first key's out-tangent is 1 per second.
  tracks.Scale.Mode = Interpolation::CubicSpline;
  tracks.Scale.Times = {0.0f, 2.0f};
  tracks.Scale.Values = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}};
  clip.Tracks.push_back(tracks);
  EXPECT_EQ(SampleNode(model, clip, 0, 0.99f).Translation, Vector3(1, 0, 0));
  EXPECT_EQ(SampleNode(model, clip, 0, 1.0f).Translation, Vector3(2, 0, 0));
  const Vector3 middle = SampleNode(model, clip, 0, 1.0f).Scale;
  EXPECT_NEAR(middle.x, 0.75f, 1e-6);  // 0.5 from the values, 0.25 from the tangent times 2 s
  EXPECT_NEAR(middle.y, 0.5f, 1e-6);
  EXPECT_EQ(SampleNode(model, clip, 0, 3.0f).Scale, Vector3(1, 1, 1));
}

TEST(GltfBake, FigureBlobReadsBackAsBaked) {
  const GltfModel model = Figure();
  const std::vector<std::byte> blob = BakeAnimationBlob(model);
  Cursor in(blob);

  // Clips: looping ones drop the frame that repeats their first; the others keep their last.
  ASSERT_EQ(in.Int(), 4);
  std::vector<std::string> names;
  std::vector<std::int32_t> frames, wraps;
  for (int c = 0; c < 4; ++c) {
    names.push_back(in.String());
    EXPECT_EQ(in.Int(), c);  // animationIndex
    EXPECT_EQ(in.Int(), 0);  // textureIndex
    frames.push_back(in.Int());
    EXPECT_EQ(in.Float(), 30.0f);
    EXPECT_FALSE(in.Bool());
    wraps.push_back(in.Int());
  }
  EXPECT_THAT(names, ElementsAre("idle", "walk", "attack", "die"));
  EXPECT_THAT(frames, ElementsAre(60, 30, 31, 46));
  EXPECT_THAT(wraps, ElementsAre(2, 2, 1, 1));

  // The attack's hit, at 0.5 s.
  ASSERT_EQ(in.Int(), 1);
  EXPECT_EQ(in.Int(), 2);
  EXPECT_EQ(in.String(), "hit");
  EXPECT_EQ(in.Int(), 15);
  EXPECT_EQ(in.Int(), 0);

  // The weapon: one matrix per frame of every clip. At rest it sits at the hand (-0.32, 0.92,
  // 0.12); at 0.3 s into the attack the arm is raised and the weapon is above the head (whose top
  // is at 1.88).
  ASSERT_EQ(in.Int(), 1);
  EXPECT_EQ(in.String(), "weapon");
  ASSERT_EQ(in.Int(), 4);
  std::vector<std::vector<Matrix>> weapon(4);
  for (int c = 0; c < 4; ++c) {
    ASSERT_EQ(in.Int(), frames[c]);
    for (int f = 0; f < frames[c]; ++f) weapon[c].push_back(in.Rows());
  }
  EXPECT_NEAR(weapon[2][0][12], -0.32f, 1e-5);
  EXPECT_NEAR(weapon[2][0][13], 0.92f, 1e-5);
  EXPECT_NEAR(weapon[2][0][14], 0.12f, 1e-5);
  EXPECT_GT(weapon[2][9][13], 2.0f);
  EXPECT_EQ(weapon[2][0][15], 1.0f);
  // The last frame of the die clip is its final pose: the figure lies down.
  EXPECT_LT(weapon[3][45][13], 0.6f);

  EXPECT_EQ(in.Int(), 0);  // extra matrices

  // The bone texture: 3 texels per joint a row, one row per frame, the clips one after another.
  EXPECT_EQ(in.Int(), 3);
  EXPECT_EQ(in.Int(), 1);
  const std::int32_t width = in.Int();
  const std::int32_t height = in.Int();
  const std::int32_t byteCount = in.Int();
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 60 + 30 + 31 + 46);
  ASSERT_EQ(byteCount, width * height * 8);
  ASSERT_EQ(in.Left(), static_cast<std::size_t>(byteCount));
  std::vector<float> texels(static_cast<std::size_t>(width) * height * 4);
  for (float& t : texels) t = HalfToFloat(in.Half());
  // Every joint's rows at attack frame 9 are its pose times its inverse bind matrix, to half
  // precision; skinning the weapon's own rest position with the hand's rows puts it where the
  // attachment matrix says.
  const int row = 60 + 30 + 9;
  const std::vector<Matrix> pose = PoseNodeMatrices(model, model.Clips[2], 9.0f / 30.0f);
  for (std::size_t j = 0; j < model.Skeleton.Joints.size(); ++j) {
    const GltfJoint& joint = model.Skeleton.Joints[j];
    const Matrix skin = Multiply(pose[joint.Node], joint.InverseBind);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        const float texel = texels[((static_cast<std::size_t>(row) * width) + j * 3 + r) * 4 + c];
        EXPECT_NEAR(texel, skin[c * 4 + r], 2e-3) << joint.Name << " row " << r << " column " << c;
      }
    }
  }
  const float rest[4] = {-0.32f, 0.92f, 0.12f, 1.0f};
  for (int r = 0; r < 3; ++r) {
    float skinned = 0;
    for (int c = 0; c < 4; ++c) skinned += texels[((static_cast<std::size_t>(row) * width) + 5 * 3 + r) * 4 + c] * rest[c];
    EXPECT_NEAR(skinned, weapon[2][9][12 + r], 1e-2) << "row " << r;
  }
}

TEST(GltfBake, ModelsItCannotBakeAreRefusedWithTheirName) {
  struct Case {
    const char* what;
    void (*edit)(GltfModel&);
    const char* message;
  };
  const Case cases[] = {
      {"no clips", [](GltfModel& m) { m.Clips.clear(); }, "has no clips"},
      {"no skin", [](GltfModel& m) { m.Skeleton.Joints.clear(); }, "has no skin"},
      {"two clips of one name", [](GltfModel& m) { m.Clips[1].Name = "idle"; }, "two clips are named \"idle\""},
      {"two events of one name",
       [](GltfModel& m) { m.Clips[0].ExtrasJson = R"({"events":[{"name":"hit","time":0.1}]})"; },
       "two events are named \"hit\""},
      {"a loop flag that is not a bool", [](GltfModel& m) { m.Clips[0].ExtrasJson = R"({"loop":"yes"})"; }, "\"loop\""},
      {"an event without a time", [](GltfModel& m) { m.Clips[0].ExtrasJson = R"({"events":[{"name":"x"}]})"; },
       "an event is not"},
      {"a negative event time",
       [](GltfModel& m) { m.Clips[0].ExtrasJson = R"({"events":[{"name":"x","time":-1}]})"; }, "event time"},
      {"extras that are not JSON", [](GltfModel& m) { m.Clips[0].ExtrasJson = "{"; }, "not a JSON object"},
      {"a clip too long for one texture", [](GltfModel& m) { m.Clips[0].Duration = 1e6f; }, "larger than 2048 on a side"},
      {"too many joints for one texture row",
       [](GltfModel& m) { m.Skeleton.Joints.resize(683, m.Skeleton.Joints[0]); }, "texture of 2049 x 167 texels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GltfModel model = Figure();
    c.edit(model);
    try {
      BakeAnimationBlob(model);
      ADD_FAILURE() << "baked";
    } catch (const GltfError& e) {
      EXPECT_THAT(e.what(), StartsWith("creep_grunt: "));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem::Gltf
