/*
 * Turns the XML text of prop templates, sprites, atlases and animated sprites into asset objects.
 * Each FromFile parses the text, checks the root element, fills a fresh asset and returns it as
 * the base type. Input is checked as it is read, and a failed check abandons the half-built asset,
 * so a caller gets a complete one or an error. The still-sprite and atlas readers share one sprite
 * parser. RegisterSceneAssetTypes has to run before the asset system can know these types.
 */
#include "Animation/Props/SceneAssets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <set>
#include <utility>

#include <pugixml.hpp>

#include "Animation/Props/SceneXml.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using namespace SceneXml;

// Serves both a file's root element and an atlas child, so it checks attributes itself and its
// callers need not.
SpriteDescription ReadSprite(const pugi::xml_node& node) {
  CheckAttributes(node, {"Name", "Texture", "Size", "Uv"});
  ForEachElement(node, [](const pugi::xml_node& child) { Fail(child, "unknown element"); });
  SpriteDescription sprite;
  sprite.Name = Required(node, "Name");
  sprite.Texture = Required(node, "Texture");
  sprite.Size = Vector2Or(node, "Size", {1.0f, 1.0f});
  sprite.UvRect = Vector4Or(node, "Uv", {0.0f, 0.0f, 1.0f, 1.0f});
  // The negated form also refuses NaN, which a plain "<= 0" test would let through.
  if (!(sprite.Size.x > 0.0f && sprite.Size.y > 0.0f)) Fail(node, "Size must be positive");
  return sprite;
}

}  // namespace

std::shared_ptr<Platform::Asset> PropTemplate::FromFile(std::string contents) {
  // pugixml nodes are non-owning handles into the document, so it must live as long as root is
  // used.
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "PropTemplate");
  CheckAttributes(root, {"Name"});
  auto asset = std::make_shared<PropTemplate>();
  asset->Name = Required(root, "Name");
  std::size_t count = 0;
  bool haveRoot = false;
  ForEachElement(root, [&](const pugi::xml_node& child) {
    if (std::string_view(child.name()) != "Node") Fail(child, "unknown element");
    if (haveRoot) Fail(child, "a second root Node");
    // The root node counts as depth 1, and count starts at zero for each file.
    asset->Root = ReadNode(child, 1, count);
    haveRoot = true;
  });
  if (!haveRoot) Fail(root, "no Node");
  return asset;
}

std::shared_ptr<Platform::Asset> SpriteAsset::FromFile(std::string contents) {
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "Sprite");
  auto asset = std::make_shared<SpriteAsset>();
  asset->Sprite = ReadSprite(root);
  asset->Name = asset->Sprite.Name;
  return asset;
}

// Linear, case-sensitive search. The pointer refers into Sprites, so changing that vector can
// invalidate it.
const SpriteDescription* SpriteAtlasAsset::GetSprite(std::string_view name) const {
  const auto found = std::find_if(Sprites.begin(), Sprites.end(), [&](const SpriteDescription& s) { return s.Name == name; });
  return found == Sprites.end() ? nullptr : &*found;
}

std::shared_ptr<Platform::Asset> SpriteAtlasAsset::FromFile(std::string contents) {
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "SpriteAtlas");
  CheckAttributes(root, {"Name"});
  auto asset = std::make_shared<SpriteAtlasAsset>();
  asset->Name = Required(root, "Name");
  std::set<std::string, std::less<>> names;
  ForEachElement(root, [&](const pugi::xml_node& child) {
    if (std::string_view(child.name()) != "Sprite") Fail(child, "unknown element");
    // Tested before the append, so sprite 4096 is accepted and sprite 4097 fails.
    if (asset->Sprites.size() == MaxTemplateNodes) Fail(child, "more than " + std::to_string(MaxTemplateNodes) + " sprites");
    SpriteDescription sprite = ReadSprite(child);
    // The name is copied into the set here, before the sprite is moved from below.
    if (!names.insert(sprite.Name).second) Fail(child, "a second sprite named " + sprite.Name);
    asset->Sprites.push_back(std::move(sprite));
  });
  return asset;
}

std::shared_ptr<Platform::Asset> AnimatedSpriteTemplate::FromFile(std::string contents) {
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "AnimatedSprite");
  CheckAttributes(root, {"Name", "Texture", "Size", "Columns", "Rows"});
  auto asset = std::make_shared<AnimatedSpriteTemplate>();
  asset->Name = Required(root, "Name");
  asset->Texture = Required(root, "Texture");
  asset->Size = Vector2Or(root, "Size", {1.0f, 1.0f});
  if (!(asset->Size.x > 0.0f && asset->Size.y > 0.0f)) Fail(root, "Size must be positive");
  asset->Columns = IntOr(root, "Columns", 1, 1, 256);
  asset->Rows = IntOr(root, "Rows", 1, 1, 256);
  ForEachElement(root, [&](const pugi::xml_node& child) {
    if (std::string_view(child.name()) != "State") Fail(child, "unknown element");
    if (asset->States.size() == MaxTemplateNodes) Fail(child, "more than " + std::to_string(MaxTemplateNodes) + " states");
    CheckAttributes(child, {"Name", "Frames", "FramesPerSecond", "Loop"});
    AnimatedSpriteStateDescription state;
    state.Name = Required(child, "Name");
    // The sheet's cell count caps the frames, so Columns and Rows must be read before the states:
    // a 4 x 2 sheet allows 1 to 8.
    state.Frames = IntOr(child, "Frames", 1, 1, asset->Columns * asset->Rows);
    state.FramesPerSecond = FloatOr(child, "FramesPerSecond", 10.0f);
    if (!(state.FramesPerSecond > 0.0f)) Fail(child, "FramesPerSecond must be positive");
    state.Loop = BoolOr(child, "Loop", true);
    asset->States.push_back(std::move(state));
  });
  return asset;
}

void RegisterSceneAssetTypes() {
  static std::once_flag once;
  // If a registration throws, the flag stays unset and the next call starts again from the first
  // type.
  std::call_once(once, [] {
    Platform::AssetTypes::Register<PropTemplate>();
    Platform::AssetTypes::Register<SpriteAsset>();
    Platform::AssetTypes::Register<SpriteAtlasAsset>();
    Platform::AssetTypes::Register<AnimatedSpriteTemplate>();
  });
}

}  // namespace VORN::ZQ_AnimationSystem
