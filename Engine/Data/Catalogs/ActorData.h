#pragma once
// The actors of a level (map `actors`): the visual side of units, free models, the actors that
// show effects, and named positioning steps; and the reusable event lists (map
// `actor_event_macros`).
//
// Each record points at its definition in the merged data file. Validation normalises a few
// fields of unit and model actors (missing colours, zero scale components): a definition that
// needs it is copied into the record first, so everything that reads the record sees the
// normalised values, while the merged data file is never changed.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/GameData.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/Utilities/VivideUtil.h"

// The actor definitions are only named here; a source that reads them includes actor.pb.h.
namespace vorn::engine::proto {
class Actor;
class ActorAction;
class ActorEvent;
class ActorEventMacro;
class HostSite;
class SiteOperation;
}  // namespace vorn::engine::proto

namespace VORN::Engine::Data {

// The run-time kinds the actor presentation works with (numbered apart from the schema).
enum class ActorType : std::int32_t { Invalid = 0, UnitActor = 1, ModelActor = 2, ActionActor = 3, SiteOperation = 4 };

enum class ActorEventType : std::int32_t {
  Invalid = 0, UnitSpawn = 1, UnitMorph = 2, UnitStand = 3, UnitWalk = 4, UnitWeaponStart = 5, UnitWeaponStop = 6,
  UnitWeaponDamagePoint = 7, UnitAbilityStart = 8, UnitAbilityStop = 9, UnitDeath = 10, UnitRemove = 11,
  UnitAbilityTargetingOn = 12, UnitAbilityTargetingOff = 13, UnitChildrenSelectionOn = 14,
  UnitChildrenSelectionOff = 15, UnitMoveCommandReceived = 16, UnitAttackCommandReceived = 17,
  PreAbilityTargetedOn = 18, PreAbilityTargetedOff = 19, PreAbilityCastTargeted = 20, SelectionOn = 21,
  SelectionOff = 22, BehaviorOn = 23, BehaviorOff = 24, PersistentEffectOn = 25, PersistentEffectOff = 26,
  ActionCreate = 27, ActorCreate = 28, ActorDestroy = 29, ActorOrphan = 30, AnimationFinish = 31, OnTimer = 32,
  OnCustomEvent = 33, CreateActorForPresentationEntity = 34, DestroyActorForPresentationEntity = 35,
  CompiledActorAction = 36, BeamLostTarget = 37, BeamLostLaunch = 38, UnitRemoveImmediately = 39,
};

// The type's name as the enum spells it ("UnitSpawn"); a value outside the enum as its number.
std::string ActorEventTypeName(ActorEventType type);

enum class SelectionType : std::int32_t { Selection = 0, PreSelection = 1 };

enum class ActorResourceType : std::int32_t {
  None = 0, GpuAnimation = 1, BeamAnimation = 2, ParticleAnimation = 3, Sound = 4, PropModel = 5, Sprite = 6,
};

struct ActorResource {
  ActorResourceType ResourceType = ActorResourceType::None;
  std::string Name;
};

enum class HostSiteType : std::int32_t { Offset = 0, Attachment = 1 };

struct HostSite {
  HostSiteType Type = HostSiteType::Offset;
  Common::FixedPointMath::FVector Offset;  // x right, y up, z forward in the host's frame
  std::int32_t AttachmentId = 0;

  static HostSite FromProto(const vorn::engine::proto::HostSite& proto);
  template <class Entry>
  static std::map<std::string, HostSite, std::less<>> FromProtos(const google::protobuf::RepeatedPtrField<Entry>& map) {
    std::map<std::string, HostSite, std::less<>> sites;
    for (const Entry& entry : map) sites.insert_or_assign(entry.key(), FromProto(entry.value()));  // last value wins
    return sites;
  }
  void CalculatePosition(const Common::FixedPointMath::FVector& inputPosition,
                         const Common::FixedPointMath::FQuaternion& inputRotation,
                         Common::FixedPointMath::FVector& outputPosition,
                         Common::FixedPointMath::FQuaternion& outputRotation) const;
};

struct ActorResourceTypeExtensions {
  static bool HasBounds(ActorResourceType type);
  static std::string Target(const vorn::engine::proto::ActorAction& action);
  static std::int32_t AnimationClip(const vorn::engine::proto::ActorAction& action);
  static Common::FixedPointMath::FP AnimationDuration(const vorn::engine::proto::ActorAction& action);
  static std::string Message(const vorn::engine::proto::ActorAction& action);
};

struct ActorActionTerm {
  ActorEventType EventType = ActorEventType::Invalid;
  std::optional<DataReference> UnitRef, EffectRef, BehaviorRef, WeaponRef, AbilityRef;  // set by event type
  SelectionType Selection = SelectionType::Selection;
  std::int32_t ClipId = 0;
  const vorn::engine::proto::ActorEvent* Proto = nullptr;  // in the actor's copy or in a macro
};

class ActorInfo {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.ActorInfo";
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;

  ActorInfo(std::int32_t id, std::string name, ActorType type);
  ActorInfo(ActorInfo&&) noexcept;
  ActorInfo& operator=(ActorInfo&&) noexcept;
  ~ActorInfo();

  std::int32_t ActorId;
  std::string ActorName;
  ActorType Type;
  std::optional<ActorResource> Resource;                        // unit and model actors
  std::optional<std::vector<ActorResource>> AdditionalResources;  // empty for unit actors; none for others
  std::optional<std::vector<ActorActionTerm>> ActionItems;       // unit and model actors, after validation
  std::int32_t UnitActorUnitTypeId = 0;
  DataReference ActionActorEffect, ActionActorImpactModel, ActionActorBeamModel, ActionActorLaunchModel;
  std::string HostSiteName;
  std::vector<std::string> HostSiteOperations;
  std::map<std::string, HostSite, std::less<>> HostSites;
  // The positioning step of a site-operation actor (the presentation builds its run-time form).
  const vorn::engine::proto::SiteOperation* SiteOperation = nullptr;
  // The definition: in the merged DataFile, or NormalisedProto when validation changed it.
  const vorn::engine::proto::Actor* Proto = nullptr;
  std::unique_ptr<vorn::engine::proto::Actor> NormalisedProto;
  double ModelScale = 0;
  double SelectionBonusRadius = 0;
  bool HideShadow = false;
  FVector ScaleMultiplier;
  bool SpriteDisableCameraFacing = false, SpriteCenterAnchor = false, SpriteFlipX = false, SpriteFlipY = false;
  std::int32_t SpriteRenderPriority = 0;
  FP UnitActorWalkAnimationSpeed;
  std::string LaunchSite, TargetSite;
  std::vector<std::string> LaunchSiteOperations, TargetSiteOperations;
};

class ActorEventMacroInfo : public GameDataItemTemplate<vorn::engine::proto::ActorEventMacro> {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.ActorEventMacroInfo";
  using GameDataItemTemplate::GameDataItemTemplate;
};

class ActorEventMacroData : public GameDataTemplate<vorn::engine::proto::ActorEventMacro, ActorEventMacroInfo> {
 protected:
  std::vector<NamedDefinition<vorn::engine::proto::ActorEventMacro>> GetProtoDictionary(
      const vorn::engine::proto::DataFile& proto) const override;
  std::shared_ptr<ActorEventMacroInfo> NewItem(std::int32_t id, const std::string& name,
                                               const vorn::engine::proto::ActorEventMacro& proto) const override;
};

class ActorData : public GameData<ActorInfo> {
 public:
  ActorData();
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  bool Validate(const CatalogSet& sharedData) override;

  ActorInfo* GetActorInfo(std::string_view actorName) const { return Get(actorName); }
  ActorInfo* GetActorInfo(std::int32_t actorId) const { return Get(actorId); }
  void ClearUnusedData(const SortedNames& usedData) { PruneUnused(usedData); }

  bool ResolveModelActorReference(DataReference& dataReference, const std::string& context) const;
  static bool HasActionEvent(EffectType type);
  // The debug switch "disable_<type>" (type name in lower case) of a resource type, one per type
  // for the whole program: while it is on, loaded resources of that type get the type None.
  // Read when resources load, so a change reaches the next load only.
  static VORN::VivideUtil::DebugFlag& DisabledResourceTypes(ActorResourceType type);
  // Normalises what the presentation cannot take as written (a colour action without a colour,
  // a zero scale component), noting each colour in `errorMessage`, and logs the action kinds it
  // does not handle. `proto` stays as it is: the first change copies it into `normalised`.
  static void CheckData(const std::string& actorName, const vorn::engine::proto::Actor& proto,
                        std::unique_ptr<vorn::engine::proto::Actor>& normalised, std::string& errorMessage);
  bool InterpretEvents(ActorInfo& newActor, const CatalogSet& sharedData);

  // The macro catalog the events are merged from (null: no macros).
  void SetEventMacros(const ActorEventMacroData* macros) { m_macros = macros; }

 private:
  const ActorEventMacroData* m_macros = nullptr;
  std::vector<const vorn::engine::proto::ActorEvent*> m_eventsContainer;
  std::vector<const vorn::engine::proto::ActorEvent*> m_mergedEventsContainer;
};

}  // namespace VORN::Engine::Data
