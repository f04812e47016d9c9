#include "Animation/Props/SceneAssets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <set>
#include <utility>

#include <pugixml.hpp>

namespace VORN::ZQ_AnimationSystem {
namespace {

// The path of an element for messages: "PropTemplate/Node[0]/Node[2]".
std::string PathOf(const pugi::xml_node& node) {
  std::string path;
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    std::string part = n.name();
    if (n.parent() && n.parent().type() == pugi::node_element) {
      int index = 0;
      for (pugi::xml_node s = n.previous_sibling(n.name()); s; s = s.previous_sibling(n.name())) ++index;
      part += "[" + std::to_string(index) + "]";
    }
    path = path.empty() ? part : part + "/" + path;
  }
  return path;
}

[[noreturn]] void Fail(const pugi::xml_node& node, const std::string& message) {
  throw SceneAssetError(PathOf(node) + ": " + message);
}

pugi::xml_node ParseRoot(pugi::xml_document& document, const std::string& contents, const char* rootName) {
  if (contents.size() > MaxSceneAssetBytes) {
    throw SceneAssetError("the file has " + std::to_string(contents.size()) + " bytes, more than the " +
                          std::to_string(MaxSceneAssetBytes) + " allowed");
  }
  const pugi::xml_parse_result result =
      document.load_buffer(contents.data(), contents.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    throw SceneAssetError("not well-formed XML at byte " + std::to_string(result.offset) + ": " + result.description());
  }
  const pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) != rootName) {
    throw SceneAssetError(std::string("the root element is <") + root.name() + ">, not <" + rootName + ">");
  }
  return root;
}

// Refuses an attribute outside `allowed`.
void CheckAttributes(const pugi::xml_node& node, std::initializer_list<std::string_view> allowed) {
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    if (std::find(allowed.begin(), allowed.end(), std::string_view(attribute.name())) == allowed.end()) {
      Fail(node, std::string("unknown attribute ") + attribute.name());
    }
  }
}

std::string Required(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute || !*attribute.value()) Fail(node, std::string("the attribute ") + name + " is missing");
  return attribute.value();
}

// `count` finite numbers separated by spaces.
std::vector<float> Floats(const pugi::xml_node& node, const char* name, std::size_t count) {
  const std::string text = node.attribute(name).value();
  std::vector<float> values;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    float value = 0.0f;
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc{} || !std::isfinite(value) || (next < end && *next != ' ')) {
      Fail(node, std::string(name) + " \"" + text + "\" is not " + std::to_string(count) + " finite numbers");
    }
    values.push_back(value);
    p = next;
    if (values.size() > count) break;
  }
  if (values.size() != count) {
    Fail(node, std::string(name) + " \"" + text + "\" is not " + std::to_string(count) + " finite numbers");
  }
  return values;
}

float FloatOr(const pugi::xml_node& node, const char* name, float fallback) {
  return node.attribute(name) ? Floats(node, name, 1)[0] : fallback;
}

std::int32_t IntOr(const pugi::xml_node& node, const char* name, std::int32_t fallback, std::int32_t lo, std::int32_t hi) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return fallback;
  const std::string text = attribute.value();
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < lo || value > hi) {
    Fail(node, std::string(name) + " \"" + text + "\" is not an integer from " + std::to_string(lo) + " to " +
                   std::to_string(hi));
  }
  return value;
}

bool BoolOr(const pugi::xml_node& node, const char* name, bool fallback) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return fallback;
  const std::string_view text = attribute.value();
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  Fail(node, std::string(name) + " \"" + std::string(text) + "\" is not true or false");
}

Platform::Vector2 Vector2Or(const pugi::xml_node& node, const char* name, Platform::Vector2 fallback) {
  if (!node.attribute(name)) return fallback;
  const std::vector<float> v = Floats(node, name, 2);
  return {v[0], v[1]};
}

Platform::Vector3 Vector3Or(const pugi::xml_node& node, const char* name, Platform::Vector3 fallback) {
  if (!node.attribute(name)) return fallback;
  const std::vector<float> v = Floats(node, name, 3);
  return {v[0], v[1], v[2]};
}

Platform::Vector4 Vector4Or(const pugi::xml_node& node, const char* name, Platform::Vector4 fallback) {
  if (!node.attribute(name)) return fallback;
  const std::vector<float> v = Floats(node, name, 4);
  return {v[0], v[1], v[2], v[3]};
}

// Elements only: text, comments and processing instructions are skipped.
template <class Visit>
void ForEachElement(const pugi::xml_node& node, Visit&& visit) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_element) visit(child);
  }
}

PropTemplateMaterial ReadMaterial(const pugi::xml_node& node) {
  CheckAttributes(node, {"Shader", "Texture", "Tint"});
  ForEachElement(node, [](const pugi::xml_node& child) { Fail(child, "unknown element"); });
  PropTemplateMaterial material;
  material.Shader = Required(node, "Shader");
  material.Texture = node.attribute("Texture").value();
  if (node.attribute("Tint")) {
    const Platform::Vector4 t = Vector4Or(node, "Tint", {});
    material.Tint = Platform::Host::Color{t.x, t.y, t.z, t.w};
  }
  return material;
}

PropTemplateRenderer ReadRenderer(const pugi::xml_node& node) {
  CheckAttributes(node, {"Mesh", "Enabled"});
  PropTemplateRenderer renderer;
  renderer.Mesh = Required(node, "Mesh");
  renderer.Enabled = BoolOr(node, "Enabled", true);
  ForEachElement(node, [&](const pugi::xml_node& child) {
    if (std::string_view(child.name()) != "Material") Fail(child, "unknown element");
    if (renderer.Materials.size() == MaxRendererMaterials) {
      Fail(child, "more than " + std::to_string(MaxRendererMaterials) + " materials");
    }
    renderer.Materials.push_back(ReadMaterial(child));
  });
  if (renderer.Materials.empty()) Fail(node, "a mesh renderer without a Material");
  return renderer;
}

// Reads a node and its subtree; `count` counts the nodes of the whole template.
PropTemplateNode ReadNode(const pugi::xml_node& node, int depth, std::size_t& count) {
  if (depth > MaxTemplateDepth) Fail(node, "nodes nested deeper than " + std::to_string(MaxTemplateDepth));
  if (++count > MaxTemplateNodes) Fail(node, "more than " + std::to_string(MaxTemplateNodes) + " nodes");
  CheckAttributes(node, {"Name", "Active", "Position", "Rotation", "Scale", "Layer"});
  PropTemplateNode out;
  out.Name = Required(node, "Name");
  out.Active = BoolOr(node, "Active", true);
  out.Position = Vector3Or(node, "Position", {});
  const Platform::Vector4 r = Vector4Or(node, "Rotation", {0.0f, 0.0f, 0.0f, 1.0f});
  out.Rotation = {r.x, r.y, r.z, r.w};
  out.Scale = Vector3Or(node, "Scale", {1.0f, 1.0f, 1.0f});
  out.Layer = IntOr(node, "Layer", 0, 0, 31);
  ForEachElement(node, [&](const pugi::xml_node& child) {
    const std::string_view name = child.name();
    if (name == "Node") {
      out.Children.push_back(ReadNode(child, depth + 1, count));
    } else if (name == "MeshRenderer") {
      if (out.MeshRenderer) Fail(child, "a second MeshRenderer on one node");
      out.MeshRenderer = ReadRenderer(child);
    } else {
      Fail(child, "unknown element");
    }
  });
  return out;
}

SpriteDescription ReadSprite(const pugi::xml_node& node) {
  CheckAttributes(node, {"Name", "Texture", "Size", "Uv"});
  ForEachElement(node, [](const pugi::xml_node& child) { Fail(child, "unknown element"); });
  SpriteDescription sprite;
  sprite.Name = Required(node, "Name");
  sprite.Texture = Required(node, "Texture");
  sprite.Size = Vector2Or(node, "Size", {1.0f, 1.0f});
  sprite.UvRect = Vector4Or(node, "Uv", {0.0f, 0.0f, 1.0f, 1.0f});
  if (!(sprite.Size.x > 0.0f && sprite.Size.y > 0.0f)) Fail(node, "Size must be positive");
  return sprite;
}

}  // namespace

std::shared_ptr<Platform::Asset> PropTemplate::FromFile(std::string contents) {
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
    if (asset->Sprites.size() == MaxTemplateNodes) Fail(child, "more than " + std::to_string(MaxTemplateNodes) + " sprites");
    SpriteDescription sprite = ReadSprite(child);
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
  std::call_once(once, [] {
    Platform::AssetTypes::Register<PropTemplate>();
    Platform::AssetTypes::Register<SpriteAsset>();
    Platform::AssetTypes::Register<SpriteAtlasAsset>();
    Platform::AssetTypes::Register<AnimatedSpriteTemplate>();
  });
}

}  // namespace VORN::ZQ_AnimationSystem
