#pragma once
// A GPU animation manager on the recording renderer with a small asset catalogue: six mesh
// effects (the plain look "plain" and "fx1" .. "fx5", each a main and a shadow pass), one baked
// blob (idle 10 frames at clip index 0, walk 20 frames at index 1) and the models a test asks
// for. Materials resolve from their address ("unit_main", "fx3_main", "unit_shadow", ...) to a
// material of that name on the animated, static or shadow shader; "missing_*" addresses do not
// resolve. Meshes resolve to a triangle, textures to id 77.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/device/Device.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "tests/Animation/GpuBlobWriter.h"

namespace VORN::ZQ_AnimationSystem::Testing {

inline constexpr Platform::Host::TextureId SceneTexture = 77;

struct SceneModel {
  std::string Name{};
  bool Animated = true;
  bool HideShadow = false;
  bool Transparent = false;
  bool HasMesh = true;
  bool UseTeamColor = false;
  float UnitRadius = 1.0f;
  std::string Extra{};  // more attributes of the unit data, as written
};

// Device facts of a desktop with plenty of memory; `instancing` chooses the draw path.
inline Platform::DeviceFacts SceneFacts(bool instancing = true) {
  Platform::DeviceFacts facts;
  facts.SystemMemorySizeMb = 8192;
  facts.SupportsInstancing = instancing;
  return facts;
}

class GpuDrawScene {
 public:
  // Draws on `target` when given (it must outlive the scene), else on the scene's recorder.
  // `blob` replaces the bytes of the scene's blob.
  explicit GpuDrawScene(const std::vector<SceneModel>& models, Platform::DeviceFacts facts = SceneFacts(),
                        std::string meshEffects = DefaultMeshEffects(), Platform::Host::Renderer* target = nullptr,
                        std::optional<std::vector<std::uint8_t>> blob = std::nullopt)
      : m_facts(std::move(facts)),
        m_catalog(m_folder.Path()),
        m_preferences(m_folder.Path() / "prefs.json"),
        m_target(target ? target : &m_renderer) {
    VivideUtil::Reinitialize();
    RegisterGpuAnimationAssetTypes();
    m_folder.WriteFile("mesh_effects.xml", meshEffects);
    std::string catalogue = "<AnimationModelCollection>";
    std::string assets = R"({"assets": [
        {"address": "Assets/BakedAssets/Preset/MeshEffectCollection.asset", "type": "MeshEffectCollection", "file": "mesh_effects.xml"},
        {"address": "Assets/BakedAssets/Preset/AnimationModelCollection.asset", "type": "AnimationModelCollection", "file": "models.xml"},
        {"address": "Assets/Units/soldier_anim.bytes", "type": "TextAsset", "file": "soldier_anim.bytes"})";
    for (const SceneModel& model : models) {
      const std::string address = "Assets/Units/" + model.Name + ".unit";
      catalogue += "<GpuAnimation Name=\"" + model.Name + "\" Address=\"" + address + "\"/>";
      assets += ",\n{\"address\": \"" + address + "\", \"type\": \"AnimationUnitData\", \"file\": \"" + model.Name + ".unit\"}";
      std::string unit = "<AnimationUnitData Name=\"" + model.Name + "\"";
      if (model.Animated) unit += " RawAnimationData=\"Assets/Units/soldier_anim.bytes\"";
      if (model.HasMesh) unit += " SourceMesh=\"mesh/" + model.Name + "\"";
      unit += " Texture=\"tex/" + model.Name + "\" UnitRadius=\"" + std::to_string(model.UnitRadius) + "\"";
      if (model.HideShadow) unit += " HideShadow=\"true\"";
      if (model.Transparent) unit += " Transparent=\"true\"";
      if (model.UseTeamColor) unit += " UseTeamColor=\"true\"";
      unit += " " + model.Extra + "/>";
      m_folder.WriteFile(model.Name + ".unit", unit);
    }
    m_folder.WriteFile("models.xml", catalogue + "</AnimationModelCollection>");
    m_catalog.AddFromJson(assets + "]}");
    if (!blob) blob = SceneBlob().Write();
    const std::vector<std::uint8_t>& bytes = *blob;
    m_folder.WriteFile("soldier_anim.bytes", std::string(bytes.begin(), bytes.end()));

    m_renderer.SetShaders({std::string(GpuShaders::StaticShader), std::string(GpuShaders::AnimatedShader),
                           std::string(GpuShaders::StaticShadow), std::string(GpuShaders::SimpleShadow),
                           std::string(GpuShaders::AnimatedShadow), std::string(GpuShaders::AnimatedOutline),
                           std::string(GpuShaders::StaticOutline)});
    Reset();
  }
  ~GpuDrawScene() { VivideUtil::Reinitialize(); }

  // Idle 10 frames at clip index 0, walk 20 at index 1; a bone texture of two joints.
  static ::VORN::Testing::BlobDescription SceneBlob() {
    ::VORN::Testing::BlobDescription blob;
    blob.Clips = {{.Name = "idle", .Frames = 10}, {.Name = "walk", .Frames = 20}};
    blob.BlockWidth = 3;
    blob.BlockHeight = 1;
    blob.Width = 6;
    blob.Height = 30;
    return blob;
  }

  static std::string DefaultMeshEffects() {
    std::string text = "<MeshEffectCollection>";
    for (const std::string name : {"plain", "fx1", "fx2", "fx3", "fx4", "fx5"}) {
      const std::string prefix = name == std::string("plain") ? "unit" : name;
      const std::string staticPrefix = name == std::string("plain") ? "prop" : name + "_prop";
      text += "<MeshEffect EffectName=\"" + name + "\"><Pass Mat=\"" + prefix + "_main\" StaticMat=\"" + staticPrefix +
              "_main\"/><Pass Mat=\"" + prefix + "_shadow\" StaticMat=\"" + staticPrefix +
              "_shadow\" IsShadowMat=\"true\"/></MeshEffect>";
    }
    return text + "</MeshEffectCollection>";
  }

  // A new manager, initialised twice as the level host does, with the models loaded.
  void Reset(std::vector<std::string> load = {}) {
    Manager.reset();
    GpuDrawAssets assets;
    assets.LoadMesh = [this](const std::string&) { return m_target->CreateMesh(Mesh); };
    assets.LoadTexture = [this](const std::string&) { return Texture; };
    assets.LoadMaterial = [](const std::string& address) -> std::optional<Platform::Host::Material> {
      if (address.starts_with("missing_")) return std::nullopt;
      const bool shadow = address.ends_with("_shadow");
      const bool prop = address.starts_with("prop") || address.find("_prop") != std::string::npos;
      Platform::Host::Material material(std::string(shadow ? (prop ? GpuShaders::StaticShadow : GpuShaders::AnimatedShadow)
                                                           : (prop ? GpuShaders::StaticShader : GpuShaders::AnimatedShader)));
      material.SetName(address);
      return material;
    };
    Manager = std::make_unique<GpuAnimationManager>(*m_target, &Time, std::move(assets), &m_preferences);
    Manager->Init();
    Manager->Init();
    if (!load.empty()) Load(std::move(load));
  }

  // Loads the named models, a frame at a time.
  void Load(std::vector<std::string> names) {
    Manager->StartLoadingLevelUnits(std::move(names));
    for (int frame = 0; frame < 100 && Manager->Models().RunningRoutineCount() > 0; ++frame) {
      m_catalog.Pump();
      Manager->Models().PumpRoutines();
    }
  }

  // One frame of drawing: collection and drawing; returns the draws it submitted, which stay
  // readable until the next frame.
  std::span<const Platform::Host::ModelDraw> Frame() {
    m_target->DiscardModelDraws();
    Manager->ApplyBoneMatrix();
    Manager->Render();
    return m_target->QueuedModelDraws();
  }

  std::int32_t Spawn(const std::string& model, Platform::Vector3 position = {}) {
    return Manager->SpawnNewUnit(Manager->GetAnimationTypeId(model), 0, position, Platform::Quaternion{0, 0, 0, 1},
                                 Platform::Vector3{1, 1, 1}, false, Platform::Vector3{1, 1, 1});
  }

  Platform::Host::RecordingRenderer& Renderer() noexcept { return m_renderer; }
  Platform::Preferences& Preferences() noexcept { return m_preferences; }

  Platform::Host::FrameTime Time;
  // What every model's colour texture address resolves to.
  Platform::Host::TextureId Texture = SceneTexture;
  // What every model's mesh address resolves to (made anew for each model at its load).
  Platform::Host::MeshData Mesh = Triangle();

  static Platform::Host::MeshData Triangle() {
    Platform::Host::MeshData triangle;
    triangle.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.Normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    triangle.Indices = {0, 1, 2};
    return triangle;
  }

 private:
  Platform::ScopedDeviceFacts m_facts;
  Platform::ScopedDataFolder m_folder;
  Platform::AssetCatalog m_catalog;
  Platform::ScopedAssetCatalog m_current{m_catalog};
  Platform::Preferences m_preferences;
  Platform::Host::RecordingRenderer m_renderer;
  Platform::Host::Renderer* m_target;

 public:
  std::unique_ptr<GpuAnimationManager> Manager;  // last: goes before the renderer and catalogue
};

}  // namespace VORN::ZQ_AnimationSystem::Testing
