// The prop and sprite asset files: what each reads, and every kind of bad file refused with a
// message naming the place.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Animation/Props/SceneAssets.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using ::testing::HasSubstr;

// Reads one template that sets nearly every attribute and one bare child, so both the parsed
// values and the optional parts are seen. FromFile is given the text itself.
TEST(PropTemplateFile, ReadsNodesRenderersAndMaterials) {
  const auto asset = std::static_pointer_cast<PropTemplate>(PropTemplate::FromFile(R"(<PropTemplate Name="tower">
      <!-- comments are skipped -->
      <Node Name="base" Position="1 2 3" Rotation="0 0.7071068 0 0.7071068" Scale="2 2 2" Layer="3" Active="false">
        <MeshRenderer Mesh="m/base" Enabled="0">
          <Material Shader="Props/MobileDiffuse" Texture="t/base" Tint="1 0.5 0 1"/>
          <Material Shader="Props/Shadow"/>
        </MeshRenderer>
        <Node Name="top"/>
      </Node></PropTemplate>)"));
  EXPECT_EQ(asset->Name, "tower");
  const PropTemplateNode& root = asset->Root;
  EXPECT_EQ(root.Name, "base");
  EXPECT_FALSE(root.Active);
  EXPECT_EQ(root.Position, (Platform::Vector3{1, 2, 3}));
  EXPECT_EQ(root.Scale, (Platform::Vector3{2, 2, 2}));
  EXPECT_EQ(root.Layer, 3);
  ASSERT_TRUE(root.MeshRenderer);
  // The file says 0 here while Active is written as false; both spellings are read as off.
  EXPECT_FALSE(root.MeshRenderer->Enabled);
  ASSERT_EQ(root.MeshRenderer->Materials.size(), 2u);
  EXPECT_EQ(root.MeshRenderer->Materials[0].Texture, "t/base");
  EXPECT_EQ(*root.MeshRenderer->Materials[0].Tint, (Platform::Host::Color{1, 0.5f, 0, 1}));
  // A material without a Tint attribute leaves the optional empty, so a reader can tell "no tint
  // given" from a white tint.
  EXPECT_FALSE(root.MeshRenderer->Materials[1].Tint);
  ASSERT_EQ(root.Children.size(), 1u);
  EXPECT_EQ(root.Children[0].Name, "top");
}

// A chain of nodes, each the only child of the one before, so the argument is exactly the depth
// reached.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<Node Name=\"n\">";
  for (int i = 0; i < depth; ++i) text += "</Node>";
  return text;
}

// Every refusal must be a SceneAssetError whose message contains the expected text. Many of the
// messages begin with a path such as PropTemplate/Node[0]/Light[0], where the index counts from 0.
TEST(PropTemplateFile, RefusesBadFilesNamingThePlace) {
  // The root plus MaxTemplateNodes children is exactly one node over the limit: 4097 against 4096.
  // The children lie side by side, so the depth limit is not what refuses this file.
  std::string wide = "<PropTemplate Name=\"w\"><Node Name=\"r\">";
  for (std::size_t i = 0; i < MaxTemplateNodes; ++i) wide += "<Node Name=\"c\"/>";
  wide += "</Node></PropTemplate>";
  // The filler alone is as long as the limit, so the elements around it push the text over. It
  // sits in a comment, which the reader otherwise skips, so only the size can be the reason for
  // refusal.
  std::string huge = "<PropTemplate Name=\"h\"><Node Name=\"r\"/><!--" + std::string(MaxSceneAssetBytes, 'x') + "--></PropTemplate>";
  // Each text has one defect, so the message shows which check caught it. The last one has a name
  // that is not valid UTF-8 and expects the complaint about the element: the odd bytes must not
  // get in the way of the report.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"<PropTemplate Name=\"a\"><Node Name=\"r\"><Light/></Node></PropTemplate>", "PropTemplate/Node[0]/Light[0]: unknown element"},
      {"<PropTemplate Name=\"a\"><Node Name=\"r\" Colour=\"red\"/></PropTemplate>", "PropTemplate/Node[0]: unknown attribute Colour"},
      {"<PropTemplate Name=\"a\"><Node Name=\"r\"><MeshRenderer Mesh=\"m\"/></Node></PropTemplate>",
       "PropTemplate/Node[0]/MeshRenderer[0]: a mesh renderer without a Material"},
      {"<PropTemplate Name=\"a\"><Node Name=\"r\"><MeshRenderer><Material Shader=\"s\"/></MeshRenderer></Node></PropTemplate>",
       "MeshRenderer[0]: the attribute Mesh is missing"},
      {"<PropTemplate Name=\"a\"><Node Name=\"r\" Position=\"1 2\"/></PropTemplate>", "\"1 2\" is not 3 finite numbers"},
      {"<PropTemplate Name=\"a\"><Node Name=\"r\" Position=\"1 2 nan\"/></PropTemplate>", "is not 3 finite numbers"},
      {"<PropTemplate Name=\"a\"><Node Name=\"r\" Scale=\"1 1 1 1\"/></PropTemplate>", "is not 3 finite numbers"},
      {"<PropTemplate Name=\"a\"><Node Name=\"r\" Layer=\"32\"/></PropTemplate>", "Layer \"32\" is not an integer from 0 to 31"},
      {"<PropTemplate Name=\"a\"><Node Name=\"r\" Active=\"yes\"/></PropTemplate>", "Active \"yes\" is not true or false"},
      {"<PropTemplate Name=\"a\"/>", "PropTemplate: no Node"},
      {"<PropTemplate Name=\"a\"><Node Name=\"r\"/><Node Name=\"s\"/></PropTemplate>", "PropTemplate/Node[1]: a second root Node"},
      {"<PropTemplate Name=\"a\">" + Nested(MaxTemplateDepth + 1) + "</PropTemplate>", "nested deeper than 32"},
      {wide, "more than 4096 nodes"},
      {huge, "more than the 4194304 allowed"},
      {"<PropTemplate Name=\"a\"><Node", "not well-formed XML"},
      {"<Template/>", "the root element is <Template>"},
      {"<PropTemplate Name=\"\xff\xfe\"><Node Name=\"r\"><Light/></Node></PropTemplate>", "unknown element"},
  };
  for (const auto& c : cases) {
    try {
      PropTemplate::FromFile(c.text);
      // Reached only if nothing was thrown. The text is cut to 120 characters because the wide and
      // huge cases would flood the output.
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 120);
    } catch (const SceneAssetError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text.substr(0, 120);
    }
  }
  // The deepest allowed tree still reads.
  EXPECT_NO_THROW(PropTemplate::FromFile("<PropTemplate Name=\"a\">" + Nested(MaxTemplateDepth) + "</PropTemplate>"));
}

// Three kinds of sprite file share the error type and the style of message: a single sprite, an
// atlas searched by name, and a sheet of frames with named states.
TEST(SpriteFiles, ReadStillAtlasAndAnimatedSprites) {
  const auto still = std::static_pointer_cast<SpriteAsset>(
      SpriteAsset::FromFile(R"(<Sprite Name="tree" Texture="t/tree" Size="1 2" Uv="0 0.5 0.5 0.5"/>)"));
  EXPECT_EQ(still->Name, "tree");
  EXPECT_EQ(still->Sprite.Size, (Platform::Vector2{1, 2}));
  EXPECT_EQ(still->Sprite.UvRect, (Platform::Vector4{0, 0.5f, 0.5f, 0.5f}));

  const auto atlas = std::static_pointer_cast<SpriteAtlasAsset>(SpriteAtlasAsset::FromFile(
      R"(<SpriteAtlas Name="units"><Sprite Name="a" Texture="t/u"/><Sprite Name="b" Texture="t/u" Size="2 2"/></SpriteAtlas>)"));
  ASSERT_NE(atlas->GetSprite("b"), nullptr);
  EXPECT_EQ(atlas->GetSprite("b")->Size, (Platform::Vector2{2, 2}));
  // An unknown name gives null instead of an error, so callers have to check the result.
  EXPECT_EQ(atlas->GetSprite("c"), nullptr);

  const auto animated = std::static_pointer_cast<AnimatedSpriteTemplate>(AnimatedSpriteTemplate::FromFile(
      R"(<AnimatedSprite Name="bird" Texture="t/bird" Columns="4" Rows="2"><State Name="bird" Frames="8" FramesPerSecond="4" Loop="false"/></AnimatedSprite>)"));
  ASSERT_EQ(animated->States.size(), 1u);
  // Eight frames fill the sheet of 4 columns by 2 rows completely, the highest count such a sheet
  // allows.
  EXPECT_EQ(animated->States[0].Frames, 8);
  EXPECT_FALSE(animated->States[0].Loop);

  // The frame limit comes from the sheet: with 2 columns and no Rows attribute there are 2 cells,
  // so 3 frames are refused with the range 1 to 2. Names must be unique within an atlas, since
  // GetSprite finds sprites by name.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {R"(<Sprite Name="a" Texture="t" Size="0 1"/>)", "Size must be positive"},
      {R"(<Sprite Name="a"/>)", "the attribute Texture is missing"},
      {R"(<SpriteAtlas Name="u"><Sprite Name="a" Texture="t"/><Sprite Name="a" Texture="t"/></SpriteAtlas>)",
       "SpriteAtlas/Sprite[1]: a second sprite named a"},
      {R"(<AnimatedSprite Name="b" Texture="t" Columns="2"><State Name="s" Frames="3"/></AnimatedSprite>)",
       "Frames \"3\" is not an integer from 1 to 2"},
      {R"(<AnimatedSprite Name="b" Texture="t"><State Name="s" FramesPerSecond="-1"/></AnimatedSprite>)",
       "FramesPerSecond must be positive"},
      {R"(<AnimatedSprite Name="b" Texture="t" Rows="100000"/>)", "Rows \"100000\" is not an integer from 1 to 256"},
  };
  for (const auto& c : cases) {
    try {
      // The space after Sprite matters: without it the text of an atlas would match here too and
      // go to the wrong reader.
      if (c.text.starts_with("<Sprite ")) SpriteAsset::FromFile(c.text);
      else if (c.text.starts_with("<SpriteAtlas")) SpriteAtlasAsset::FromFile(c.text);
      else AnimatedSpriteTemplate::FromFile(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SceneAssetError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
    }
  }
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
