/*
 * Gathers four effect managers behind one id space. Loading looks names up in the catalogue and
 * fills a name list and a name-to-kind map; spawning reads both, hands the request to the kind's
 * manager and packs the kind into the returned id. The per-unit calls then unpack that id to find
 * the manager and its own sub-id, without consulting the names again. Init has to come before
 * loading, and Update must keep running because it pumps the loading routine whose end opens the
 * per-frame work.
 */
#include "Animation/Effects/ParticleManager.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Animation/Effects/MiscManager.h"
#include "Animation/Effects/ParticleSystemManager.h"
#include "Animation/Effects/TrailManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

// Builds no manager yet. Until Init runs, ManagerOf yields null, so the forwarded per-unit calls
// do nothing.
ParticleManager::ParticleManager(Platform::Host::Renderer& renderer, const Platform::Host::FrameTime* time,
                                 EffectMaterialLoader loadMaterial, EffectManagerFactories factories)
    : m_renderer(&renderer), m_time(time), m_loadMaterial(std::move(loadMaterial)), m_factories(std::move(factories)) {}

// The routines stop first because a suspended load still works on this object's catalogue and
// managers. The null checks cover an object that is destroyed without Init having run.
ParticleManager::~ParticleManager() {
  m_routines.StopAll();
  m_animationModelCollection.reset();
  if (m_psManager) m_psManager->Clear();
  if (m_siManager) m_siManager->Clear();
  if (m_tlManager) m_tlManager->Clear();
}

// Calling this again invalidates the type ids handed out so far, since they are positions in the
// cleared name list. Update then draws nothing until another load has finished.
void ParticleManager::Init() {
  m_unitNames.clear();
  m_unitTypes.clear();
  m_finishLoading = false;
  if (!m_siManager) {
    m_siManager = std::make_unique<SequenceImageManager>(*m_renderer, m_time, m_loadMaterial);
    m_siManager->Init();
  }
  if (!m_psManager) {
    // On the first Init the trail and marker managers are still null here, so a factory that
    // receives this object can store it but cannot yet fetch those two from it.
    m_psManager = m_factories.ParticleSystems ? m_factories.ParticleSystems(*this)
                                              : std::make_unique<ParticleSystemManager>(*this, m_renderer, m_time, nullptr, NestedTrailsOf(*this));
    m_psManager->Init();
  }
  if (!m_tlManager) {
    m_tlManager = m_factories.Trails ? m_factories.Trails(*this) : std::make_unique<ZQ_AnimationSystem::TrailManager>();
    m_tlManager->Init();
  }
  if (!m_miscManager) {
    m_miscManager =
        m_factories.Markers ? m_factories.Markers(*this) : std::make_unique<ZQ_AnimationSystem::MiscManager>();
    m_miscManager->Init();
  }
}

void ParticleManager::StartLoadingLevelUnits(std::vector<std::string> unitNames) {
  m_routines.Start(ASyncLoadUnits(std::move(unitNames)));
}

// The parameters are taken by value because the routine outlives the call that started it, and its
// frame must own them across each suspension. The flag is set before the callback, so the callback
// already sees FinishLoading() as true.
Platform::Routine ParticleManager::ASyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callBack) {
  co_await AsyncLoadUnitData(std::move(unitNames));
  m_finishLoading = true;
  Platform::Log::Info("Finishing loading all particle effects");
  if (callBack) callBack();
}

// Works in three stages: obtain the catalogue, register the requested names while sorting them by
// kind, then let each manager load its share. The managers are used unchecked, so Init must have
// run.
Platform::Routine ParticleManager::AsyncLoadUnitData(std::vector<std::string> unitNames) {
  std::vector<std::string> kindNames[4];
  if (!m_animationModelCollection) {
    std::shared_ptr<AnimationModelCollection> catalogue;
    // The lambda may write to the local by reference because that local lives in this routine's
    // frame, which stays alive while the load is awaited. A failed load leaves the member null, so
    // the next call tries again; a catalogue already present is reused.
    co_await VivideUtil::LoadAsset<AnimationModelCollection>(
        std::string(AnimationModelCollection::AssetPath),
        [&catalogue](std::shared_ptr<AnimationModelCollection> loaded) { catalogue = std::move(loaded); });
    m_animationModelCollection = std::move(catalogue);
    if (!m_animationModelCollection) {
      Platform::Log::Error("Failed to load the effect catalogue at " +
                           std::string(AnimationModelCollection::AssetPath) + ": no effect is registered");
    }
  }
  // Without a catalogue the four lists stay empty, yet the loaders below still run and loading
  // still counts as finished.
  if (m_animationModelCollection) {
    const AnimationModelCollection& catalogue = *m_animationModelCollection;
    for (const std::string& name : unitNames) {
      // The two catalogue lists are parallel: the position of a name gives the position of its
      // kind. If the catalogue lists a name twice, the first entry decides.
      const auto found = std::find(catalogue.ParticleNameList.begin(), catalogue.ParticleNameList.end(), name);
      const auto index = static_cast<std::size_t>(found - catalogue.ParticleNameList.begin());
      // A name without its kind entry is as good as unlisted.
      if (found == catalogue.ParticleNameList.end() || index >= catalogue.ParticleTypeList.size()) {
        Platform::Log::Error(name + " not exists please check");
        continue;
      }
      // Skips repeats within this request as well as names from an earlier load, so a registered
      // name keeps its type id and is not handed to its loader twice.
      if (m_unitTypes.contains(name)) continue;
      const std::int32_t kind = catalogue.ParticleTypeList[index];
      // The map and the list must grow together: a type id is turned into a name through the list,
      // and that name is then looked up in the map. A kind outside 0 to 3 is registered too, which
      // makes spawning it return -1 instead of throwing.
      m_unitTypes.emplace(name, kind);
      m_unitNames.push_back(name);
      if (kind >= 0 && kind <= 3) kindNames[kind].push_back(name);
    }
  }
  // The loaders run one after another, each starting when the one before has completed.
  co_await m_siManager->ASyncLoadUnits(std::move(kindNames[0]));
  co_await m_psManager->ASyncLoadUnits(std::move(kindNames[1]));
  co_await m_tlManager->ASyncLoadUnits(std::move(kindNames[2]));
  co_await m_miscManager->ASyncLoadUnits(std::move(kindNames[3]));
}

// A type id is the name's position in registration order, so it depends on which names were loaded
// and in what order. It is not a unit id.
std::int32_t ParticleManager::GetAnimationTypeId(const std::string& unitTypeName) {
  return IndexOfName(m_unitNames, unitTypeName);
}

// The reference points into the name list, so it holds only until Init clears the list or a load
// adds to it.
const std::string& ParticleManager::NameOf(std::int32_t unitTypeId) const {
  if (unitTypeId < 0 || static_cast<std::size_t>(unitTypeId) >= m_unitNames.size()) {
    throw std::out_of_range("Effects: no effect has the type id " + std::to_string(unitTypeId));
  }
  return m_unitNames[static_cast<std::size_t>(unitTypeId)];
}

// The remainder keeps the sign of the dividend: 13 gives 1, while -6 gives -2 and so becomes -1.
std::int32_t ParticleManager::KindOf(std::int32_t unitId) noexcept {
  const std::int32_t kind = unitId % 4;
  return kind < 0 ? -1 : kind;
}

// Null means either that the id names no kind or that Init has not created the manager; the
// callers treat both alike.
EffectUnitManager* ParticleManager::ManagerOf(std::int32_t unitId) noexcept {
  switch (KindOf(unitId)) {
    case 0: return m_siManager.get();
    case 1: return m_psManager.get();
    case 2: return m_tlManager.get();
    case 3: return m_miscManager.get();
    default: return nullptr;
  }
}

std::int32_t ParticleManager::SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position,
                                           Quaternion rotation, Vector3 scale) {
  const auto found = m_unitTypes.find(unitType);
  if (found == m_unitTypes.end()) throw std::out_of_range("Effects: the effect " + unitType + " is not registered");
  const std::int32_t kind = found->second;
  // A bare kind can be passed as a unit id because 0 to 3 are their own remainders by 4. The range
  // check is needed first, as a kind of 5 would otherwise reach manager 1.
  EffectUnitManager* manager = kind >= 0 && kind <= 3 ? ManagerOf(kind) : nullptr;
  if (!manager) return -1;
  // For example, sub-id 5 from the trail manager (kind 2) becomes 5 * 4 + 2 = 22; later 22 % 4
  // gives back 2 and 22 >> 2 gives back 5.
  const std::int32_t subId = manager->SpawnNewUnit(unitType, unitNum, position, rotation, scale);
  // Only the low 30 bits of a sub-id survive; shifting the unsigned form keeps that defined.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(subId) << 2) | kind;
}

std::int32_t ParticleManager::SpawnNewUnit(const std::string& unitType, std::int32_t unitNum, Vector3 position,
                                           Quaternion rotation) {
  return SpawnNewUnit(unitType, unitNum, position, rotation, Vector3{1.0f, 1.0f, 1.0f});
}
// The type-id overloads resolve the name first, so a bad id throws before a manager is touched.
std::int32_t ParticleManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                           Quaternion rotation) {
  return SpawnNewUnit(NameOf(unitTypeId), unitNum, position, rotation, Vector3{1.0f, 1.0f, 1.0f});
}
std::int32_t ParticleManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                           Quaternion rotation, Vector3 scale) {
  return SpawnNewUnit(NameOf(unitTypeId), unitNum, position, rotation, scale);
}
std::int32_t ParticleManager::SpawnNewUnit(std::int32_t unitTypeId, std::int32_t unitNum, Vector3 position,
                                           Quaternion rotation, Vector3 scale, Color tintColor) {
  const std::int32_t id = SpawnNewUnit(NameOf(unitTypeId), unitNum, position, rotation, scale);
  // After a spawn that returned -1 this call finds no manager and does nothing, so the -1 reaches
  // the caller unchanged.
  SetUnitTintColor(id, tintColor, 0, 50);
  return id;
}

// This and the following forwarders share one pattern: pick the manager from the low part of the
// id, then pass on the sub-id, since a manager knows only its own numbering.
void ParticleManager::SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId,
                                       std::int32_t priority) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->SetUnitTintColor(SubIdOf(unitId), tintColor, labelId, priority);
}
void ParticleManager::ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->ClearUnitTintColor(SubIdOf(unitId), labelId);
}
void ParticleManager::SetUnitInitialScale(std::int32_t unitId, Vector3 scale) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->SetUnitInitialScale(SubIdOf(unitId), scale);
}
void ParticleManager::SetUnitAnimationSpeed(std::int32_t unitId, float speed) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->SetUnitAnimationSpeed(SubIdOf(unitId), speed);
}
bool ParticleManager::IsFinishPlaying(std::int32_t unitId) {
  // An id of no manager (such as the -1 of a failed spawn) has nothing left to play.
  EffectUnitManager* m = ManagerOf(unitId);
  return m ? m->IsFinishPlaying(SubIdOf(unitId)) : true;
}
void ParticleManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->UpdateUnitTransform(SubIdOf(unitId), position, rotation);
}
void ParticleManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->UpdateUnitTransform(SubIdOf(unitId), position, rotation, scale);
}
void ParticleManager::Stop(std::int32_t unitId) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->Stop(SubIdOf(unitId));
}
void ParticleManager::PlayClip(std::int32_t unitId, std::int32_t clipId) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->PlayClip(SubIdOf(unitId), clipId);
}
void ParticleManager::PlayClipWithRealTimer(std::int32_t unitId, std::int32_t clipId) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->PlayClipWithRealTimer(SubIdOf(unitId), clipId);
}
void ParticleManager::Play(std::int32_t unitId) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->Play(SubIdOf(unitId));
}
void ParticleManager::PlayClip(std::int32_t unitId, std::int32_t clipId, float start, float end, bool isLooping) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->PlayClip(SubIdOf(unitId), clipId, start, end, isLooping);
}
void ParticleManager::PlayClip(std::int32_t unitId, const std::string& clipName) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->PlayClip(SubIdOf(unitId), clipName);
}
// The attachment id is ignored: whichever one is asked for, the answer is the unit's single
// matrix. That is why the overload by name can simply pass 0.
Platform::Host::Matrix4 ParticleManager::GetAttachmentMatrix(std::int32_t unitId, std::int32_t) {
  EffectUnitManager* m = ManagerOf(unitId);
  return m ? m->GetAttachmentMatrix(SubIdOf(unitId)) : Platform::Host::Matrix4{};
}
Platform::Host::Matrix4 ParticleManager::GetAttachmentMatrix(std::int32_t unitId, const std::string&) {
  return GetAttachmentMatrix(unitId, 0);
}
void ParticleManager::GetAttachmentPositionAndRotation(std::int32_t unitId, std::int32_t, Vector3& position,
                                                       Quaternion& rotation) {
  if (EffectUnitManager* m = ManagerOf(unitId)) {
    m->GetAttachmentPositionAndRotation(SubIdOf(unitId), position, rotation);
    return;
  }
  // Both outputs are written here too, so the caller is not left with stale values.
  position = {};
  rotation = {0.0f, 0.0f, 0.0f, 1.0f};
}
void ParticleManager::GetAttachmentPositionAndRotation(std::int32_t unitId, const std::string&, Vector3& position,
                                                       Quaternion& rotation) {
  GetAttachmentPositionAndRotation(unitId, 0, position, rotation);
}
void ParticleManager::RemoveUnit(std::int32_t unitId) {
  if (EffectUnitManager* m = ManagerOf(unitId)) m->RemoveUnit(SubIdOf(unitId));
}
void ParticleManager::SetVisible(std::int32_t unitId, bool visible) {
  // Tests the kind directly, because going through ManagerOf would forward the call to the other
  // kinds as well.
  if (KindOf(unitId) == 1 && m_psManager) m_psManager->SetVisible(SubIdOf(unitId), visible);
}

// Leaves the registered names and the finished flag alone, so type ids stay valid and no new load
// is needed before spawning.
void ParticleManager::ClearAllParticles() {
  if (m_psManager) m_psManager->ClearAllUnits();
  if (m_siManager) m_siManager->ClearAllUnits();
  if (m_tlManager) m_tlManager->ClearAllUnits();
  if (m_miscManager) m_miscManager->ClearAllUnits();
}

void ParticleManager::Update() {
  // Pumping comes first, so a load that completes here is followed by a full update in the same
  // frame.
  m_routines.Pump();
  // Also guards the unchecked pointers below: the flag is set only after a load that has already
  // used all four managers. Starting a further load does not clear it, so running effects keep
  // updating meanwhile.
  if (!m_finishLoading) return;
  m_siManager->UpdateAllAnimator();
  m_siManager->CollectData();
  m_siManager->Render();
  m_psManager->UpdateAllAnimator();
  m_tlManager->UpdateAllAnimator();
  m_miscManager->UpdateAllAnimator();
  // A factory may supply another type of manager, which has no Render known here; the cast then
  // yields null and drawing is skipped. The same holds for the trails below.
  if (auto* markers = dynamic_cast<ZQ_AnimationSystem::MiscManager*>(m_miscManager.get())) markers->Render();
  if (m_camera != nullptr) {
    if (auto* trails = dynamic_cast<TrailManager*>(m_tlManager.get())) trails->Render(m_camera->Forward());
  }
}

}  // namespace VORN::ZQ_AnimationSystem
