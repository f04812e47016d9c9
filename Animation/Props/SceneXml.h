#pragma once
// The reading helpers every node-tree XML file of ours shares (prop and sprite files here, effect
// templates in ../Effects/): the bounded parse, element paths for messages, attribute checks and
// typed attribute values, and the reader of one node subtree with its transform and mesh
// renderer. Every failure throws SceneAssetError naming the element path.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "Animation/Props/SceneAssets.h"

namespace VORN::ZQ_AnimationSystem::SceneXml {

// The path of an element for messages: "PropTemplate/Node[0]/Node[2]".
std::string PathOf(const pugi::xml_node& node);
[[noreturn]] void Fail(const pugi::xml_node& node, const std::string& message);
// Parses `contents` (at most MaxSceneAssetBytes) and returns its root element, which must be
// `rootName`.
pugi::xml_node ParseRoot(pugi::xml_document& document, const std::string& contents, const char* rootName);
// Refuses an attribute outside `allowed`.
void CheckAttributes(const pugi::xml_node& node, std::initializer_list<std::string_view> allowed);
// A required, non-empty attribute.
std::string Required(const pugi::xml_node& node, const char* name);
// `count` finite numbers separated by spaces.
std::vector<float> Floats(const pugi::xml_node& node, const char* name, std::size_t count);
float FloatOr(const pugi::xml_node& node, const char* name, float fallback);
std::int32_t IntOr(const pugi::xml_node& node, const char* name, std::int32_t fallback, std::int32_t lo, std::int32_t hi);
bool BoolOr(const pugi::xml_node& node, const char* name, bool fallback);
Platform::Vector2 Vector2Or(const pugi::xml_node& node, const char* name, Platform::Vector2 fallback);
Platform::Vector3 Vector3Or(const pugi::xml_node& node, const char* name, Platform::Vector3 fallback);
Platform::Vector4 Vector4Or(const pugi::xml_node& node, const char* name, Platform::Vector4 fallback);

// Elements only: text, comments and processing instructions are skipped.
template <class Visit>
void ForEachElement(const pugi::xml_node& node, Visit&& visit) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_element) visit(child);
  }
}

// Reads one child element of a node that is neither a Node nor a MeshRenderer (a component of
// another file format); returns false for an element it does not know. `nodeIndex` is the
// node's index in the file's depth-first order (0: the root).
using ExtraElementReader = std::function<bool(const pugi::xml_node& child, std::size_t nodeIndex)>;

// Reads a node and its subtree (depth 1 for a root, at most MaxTemplateDepth); `count` counts
// the nodes of the whole file against MaxTemplateNodes.
PropTemplateNode ReadNode(const pugi::xml_node& node, int depth, std::size_t& count,
                          const ExtraElementReader& extra = {});

}  // namespace VORN::ZQ_AnimationSystem::SceneXml
