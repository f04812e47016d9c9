#pragma once
// ParticleManager: the one entry point of effects (actor resource type 3). Four kinds hide
// behind it, each with its own manager: flipbooks (kind 0, SiManager), particle systems (1,
// PsManager), trails (2, TlManager) and markers (3, MiscManager). The effect catalogue's
// ParticleTypeList says which kind each effect name is.
//
// Unit ids: (sub-id << 2) | kind, where the sub-id is the id the kind's manager returned (1, 2,
// 3, ...), so valid ids are 4 or more. A call decodes kind = id % 4 (truncating) and sub-id =
// id >> 2 (arithmetic); a negative id whose remainder is not 0 (-1, -2, -3, -5, ...) names no
// manager: the call is ignored, and IsFinishPlaying answers true so that nothing waits on a unit
// that cannot end. An id that names a manager but none of its units is that manager's to handle
// (NoSuchUnitError, except RemoveUnit, which ignores it).
//
// Life: Init (creating the managers the first time), the loading routine with the level's
// effect names, then Update once per rendered frame: flipbooks advance, gather and draw,
// particle systems advance their fades, markers' meshes are drawn and, given the main camera,
// the trails' ribbons are drawn facing it. The destructor forgets the loaded effects.
//
// Ownership: the facade owns its four managers; the renderer, frame time and camera are
// borrowed. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Effects/EffectUnitManager.h"
#include "Animation/Effects/QuadBatch.h"
#include "Animation/Effects/SequenceImageManager.h"
#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Managers/UnitManagers.h"
#include "platform/host/Camera.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem {

// The effect kinds of the catalogue's ParticleTypeList.
enum class EffectKind : std::int32_t { SequenceImage = 0, ParticleSystem = 1, Trail = 2, Misc = 3 };

class ParticleManager;
// Makes the manager of one kind when Init first runs. Empty: that kind's manager without a
// template loader, so every effect of the kind is logged as not loaded.
using EffectManagerFactory = std::function<std::unique_ptr<EffectUnitManager>(ParticleManager& parent)>;
struct EffectManagerFactories {
  EffectManagerFactory ParticleSystems, Trails, Markers;
};

class ParticleManager final : public IParticleUnits {
 public:
  ParticleManager(Platform::Host::Renderer& renderer, const Platform::Host::FrameTime* time,
                  EffectMaterialLoader loadMaterial, EffectManagerFactories factories = {});
  // The destroy handler: drops the catalogue, then Clear of particle systems, flipbooks, trails.
  ~ParticleManager() override;
  ParticleManager(const ParticleManager&) = delete;
  ParticleManager& operator=(const ParticleManager&) = delete;

  // ---- Set-up and loading ----
  // Forgets the registered names and clears the finished flag; creates and initialises each
  // kind's manager that does not exist yet (those that do stay as they are).
  void Init();
  // The camera the trails' ribbons face when Update draws them; none: trails are not drawn.
  void SetMainCamera(const Platform::Host::Camera* camera) noexcept { m_camera = camera; }
  std::int32_t CurrentLod() const noexcept { return m_currentLod; }
  void SetCurrentLod(std::int32_t lod) noexcept { m_currentLod = lod; }
  // Uses this catalogue instead of loading it from AnimationModelCollection::AssetPath.
  void SetAnimationModelCollection(std::shared_ptr<AnimationModelCollection> collection) {
    m_animationModelCollection = std::move(collection);
  }
  // Starts ASyncLoadUnits on the facade's own runner, which Update pumps.
  void StartLoadingLevelUnits(std::vector<std::string> unitNames);
  // Registers the names the catalogue lists (each once, in order; an unlisted one is logged as
  // name + " not exists please check"), runs every kind's loader on its names (also when empty),
  // sets the finished flag, logs "Finishing loading all particle effects" and calls `callBack`.
  // A catalogue that cannot be loaded is logged; nothing is registered then.
  Platform::Routine ASyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callBack = nullptr);
  bool FinishLoading() const noexcept { return m_finishLoading; }
  std::int32_t GetAnimationTypeId(const std::string& unitTypeName) override;

  // ---- Spawning: a unit id, or -1 for a name of a kind outside 0 .. 3 ----
  // A name never registered, or a type id outside the registered names, throws std::out_of_range.
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale);
  std::int32_t SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation);
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale) override;
  // Then SetUnitTintColor(id, tintColor, label 0, priority 50).
  std::int32_t SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position, Quaternion rotation,
                            Vector3 scale, Color tintColor);

  // ---- Forwarded per-unit operations ----
  void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) override;
  void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) override;
  void SetUnitInitialScale(std::int32_t unitId, Vector3 scale);
  void SetUnitAnimationSpeed(std::int32_t unitId, float speed) override;
  bool IsFinishPlaying(std::int32_t unitId) override;
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation);
  void UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) override;
  void Stop(std::int32_t unitId) override;
  void PlayClip(std::int32_t unitId, std::int32_t clipId) override;
  void PlayClipWithRealTimer(std::int32_t unitId, std::int32_t clipId);
  void Play(std::int32_t unitId);
  void PlayClip(std::int32_t unitId, std::int32_t clipId, float start, float end, bool isLooping);
  void PlayClip(std::int32_t unitId, const std::string& clipName);
  // Identity for an id that names no manager.
  Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t unitId, std::int32_t attachmentId);
  Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t unitId, const std::string& attachmentName);
  // (0, 0, 0) and the identity for an id that names no manager.
  void GetAttachmentPositionAndRotation(std::int32_t unitId, const std::string& attachmentName, Vector3& position,
                                        Quaternion& rotation);
  void GetAttachmentPositionAndRotation(std::int32_t unitId, std::int32_t attachmentId, Vector3& position,
                                        Quaternion& rotation);
  void RemoveUnit(std::int32_t unitId) override;
  // Particle systems only; ids of the other kinds are ignored.
  void SetVisible(std::int32_t unitId, bool visible) override;
  std::int32_t GetAttachmentId(std::int32_t, const std::string&) const { return -1; }
  std::vector<std::string> GetAttachmentNames(std::int32_t) const { return {}; }

  // ClearAllUnits of particle systems, flipbooks, trails and markers, in that order.
  void ClearAllParticles();

  // ---- Per frame ----
  // Pumps the facade's routines; once loading has finished, flipbooks advance, gather and draw,
  // then particle systems advance, trails age and markers' tweens advance and their meshes are
  // drawn; last the trails' ribbons are drawn across the main camera's view (blended, after the
  // opaque models).
  void Update();

  // ---- The kinds' managers (null before Init) ----
  SequenceImageManager* SiManager() noexcept { return m_siManager.get(); }
  EffectUnitManager* PsManager() noexcept { return m_psManager.get(); }
  EffectUnitManager* TlManager() noexcept { return m_tlManager.get(); }
  EffectUnitManager* MiscManager() noexcept { return m_miscManager.get(); }
  const std::vector<std::string>& UnitNames() const noexcept { return m_unitNames; }

  // The kind of a facade id (0 .. 3), or -1 when it names no manager.
  static std::int32_t KindOf(std::int32_t unitId) noexcept;
  static std::int32_t SubIdOf(std::int32_t unitId) noexcept { return unitId >> 2; }

 private:
  Platform::Routine AsyncLoadUnitData(std::vector<std::string> unitNames);
  EffectUnitManager* ManagerOf(std::int32_t unitId) noexcept;
  const std::string& NameOf(std::int32_t unitTypeId) const;

  Platform::Host::Renderer* m_renderer;
  const Platform::Host::FrameTime* m_time;
  const Platform::Host::Camera* m_camera = nullptr;
  EffectMaterialLoader m_loadMaterial;
  EffectManagerFactories m_factories;

  bool m_finishLoading = false;
  std::vector<std::string> m_unitNames;
  std::map<std::string, std::int32_t, std::less<>> m_unitTypes;
  std::unique_ptr<SequenceImageManager> m_siManager;
  std::unique_ptr<EffectUnitManager> m_psManager, m_tlManager, m_miscManager;
  std::shared_ptr<AnimationModelCollection> m_animationModelCollection;
  std::int32_t m_currentLod = 0;
  Platform::RoutineRunner m_routines;  // last: its routines go first
};

}  // namespace VORN::ZQ_AnimationSystem
