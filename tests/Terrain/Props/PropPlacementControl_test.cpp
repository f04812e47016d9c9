#include "Terrain/Props/PropPlacementControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PropsTesting.h"
#include "platform/log/Log.h"

namespace VORN::TileSystem {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Platform::SceneObjectId;
using Platform::Vector3;
using Testing::Matrix;
using Testing::ParseProps;
using Testing::PropScene;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

bool Logged(const CapturingLogSink& log, LogLevel level, const std::string& text) {
  for (const auto& entry : log.Entries())
    if (entry.level == level && entry.message == text) return true;
  return false;
}

// Two layers beside the default one: "Forest" shown, "Winter" hidden at start.
const std::string LayeredProps = R"({
  "PrefabsPath": ["Props/Tree", "", "Props/Cart", "Props/Missing"],
  "PrefabIds": [0, 2, 0, 0, 1, 3, 0],
  "MatrixData": [)" + Matrix(1, 0, 1) + "," + Matrix(2, 0, 2) + "," + Matrix(3, 0, 3) + "," +
                                Matrix(4, 0, 4) + "," + Matrix(5, 0, 5) + "," + Matrix(6, 0, 6) + "," +
                                Matrix(7, 0, 7) + R"(],
  "LayerSettings": {"L1": {"name": "Forest", "display": true}, "L2": {"name": "Winter", "display": false}},
  "PropLayers": [0, 0, 1, 2, 1, 1, 9],
  "PropTags": ["", "cart", "oak", "snowy", "none", "ghost", "stray"]
})";

TEST(PropPlacement, ImportPlacesDisplayedLayersInTheirGroups) {
  PropScene s;
  CapturingLogSink log;
  const auto data = ParseProps(LayeredProps);
  s.Import(&data);

  // One batch for the templates, the empty address left out.
  EXPECT_EQ(s.Templates.Batches, 1);
  EXPECT_EQ(s.Templates.LastBatch, (std::vector<std::string>{"Props/Tree", "Props/Cart", "Props/Missing"}));
  EXPECT_TRUE(Logged(log, LogLevel::Warning, "Missing prefab Props/Missing"));
  ASSERT_EQ(s.Props->Prefabs.size(), 4u);
  EXPECT_EQ(s.Props->Prefabs[1], nullptr);
  EXPECT_EQ(s.Props->Prefabs[3], nullptr);

  // Layers in the order they were added; the unknown layer id 9 went to layer 0.
  EXPECT_EQ(s.Props->LayerOrder(), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(s.Layer(0).Props.size(), 3u);
  EXPECT_EQ(s.Layer(1).Props.size(), 3u);
  EXPECT_EQ(s.Layer(2).Props.size(), 1u);
  EXPECT_TRUE(s.Props->GetPropLayerLoadStatus("Default"));
  EXPECT_TRUE(s.Props->GetPropLayerLoadStatus("Forest"));
  EXPECT_FALSE(s.Props->GetPropLayerLoadStatus("Winter"));
  EXPECT_FALSE(s.Props->GetPropLayerLoadStatus("Nowhere"));

  // Groups are found by name and hang under the loader's object, outliving the placement.
  const PropLayerTransformStatus& forest = s.Layer(1);
  EXPECT_EQ(s.Scene.Get(forest.StaticGroup)->Name, "Forest_PropsGroup");
  EXPECT_EQ(s.Scene.Get(forest.DynamicGroup)->Name, "Forest_DynamicPropsGroup");
  EXPECT_EQ(s.Scene.Parent(forest.StaticGroup), s.Loader);
  EXPECT_EQ(s.Scene.Get(s.Layer(0).StaticGroup)->Name, "Default_PropsGroup");
  EXPECT_TRUE(s.Shown(forest.StaticGroup));
  EXPECT_FALSE(s.Shown(s.Layer(2).StaticGroup));

  // Default: a tree (static), the cart (dynamic) and the stray tree; none for the hidden layer.
  const auto& defaults = s.Layer(0).Props;
  EXPECT_EQ(s.Scene.Parent(defaults[0].Instance), s.Layer(0).StaticGroup);
  EXPECT_EQ(s.Scene.Parent(defaults[1].Instance), s.Layer(0).DynamicGroup);
  EXPECT_TRUE(s.Scene.Get(defaults[0].Instance)->IsStatic);  // static-batched
  EXPECT_FALSE(s.Scene.Get(defaults[1].Instance)->IsStatic);
  EXPECT_EQ(s.Scene.Get(defaults[1].Instance)->Layer, "dynamic");
  ExpectNear(s.Scene.WorldPosition(defaults[1].Instance), {2, 0, 2});
  EXPECT_TRUE(s.Layer(2).Props[0].Instance.IsNone());
  // The prop with the empty slot and the one with the missing template have no instance.
  EXPECT_TRUE(s.Layer(1).Props[1].Instance.IsNone());
  EXPECT_TRUE(s.Layer(1).Props[2].Instance.IsNone());
  EXPECT_EQ(s.Props->PropInstances().size(), 4u);

  // Tags of instantiated props only.
  std::vector<std::string> tags;
  for (const auto& [tag, entry] : s.Props->GetPropTagInstanceDic()) {
    tags.push_back(tag);
    EXPECT_TRUE(s.Scene.IsAlive(entry.Instance));
    EXPECT_NE(entry.Template, nullptr);
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"cart", "oak", "stray"}));
}

TEST(PropPlacement, ASectionWithoutLayersPutsEveryPropOnTheShownDefaultLayer) {
  PropScene s;
  const auto data = ParseProps(R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [0, 0],
    "MatrixData": [)" + Matrix(0, 0, 0) + "," + Matrix(1, 0, 0) + "]}");
  s.Import(&data);
  ASSERT_EQ(s.Props->PropLayerDict.size(), 1u);
  EXPECT_EQ(s.Layer(0).LayerName, "Default");
  EXPECT_TRUE(s.Layer(0).Display);
  EXPECT_EQ(s.Props->PropInstances().size(), 2u);
  for (const SceneObjectId prop : s.Props->PropInstances()) EXPECT_TRUE(s.Shown(prop));

  // No props section at all: only the default layer, nothing loaded from the assets.
  PropScene empty;
  empty.Import(nullptr);
  EXPECT_EQ(empty.Templates.Batches, 0);
  EXPECT_TRUE(empty.Props->IsInit);
  EXPECT_TRUE(empty.Props->GetPropLayerLoadStatus("Default"));
}

TEST(PropPlacement, LayerOperations) {
  PropScene s;
  const auto data = ParseProps(LayeredProps);
  s.Import(&data);

  // Loading a hidden layer later; loading a loaded one changes nothing and says true.
  EXPECT_TRUE(s.Props->LoadPropLayer("Winter", false, true));
  EXPECT_TRUE(s.Props->GetPropLayerLoadStatus("Winter"));
  EXPECT_FALSE(s.Layer(2).Display);
  EXPECT_FALSE(s.Shown(s.Layer(2).Props[0].Instance));
  EXPECT_TRUE(s.Props->LoadPropLayer("Winter", true, true));
  EXPECT_FALSE(s.Layer(2).Display);
  EXPECT_FALSE(s.Props->LoadPropLayer("Nowhere", true, true));
  EXPECT_FALSE(s.Props->LoadPropLayer(42, true, true));

  // Toggling: a change says true, the same state says false; unknown names false.
  EXPECT_TRUE(s.Props->TogglePropLayer("Winter", true));
  EXPECT_TRUE(s.Shown(s.Layer(2).Props[0].Instance));
  EXPECT_FALSE(s.Props->TogglePropLayer("Winter", true));
  EXPECT_TRUE(s.Props->TogglePropLayer("Forest", false));
  EXPECT_FALSE(s.Shown(s.Layer(1).Props[0].Instance));
  EXPECT_FALSE(s.Props->TogglePropLayer("Nowhere", true));

  // Unloading destroys the instances at the end of the frame and keeps the display state.
  const SceneObjectId oak = s.Layer(1).Props[0].Instance;
  EXPECT_TRUE(s.Props->UnloadPropLayer("Forest"));
  EXPECT_FALSE(s.Props->GetPropLayerLoadStatus("Forest"));
  EXPECT_FALSE(s.Layer(1).Display);
  EXPECT_TRUE(s.Scene.IsAlive(oak));
  s.Scene.EndFrame();
  EXPECT_FALSE(s.Scene.IsAlive(oak));
  EXPECT_TRUE(s.Props->UnloadPropLayer("Forest"));  // not loaded: true, no change
  EXPECT_FALSE(s.Props->UnloadPropLayer("Nowhere"));
  // An unloaded layer toggles too; its groups are empty.
  EXPECT_TRUE(s.Props->TogglePropLayer("Forest", true));
  EXPECT_TRUE(s.Scene.Children(s.Layer(1).StaticGroup).empty());

  // Loading again a frame later makes new instances.
  EXPECT_TRUE(s.Props->LoadPropLayer("Forest", true, true));
  const SceneObjectId again = s.Layer(1).Props[0].Instance;
  EXPECT_TRUE(s.Scene.IsAlive(again));
  EXPECT_NE(again, oak);
  EXPECT_TRUE(s.Shown(again));
}

TEST(PropPlacement, UnloadAndLoadInOneFrameLeavesLiveProps) {
  PropScene s;
  const auto data = ParseProps(LayeredProps);
  s.Import(&data);
  ASSERT_TRUE(s.Props->UnloadPropLayer("Forest"));
  ASSERT_TRUE(s.Props->LoadPropLayer("Forest", true, true));
  s.Scene.EndFrame();  // the old instances go now
  const SceneObjectId oak = s.Layer(1).Props[0].Instance;
  EXPECT_TRUE(s.Scene.IsAlive(oak));
  ASSERT_TRUE(s.Props->GetPropTagInstanceDic().contains("oak"));
  EXPECT_EQ(s.Props->GetPropTagInstanceDic().at("oak").Instance, oak);
}

TEST(PropPlacement, DisabledPropsLoadButStayHidden) {
  PropScene s;
  s.Props->DisableProp = true;
  const auto data = ParseProps(LayeredProps);
  s.Import(&data);
  EXPECT_TRUE(s.Props->GetPropLayerLoadStatus("Forest"));
  EXPECT_TRUE(s.Layer(1).Display);
  EXPECT_FALSE(s.Shown(s.Layer(1).StaticGroup));
  EXPECT_FALSE(s.Shown(s.Layer(0).DynamicGroup));
  // Showing such a layer turns its display state off and reports the change.
  EXPECT_TRUE(s.Props->TogglePropLayer("Forest", true));
  EXPECT_FALSE(s.Layer(1).Display);
  EXPECT_FALSE(s.Shown(s.Layer(1).StaticGroup));
}

TEST(PropPlacement, TagTableFollowsUnloadAndReload) {
  PropScene s;
  std::vector<std::string> events;
  s.Props->SetTagListener([&](const std::string& tag, const PropTagEntry* entry) {
    events.push_back((entry != nullptr ? "+" : "-") + tag);
  });
  const auto data = ParseProps(LayeredProps);
  s.Import(&data);
  EXPECT_EQ(events, (std::vector<std::string>{"+cart", "+stray", "+oak"}));
  events.clear();

  ASSERT_TRUE(s.Props->UnloadPropLayer("Forest"));
  // Dropped at once, before the instance dies: nothing can be handed a prop that is going.
  EXPECT_FALSE(s.Props->GetPropTagInstanceDic().contains("oak"));
  EXPECT_EQ(events, (std::vector<std::string>{"-oak"}));
  s.Scene.EndFrame();
  for (const auto& [tag, entry] : s.Props->GetPropTagInstanceDic()) EXPECT_TRUE(s.Scene.IsAlive(entry.Instance)) << tag;

  ASSERT_TRUE(s.Props->LoadPropLayer("Forest", true, true));
  ASSERT_TRUE(s.Props->GetPropTagInstanceDic().contains("oak"));
  EXPECT_EQ(s.Props->GetPropTagInstanceDic().at("oak").Instance, s.Layer(1).Props[0].Instance);
  EXPECT_EQ(events.back(), "+oak");

  // A second import resets: every old instance is destroyed and its tag dropped first.
  const SceneObjectId cart = s.Props->GetPropTagInstanceDic().at("cart").Instance;
  s.Import(&data);
  EXPECT_FALSE(s.Scene.IsAlive(cart));
  ASSERT_TRUE(s.Props->GetPropTagInstanceDic().contains("cart"));
  EXPECT_TRUE(s.Scene.IsAlive(s.Props->GetPropTagInstanceDic().at("cart").Instance));
}

TEST(PropPlacement, ADuplicateTagKeepsTheFirstProp) {
  PropScene s;
  CapturingLogSink log;
  const auto data = ParseProps(R"({"PrefabsPath": ["Props/Tree"], "PrefabIds": [0, 0],
    "MatrixData": [)" + Matrix(1, 0, 0) + "," + Matrix(2, 0, 0) + R"(], "PropTags": ["gate", "gate"]})");
  s.Import(&data);
  EXPECT_TRUE(Logged(log, LogLevel::Error, "Multiple Prop Tag \"gate\" detected. Prop Tag should be unique."));
  EXPECT_EQ(s.Props->GetPropTagInstanceDic().at("gate").Instance, s.Layer(0).Props[0].Instance);
}

// Every index of the per-prop lists is checked; a bad one is logged with where it sits and its
// prop skipped, and the good props around it are placed.
TEST(PropPlacement, BadIndicesAreLoggedAndSkipped) {
  struct Case {
    const char* name;
    std::string section;
    std::size_t placed;
    const char* message;
  };
  const std::string three = Matrix(0, 0, 0) + "," + Matrix(1, 0, 0) + "," + Matrix(2, 0, 0);
  const Case cases[] = {
      {"prefab id past the end", R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [0, 1, 0], "MatrixData": [)" + three + "]}",
       2, "Props: PropsData.PrefabIds[1] is 1, not an index of the 1 entries of PrefabsPath; the prop is skipped"},
      {"negative prefab id", R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [-1, 0, 0], "MatrixData": [)" + three + "]}",
       2, "Props: PropsData.PrefabIds[0] is -1, not an index of the 1 entries of PrefabsPath; the prop is skipped"},
      {"no prefab list", R"({"PrefabIds": [0], "MatrixData": [)" + Matrix(0, 0, 0) + "]}", 0,
       "Props: PropsData.PrefabIds[0] is 0, not an index of the 0 entries of PrefabsPath; the prop is skipped"},
      {"short matrices", R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [0, 0, 0], "MatrixData": [)" + Matrix(0, 0, 0) + "]}",
       1, "Props: PropsData.MatrixData has 1 entries for 3 props; props 1 to 2 are skipped"},
      {"short layers", R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [0, 0, 0], "PropLayers": [0, 0], "MatrixData": [)" + three + "]}",
       2, "Props: PropsData.PropLayers has 2 entries for 3 props; props 2 to 2 are skipped"},
      {"a matrix element too large for a float",
       R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [0, 0], "MatrixData": [{"M03": 1e39}, {"M00": 1}]})", 1,
       "Props: PropsData.MatrixData[0] has an element that is not a finite float; the prop is skipped"},
      {"short tags", R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [0, 0, 0], "PropTags": ["a"], "MatrixData": [)" + three + "]}",
       1, "Props: PropsData.PropTags has 1 entries for 3 props; props 1 to 2 are skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropScene s;
    CapturingLogSink log;
    const auto data = ParseProps(c.section);
    s.Import(&data);
    EXPECT_EQ(s.Layer(0).Props.size(), c.placed);
    EXPECT_EQ(s.Props->PropInstances().size(), c.placed);
    EXPECT_TRUE(Logged(log, LogLevel::Warning, c.message));
  }
}

TEST(PropPlacement, LayerSettingWithIdZeroReplacesTheDefaultLayer) {
  PropScene s;
  const auto data = ParseProps(R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [0], "MatrixData": [)" +
                               Matrix(0, 0, 0) + R"(], "LayerSettings": {"Lx": {"name": "Base", "display": false}}})");
  s.Import(&data);
  ASSERT_EQ(s.Props->PropLayerDict.size(), 1u);
  EXPECT_EQ(s.Layer(0).LayerName, "Base");
  EXPECT_FALSE(s.Props->GetPropLayerLoadStatus("Base"));
  EXPECT_TRUE(s.Props->LoadPropLayer("Base", true, false));
  EXPECT_FALSE(s.Scene.Get(s.Layer(0).Props[0].Instance)->IsStatic);  // no static batching asked
}

TEST(PropPlacement, ItemsFromMatrices) {
  // Turned 90 degrees about y, scaled (2, 3, 4), at (5, 6, 7).
  Platform::Host::Matrix4 m = Platform::Host::Matrix4::Zero();
  m.At(2, 0) = -2.0f;  // column 0: +x turned onto -z
  m.At(1, 1) = 3.0f;
  m.At(0, 2) = 4.0f;  // column 2: +z turned onto +x
  m.At(0, 3) = 5.0f;
  m.At(1, 3) = 6.0f;
  m.At(2, 3) = 7.0f;
  m.At(3, 3) = 1.0f;
  const PropItem item = MakePropItem(nullptr, m, "t");
  ExpectNear(item.Position, {5, 6, 7});
  ExpectNear(item.Scale, {2, 3, 4});
  ExpectNear(item.Rotation * Vector3{0, 0, 1}, {1, 0, 0});
  ExpectNear(item.Rotation * Vector3{1, 0, 0}, {0, 0, -1});
  EXPECT_EQ(item.PropTag, "t");

  // Mirrored along x: the scale carries the sign, the rotation stays a rotation.
  Platform::Host::Matrix4 mirror;
  mirror.At(0, 0) = -1.0f;
  const PropItem mirrored = MakePropItem(nullptr, mirror, "");
  ExpectNear(mirrored.Scale, {-1, 1, 1});
  ExpectNear(mirrored.Rotation * Vector3{1, 0, 0}, {1, 0, 0});
}

TEST(PropPlacement, PropsOfAChunkAreaIncludeItsBounds) {
  PropScene s;
  const auto data = ParseProps(R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [0, 0, 0, 0],
    "MatrixData": [)" + Matrix(0, 0, 0) + "," + Matrix(4, 0, 4) + "," + Matrix(4.5f, 0, 2) + "," +
                               Matrix(2, 0, 4.01f) + "]}");
  s.Import(&data);
  const auto& instances = s.Props->PropInstances();
  EXPECT_EQ(s.Props->GetPropsFromChunkData({0, 0}, {4, 4}), (std::vector<SceneObjectId>{instances[0], instances[1]}));
  EXPECT_TRUE(s.Props->GetPropsFromChunkData({10, 10}, {1, 1}).empty());
  PropScene empty;
  EXPECT_TRUE(empty.Props->GetPropsFromChunkData({0, 0}, {100, 100}).empty());
}

}  // namespace
}  // namespace VORN::TileSystem
