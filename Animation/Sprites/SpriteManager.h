#pragma once
// SpriteManager: the manager of sprite units, flat images standing in the scene, one container
// object a unit. A sprite is a still image (from the catalogue, from an atlas, or supplied by the
// level, which wins over the catalogue) or an animated sprite whose controller plays the state
// named after the sprite. By default a sprite stands on its position (its image lifted by half
// its height), turns with the main camera, draws depth tested, casts its shadow and is not
// flipped; actors can centre it, stop the turning, flip it, tint it, hide its shadow and raise
// it over the scene with a render priority above 50.
//
// A unit's container holds one child carrying the sprite renderer; the first spawn of a sprite
// builds the hidden template container that every unit of it copies. With AutomaticRemove set,
// removed containers are destroyed and the per-frame removal pass drops units whose container
// went inactive; with it clear, they go to the sprite's inactive stack and are reused.
//
// Drawing. Render() submits one draw of the manager's unit quad per shown unit: the child's world
// matrix scaled to the image's size, the renderer's material with "_MainTex", and per draw
// "uvRect" (the image region, mirrored for flips, the current frame's cell for an animated
// sprite) and "tintColor". The render queue is SpriteRenderQueue + the sorting order, so a higher
// priority draws later.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Managers/BaseAnimationManager.h"
#include "Animation/Managers/UnitManagers.h"
#include "Animation/Props/SceneAssets.h"
#include "Animation/Props/SceneNode.h"
#include "Animation/Props/SceneObjects.h"
#include "platform/host/Camera.h"
#include "platform/host/Renderer.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem {

inline constexpr std::string_view SpriteShader = "Sprites/SpritesMobile";
inline constexpr std::int32_t ZTestLessEqual = 4;
inline constexpr std::int32_t ZTestAlways = 8;
inline constexpr int SpriteRenderQueue = 3000;
// The highest render priority still drawn depth tested.
inline constexpr std::int32_t MaxDepthTestedPriority = 50;
// The clip id of "idle", which an animated sprite ignores.
inline constexpr std::int32_t IdleClipId = 2;

struct SpriteDrawAssets {
  // The texture of an address the sprite files name; 0 for none.
  std::function<Platform::Host::TextureId(const std::string& address)> LoadTexture;
};

class SpriteAnimator final : public BaseAnimator {
 public:
  SpriteAnimator(std::int32_t instanceId, std::string typeName) : BaseAnimator(instanceId, typeName), TypeName(std::move(typeName)) {}

  SceneNode* Instance = nullptr;  // the container, owned by the manager
  std::string TypeName;
  SpriteRendererComponent* m_activeRenderer = nullptr;
  bool m_visibility = true;
  Platform::Host::Material m_originalMaterial, m_postGeometryMaterial, m_hideShadowMaterial;
  bool m_disableCameraFacing = false;
  SceneNode* SpriteTransform = nullptr;
  Vector3 m_spriteOffset{};
  bool m_flipSpriteX = false;
  bool m_flipSpriteY = false;
  std::int32_t m_renderPriority = 0;
  bool m_haveAnimation = false;
  SpriteAnimationController* m_spriteAnimator = nullptr;

  void Bind(SceneNode& container, const Platform::Host::Material& postGeometry, const Platform::Host::Material& hideShadow);

  bool IsPlaying() const override { return Instance && Instance->ActiveInHierarchy(); }
  void Destroy() override;
  void Play(const std::string& clipName) override;
  void Play(std::int32_t clipId) override;
  void Play() override;
  void Stop() override;
  void Pause() override { Stop(); }
  void Resume() override;
  std::int32_t GetClipCount() const override { return 1; }
  void SetEnable(bool enable) override { Enabled = enable; }
  void SetTintColor(Color tintColor) override;
  void SetHideShadow(bool hide) override;
  void SetSpeed(float speed) override { SetAnimationSpeed(speed); }
  Matrix4 LocalToWorldMatrix() const { return Instance ? Instance->LocalToWorldMatrix() : Matrix4{}; }

  void SetCenterSpriteAnchor(bool centerAnchor);
  void SetFlipSprite(bool flipX, bool flipY);
  void SetRenderPriority(std::int32_t renderPriority);
  void SetAnimationSpeed(float speed);
  void SetVisible(bool visible);
  // Position, rotation and InitialScale x Scale onto the container; unless camera facing is off,
  // the container's forward axis then takes `cameraForward` (when given).
  void UpdateMatrix(const std::optional<Vector3>& cameraForward);

 private:
  void PlayFromStart();
};

class SpriteManager final : public BaseAnimationManager<SpriteAnimator>, public ISpriteUnits {
 public:
  struct SpriteInstanceCache {
    bool Spawned = false;
    float Radius = 0.0f;
    Vector3 Center{};
    std::optional<SpriteImage> SourceSprite;
    SceneNode* SpritePrefab = nullptr;
    std::shared_ptr<const AnimatedSpriteTemplate> AnimatedSpritePrefab;
    std::map<std::int32_t, SceneNode*> ActiveInstances;
    std::vector<SceneNode*> InActiveInstances;
  };

  explicit SpriteManager(Platform::Host::Renderer& renderer, SpriteDrawAssets assets = {});
  ~SpriteManager() override;

  bool AutomaticRemove = true;

  // The camera sprites turn to face; null: none (sprites keep their root rotation).
  void SetMainCamera(const Platform::Host::Camera* camera) noexcept { m_camera = camera; }

  // ---- Set-up and loading ----
  void Init() override;
  void SetAnimationModelCollection(std::shared_ptr<const AnimationModelCollection> collection) {
    m_animationModelCollection = std::move(collection);
  }
  void GetCustomSprites(const std::map<std::string, SpriteImage>& loadedSprites);
  Platform::Routine AsyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callBack = nullptr);
  // Caches a still image (std::invalid_argument "There's no such sprite" for none).
  void AddSpriteInstanceCache(const std::string& spriteName, const std::optional<SpriteImage>& sourceSprite);
  void AddAnimatedSpriteInstanceCache(const std::string& spriteName,
                                      std::shared_ptr<const AnimatedSpriteTemplate> sourcePrefab);
  bool FinishLoading() const noexcept { return m_finishLoading; }

  // ---- Queries ----
  std::int32_t GetAnimationTypeId(const std::string& unitTypeName) override;
  void GetUnitBoundsInfo(const std::string& unitName, Vector3& centerPos, float& radius) override;
  const std::vector<std::string>& SpriteNames() const noexcept { return m_spriteNames; }
  const SpriteInstanceCache* SpriteCache(const std::string& name) const;
  // A fresh untracked container of the animated sprite (null for an unknown name).
  std::unique_ptr<SceneNode> CreateAnimatedSpriteForAssetPreviewer(const std::string& spriteName);

  // ---- Units (std::out_of_range for a name without a cache or a type id outside the list) ----
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale);
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, bool hideShadow, Vector3 scaleMultiplier, bool disableCameraFacing,
                            bool centerAnchor, bool flipSpriteX, bool flipSpriteY, std::int32_t renderPriority);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, bool hideShadow, Vector3 scaleMultiplier, bool disableCameraFacing,
                            bool centerAnchor, bool flipSpriteX, bool flipSpriteY, std::int32_t renderPriority) override;

  // ---- Per-unit operations (NoSuchUnitError for an id that is not present) ----
  void SetUnitInitialScale(std::int32_t unitId, Vector3 scale);
  void SetUnitDisableCameraFacing(std::int32_t unitId, bool disableCameraFacing);
  void UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation);
  void UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation, Vector3 curScale);
  // `hideShadow` is ignored: a sprite's shadow choice is made at spawn.
  void UpdateUnitTransform(std::int32_t unitId, Vector3 curPosition, Quaternion curRotation, Vector3 curScale,
                           bool hideShadow, Vector3 scaleMultiplier) override;
  void SetVisible(std::int32_t unitId, bool visibility) override;
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override;
  void Play(std::int32_t unitId);
  void Stop(std::int32_t unitId) override;
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override;
  bool IsFinishPlaying(std::int32_t unitId) override;
  void RemoveUnit(std::int32_t unitId) override { RemoveAnimator(unitId); }
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override {
    BaseAnimationManager::SetUnitTintColor(unitId, tintColor, labelId, priority);
  }
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override {
    BaseAnimationManager::ClearUnitTintColor(unitId, labelId);
  }

  // ---- The unit table ----
  AnimatorTable* AnimatorCollection() override { return m_animators.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_animators = std::move(table); }
  std::unique_ptr<SpriteAnimator> CreateAnimator(const std::string& spriteName, std::int32_t id) override;
  // An id that is not present is ignored.
  void RemoveAnimator(std::int32_t id) override;
  // Removes every unit as RemoveAnimator does, objects included (destroyed, or pooled while
  // AutomaticRemove is clear), so that clearing the units at each world start leaks none.
  void DestoryAllAnimator() override;
  void UpdateAllAnimator() override {}

  // ---- Per frame ----
  // Advances the animated sprites by `deltaTime` seconds, then runs the removal pass (once
  // loading finished and while AutomaticRemove is set).
  void Update(float deltaTime);
  void Render();

  const Platform::Host::Material& DepthTestedMaterial() const noexcept { return m_material; }
  const Platform::Host::Material& PostGeometryMaterial() const noexcept { return m_postGeometryMaterial; }
  const Platform::Host::Material& HideShadowMaterial() const noexcept { return m_hideShadowMaterial; }
  std::size_t InstanceCount() const noexcept { return m_objects.Count(); }

 private:
  void ReleaseUnit(std::int32_t id, SpriteAnimator& animator);
  Platform::Routine AsyncLoadUnitData(std::vector<std::string> unitNames);
  std::optional<SpriteImage> ImageOf(const SpriteDescription& description);
  std::unique_ptr<SceneNode> BuildAnimatedNode(const AnimatedSpriteTemplate& source);
  void BuildTemplate(const std::string& name, SpriteInstanceCache& cache);
  std::int32_t Spawn(const std::string& name, Vector3 position, Quaternion rotation, Vector3 scale);
  std::optional<Vector3> CameraForward() const;

  Platform::Host::Renderer* m_renderer;
  SpriteDrawAssets m_assets;
  const Platform::Host::Camera* m_camera = nullptr;
  std::unique_ptr<AnimatorTable> m_animators;
  std::map<std::string, SpriteInstanceCache, std::less<>> m_spriteCaches;
  bool m_finishLoading = false;
  std::vector<std::int32_t> m_unitToRemove;
  std::shared_ptr<const AnimationModelCollection> m_animationModelCollection;
  SceneObjects m_objects{"SpriteManager"};  // every template and unit container (m_allInstances)
  Platform::Host::Material m_material, m_postGeometryMaterial, m_hideShadowMaterial;
  std::vector<std::string> m_spriteNames;
  std::map<std::string, std::shared_ptr<const SpriteAtlasAsset>, std::less<>> m_spriteAtlasDict;
  std::map<std::string, std::shared_ptr<const SpriteAtlasAsset>, std::less<>> m_atlasDict;
  std::map<std::string, SpriteImage, std::less<>> m_customSpriteDic;
  std::map<std::string, std::shared_ptr<const AnimatedSpriteTemplate>, std::less<>> m_animatedSpriteDic;
  Platform::Host::MeshId m_quad = 0;
  Platform::Host::Material m_drawMaterial;
  Platform::Host::PropertyBlock m_block;
};

}  // namespace VORN::ZQ_AnimationSystem
