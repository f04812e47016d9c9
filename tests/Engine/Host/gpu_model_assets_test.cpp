// The host's readers of the files GPU-drawn models name: the material file, the host mesh of a
// glTF model (a vertex's joint in Uv1.x), and the draw hooks over a catalogue, which resolve
// what they can and log what they cannot, naming the address.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Animation/Gltf/GltfModel.h"
#include "Engine/Host/GpuModelAssets.h"
#include "Engine/Host/ResourceCollection.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Image.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

// Binary mode keeps the bytes as they are on disk, with no line-end translation. A file that
// cannot be opened yields an empty string, not an error, so a missing model shows only in what the
// tests do with the bytes.
std::string ModelBytes(const std::string& name) {
  std::ifstream in(std::string(VORN_ASSETS_FOLDER) + "/Models/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GpuModelMaterialFile, ReadsTheShaderKeywordsAndPropertiesAndRefusesTheRestNamingTheAddress) {
  // The address given here comes back as the material's Name, checked below.
  const Platform::Host::Material material = ParseMaterialFile(
      "Assets/Materials/Unit.mat",
      R"({"shader": "AnimationInstancing/Mobile_VertLit", "keywords": ["FLASH_ON"], "properties": {"_Alpha": 0.4, "_Tint": [1, 0.5, 0, 1]}})");
  EXPECT_EQ(material.Shader(), "AnimationInstancing/Mobile_VertLit");
  EXPECT_EQ(material.Name(), "Assets/Materials/Unit.mat");
  EXPECT_TRUE(material.IsKeywordEnabled("FLASH_ON"));
  ASSERT_NE(material.Find("_Alpha"), nullptr);
  ASSERT_NE(material.Find("_Tint"), nullptr);

  // Each row pairs a text with a fragment its error message must contain. The number 1e400 exceeds
  // the largest double, about 1.8e308, so the row fails as JSON before the property _A is looked
  // at, and expects that message. The byte xff can never occur in UTF-8, so the last row fails the
  // same way.
  const struct {
    const char* text;
    const char* says;
  } bad[] = {
      {"", "is not a JSON object"},
      {"[1, 2]", "is not a JSON object"},
      {R"({"shader": "S")", "is not a JSON object"},
      {R"({"keywords": []})", "names no shader"},
      {R"({"shader": ""})", "names no shader"},
      {R"({"shader": 7})", "names no shader"},
      {R"({"shader": "S", "keywords": "A"})", "keywords that are not a list"},
      {R"({"shader": "S", "keywords": ["two words"]})", "a keyword that is not"},
      {R"({"shader": "S", "keywords": [3]})", "a keyword that is not"},
      {R"({"shader": "S", "properties": []})", "properties that are not an object"},
      {R"({"shader": "S", "properties": {"_A": "red"}})", "the property _A"},
      {R"({"shader": "S", "properties": {"_A": [1, 2, 3]}})", "the property _A"},
      {R"({"shader": "S", "properties": {"_A": 1e400}})", "is not a JSON object"},  // out of range
      {"{\"shader\": \"S\xff\"}", "is not a JSON object"},
  };
  for (const auto& c : bad) {
    try {
      (void)ParseMaterialFile("Assets/Materials/Bad.mat", c.text);
      // Reached only when nothing was thrown. It records the failure and lets the loop go on to
      // the remaining rows.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::runtime_error& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find("Assets/Materials/Bad.mat"), std::string::npos) << what;
      // All rows share one address, so the failure message prints the row's text to tell them
      // apart.
      EXPECT_NE(what.find(c.says), std::string::npos) << c.text << ": " << what;
    }
  }
}

TEST(GpuModelHostMesh, AVertexsFirstJointGoesToTheSecondTextureCoordinates) {
  const std::string bytes = ModelBytes("creep_grunt.glb");
  // The span only views the string, so bytes has to stay alive and unchanged while the model is
  // read.
  const auto model = ZQ_AnimationSystem::Gltf::ReadGltfModel("creep_grunt", std::as_bytes(std::span(bytes.data(), bytes.size())));
  const Platform::Host::MeshData mesh = HostMeshOf(model.Mesh);
  // These size checks are fatal because the loop below uses one index for Uv1, Colors and the
  // model's own lists.
  ASSERT_EQ(mesh.Positions.size(), model.Mesh.Positions.size());
  ASSERT_EQ(mesh.Uv1.size(), mesh.Positions.size());
  ASSERT_EQ(mesh.Colors.size(), mesh.Positions.size());
  EXPECT_EQ(mesh.Indices, model.Mesh.Indices);
  // Guards against an empty proof: if every vertex hung on joint 0, the loop would pass even with
  // Uv1.x left at zero.
  bool several = false;
  for (std::size_t i = 0; i < mesh.Uv1.size(); ++i) {
    // Exact comparison is sound here, since glTF joint indices are at most 16 bits and a float
    // holds such integers exactly.
    EXPECT_EQ(mesh.Uv1[i].x, static_cast<float>(model.Mesh.Joints[i][0])) << i;
    EXPECT_EQ(mesh.Colors[i].r, model.Mesh.Colors[i].x) << i;
    several = several || model.Mesh.Joints[i][0] != model.Mesh.Joints[0][0];
  }
  EXPECT_TRUE(several) << "the figure's boxes hang on different joints";
}

TEST(GpuModelDrawAssets, ResolveWhatTheCatalogueHoldsAndLogWhatItCannot) {
  Platform::ScopedDataFolder folder;
  Testing::CapturedLog log;
  const std::string glb = ModelBytes("troop_footman.glb");
  folder.WriteFile("good.glb", glb);
  // The first half still starts with the GLB header, but the length stated there no longer matches
  // the data.
  folder.WriteFile("cut.glb", glb.substr(0, glb.size() / 2));
  folder.WriteFile("good.mat", R"({"shader": "Props/Shadow"})");
  // Well-formed JSON, so it is refused for its content: it has no shader.
  folder.WriteFile("bad.mat", R"({"keywords": []})");
  const Platform::Host::Image pixels = [] {
    Platform::Host::Image image;
    image.Width = 2;
    image.Height = 2;
    // Four RGBA texels of one colour, 2 x 2 x 4 = 16 bytes.
    image.Pixels = {200, 10, 10, 255, 200, 10, 10, 255, 200, 10, 10, 255, 200, 10, 10, 255};
    return image;
  }();
  folder.WriteFile("good.png", Platform::Host::EncodePng(Platform::Host::View(pixels)));
  folder.WriteFile("bad.png", "not an image");
  Platform::AssetCatalog catalog(folder.Path());
  // The file gone.glb is listed but was not written above, while mesh/unlisted and mat/unlisted,
  // asked for below, have no entry. Together with the cut file these are three different ways for
  // a mesh to fail.
  catalog.AddFromJson(R"({"assets": [
      {"address": "mesh/good", "type": "GltfModel", "file": "good.glb"},
      {"address": "mesh/cut", "type": "GltfModel", "file": "cut.glb"},
      {"address": "mesh/gone", "type": "GltfModel", "file": "gone.glb"},
      {"address": "mat/good", "type": "TextAsset", "file": "good.mat"},
      {"address": "mat/bad", "type": "TextAsset", "file": "bad.mat"},
      {"address": "tex/good", "type": "Texture2D", "file": "good.png"},
      {"address": "tex/bad", "type": "Texture2D", "file": "bad.png"}]})");
  Platform::Host::RecordingRenderer renderer;
  const ZQ_AnimationSystem::GpuDrawAssets assets = CatalogDrawAssets(catalog, renderer);

  const Platform::Host::MeshId mesh = assets.LoadMesh("mesh/good");
  EXPECT_TRUE(renderer.HasMesh(mesh));
  EXPECT_EQ(assets.LoadMesh("mesh/good"), mesh) << "made once";
  EXPECT_NE(assets.LoadTexture("tex/good"), 0u);
  const auto material = assets.LoadMaterial("mat/good");
  ASSERT_TRUE(material.has_value());
  EXPECT_EQ(material->Shader(), "Props/Shadow");
  // Checked before any failing call, so the count of six below can come only from the failures.
  EXPECT_TRUE(log.lines.empty());
  // An empty address gives 0 like a failure but stays silent, whereas an unlisted one is logged.
  EXPECT_EQ(assets.LoadMesh(""), 0u);
  EXPECT_EQ(assets.LoadTexture(""), 0u);
  EXPECT_TRUE(log.lines.empty()) << "an empty address names nothing";

  for (const char* address : {"mesh/cut", "mesh/gone", "mesh/unlisted"}) EXPECT_EQ(assets.LoadMesh(address), 0u) << address;
  EXPECT_EQ(assets.LoadTexture("tex/bad"), 0u);
  // A material is returned by value in an optional, so failure is an empty optional, not a zero
  // id.
  EXPECT_FALSE(assets.LoadMaterial("mat/bad").has_value());
  EXPECT_FALSE(assets.LoadMaterial("mat/unlisted").has_value());
  // Three meshes, one texture and two materials make 3 + 1 + 2 = 6 lines, one for each failed
  // call. The check is fatal because the loop indexes the lines.
  ASSERT_EQ(log.lines.size(), 6u);
  // The order must follow that of the calls above, as line i is matched with name i.
  const char* named[] = {"mesh/cut", "mesh/gone", "mesh/unlisted", "tex/bad", "mat/bad", "mat/unlisted"};
  for (std::size_t i = 0; i < 6; ++i) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(log.lines[i].rfind("Warning: ", 0), 0u) << log.lines[i];
    EXPECT_NE(log.lines[i].find(named[i]), std::string::npos) << log.lines[i];
  }
}

TEST(GpuModelResourceCollection, TheGpuModelsAreTheModelCatalogues) {
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "readable");
    Platform::ScopedDataFolder folder;
    Testing::CapturedLog log;
    // The damaged text never closes its root element, though the entry inside is closed. The names
    // must still come out empty, so nothing is kept from a file that breaks off.
    folder.WriteFile("models.xml", damaged ? "<AnimationModelCollection><GpuAnimation Name=\"a\"/>"
                                           : "<AnimationModelCollection><GpuAnimation Name=\"knight\" Address=\"U/knight.unit\"/>"
                                             "<GpuAnimation Name=\"archer\" Address=\"U/archer.unit\"/></AnimationModelCollection>");
    Platform::AssetCatalog catalog(folder.Path());
    // Both entries point to the same file. If both were read into the collection, the names would
    // appear twice or a second line would be logged.
    catalog.AddFromJson(R"({"assets": [
        {"address": "Assets/BakedAssets/Preset/AnimationModelCollection.asset", "type": "AnimationModelCollection", "file": "models.xml"},
        {"address": "Other/AnimationModelCollection.asset", "type": "AnimationModelCollection", "file": "models.xml"}]})");
    const ResourceCollection collection = ResourceCollection::FromCatalog(catalog);
    if (damaged) {
      EXPECT_TRUE(collection.GpuAnimations.Names.empty());
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find("Assets/BakedAssets/Preset/AnimationModelCollection.asset"), std::string::npos) << log.lines[0];
    } else {
      // Names and Addresses are parallel lists in file order: index 0 is knight with
      // U/knight.unit, index 1 archer with U/archer.unit.
      EXPECT_EQ(collection.GpuAnimations.Names, (std::vector<std::string>{"knight", "archer"}));
      EXPECT_EQ(collection.GpuAnimations.Addresses, (std::vector<std::string>{"U/knight.unit", "U/archer.unit"}));
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
