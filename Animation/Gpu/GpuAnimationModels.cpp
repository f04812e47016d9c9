/*
 * Fills the GPU animation tables from assets and answers queries out of them. ASyncLoadUnits
 * drives a load: mesh effects once, then AsynicLoadUnitData resolves names to addresses and
 * fetches them in one batch, then AddModel enters the models one at a time and gives each its type
 * id as its last step. The loading functions are coroutines that can suspend at a co_await, so the
 * tables may be partly filled between frames. Queries by type id pass through ModelNameOf, which
 * checks the range, and then find the information by model name.
 */
#include "Animation/Gpu/GpuAnimationModels.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

// what() holds just the blob and unit names; the reason is reachable only through Cause(), so a
// handler that logs what() alone loses it.
AnimationInfoLoadError::AnimationInfoLoadError(const std::string& blobName, const std::string& modelName,
                                               std::string cause)
    : std::runtime_error("Failed to load animation info of " + blobName + " for unit " + modelName),
      m_cause(std::move(cause)) {}

GpuAnimationModels::~GpuAnimationModels() {
  m_routines.StopAll();  // before the tables they fill
  DestroyTextures();
  m_prototypesData.clear();
  m_meshCollection.reset();
  m_dynamicMeshEffects.clear();
}

void GpuAnimationModels::DestroyTextures() {
  if (m_hooks.DestroyBoneTexture) {
    for (const auto& [name, texture] : m_animationTextures) {
      // 0 is what the upload hook returns when it could not make a texture, so there is nothing to
      // destroy.
      if (texture.BoneTexture != 0) m_hooks.DestroyBoneTexture(texture.BoneTexture);
    }
  }
  // Emptying the table also keeps a handle from being destroyed twice when Init() is followed by
  // the destructor.
  m_animationTextures.clear();
}

void GpuAnimationModels::Init() {
  m_prototypesData.clear();
  m_animInfoDict.clear();
  DestroyTextures();
  // Names and type ids are cleared together because an id is a position in the name list.
  // Numbering starts again at 0, so an id kept from before Init() may denote another model
  // afterwards.
  m_prototypeNames.clear();
  m_typeIds.clear();
  // The collection stays loaded, so the next load will not enter its names again: keep the name
  // table in step with it rather than leaving every effect unknown.
  RebuildMeshEffectDict();
  m_finishLoading = false;
}

// An effect's id is its list position. With a repeated name the later position wins: A, B, A gives
// A = 2 and B = 1.
void GpuAnimationModels::RebuildMeshEffectDict() {
  m_meshEffectDict.clear();
  for (std::size_t i = 0; i < m_dynamicMeshEffects.size(); ++i) {
    m_meshEffectDict[m_dynamicMeshEffects[i].EffectName] = static_cast<std::int32_t>(i);
  }
}

// ---- Loading ----

Platform::Routine GpuAnimationModels::LoadMeshEffectCollection() {
  // The callback writes to this local by reference; it lives in the coroutine frame, so it is
  // still there when the load finishes after a suspension.
  std::shared_ptr<MeshEffectCollection> collection;
  co_await VivideUtil::LoadAsset<MeshEffectCollection>(
      std::string(MeshEffectCollection::AssetPath),
      [&collection](std::shared_ptr<MeshEffectCollection> loaded) { collection = std::move(loaded); });
  if (!collection) {
    throw std::runtime_error("Failed to load the mesh-effect collection at " +
                             std::string(MeshEffectCollection::AssetPath));
  }
  // Set only after the null check, so a failed load leaves it null and the next ASyncLoadUnits
  // tries again.
  m_meshCollection = collection;
  // A copy, so the trimming below leaves the list inside the shared asset whole.
  m_dynamicMeshEffects = collection->MeshEffectList;
  // Ids 0 to 32 are allowed, which is 33 entries. Of 35 effects, those at 33 and 34 are logged and
  // dropped; the logging comes first because resize discards their names.
  const std::size_t allowed = static_cast<std::size_t>(MaxMeshEffectId) + 1;
  if (m_dynamicMeshEffects.size() > allowed) {
    for (std::size_t i = allowed; i < m_dynamicMeshEffects.size(); ++i) {
      Platform::Log::Error("Mesh effect " + m_dynamicMeshEffects[i].EffectName + " refused: its id " +
                           std::to_string(i) + " is above " + std::to_string(MaxMeshEffectId));
    }
    m_dynamicMeshEffects.resize(allowed);
  }
  RebuildMeshEffectDict();
}

// The parameters are taken by value because the body runs on after the caller's statement has
// ended. The flag is set before the callback, so the callback sees FinishLoading() as true. An
// exception from either load skips the hook, the flag and the callback.
Platform::Routine GpuAnimationModels::ASyncLoadUnits(std::vector<std::string> unitNames, std::function<void()> callback) {
  if (!m_meshCollection) co_await LoadMeshEffectCollection();
  co_await AsynicLoadUnitData(std::move(unitNames));
  if (m_hooks.LoadCompleted) m_hooks.LoadCompleted();
  m_finishLoading = true;
  if (callback) callback();
}

void GpuAnimationModels::StartLoadingLevelUnits(std::vector<std::string> unitNames) {
  m_routines.Start(ASyncLoadUnits(std::move(unitNames)));
}

Platform::Routine GpuAnimationModels::AsynicLoadUnitData(std::vector<std::string> unitNames) {
  if (!m_animationModelCollection) {
    std::shared_ptr<AnimationModelCollection> catalogue;
    co_await VivideUtil::LoadAsset<AnimationModelCollection>(
        std::string(AnimationModelCollection::AssetPath),
        [&catalogue](std::shared_ptr<AnimationModelCollection> loaded) { catalogue = std::move(loaded); });
    if (!catalogue) {
      throw std::runtime_error("Failed to load the model catalogue at " + std::string(AnimationModelCollection::AssetPath));
    }
    m_animationModelCollection = std::move(catalogue);
  }
  const AnimationModelCollection& catalogue = *m_animationModelCollection;

  // The addresses to load, in request order, and the names that asked for each.
  std::vector<std::string> addresses;
  // Several names may share one address, which is then loaded once. If A and B sit at X and C at
  // Y, addresses becomes X, Y and the map holds X: A, B and Y: C.
  std::map<std::string, std::vector<std::string>, std::less<>> namesOfAddress;
  std::vector<std::string> requested;
  for (const std::string& name : unitNames) {
    const auto found = std::find(catalogue.GpuAnimationNameList.begin(), catalogue.GpuAnimationNameList.end(), name);
    // The name and address lists are parallel. A name whose index lies past the end of the address
    // list counts as missing, for example index 5 with only 5 addresses.
    const std::size_t index = static_cast<std::size_t>(found - catalogue.GpuAnimationNameList.begin());
    if (found == catalogue.GpuAnimationNameList.end() || index >= catalogue.GpuAnimationAddressList.size()) {
      Platform::Log::Error("Failed to load GpuAnimation prefab  " + name);
      continue;
    }
    if (m_prototypesData.contains(name)) continue;  // loaded for an earlier level
    // The check above cannot catch a repeat within one request, since nothing from this request
    // has been entered yet. Without this one the name would be added twice and take two positions
    // in the load order.
    if (std::find(requested.begin(), requested.end(), name) != requested.end()) continue;  // asked twice
    requested.push_back(name);
    const std::string& address = catalogue.GpuAnimationAddressList[index];
    std::vector<std::string>& names = namesOfAddress[address];
    // An empty list means the address is new, so each address is queued once, at its first
    // request.
    if (names.empty()) addresses.push_back(address);
    names.push_back(name);
  }
  // Nothing new to load is a normal end: ASyncLoadUnits still runs its hook, sets the flag and
  // calls back.
  if (addresses.empty()) co_return;

  Platform::LocationList locations;
  std::vector<std::shared_ptr<AnimationUnitData>> results;
  co_await VivideUtil::LoadAssetAsync<AnimationUnitData>(
      addresses, [&locations, &results](const Platform::LocationList& found,
                                        const std::vector<std::shared_ptr<AnimationUnitData>>& loaded) {
        locations = found;
        results = loaded;
      });

  for (std::size_t i = 0; i < locations.size() && i < results.size(); ++i) {
    // Results are matched by address, not by position in the request. Type ids therefore follow
    // the order of the returned locations, which need not be the order of unitNames.
    const auto asked = namesOfAddress.find(locations[i].InternalId);
    if (asked == namesOfAddress.end()) continue;
    if (!results[i]) {
      // A missing asset is logged and skipped; the rest of the batch still loads (stopping at the
      // first would leave every later model of the level without a type id).
      Platform::Log::Error("Failed to load GpuAnimation prefab at " + asked->second.front());
      // This passes over every name sharing the address; none of them gets a type id.
      continue;
    }
    // Awaited one after another, so names sharing an address take their type ids in request order.
    // They all hold the same unit data object.
    for (const std::string& name : asked->second) co_await AddModel(name, results[i]);
  }
}

Platform::Routine GpuAnimationModels::AddModel(std::string name, std::shared_ptr<AnimationUnitData> data) {
  m_prototypesData[name] = data;
  if (data->IsStatic()) {
    // A static model gets an entry with no clips so that queries by type id find information for
    // it too; GetClipId then returns -1.
    if (!m_animInfoDict.contains(name)) {
      auto info = std::make_shared<AnimationInfo>();
      info->PrefabName = name;
      info->PrefabNameHash = NameHash(name);
      info->ClipCount = 0;
      m_animInfoDict[name] = std::move(info);
    }
    if (m_hooks.BuildStaticDrawData) m_hooks.BuildStaticDrawData(name);
  } else {
    const std::string blobName = data->RawAnimationDataName();
    // Only the first model of a blob loads and reads it. A second model with the same blob name
    // skips this block and shares the information already held.
    if (!m_animInfoDict.contains(blobName)) {
      std::shared_ptr<Platform::TextAsset> blob;
      co_await VivideUtil::LoadAsset<Platform::TextAsset>(
          data->RawAnimationData, [&blob](std::shared_ptr<Platform::TextAsset> loaded) { blob = std::move(loaded); });
      if (!blob) throw AnimationInfoLoadError(blobName, name, "the blob asset " + data->RawAnimationData + " did not load");
      AnimationBlob read;
      try {
        // The asset's text is used as raw bytes. The length comes from size(), so zero bytes
        // inside it do not end the data.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(blob->Text.data()),
                                                  blob->Text.size());
        read = ReadAnimationBlob(bytes, name, data->AttachmentBindpose, blobName, m_animationTextures.contains(blobName));
      } catch (const std::exception& e) {
        // Whatever standard exception the reader throws leaves here as one type, with only its
        // message kept as the cause.
        throw AnimationInfoLoadError(blobName, name, e.what());
      }
      if (read.Texture) {
        // The texture is moved into the table before the upload, so the returned handle is stored
        // in the entry that DestroyTextures later walks.
        AnimationTexture& texture = m_animationTextures[blobName] = std::move(*read.Texture);
        if (m_hooks.UploadBoneTexture) texture.BoneTexture = m_hooks.UploadBoneTexture(texture);
      }
      // Entered after the texture, so a blob name found in this table means its texture step is
      // already done.
      m_animInfoDict[blobName] = std::make_shared<const AnimationInfo>(std::move(read.Info));
    }
    if (!m_animInfoDict.contains(name)) m_animInfoDict[name] = m_animInfoDict[blobName];
    // As in the static branch, the hook runs before the type id exists: GetAnimationTypeId(name)
    // still gives -1 here, so the hook has to work from the names.
    if (m_hooks.BuildAnimatedDrawData) m_hooks.BuildAnimatedDrawData(name, blobName);
  }
  // The size is read before the push, so it equals the new name's position: with 4 models held the
  // next gets id 4. Swapping the two lines would make each id one too high.
  m_typeIds[name] = static_cast<std::int32_t>(m_prototypeNames.size());
  m_prototypeNames.push_back(name);
}

// ---- Queries ----

std::int32_t GpuAnimationModels::GetAnimationTypeId(std::string_view modelName) const {
  const auto found = m_typeIds.find(modelName);
  return found == m_typeIds.end() ? -1 : found->second;
}

void GpuAnimationModels::GetUnitBoundsInfo(std::string_view modelName, Platform::Vector3& centre, float& radius) const {
  const AnimationUnitData* data = FindUnitData(modelName);
  centre = data ? data->UnitCenterPos : Platform::Vector3{};
  radius = data ? data->UnitRadius : 0.0f;
}

// With 3 models loaded, ids 0 to 2 pass. The -1 that GetAnimationTypeId gives for an unknown model
// throws here instead of indexing the list. The reference points into a vector, so a later load
// that grows it can invalidate it.
const std::string& GpuAnimationModels::ModelNameOf(std::int32_t typeId) const {
  if (typeId < 0 || static_cast<std::size_t>(typeId) >= m_prototypeNames.size()) {
    throw std::out_of_range("GPU animation type id " + std::to_string(typeId) + " is outside the " +
                            std::to_string(m_prototypeNames.size()) + " loaded models");
  }
  return m_prototypeNames[static_cast<std::size_t>(typeId)];
}

// The unchecked lookup relies on AddModel entering the information before it hands out the type
// id, and on Init() clearing both tables together.
const std::shared_ptr<const AnimationInfo>& GpuAnimationModels::GetAnimationInfo(std::int32_t typeId) const {
  const std::string& name = ModelNameOf(typeId);
  return m_animInfoDict.find(name)->second;  // every loaded model has one
}

const AnimationInfo& GpuAnimationModels::InfoOf(std::int32_t typeId) const { return *GetAnimationInfo(typeId); }

std::int32_t GpuAnimationModels::GetClipId(std::int32_t typeId, std::string_view clipName) const {
  const AnimationInfo& info = InfoOf(typeId);
  // This map has the default comparator, so the lookup needs a real std::string; the maps declared
  // with std::less<> accept a string_view directly.
  const auto found = info.ClipNameDict.find(std::string(clipName));
  return found == info.ClipNameDict.end() ? -1 : found->second;
}

const std::map<std::string, std::int32_t>& GpuAnimationModels::GetAllClipNames(std::int32_t typeId) const {
  return InfoOf(typeId).ClipNameDict;
}

// The dictionary is ordered by name, so the pairs are turned round and sorted by id: back = 1,
// hand = 0 gives hand, back. Gaps between ids are closed up, so a position in the result equals
// the id only when ids run from 0 without gaps.
std::vector<std::string> GpuAnimationModels::GetAttachmentNames(std::int32_t typeId) const {
  const AnimationInfo& info = InfoOf(typeId);
  std::vector<std::pair<std::int32_t, std::string>> byId;
  for (const auto& [name, id] : info.AttachmentNameDict) byId.emplace_back(id, name);
  std::sort(byId.begin(), byId.end());
  std::vector<std::string> names;
  names.reserve(byId.size());
  for (auto& [id, name] : byId) names.push_back(std::move(name));
  return names;
}

std::int32_t GpuAnimationModels::GetAttachmentId(std::int32_t typeId, std::string_view attachmentName) const {
  const AnimationInfo& info = InfoOf(typeId);
  const auto found = info.AttachmentNameDict.find(std::string(attachmentName));
  return found == info.AttachmentNameDict.end() ? -1 : found->second;
}

std::vector<std::string> GpuAnimationModels::GetTriggerNames(std::int32_t typeId) const {
  const AnimationInfo& info = InfoOf(typeId);
  std::vector<std::string> names(info.EventDict.size());
  // Here the id is used directly as the index, so event ids must be exactly 0 to size - 1. With
  // fire = 1 and step = 0 the result is step, fire.
  for (const auto& [name, entry] : info.EventDict) names[static_cast<std::size_t>(entry.first)] = name;
  return names;
}

std::int32_t GpuAnimationModels::GetTriggerId(std::int32_t typeId, std::string_view eventName) const {
  const AnimationInfo& info = InfoOf(typeId);
  const auto found = info.EventDict.find(std::string(eventName));
  return found == info.EventDict.end() ? -1 : found->second.first;
}

float GpuAnimationModels::GetAnimationClipDuration(std::int32_t typeId, std::int32_t clipId) const {
  const AnimationInfo& info = InfoOf(typeId);
  // The clip id is not itself an index into the frame counts; this table translates it. A clip of
  // 45 frames at 30 per second lasts 1.5 seconds.
  const auto found = info.ClipRealIdDict.find(clipId);
  if (found == info.ClipRealIdDict.end()) return 0.0f;
  return static_cast<float>(info.ClipFrameCounts[static_cast<std::size_t>(found->second)]) / BakedFramesPerSecond;
}

// Effects refused for being above MaxMeshEffectId are not in this table, so they give -1 like an
// unknown name.
std::int32_t GpuAnimationModels::GetMeshEffectId(std::string_view effectName) const {
  const auto found = m_meshEffectDict.find(effectName);
  return found == m_meshEffectDict.end() ? -1 : found->second;
}

// Returns a shared owner, so the information outlives Init() for as long as the caller holds it,
// unlike the raw pointers from the two lookups below.
std::shared_ptr<const AnimationInfo> GpuAnimationModels::FindAnimationInfo(std::string_view name) const {
  const auto found = m_animInfoDict.find(name);
  return found == m_animInfoDict.end() ? nullptr : found->second;
}

const AnimationUnitData* GpuAnimationModels::FindUnitData(std::string_view modelName) const {
  const auto found = m_prototypesData.find(modelName);
  return found == m_prototypesData.end() ? nullptr : found->second.get();
}

// The pointer refers to the map's own entry. Inserting into a std::map does not move existing
// entries, so later loads leave it valid until DestroyTextures clears the table.
const AnimationTexture* GpuAnimationModels::FindAnimationTexture(std::string_view blobName) const {
  const auto found = m_animationTextures.find(blobName);
  return found == m_animationTextures.end() ? nullptr : &found->second;
}

}  // namespace VORN::ZQ_AnimationSystem
