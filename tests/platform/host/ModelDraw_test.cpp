// Model drawing on the recording backend: meshes and their checks, half-float textures, what a
// queued draw carries and what refuses one, drawing order, shader variants per keyword set, the
// frame loop's model pass, and a steady frame that allocates nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/FrameLoop.h"
#include "platform/host/Mesh.h"
#include "platform/host/recording/RecordingBackend.h"
#include "tests/CountingAllocator.h"

namespace VORN::Platform::Host {
namespace {

Matrix4 Translation(float x, float y, float z) {
  Matrix4 m;
  m.At(0, 3) = x;
  m.At(1, 3) = y;
  m.At(2, 3) = z;
  return m;
}

MeshData Quad() {
  MeshData data;
  data.Positions = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}};
  data.Uv0 = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  data.Indices = {0, 2, 1, 2, 3, 1};
  return data;
}

TEST(MeshTest, BadDataIsRefusedWithTheReason) {
  struct Case {
    const char* what;
    void (*spoil)(MeshData&);
    const char* reason;
  };
  const Case cases[] = {
      {"normals short",
       [](MeshData& d) {
         d.Normals = {{0, 1, 0}};
       },
       "normals: 1 for 4"},
      {"uv0 long", [](MeshData& d) { d.Uv0.push_back({}); }, "uv0: 5 for 4"},
      {"uv1 short",
       [](MeshData& d) {
         d.Uv1 = {{}, {}};
       },
       "uv1: 2 for 4"},
      {"colours short", [](MeshData& d) { d.Colors = {Colors::Red}; }, "colours: 1 for 4"},
      {"half a triangle", [](MeshData& d) { d.Indices.pop_back(); }, "not a multiple of 3"},
      {"index past the end", [](MeshData& d) { d.Indices[4] = 4; }, "index 4 is 4, past the last of 4"},
      {"index at 2^32 - 1", [](MeshData& d) { d.Indices[0] = 0xFFFFFFFFu; }, "is 4294967295"},
      {"triangles without vertices", [](MeshData& d) { d.Positions.clear(), d.Uv0.clear(); }, "past the last of 0"},
  };
  RecordingRenderer renderer;
  for (const Case& c : cases) {
    MeshData data = Quad();
    c.spoil(data);
    EXPECT_NE(CheckMeshData(data).find(c.reason), std::string::npos) << c.what << ": " << CheckMeshData(data);
    EXPECT_EQ(renderer.CreateMesh(data), 0u) << c.what;
  }
  EXPECT_TRUE(renderer.Meshes().empty());
  // Nothing at all is a mesh that draws nothing.
  EXPECT_EQ(CheckMeshData({}), "");
  EXPECT_NE(renderer.CreateMesh({}), 0u);
}

TEST(MeshTest, UploadAndDropLeavesOnlyTheRenderersCopy) {
  RecordingRenderer renderer;
  {
    Mesh mesh(renderer);
    // More vertices than 16-bit indices reach: the last index must survive as it is.
    MeshData& data = mesh.Data();
    data.Positions.resize(70000);
    data.Positions[69999] = {2, 4, -6};
    data.Positions[1] = {-2, 0, 2};
    data.Indices = {0, 1, 69999};
    EXPECT_EQ(mesh.SubMeshCount(), 0);
    ASSERT_TRUE(mesh.Upload(true)) << mesh.Error();
    EXPECT_FALSE(mesh.IsReadable());
    EXPECT_TRUE(mesh.Data().Positions.empty());
    EXPECT_EQ(mesh.SubMeshCount(), 1);
    EXPECT_EQ(mesh.GetBounds().Center, (Vector3{0, 2, -2}));
    EXPECT_EQ(mesh.GetBounds().Extents, (Vector3{2, 2, 4}));
    const MeshData& uploaded = renderer.Meshes().at(mesh.Id());
    EXPECT_EQ(uploaded.Indices, (std::vector<std::uint32_t>{0, 1, 69999}));
    EXPECT_EQ(uploaded.Positions[69999], (Vector3{2, 4, -6}));
    // Once dropped, nothing can be uploaded again; the renderer's copy stays.
    const MeshId id = mesh.Id();
    EXPECT_FALSE(mesh.Upload(false));
    EXPECT_NE(mesh.Error().find("dropped"), std::string::npos);
    EXPECT_EQ(mesh.Id(), id);
  }
  EXPECT_TRUE(renderer.Meshes().empty());  // the mesh took its renderer copy with it

  // A readable mesh uploads again in place of its first upload; refused data keeps the old one.
  Mesh mesh(renderer);
  mesh.Data() = Quad();
  ASSERT_TRUE(mesh.Upload(false));
  const MeshId first = mesh.Id();
  mesh.Data().Indices.push_back(0);
  EXPECT_FALSE(mesh.Upload(false));
  EXPECT_NE(mesh.Error().find("multiple of 3"), std::string::npos);
  EXPECT_EQ(mesh.Id(), first);
  mesh.Data().Indices.resize(3);
  ASSERT_TRUE(mesh.Upload(false));
  EXPECT_TRUE(mesh.IsReadable());
  EXPECT_EQ(renderer.Meshes().size(), 1u);
  EXPECT_EQ(renderer.Meshes().begin()->second.Indices.size(), 3u);
}

TEST(HalfFloatTextureTest, TheByteCountMustBeExactlyEightATexel) {
  struct Case {
    int width, height;
    std::size_t bytes;
    bool accepted;
  };
  const Case cases[] = {
      {1, 1, 8, true},    {3, 2, 48, true},           {3, 2, 47, false},         {3, 2, 49, false},
      {3, 2, 0, false},   {0, 1, 0, false},           {-1, -1, 8, false},  // negative sides whose product looks right
      {-2, 4, 64, false}, {4097, 1, 4097 * 8, false}, {1, 4096, 4096 * 8, true},
  };
  RecordingRenderer renderer;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes(c.bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const TextureId id = renderer.CreateHalfFloatTexture(c.width, c.height, bytes);
    EXPECT_EQ(id != 0, c.accepted) << c.width << "x" << c.height << " with " << c.bytes;
    if (id == 0) continue;
    EXPECT_EQ(*renderer.HalfFloatTextureBytes(id), bytes);  // uploaded as they are
    EXPECT_EQ(renderer.Textures().at(id), (ScreenSize{c.width, c.height}));
    renderer.DestroyTexture(id);
    EXPECT_EQ(renderer.HalfFloatTextureBytes(id), nullptr);
  }
  EXPECT_TRUE(renderer.Textures().empty());
}

TEST(MaterialTest, KeywordsMustBeIdentifiers) {
  Material material("Props/MobileDiffuse");
  for (const char* refused : {"", "1ST", "TEAM RECOLOR", "X\n#define Y", "A-B", "\xC3\xA9"}) {
    EXPECT_FALSE(material.EnableKeyword(refused)) << refused;
  }
  EXPECT_FALSE(material.EnableKeyword(std::string(65, 'K')));
  EXPECT_TRUE(material.EnableKeyword(std::string(64, 'K')));
  EXPECT_TRUE(material.EnableKeyword("_Team_Recolor2"));
  EXPECT_EQ(material.Keywords().size(), 2u);
}

TEST(PropertyBlockTest, SettingANameAgainReplacesItsValueEvenFromItsOwnArray) {
  PropertyBlock block;
  const float frames[] = {1, 2, 3, 4};
  block.SetFloatArray("frameIndex", frames);
  block.SetVector("teamColor", {1, 0, 0, 1});
  block.SetFloat("frameIndex", 9);  // an array replaced by a single value
  ASSERT_EQ(block.Entries().size(), 2u);
  EXPECT_FALSE(block.Find("frameIndex")->IsArray);
  EXPECT_EQ(block.Find("frameIndex")->Values, (std::vector<float>{9}));

  // Fed from its own storage (the tail of its own array): the values move down intact.
  block.SetFloatArray("frameIndex", frames);
  const std::vector<float>& own = block.Find("frameIndex")->Values;
  block.SetFloatArray("frameIndex", std::span(own).subspan(1));
  EXPECT_EQ(block.Find("frameIndex")->Values, (std::vector<float>{2, 3, 4}));

  block.Clear();
  EXPECT_TRUE(block.IsEmpty());
  EXPECT_EQ(block.Find("teamColor"), nullptr);
}

class ModelDrawTest : public ::testing::Test {
 protected:
  RecordingRenderer renderer;
  MeshId quad = renderer.CreateMesh(Quad());
  std::vector<Matrix4> matrices;
  std::vector<float> frames;
  std::vector<Vector4> colours;

  void Instances(int count) {
    matrices.clear(), frames.clear(), colours.clear();
    for (int k = 0; k < count; ++k) {
      matrices.push_back(Translation(static_cast<float>(k), 0, 0));
      frames.push_back(static_cast<float>(10 + k));
      colours.push_back({static_cast<float>(k), 0, 1, 1});
    }
  }
};

TEST_F(ModelDrawTest, AQueuedDrawIsASnapshotOfWhatWasSubmitted) {
  Material material("Props/MobileDiffuse");
  material.EnableKeyword("TEAM_RECOLOR");
  material.SetFloat("_modelHeight", 1.5f);
  material.SetInt("_ZWrite", 0);
  material.SetRenderQueue(2470);
  Instances(3);
  PropertyBlock block;
  block.SetMatrixArray("unused", matrices);
  block.SetFloatArray("frameIndex", frames);
  block.SetVectorArray("tintColor", colours);
  block.SetFloat("shadowHeight", 0.25f);
  // Longer arrays than the draw's count are cut to it.
  frames.push_back(99);
  block.SetFloatArray("frameIndex", frames);
  ASSERT_TRUE(renderer.DrawMeshInstanced(quad, material, DrawPass::Shadow, matrices, block));

  // Changing what was submitted afterwards changes nothing queued.
  material.DisableKeyword("TEAM_RECOLOR");
  material.SetFloat("_modelHeight", 7);
  block.Clear();
  matrices[0] = Matrix4::Zero();

  ASSERT_EQ(renderer.QueuedModelDraws().size(), 1u);
  const ModelDraw& draw = renderer.QueuedModelDraws()[0];
  EXPECT_EQ(draw.Mesh, quad);
  EXPECT_EQ(draw.Pass, DrawPass::Shadow);
  EXPECT_TRUE(draw.Instanced);
  EXPECT_EQ(draw.InstanceCount, 3);
  EXPECT_EQ(draw.RenderQueue(), 2470);
  EXPECT_EQ(draw.Material.Shader(), "Props/MobileDiffuse");
  EXPECT_TRUE(draw.Material.IsKeywordEnabled("TEAM_RECOLOR"));
  EXPECT_EQ(std::get<float>(*draw.Material.Find("_modelHeight")), 1.5f);
  EXPECT_EQ(std::get<std::int32_t>(*draw.Material.Find("_ZWrite")), 0);
  ASSERT_EQ(draw.Matrices.size(), 3u);
  EXPECT_EQ(draw.Matrices[0].At(0, 3), 0.0f);
  EXPECT_EQ(draw.Matrices[2].At(0, 3), 2.0f);
  EXPECT_EQ(draw.Properties.Find("frameIndex")->Values, (std::vector<float>{10, 11, 12}));
  EXPECT_EQ(draw.Properties.Find("tintColor")->Count(), 3u);
  EXPECT_EQ(draw.Properties.Find("tintColor")->Values[8], 2.0f);  // instance 2's red
  EXPECT_EQ(draw.Properties.Find("shadowHeight")->Values, (std::vector<float>{0.25f}));

  // A single draw carries its one matrix and single values.
  PropertyBlock single;
  single.SetVector("tintColor", {0, 1, 0, 1});
  ASSERT_TRUE(renderer.DrawMesh(quad, material, DrawPass::Main, Translation(5, 0, 0), single));
  const ModelDraw& one = renderer.QueuedModelDraws()[1];
  EXPECT_FALSE(one.Instanced);
  EXPECT_EQ(one.InstanceCount, 1);
  EXPECT_EQ(one.Matrices[0].At(0, 3), 5.0f);
  EXPECT_FALSE(one.Material.IsKeywordEnabled("TEAM_RECOLOR"));
}

TEST_F(ModelDrawTest, DrawsOutsideTheLimitsAreRefusedAndQueueNothing) {
  const Material material("Props/MobileDiffuse");
  PropertyBlock block;
  Instances(MaxInstancesPerDraw + 1);
  EXPECT_FALSE(renderer.DrawMeshInstanced(quad, material, DrawPass::Main, matrices, block));
  EXPECT_FALSE(renderer.DrawMeshInstanced(quad, material, DrawPass::Main, {}, block));
  EXPECT_FALSE(renderer.DrawMeshInstanced(quad + 1, material, DrawPass::Main, std::span(matrices).first(2), block));
  EXPECT_FALSE(renderer.DrawMesh(0, material, DrawPass::Main, Matrix4{}, block));
  // An array shorter than the instance count would make the draw read past it.
  block.SetFloatArray("frameIndex", std::span(frames).first(49));
  EXPECT_FALSE(renderer.DrawMeshInstanced(quad, material, DrawPass::Main, std::span(matrices).first(50), block));
  EXPECT_TRUE(renderer.QueuedModelDraws().empty());

  block.SetFloatArray("frameIndex", std::span(frames).first(50));
  EXPECT_TRUE(renderer.DrawMeshInstanced(quad, material, DrawPass::Main, std::span(matrices).first(50), block));
  EXPECT_EQ(renderer.QueuedModelDraws().size(), 1u);
}

TEST_F(ModelDrawTest, DrawsRunInRenderQueueOrderAndTiesInSubmissionOrder) {
  Material opaque("Props/MobileDiffuse"), transparent("Props/MobileDiffuse"), shadow("Props/SimpleShadow");
  transparent.SetRenderQueue(2470);
  shadow.SetRenderQueue(2470);
  const PropertyBlock block;
  Matrix4 marks[5];
  for (int i = 0; i < 5; ++i) marks[i] = Translation(static_cast<float>(i), 0, 0);
  const MeshId doomed = renderer.CreateMesh(Quad());
  renderer.DrawMesh(quad, transparent, DrawPass::Main, marks[0], block);
  renderer.DrawMesh(quad, opaque, DrawPass::Main, marks[1], block);
  renderer.DrawMesh(quad, shadow, DrawPass::Shadow, marks[2], block);
  renderer.DrawMesh(doomed, opaque, DrawPass::Main, marks[3], block);
  renderer.DrawMesh(quad, opaque, DrawPass::Outline, marks[4], block);
  renderer.DestroyMesh(doomed);  // its queued draw is skipped

  Matrix4 viewProjection = Translation(0, 0, -3);
  renderer.RenderModels(viewProjection);
  EXPECT_TRUE(renderer.QueuedModelDraws().empty());
  EXPECT_EQ(renderer.LastModelViewProjection().At(2, 3), -3.0f);
  std::vector<float> order;
  for (const ModelDraw& draw : renderer.RenderedModelDraws()) order.push_back(draw.Matrices[0].At(0, 3));
  EXPECT_EQ(order, (std::vector<float>{1, 4, 0, 2}));

  // The next render holds only what came after.
  renderer.RenderModels(viewProjection);
  EXPECT_TRUE(renderer.RenderedModelDraws().empty());
}

TEST_F(ModelDrawTest, OneShaderVariantPerKeywordSetWhateverTheOrder) {
  Material first("Props/MobileDiffuse"), second("Props/MobileDiffuse"), other("Props/MobileDiffuse");
  first.EnableKeyword("TEAM_RECOLOR");
  first.EnableKeyword("ANIM_BLENDING");
  second.EnableKeyword("ANIM_BLENDING");
  second.EnableKeyword("TEAM_RECOLOR");
  other.EnableKeyword("TEAM_RECOLOR");
  // The instancing keyword follows the draw, not the material: a single draw of a material that
  // has it and one of a material without it share their variant.
  Material singleWithInstancing = other;
  singleWithInstancing.EnableKeyword(InstancingKeyword);
  const PropertyBlock block;
  Instances(2);
  renderer.DrawMeshInstanced(quad, first, DrawPass::Main, matrices, block);
  renderer.DrawMeshInstanced(quad, second, DrawPass::Main, matrices, block);
  renderer.DrawMeshInstanced(quad, other, DrawPass::Main, matrices, block);
  renderer.DrawMesh(quad, other, DrawPass::Main, matrices[0], block);
  renderer.DrawMesh(quad, singleWithInstancing, DrawPass::Main, matrices[0], block);
  // A shader name from a file that spells out another shader with a keyword is a shader of its
  // own (which a GL renderer does not have), not that variant.
  renderer.DrawMesh(quad, Material("Props/MobileDiffuse\nTEAM_RECOLOR"), DrawPass::Main, matrices[0], block);
  renderer.DrawMesh(quad, Material("Props/MobileDiffuse\\nTEAM_RECOLOR"), DrawPass::Main, matrices[0], block);
  renderer.RenderModels(Matrix4{});
  EXPECT_EQ(renderer.ShaderVariants(),
            (std::set<std::string, std::less<>>{
                "Props/MobileDiffuse\nANIM_BLENDING\nINSTANCING_ON\nTEAM_RECOLOR",
                "Props/MobileDiffuse\nINSTANCING_ON\nTEAM_RECOLOR", "Props/MobileDiffuse\nTEAM_RECOLOR",
                "Props/MobileDiffuse\\nTEAM_RECOLOR", "Props/MobileDiffuse\\\\nTEAM_RECOLOR"}));
}

class SubmittingScene final : public FrameHandler {
 public:
  MeshId mesh = 0;
  Material material{"Props/MobileDiffuse"};
  std::vector<Matrix4> matrices{Translation(1, 0, 0), Translation(2, 0, 0)};
  PropertyBlock block;
  Renderer* renderer = nullptr;
  // Submitted in the per-frame update, before the frame begins, as the GPU models are.
  void OnUpdate() override {
    block.Clear();
    block.SetFloatArray("frameIndex", std::vector<float>{3, 4});
    renderer->DrawMeshInstanced(mesh, material, DrawPass::Main, matrices, block);
  }
};

TEST(ModelFrameTest, TheFrameLoopDrawsTheUpdatesModelsWithTheMainCameraWithoutAllocatingWhenSteady) {
  RecordingBackend backend;
  SubmittingScene scene;
  scene.renderer = &backend.Recorder();
  scene.mesh = backend.Recorder().CreateMesh(Quad());
  FakeClock clock;
  FrameLoop loop(backend, clock, scene);
  loop.MainCamera().Position = {0, 5, -10};
  loop.RunFrame();
  RecordingRenderer& recorder = backend.Recorder();
  ASSERT_EQ(recorder.RenderedModelDraws().size(), 1u);
  EXPECT_EQ(recorder.RenderedModelDraws()[0].InstanceCount, 2);
  const Matrix4 expected = loop.MainCamera().ViewProjection();
  EXPECT_EQ(std::memcmp(recorder.LastModelViewProjection().m, expected.m, sizeof expected.m), 0);
  EXPECT_TRUE(recorder.QueuedModelDraws().empty());

  // A steady frame of a single and an instanced draw: once the queue, the records and the
  // block have grown to it, submitting and drawing it allocates nothing.
  const std::vector<float> frames{3, 4};
  auto frame = [&] {
    scene.block.Clear();
    scene.block.SetFloatArray("frameIndex", frames);
    recorder.DrawMeshInstanced(scene.mesh, scene.material, DrawPass::Main, scene.matrices, scene.block);
    recorder.DrawMesh(scene.mesh, scene.material, DrawPass::Outline, scene.matrices[0], scene.block);
    recorder.RenderModels(expected);
  };
  frame();
  Testing::AllocationCount::Scope count;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(count.Count(), 0);
  EXPECT_EQ(recorder.RenderedModelDraws().size(), 2u);
}

}  // namespace
}  // namespace VORN::Platform::Host
