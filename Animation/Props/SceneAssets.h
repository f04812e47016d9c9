#pragma once
// The asset types of prop and sprite units, each a node-tree XML file in the asset catalogue
// (format in README.md beside this file): prop templates (a tree of nodes with transforms and
// mesh renderers), still sprites, sprite atlases and animated sprite templates.
// RegisterSceneAssetTypes makes the asset system know them. Meshes and textures are named by
// address; the managers resolve them through hooks the host fills.
//
// Every reader refuses unknown elements and attributes, missing required values, bad numbers, a
// tree deeper than MaxTemplateDepth or larger than MaxTemplateNodes and a file larger than
// MaxSceneAssetBytes, with a SceneAssetError whose message names the element.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/host/HostMath.h"
#include "platform/types/Vector.h"

namespace VORN::ZQ_AnimationSystem {

class SceneAssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t MaxSceneAssetBytes = 4u << 20;
inline constexpr int MaxTemplateDepth = 32;
inline constexpr std::size_t MaxTemplateNodes = 4096;
inline constexpr std::size_t MaxRendererMaterials = 8;

struct PropTemplateMaterial {
  std::string Shader;   // a shader name the renderer knows
  std::string Texture;  // address of the main texture ("_MainTex"); empty for none
  std::optional<Platform::Host::Color> Tint;  // "_Tint"
};

struct PropTemplateRenderer {
  std::string Mesh;  // address of the mesh
  bool Enabled = true;
  std::vector<PropTemplateMaterial> Materials;  // at least one
};

struct PropTemplateNode {
  std::string Name;
  bool Active = true;
  Platform::Vector3 Position{};
  Platform::Quaternion Rotation{0.0f, 0.0f, 0.0f, 1.0f};
  Platform::Vector3 Scale{1.0f, 1.0f, 1.0f};
  std::int32_t Layer = 0;
  std::optional<PropTemplateRenderer> MeshRenderer;
  std::vector<PropTemplateNode> Children;
};

// A prop's scene template: one root node. Asset::Name is the template's own name.
class PropTemplate : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "PropTemplate";
  static constexpr std::string_view BaseTypeName = "Object";
  PropTemplateNode Root;
  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

// A still image: a region of a texture and its size in world units.
struct SpriteDescription {
  std::string Name;
  std::string Texture;  // address
  Platform::Vector2 Size{1.0f, 1.0f};
  Platform::Vector4 UvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

class SpriteAsset : public Platform::Asset {
 public:
  // "Sprite" is the media type of a plain image; a still sprite file is a world sprite.
  static constexpr std::string_view TypeName = "WorldSprite";
  static constexpr std::string_view BaseTypeName = "Object";
  SpriteDescription Sprite;  // Sprite.Name == Name
  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

class SpriteAtlasAsset : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "SpriteAtlas";
  static constexpr std::string_view BaseTypeName = "Object";
  std::vector<SpriteDescription> Sprites;  // names unique
  // The sprite of that name, or null.
  const SpriteDescription* GetSprite(std::string_view name) const;
  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

struct AnimatedSpriteStateDescription {
  std::string Name;
  std::int32_t Frames = 1;
  float FramesPerSecond = 10.0f;
  bool Loop = true;
};

// An animated sprite: a sheet of Columns x Rows cells and the states its controller plays.
class AnimatedSpriteTemplate : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "AnimatedSprite";
  static constexpr std::string_view BaseTypeName = "Object";
  std::string Texture;
  Platform::Vector2 Size{1.0f, 1.0f};  // one cell in world units
  std::int32_t Columns = 1;
  std::int32_t Rows = 1;
  std::vector<AnimatedSpriteStateDescription> States;
  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

// Makes the asset system know the four types above (idempotent).
void RegisterSceneAssetTypes();

}  // namespace VORN::ZQ_AnimationSystem
