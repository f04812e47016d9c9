#pragma once
// The template files of particle-system effects, trails and markers: node-tree XML files of the
// asset catalogue (formats in README.md beside this file), read into descriptions, and the
// builders that turn a description into what the effect managers load (ParticleEffectTemplate,
// TrailRenderer, MiscTemplate), resolving the addresses it names through the hooks the host fills.
//
// Every reader refuses unknown elements and attributes, missing required values or components,
// bad numbers, a tree deeper than MaxTemplateDepth or larger than MaxTemplateNodes and a file
// larger than MaxSceneAssetBytes, with a SceneAssetError whose message names the element path.
// Templates name no other template, so they cannot nest or form cycles.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Effects/MiscManager.h"
#include "Animation/Effects/ParticleSimulation.h"
#include "Animation/Effects/ParticleSystemManager.h"
#include "Animation/Effects/TrailManager.h"
#include "Animation/Props/PropModelManager.h"
#include "Animation/Props/SceneAssets.h"
#include "platform/assets/Asset.h"

namespace VORN::ZQ_AnimationSystem {

inline constexpr std::size_t MaxGradientKeys = 8;
inline constexpr std::int32_t MaxEffectParticles = 100000;

// A material a particle system or a trail is drawn with: a shader, the address of its main
// texture ("_MainTex"; empty: plain white) and its sheet's grid ("_ColCount", "_RowCount"), of
// which particles show the first cell.
struct EffectMaterialDescription {
  std::string Shader;
  std::string Texture;
  std::int32_t Columns = 1;
  std::int32_t Rows = 1;
};

struct ParticleSystemDescription {
  std::size_t Node = 0;  // depth-first index of the node it is on
  ParticleSystemSettings Settings;
  bool RendererEnabled = true;
  std::optional<EffectMaterialDescription> Material;
};

struct TrailDescription {
  float Time = 1.0f;
  float StartWidth = 1.0f;
  float EndWidth = 0.0f;
  Platform::Host::Color StartColor = Platform::Host::Colors::White;
  Platform::Host::Color EndColor = Platform::Host::Colors::White;
  TrailGradient Gradient;
  bool Emitting = true;
  bool Enabled = true;
  std::optional<EffectMaterialDescription> Material;
};

// A particle-system effect: a node tree, the particle systems on its nodes (at least one) and
// the nodes that carry a trail renderer, in depth-first node order.
class ParticleEffectFile : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "ParticleEffect";
  static constexpr std::string_view BaseTypeName = "Object";
  PropTemplateNode Root;
  std::vector<ParticleSystemDescription> Systems;
  struct Trail {
    std::size_t Node = 0;
    TrailDescription Settings;
  };
  std::vector<Trail> Trails;
  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

// A trail: one trail renderer.
class TrailTemplateFile : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "TrailTemplate";
  static constexpr std::string_view BaseTypeName = "Object";
  TrailDescription Trail;
  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

enum class MarkerBehaviourKind { Indicator, RallyPoint, Scaling, Particle };

// A marker: a node tree whose root carries the behaviour; the root's direct child named "mesh"
// is what the indicator, rally point and scaling behaviours animate. A MiscParticle marker may
// carry particle systems on its nodes (one per node, read as in a particle effect), which each
// copy restarts.
class MarkerTemplateFile : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "MarkerTemplate";
  static constexpr std::string_view BaseTypeName = "Object";
  PropTemplateNode Root;
  MarkerBehaviourKind Behaviour = MarkerBehaviourKind::Indicator;
  // The behaviour's settings (GeneralMiscAnimation's defaults unless authored).
  float ScalingUpTime = 0.5f;
  Platform::Vector3 RotateVector{0.0f, 360.0f, 0.0f};
  float RotateTimeEachRound = 3.0f;
  float MoveTime = 0.5f;
  float Delay = 0.3f;
  float TotalTime = 0.0f;
  std::vector<ParticleSystemDescription> Systems;
  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

// Makes the asset system know the three types above (idempotent).
void RegisterEffectTemplateTypes();

// The builders resolve meshes and textures through the LoadMesh and LoadTexture hooks of
// `assets` (either may be empty: no mesh, a white texture).
// The material of a description: its shader, "_MainTex", "_ColCount", "_RowCount" and
// "_Animated" 0 (one still cell).
Platform::Host::Material BuildEffectMaterial(const EffectMaterialDescription& description, const PropDrawAssets& assets);
// The template a particle-system manager loads.
std::shared_ptr<const ParticleEffectTemplate> BuildParticleEffect(const ParticleEffectFile& file,
                                                                  const PropDrawAssets& assets);
// The authored ribbon a trail manager loads.
std::unique_ptr<TrailRenderer> BuildTrail(const TrailDescription& description, const PropDrawAssets& assets);
// The marker a marker manager loads, with the file's particle systems as its Particles; a
// MiscParticle behaviour restarts what `findSystems` finds (empty: the marker manager finds the
// template's own systems).
MiscTemplate BuildMarker(const MarkerTemplateFile& file, const PropDrawAssets& assets,
                         MarkerParticleFinder findSystems = {});

}  // namespace VORN::ZQ_AnimationSystem
