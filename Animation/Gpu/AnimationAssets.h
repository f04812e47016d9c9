#pragma once
// The asset types that carry GPU-animated models: the model catalogue, one unit data asset per
// model and the mesh-effect collection. Each is a node-tree XML file in the asset catalogue
// (format in README.md beside this file); RegisterGpuAnimationAssetTypes makes the asset system
// know them. The blob itself is a TextAsset (a file's bytes, unchanged) that a unit data names by
// address. Meshes, textures and materials are named by address too; the drawing resolves them.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/types/Vector.h"

namespace VORN::ZQ_AnimationSystem {

// A file of one of the types below that cannot be read; the message says where.
class AnimationAssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The catalogue of model names and their asset addresses, as parallel lists (entry i of a name
// list belongs to entry i of its address list).
class AnimationModelCollection : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "AnimationModelCollection";
  static constexpr std::string_view BaseTypeName = "Object";
  static constexpr std::string_view AssetPath = "Assets/BakedAssets/Preset/AnimationModelCollection.asset";

  std::vector<std::string> GpuAnimationNameList, GpuAnimationAddressList;
  std::vector<std::string> ParticleNameList, ParticleAddressList;
  std::vector<std::int32_t> ParticleTypeList;
  std::map<std::string, std::int32_t> ParticleNameIdDict;
  std::vector<std::string> BeamNameList, BeamAddressList;
  std::vector<std::string> SoundNameList, SoundAddressList;
  std::vector<std::string> PropNameList, PropAddressList;
  std::vector<std::string> AnimatedSpriteNameList, AnimatedSpriteAddressList;
  std::vector<std::string> SpriteNameList, SpriteAddressList;
  std::vector<std::string> UiAtlasNameList, UiAtlasAddressList;
  std::vector<std::string> AtlasSpriteNameList, SpriteAtlasList;
  std::vector<std::string> FontNameList, FontAddressList;

  // Empties the GPU, particle (all four), beam and sound lists; the others stay.
  void Init();

  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

// One model: its blob, mesh, colour texture, bounds and drawing settings.
class AnimationUnitData : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "AnimationUnitData";
  static constexpr std::string_view BaseTypeName = "Object";

  // Name is the model's name (Asset::Name).
  std::string RawAnimationData;  // address of the blob (a TextAsset); empty for a static model
  std::string SourceMesh;        // address of the mesh; empty for none
  std::string Texture;           // address of the colour texture; empty for none
  // Informational; nothing at run time reads them.
  std::vector<std::string> AttachmentNames, AnimationClipNames, AnimationEvents;
  Platform::Vector3 UnitCenterPos;  // bounding sphere of the model
  float UnitRadius = 0.0f;
  std::vector<Platform::Vector3> AttachmentBindpose;  // rest position per attachment, model space
  std::int32_t Layer = 0;
  bool Transparent = false;
  bool HideShadow = false;  // the model never gets a shadow pass
  float ShadowHeight = 0.015f;
  float ShadowLightOffset = 0.0f;
  std::int32_t RenderQueueOffset = 0;
  bool UseTeamColor = false;

  bool IsStatic() const noexcept { return RawAnimationData.empty(); }
  // The blob asset's name: the last part of its address without the extension
  // ("Assets/Units/knight_anim.bytes" -> "knight_anim"); empty for a static model.
  std::string RawAnimationDataName() const;

  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

// One look of a model: a material per pass. A mesh effect's id is its position in the collection.
struct MeshEffect {
  std::string EffectName;  // unique within the collection
  std::int32_t PassCount = 0;
  std::vector<std::string> MatList;        // material addresses for animated models, one per pass
  std::vector<bool> IsShadowMat;           // per pass: a shadow pass
  std::vector<std::string> StaticMatList;  // material addresses for static models, one per pass
};

class MeshEffectCollection : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "MeshEffectCollection";
  static constexpr std::string_view BaseTypeName = "Object";
  static constexpr std::string_view AssetPath = "Assets/BakedAssets/Preset/MeshEffectCollection.asset";

  std::vector<MeshEffect> MeshEffectList;  // id 0 is the plain look

  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

// Makes the asset system know the three types above (idempotent).
void RegisterGpuAnimationAssetTypes();

}  // namespace VORN::ZQ_AnimationSystem
