/*
 * Turns XML text into template nodes and stops at the first thing it does not accept. ParseRoot
 * checks size, syntax and root name; ReadNode then walks the elements depth first, handing mesh
 * renderers to ReadRenderer and elements it does not know to the caller's reader. The typed
 * readers share one rule: a missing attribute gives the fallback, while one that is present but
 * malformed is an error. Failures inside the tree go through Fail, which puts the element's path
 * before the message.
 */
#include "Animation/Props/SceneXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace VORN::ZQ_AnimationSystem::SceneXml {
namespace {

PropTemplateMaterial ReadMaterial(const pugi::xml_node& node) {
  CheckAttributes(node, {"Shader", "Texture", "Tint"});
  ForEachElement(node, [](const pugi::xml_node& child) { Fail(child, "unknown element"); });
  PropTemplateMaterial material;
  material.Shader = Required(node, "Shader");
  // Texture is optional: a missing attribute reads as an empty string, the same as an empty one.
  material.Texture = node.attribute("Texture").value();
  // Without a Tint the material keeps the default of PropTemplateMaterial, so the empty fallback
  // passed below is never used.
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
    // Tested before the push, so a list of exactly MaxRendererMaterials passes and the error names
    // the first element too many.
    if (renderer.Materials.size() == MaxRendererMaterials) {
      Fail(child, "more than " + std::to_string(MaxRendererMaterials) + " materials");
    }
    renderer.Materials.push_back(ReadMaterial(child));
  });
  if (renderer.Materials.empty()) Fail(node, "a mesh renderer without a Material");
  return renderer;
}

}  // namespace

// The path of an element for messages: "PropTemplate/Node[0]/Node[2]".
std::string PathOf(const pugi::xml_node& node) {
  std::string path;
  // Climbs from the element to the root and puts each part in front of the path; the document node
  // above the root is not an element and ends the loop.
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    std::string part = n.name();
    if (n.parent() && n.parent().type() == pugi::node_element) {
      int index = 0;
      // Counts only earlier siblings of the same name: a Node that follows one Node and one
      // MeshRenderer is Node[1]. The root gets no index.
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
  // Checked before parsing, so an oversized text never reaches the parser.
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
  // The returned node is a handle into `document`, which must outlive it and everything read
  // through it. The parser works on its own copy of `contents`.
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
  // An attribute with an empty value counts as missing too.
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
    // The number must end at a space or at the end of the text, so "1,2" fails at the comma. The
    // finite test is needed because from_chars accepts "inf" and "nan".
    if (error != std::errc{} || !std::isfinite(value) || (next < end && *next != ' ')) {
      Fail(node, std::string(name) + " \"" + text + "\" is not " + std::to_string(count) + " finite numbers");
    }
    values.push_back(value);
    p = next;
    // One value too many already decides the result, so the rest of a long text is not read; the
    // size test below then reports it.
    if (values.size() > count) break;
  }
  // Also catches too few values, including a missing or empty attribute, which yields none.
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
  // The whole text must be used up: "3.5" stops at the point and " 3" fails at the space. Both
  // limits are allowed values.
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
  // Fail never returns, so this path needs no return value.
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

PropTemplateNode ReadNode(const pugi::xml_node& node, int depth, std::size_t& count, const ExtraElementReader& extra) {
  // Checked before any child is read, which bounds the recursion.
  if (depth > MaxTemplateDepth) Fail(node, "nodes nested deeper than " + std::to_string(MaxTemplateDepth));
  if (++count > MaxTemplateNodes) Fail(node, "more than " + std::to_string(MaxTemplateNodes) + " nodes");
  // Taken before the children raise the shared `count`. A root with two child nodes, the first
  // having one child itself, gets 0; the first child gets 1, the grandchild 2 and the second child
  // 3.
  const std::size_t index = count - 1;
  CheckAttributes(node, {"Name", "Active", "Position", "Rotation", "Scale", "Layer"});
  PropTemplateNode out;
  out.Name = Required(node, "Name");
  out.Active = BoolOr(node, "Active", true);
  out.Position = Vector3Or(node, "Position", {});
  // The fallback is x, y, z, w of the identity, so a node without a Rotation is not turned.
  const Platform::Vector4 r = Vector4Or(node, "Rotation", {0.0f, 0.0f, 0.0f, 1.0f});
  out.Rotation = {r.x, r.y, r.z, r.w};
  out.Scale = Vector3Or(node, "Scale", {1.0f, 1.0f, 1.0f});
  out.Layer = IntOr(node, "Layer", 0, 0, 31);
  ForEachElement(node, [&](const pugi::xml_node& child) {
    const std::string_view name = child.name();
    if (name == "Node") {
      out.Children.push_back(ReadNode(child, depth + 1, count, extra));
    } else if (name == "MeshRenderer") {
      if (out.MeshRenderer) Fail(child, "a second MeshRenderer on one node");
      out.MeshRenderer = ReadRenderer(child);
    } else if (!extra || !extra(child, index)) {
      Fail(child, "unknown element");
    }
  });
  return out;
}


}  // namespace VORN::ZQ_AnimationSystem::SceneXml
