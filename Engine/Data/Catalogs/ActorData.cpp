/*
 * Turns the actor definitions of a data file into records with dense integer ids, then ties them
 * to the effects, behaviors, weapons, abilities and unit types they name. Load copies the plain
 * fields and leaves each cross reference as a name with id 0. Validate has to run after it, with
 * the other catalogs filled: it repairs incomplete actions in a private copy of a definition,
 * merges the actor's events with those of its macros, and replaces names by ids. Records keep
 * pointers into the protobuf messages, so the loaded data file and the macro definitions must
 * outlive them. Problems are logged, and loading goes on with the next item.
 */
#include "Engine/Data/Catalogs/ActorData.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "Engine/Data/ActorCaseNames.h"
#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"
#include "vorn/engine/actor.pb.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Platform::Log;

namespace {

// The position of a name is the numeric value of its ActorResourceType, and the same position
// picks the type's debug flag. Reordering the table without the enum would change both meanings.
constexpr std::array<std::string_view, 7> kResourceTypeNames = {"None", "GpuAnimation", "BeamAnimation",
                                                                "ParticleAnimation", "Sound", "PropModel", "Sprite"};

// Indexed by ActorEventType in both directions: InterpretEvents casts a matched position to the
// enum, and ActorEventTypeName looks the name up by value. A new event type needs its name at the
// matching position. Slot 0 stands for no valid event.
constexpr std::array<std::string_view, 40> kEventTypeNames = {
    "Invalid", "UnitSpawn", "UnitMorph", "UnitStand", "UnitWalk", "UnitWeaponStart", "UnitWeaponStop",
    "UnitWeaponDamagePoint", "UnitAbilityStart", "UnitAbilityStop", "UnitDeath", "UnitRemove",
    "UnitAbilityTargetingOn", "UnitAbilityTargetingOff", "UnitChildrenSelectionOn", "UnitChildrenSelectionOff",
    "UnitMoveCommandReceived", "UnitAttackCommandReceived", "PreAbilityTargetedOn", "PreAbilityTargetedOff",
    "PreAbilityCastTargeted", "SelectionOn", "SelectionOff", "BehaviorOn", "BehaviorOff", "PersistentEffectOn",
    "PersistentEffectOff", "ActionCreate", "ActorCreate", "ActorDestroy", "ActorOrphan", "AnimationFinish", "OnTimer",
    "OnCustomEvent", "CreateActorForPresentationEntity", "DestroyActorForPresentationEntity", "CompiledActorAction",
    "BeamLostTarget", "BeamLostLaunch", "UnitRemoveImmediately"};

// Positions are ActorType values. Load rejects a result of 0 as well as -1, so "Invalid" can never
// become the type of a loaded actor.
constexpr std::array<std::string_view, 5> kActorTypeNames = {"Invalid", "UnitActor", "ModelActor", "ActionActor",
                                                             "SiteOperation"};

// Folds only the letters A to Z and so does not depend on the locale. Other bytes have to be equal
// as they stand.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns the position of the name in the table, or -1. An exact match anywhere wins over one that
// differs in case: "Sound" is found in the first pass at 4, "sound" only in the second, also at 4.
template <size_t N>
int MatchName(const std::array<std::string_view, N>& names, std::string_view name) {
  // Data mostly spells a name as the table does: that spelling is looked for first.
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  for (size_t i = 0; i < N; ++i) {
    if (SameIgnoringCase(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

// The kind name and catalog kind (MatchName's result) of an actor case. Worked out once for
// every case number up to the highest member of the kind oneof.
struct ActorKindOfCase {
  std::string name;
  // Stays -1 when no table name matches, which Load treats like the invalid kind 0.
  int kind = -1;
};

// Looks the case up in a table built on the first call; initialisation of a function static is
// thread safe. The result is a copy, so a caller may bind it to a const reference, which extends
// its life.
ActorKindOfCase KindOfCase(pb::Actor::OneofActorTypeCase kindCase) {
  static const std::vector<ActorKindOfCase> byNumber = [] {
    const auto* oneof = pb::Actor::descriptor()->FindOneofByName("oneof_actor_type");
    int highest = 0;
    // Without the oneof the highest number stays 0, the table holds just the entry for case 0, and
    // other cases take the slower path below.
    for (int f = 0; oneof != nullptr && f < oneof->field_count(); ++f) highest = std::max(highest, oneof->field(f)->number());
    std::vector<ActorKindOfCase> made;
    made.reserve(static_cast<size_t>(highest) + 1);
    // Numbers between the members get an entry too, so that the case number can serve directly as
    // the index.
    for (int number = 0; number <= highest; ++number) {
      std::string name = ActorKindName(static_cast<pb::Actor::OneofActorTypeCase>(number));
      const int kind = MatchName(kActorTypeNames, name);
      made.push_back({std::move(name), kind});
    }
    return made;
  }();
  // A negative case would become a huge index here and so also end up on the path that works the
  // name out afresh.
  const auto number = static_cast<size_t>(kindCase);
  if (number < byNumber.size()) return byNumber[number];
  std::string name = ActorKindName(kindCase);
  const int kind = MatchName(kActorTypeNames, name);
  return {std::move(name), kind};
}

// An unknown type is logged under the actor's name and leaves the resource with its default type.
// The resource is returned in either case, so the actor still loads.
ActorResource ReadResource(const pb::ActorResource& proto, const std::string& actorName) {
  ActorResource resource;
  resource.Name = proto.name();
  const int type = MatchName(kResourceTypeNames, proto.type());
  if (type < 0) {
    Log::Error("Actor Data Error: Unknown resource type <" + proto.type() + "> in " + actorName);
  } else {
    resource.ResourceType = static_cast<ActorResourceType>(type);
  }
  // Checked last so that it applies to whatever type was settled above. The flag is read while
  // loading, so switching it later does not affect actors already loaded. The resource keeps its
  // name.
  if (ActorData::DisabledResourceTypes(resource.ResourceType).Value()) resource.ResourceType = ActorResourceType::None;
  return resource;
}

// A template because UnitActor and ModelActor are separate generated message classes that share
// these field names. ActorName must already be set, as the error texts use it.
template <class Body>
void ReadBody(ActorInfo& actor, const Body& body) {
  // A scale of 0, which is what a definition without one reads as, would shrink the model to
  // nothing, so it counts as 1.
  actor.ModelScale = body.model_scale() == 0 ? 1 : body.model_scale();
  actor.SelectionBonusRadius = body.selection_bonus_radius();
  actor.HideShadow = body.hide_shadow();
  // Without sprite options the sprite fields keep the defaults of the record.
  if (body.has_sprite_options()) {
    const pb::SpriteOptions& sprite = body.sprite_options();
    actor.SpriteDisableCameraFacing = sprite.disable_camera_facing();
    actor.SpriteCenterAnchor = sprite.center_sprite_anchor();
    actor.SpriteFlipX = sprite.flip_x();
    actor.SpriteFlipY = sprite.flip_y();
    actor.SpriteRenderPriority = sprite.rendering_priority();
  }
  actor.HostSiteOperations.assign(body.host_site_operations().begin(), body.host_site_operations().end());
  actor.HostSites = HostSite::FromProtos(body.host_sites());
  if (body.has_resource()) {
    actor.Resource = ReadResource(body.resource(), actor.ActorName);
  } else {
    Log::Error("Actor " + actor.ActorName + " has invalid resource.");
  }
}

// The string or int32 field `name` of the member message set in a term's oneof.
const google::protobuf::Message* TermMember(const pb::ActorTerm& term) {
  // Goes through reflection because each kind of term is its own message class. The result is null
  // if no term is set or if the set member is not a message; it points into the term and lives no
  // longer than that.
  const auto* oneof = pb::ActorTerm::descriptor()->FindOneofByName("oneof_term_type");
  const auto* field = term.GetReflection()->GetOneofFieldDescriptor(term, oneof);
  if (field == nullptr || field->message_type() == nullptr) return nullptr;
  return &term.GetReflection()->GetMessage(term, field);
}

// Gives an empty string if the term has no such field. Validate passes over references with an
// empty name, so a term without the field causes no error there.
std::string TermString(const pb::ActorTerm& term, const char* name) {
  const google::protobuf::Message* member = TermMember(term);
  if (member == nullptr) return std::string();
  const auto* field = member->GetDescriptor()->FindFieldByName(name);
  // The type has to be checked first, because reflection aborts when a getter does not fit the
  // field's type.
  if (field == nullptr || field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_STRING) return std::string();
  return member->GetReflection()->GetString(*member, field);
}

// Reads enum fields as well, as their number; "selection_type" relies on that. A missing field or
// one of another type gives 0, which cannot be told from a stored 0.
std::int32_t TermInt(const pb::ActorTerm& term, const char* name) {
  const google::protobuf::Message* member = TermMember(term);
  if (member == nullptr) return 0;
  const auto* field = member->GetDescriptor()->FindFieldByName(name);
  if (field == nullptr) return 0;
  if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_INT32) return member->GetReflection()->GetInt32(*member, field);
  if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM) return member->GetReflection()->GetEnumValue(*member, field);
  return 0;
}

}  // namespace

std::string ActorEventTypeName(ActorEventType type) {
  // The cast through an unsigned type turns a negative value into a large index, so one comparison
  // covers both ends. A value of -1 comes out as the text "-1", and 40 as "40".
  const auto index = static_cast<std::size_t>(static_cast<std::uint32_t>(type));
  return index < kEventTypeNames.size() ? std::string(kEventTypeNames[index]) : std::to_string(static_cast<std::int32_t>(type));
}

// ---- Host sites and action helpers ----

HostSite HostSite::FromProto(const pb::HostSite& proto) {
  HostSite site;
  if (proto.has_offset()) {
    // The vector takes its components in the order right, up, forward. A site without an offset
    // keeps the record's defaults.
    site.Offset = FVector(FP(proto.offset().right()), FP(proto.offset().up()), FP(proto.offset().forward()));
  }
  return site;
}

// The offset is given in the host's own frame, so it is rotated before being added. With no
// rotation, a host at (5, 0, 5) and an offset of (0, 0, 2) give (5, 0, 7). The site adds no
// rotation of its own.
void HostSite::CalculatePosition(const FVector& inputPosition, const FQuaternion& inputRotation, FVector& outputPosition,
                                 FQuaternion& outputRotation) const {
  // A zero offset (every model's own origin) rotates to exactly zero, every product of the
  // rotation having a zero factor, so the position passes through without the rotation.
  const bool offset = Type == HostSiteType::Offset && Offset != FVector::zero();
  outputPosition = offset ? inputPosition + inputRotation * Offset : inputPosition;
  outputRotation = inputRotation;
}

// Names the types that have bounds one by one, so a type added to the enum counts as having none
// until it is listed here.
bool ActorResourceTypeExtensions::HasBounds(ActorResourceType type) {
  return type == ActorResourceType::GpuAnimation || type == ActorResourceType::PropModel ||
         type == ActorResourceType::Sprite;
}

// Only create and destroy actions name an actor; for other actions the result is empty.
std::string ActorResourceTypeExtensions::Target(const pb::ActorAction& action) {
  if (action.has_create()) return action.create().actor();
  if (action.has_destroy()) return action.destroy().actor();
  return std::string();
}

// The result 0 covers both an action without a clip and one whose clip id is 0, so callers that
// must tell them apart have to look at the action's kind. A new action kind with a clip needs its
// own line here.
std::int32_t ActorResourceTypeExtensions::AnimationClip(const pb::ActorAction& action) {
  if (action.has_play_animation()) return action.play_animation().clip_id();
  if (action.has_stop_animation()) return action.stop_animation().clip_id();
  if (action.has_play_animation_with_duration()) return action.play_animation_with_duration().clip_id();
  if (action.has_pause_animation()) return action.pause_animation().clip_id();
  if (action.has_resume_animation()) return action.resume_animation().clip_id();
  if (action.has_set_walk_animation()) return action.set_walk_animation().clip_id();
  if (action.has_set_idle_animation()) return action.set_idle_animation().clip_id();
  return 0;
}

// Only the play action with an explicit duration carries one. Zero therefore also comes back for
// the plain play action, and does not mean that the clip has no length.
FP ActorResourceTypeExtensions::AnimationDuration(const pb::ActorAction& action) {
  return action.has_play_animation_with_duration() ? FP(action.play_animation_with_duration().clip_duration()) : FP::Zero;
}

std::string ActorResourceTypeExtensions::Message(const pb::ActorAction& action) {
  return action.has_log() ? action.log().message() : std::string();
}

// ---- The catalog ----

ActorInfo::ActorInfo(std::int32_t id, std::string name, ActorType type)
    : ActorId(id), ActorName(std::move(name)), Type(type) {}

// Moving is sound although Proto may point at the message that NormalisedProto owns: the message
// stays at its heap address and only its owner changes. A copy of the record could not share the
// message this way.
ActorInfo::ActorInfo(ActorInfo&&) noexcept = default;
ActorInfo& ActorInfo::operator=(ActorInfo&&) noexcept = default;
// Destroying NormalisedProto needs the complete pb::Actor type, which actor.pb.h supplies here.
ActorInfo::~ActorInfo() = default;

std::vector<NamedDefinition<pb::ActorEventMacro>> ActorEventMacroData::GetProtoDictionary(const pb::DataFile& proto) const {
  return MapDefinitions(proto.actor_event_macros());
}

std::shared_ptr<ActorEventMacroInfo> ActorEventMacroData::NewItem(std::int32_t id, const std::string& name,
                                                                  const pb::ActorEventMacro& proto) const {
  return std::make_shared<ActorEventMacroInfo>(id, name, proto);
}

// Id 0 belongs to a placeholder even before anything is loaded. Load numbers real actors from 1
// and Validate starts there, so a reference whose id is still 0 points at no real actor.
ActorData::ActorData() { ResetContainers(std::make_shared<ActorInfo>(0, "Placeholder", ActorType::Invalid)); }

// Makes one flag for each resource type on the first call and keeps them until the program ends,
// so the returned reference stays valid. The key is the lower case name behind a prefix:
// GpuAnimation gives "disable_gpuanimation". The type must be within the name table, as the index
// is not checked.
VORN::VivideUtil::DebugFlag& ActorData::DisabledResourceTypes(ActorResourceType type) {
  static std::vector<std::unique_ptr<VORN::VivideUtil::DebugFlag>> flags = [] {
    std::vector<std::unique_ptr<VORN::VivideUtil::DebugFlag>> made;
    for (std::string_view name : kResourceTypeNames) {
      std::string key = "disable_";
      for (char c : name) key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      made.push_back(std::make_unique<VORN::VivideUtil::DebugFlag>(key, false));
    }
    return made;
  }();
  return *flags[static_cast<size_t>(type)];
}

// Replaces the whole catalog, so pointers and ids taken from an earlier load no longer apply.
// Cross references stay unresolved until Validate.
void ActorData::Load(const pb::DataFile& fileProto) {
  ResetContainers(std::make_shared<ActorInfo>(0, "Placeholder", ActorType::Invalid), fileProto.actors_size());
  std::int32_t id = 1;
  // Ids follow the order of this list. The iteration order of a protobuf map is not fixed, so
  // walking the map directly could number the same data differently from run to run.
  for (const auto& definition : DefinitionsInIdOrder(fileProto.actors())) {
    const pb::Actor& d = *definition.proto;
    const ActorKindOfCase& kindOfCase = KindOfCase(d.oneof_actor_type_case());
    const int kind = kindOfCase.kind;
    // A rejected definition uses up no id. If the second of three actors is rejected, the first
    // gets 1 and the third gets 2, which keeps the ids free of gaps.
    if (kind <= 0) {
      Log::Error("Actor <" + definition.name + "> has an unknown actor type: " + kindOfCase.name);
      continue;
    }
    auto actor = std::make_shared<ActorInfo>(id++, definition.name, static_cast<ActorType>(kind));
    // Borrowed, not copied. Validate may later point it at the record's own corrected copy.
    actor->Proto = &d;
    const pb::Actor& own = d;
    switch (actor->Type) {
      case ActorType::ActionActor: {
        const pb::ActionActor& a = own.action_actor();
        // Only the names are known at this point, because the effects and the model actors
        // referred to may not be loaded yet; id 0 marks the reference as open.
        actor->ActionActorEffect = DataReference(a.effect(), 0);
        actor->ActionActorImpactModel = DataReference(a.impact_model(), 0);
        actor->ActionActorBeamModel = DataReference(a.beam_model(), 0);
        actor->ActionActorLaunchModel = DataReference(a.launch_model(), 0);
        actor->HostSiteName = a.host_site();
        actor->HostSiteOperations.assign(a.host_site_operations().begin(), a.host_site_operations().end());
        actor->LaunchSite = a.launch_site();
        actor->LaunchSiteOperations.assign(a.launch_site_operations().begin(), a.launch_site_operations().end());
        actor->TargetSite = a.target_site();
        actor->TargetSiteOperations.assign(a.target_site_operations().begin(), a.target_site_operations().end());
        break;
      }
      case ActorType::ModelActor: {
        const pb::ModelActor& m = own.model_actor();
        actor->HostSiteName = m.host_site();
        const auto& s = m.scale_multiplier();
        // The default of one applies only if all three factors are 0. A scale of (2, 0, 2) is kept
        // as it is here, whereas the unit actor case below replaces single zeros.
        actor->ScaleMultiplier = m.has_scale_multiplier() && (s.x() != 0 || s.y() != 0 || s.z() != 0)
                                     ? FVector(FP(s.x()), FP(s.y()), FP(s.z()))
                                     : FVector::one();
        ReadBody(*actor, m);
        // Makes the list present even when it stays empty. Model and unit actors thus have a list,
        // while the other types have none at all.
        actor->AdditionalResources.emplace();
        for (const pb::ActorResource& extra : m.additional_resources()) {
          actor->AdditionalResources->push_back(ReadResource(extra, actor->ActorName));
        }
        break;
      }
      case ActorType::UnitActor: {
        const pb::UnitActor& u = own.unit_actor();
        actor->UnitActorWalkAnimationSpeed = u.walk_animation_speed() == 0 ? FP::One : FP(u.walk_animation_speed());
        if (u.has_scale_multiplier()) {
          const auto& s = u.scale_multiplier();
          // Each axis is defaulted by itself, so (2, 0, 2) becomes (2, 1, 2).
          auto orOne = [](double v) { return v == 0 ? FP::One : FP(v); };
          actor->ScaleMultiplier = FVector(orOne(s.x()), orOne(s.y()), orOne(s.z()));
        } else {
          actor->ScaleMultiplier = FVector::one();
        }
        ReadBody(*actor, u);
        actor->AdditionalResources.emplace();
        break;
      }
      case ActorType::SiteOperation:
        // Points into the loaded definition. CheckData makes a corrected copy only for unit and
        // model actors, so this pointer and Proto go on referring to the same message.
        actor->SiteOperation = &own.site_operation();
        break;
      case ActorType::Invalid: break;
    }
    Append(definition.name, std::move(actor));
  }
}

// Tells whether an effect type sends out the events that action actors are created by. Types not
// listed count as silent, and Validate then fails an action actor that relies on them, so a new
// type that does fire events has to be added here.
bool ActorData::HasActionEvent(EffectType type) {
  switch (type) {
    case EffectType::Set:
    case EffectType::LaunchMissile:
    case EffectType::Damage:
    case EffectType::AreaSearch:
    case EffectType::Persistent:
    case EffectType::Spawn:
    case EffectType::ApplyTag:
    case EffectType::RemoveTag:
    case EffectType::SwitchEffect:
    case EffectType::Disengage:
    case EffectType::Sell:
    case EffectType::Heal:
    case EffectType::AddGold:
    case EffectType::Teleport:
    case EffectType::ModifyUnit:
    case EffectType::IssueAbility: return true;
    default: return false;
  }
}

// An empty name is a valid way to leave the model out: it succeeds and the id stays 0. A name that
// does not exist, or that belongs to another type of actor, is logged with the context and fails
// without touching the id.
bool ActorData::ResolveModelActorReference(DataReference& dataReference, const std::string& context) const {
  if (dataReference.Name().empty()) return true;
  if (Exists(dataReference.Name())) {
    const ActorInfo* actor = Get(dataReference.Name());
    if (actor->Type == ActorType::ModelActor) {
      dataReference.SetId(actor->ActorId);
      return true;
    }
    Log::Error("A ModelActor is expected in " + context + " but " + dataReference.Name() + " is a " +
               std::string(kActorTypeNames[static_cast<size_t>(actor->Type)]));
    return false;
  }
  Log::Error("Invalid model actor reference " + dataReference.Name() + " used in " + context);
  return false;
}

namespace {

// The action kinds the presentation does not handle are logged as validation meets them.
void ReportUnhandled(const pb::ActorAction& action) {
  const int number = static_cast<int>(action.oneof_actor_action_case());
  // The upper limit makes action kinds with higher numbers count as unhandled until it is raised.
  // Number 0, an action with nothing set, passes without a message.
  if (number == 5 || number == 23 || number == 24 || number == 35 || number == 36 || number > 38) {
    // A number without a field in the descriptor gives null, and the message then shows the number
    // itself.
    const auto* field = pb::ActorAction::descriptor()->FindFieldByNumber(number);
    Log::Error("unhandled actor action type " + (field ? field->name() : std::to_string(number)));
  }
}

// The event list of a unit or model actor, or none.
const google::protobuf::RepeatedPtrField<pb::ActorEvent>* EventsOf(const pb::Actor& proto) {
  if (proto.has_model_actor()) return &proto.model_actor().events();
  if (proto.has_unit_actor()) return &proto.unit_actor().events();
  return nullptr;
}

}  // namespace

// Leaves the loaded definition untouched and puts corrections into a copy that exists only if one
// was needed; a null result means the original can be used. Error texts are appended, so one
// string gathers those of many actors.
void ActorData::CheckData(const std::string& actorName, const pb::Actor& proto, std::unique_ptr<pb::Actor>& normalised,
                          std::string& errorMessage) {
  const google::protobuf::RepeatedPtrField<pb::ActorEvent>* events = EventsOf(proto);
  if (events == nullptr) return;
  // The action at (event, action) in the normalised copy, made at the first change. Everything
  // read after it lies further on and is the same in both.
  auto change = [&](int eventIndex, int actionIndex) -> pb::ActorAction& {
    if (!normalised) normalised = std::make_unique<pb::Actor>(proto);
    pb::Actor& copy = *normalised;
    // The kind has to be tested before the mutable call: asking a oneof for a member that is not
    // set would switch to that member and erase the actor's real content.
    auto* copyEvents =
        copy.has_model_actor() ? copy.mutable_model_actor()->mutable_events() : copy.mutable_unit_actor()->mutable_events();
    return *copyEvents->Mutable(eventIndex)->mutable_actions(actionIndex);
  };
  for (int i = 0; i < events->size(); ++i) {
    const auto& actions = events->Get(i).actions();
    for (int j = 0; j < actions.size(); ++j) {
      const pb::ActorAction& action = actions.Get(j);
      if (action.has_set_tint_color() && !action.set_tint_color().has_color()) {
        errorMessage += "<" + actorName + "> : Set Tint Color action has no color defined.\n";
        // Asking for the mutable color already makes it present, so later readers find a color
        // with default values instead of none.
        change(i, j).mutable_set_tint_color()->mutable_color()->CopyFrom(pb::TintColor());
        break;
      }
      // One of the two colors is enough; the action is corrected only when both are absent.
      if (action.has_set_team_color() && !action.set_team_color().has_color() &&
          !action.set_team_color().has_second_color()) {
        errorMessage += "<" + actorName + "> : Set Team Color action has no color defined.\n";
        change(i, j).mutable_set_team_color()->mutable_color()->CopyFrom(pb::TeamColor());
        break;
      }
      if (action.has_set_scale_multiplier()) {
        // Without a scale there is nothing to normalise.
        const auto& scale = action.set_scale_multiplier().scale();
        // A factor of 0 would flatten the model along that axis. A scale of (0, 2, 0) becomes (1,
        // 2, 1), and unlike the missing colors this is not reported.
        if (action.set_scale_multiplier().has_scale() && (scale.x() == 0 || scale.y() == 0 || scale.z() == 0)) {
          auto* fixed = change(i, j).mutable_set_scale_multiplier()->mutable_scale();
          if (fixed->x() == 0) fixed->set_x(1);
          if (fixed->y() == 0) fixed->set_y(1);
          if (fixed->z() == 0) fixed->set_z(1);
        }
        continue;
      }
      ReportUnhandled(action);
    }
  }
}

// Builds ActionItems in three steps: gather the actor's own events and those of its macros, merge
// them by index, then turn each one that has a term into an item with references still to be
// resolved. Proto must already point at the corrected copy if there is one, since the items keep
// pointers to its events. Only an unknown macro makes the result false.
bool ActorData::InterpretEvents(ActorInfo& newActor, const CatalogSet& /*sharedData*/) {
  const pb::Actor& proto = *newActor.Proto;
  const google::protobuf::RepeatedPtrField<pb::ActorEvent>* own = nullptr;
  const google::protobuf::RepeatedPtrField<std::string>* macroNames = nullptr;
  if (newActor.Type == ActorType::UnitActor) {
    own = &proto.unit_actor().events();
    macroNames = &proto.unit_actor().event_macros();
  } else if (newActor.Type == ActorType::ModelActor) {
    own = &proto.model_actor().events();
    macroNames = &proto.model_actor().event_macros();
  } else {
    return true;
  }
  bool result = true;
  // The two containers are members reused from actor to actor, so they must be emptied first, and
  // two calls on the same catalog must not overlap.
  m_eventsContainer.clear();
  m_mergedEventsContainer.clear();
  for (const pb::ActorEvent& event : *own) m_eventsContainer.push_back(&event);
  for (const std::string& name : *macroNames) {
    // The macro catalog has to be set and loaded before validation. Without it, each macro an
    // actor uses counts as invalid.
    if (m_macros != nullptr && m_macros->Exists(name)) {
      for (const pb::ActorEvent& event : (*m_macros)[name].Proto->events()) m_eventsContainer.push_back(&event);
      continue;
    }
    Log::Error(newActor.ActorName + " used invalid actor event macro: " + name);
    result = false;
  }
  // Starts a fresh list, so validating again does not add the items twice. Actor types that
  // returned earlier keep no list, which Validate checks for.
  newActor.ActionItems.emplace();
  for (const pb::ActorEvent* event : m_eventsContainer) {
    bool replaced = false;
    // A later event with the same nonzero index takes the place of the earlier one, and macros
    // come after the actor's own events. Own events A (index 1) and B (index 2) with a macro event
    // C (index 1) give C, B. Events with index 0 are not matched and are all kept.
    if (event->index() != 0) {
      for (const pb::ActorEvent*& merged : m_mergedEventsContainer) {
        if (merged->index() == event->index()) {
          merged = event;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) m_mergedEventsContainer.push_back(event);
  }
  for (const pb::ActorEvent* event : m_mergedEventsContainer) {
    if (!event->has_actor_term()) continue;
    const pb::ActorTerm& term = event->actor_term();
    const int type = MatchName(kEventTypeNames, TermCaseName(term.oneof_term_type_case()));
    // Rejects both a name that is not in the table (-1) and "Invalid" (0). The event is dropped
    // with a message, but the actor does not fail for it.
    if (type <= 0) {
      Log::Error("Actor Data Error: Unknown event term <" + TermCaseName(term.oneof_term_type_case()) + "> on actor " +
                 newActor.ActorName + ".");
      continue;
    }
    ActorActionTerm item;
    item.EventType = static_cast<ActorEventType>(type);
    // Points into the actor's definition or into a macro's, so both must live as long as the item.
    item.Proto = event;
    switch (item.EventType) {
      case ActorEventType::UnitWeaponStart:
      case ActorEventType::UnitWeaponStop:
      case ActorEventType::UnitWeaponDamagePoint: item.WeaponRef = DataReference(TermString(term, "weapon"), 0); break;
      case ActorEventType::UnitAbilityStart:
      case ActorEventType::UnitAbilityStop:
      case ActorEventType::UnitAbilityTargetingOn:
      case ActorEventType::UnitAbilityTargetingOff:
      case ActorEventType::PreAbilityTargetedOn:
      case ActorEventType::PreAbilityTargetedOff:
      case ActorEventType::PreAbilityCastTargeted: item.AbilityRef = DataReference(TermString(term, "ability"), 0); break;
      case ActorEventType::UnitChildrenSelectionOn:
      case ActorEventType::UnitChildrenSelectionOff: item.UnitRef = DataReference(TermString(term, "unit_type"), 0); break;
      case ActorEventType::SelectionOn:
      case ActorEventType::SelectionOff: {
        const auto* member = TermMember(term);
        const auto* field = member ? member->GetDescriptor()->FindFieldByName("selection_type") : nullptr;
        // Compares the enum value by its name, not its number. A missing field or a value without
        // a name ends up as the ordinary selection.
        const auto* value = field && field->enum_type() ? field->enum_type()->FindValueByNumber(TermInt(term, "selection_type")) : nullptr;
        item.Selection = value && value->name() == "PRE_SELECTION" ? SelectionType::PreSelection : SelectionType::Selection;
        break;
      }
      case ActorEventType::BehaviorOn:
      case ActorEventType::BehaviorOff: item.BehaviorRef = DataReference(TermString(term, "behavior"), 0); break;
      case ActorEventType::PersistentEffectOn:
      case ActorEventType::PersistentEffectOff: item.EffectRef = DataReference(TermString(term, "effect"), 0); break;
      case ActorEventType::AnimationFinish: item.ClipId = TermInt(term, "clip"); break;
      default: break;
    }
    newActor.ActionItems->push_back(std::move(item));
  }
  return result;
}

// Returns false if any actor failed but still goes through all of them, so that one run logs the
// errors of the whole catalog. The ids stored here are those the other catalogs hold now; loading
// one of them again calls for a new validation.
bool ActorData::Validate(const CatalogSet& sharedData) {
  const EffectData& effects = CatalogOrEmpty(sharedData.Effects);
  const UnitTypeData& units = CatalogOrEmpty(sharedData.Units);
  const BehaviorData& behaviors = CatalogOrEmpty(sharedData.Behaviors);
  const WeaponData& weapons = CatalogOrEmpty(sharedData.Weapons);
  const AbilityData& abilities = CatalogOrEmpty(sharedData.Abilities);
  std::string errorMessage;
  bool result = true;
  for (size_t i = 1; i < DataList.size(); ++i) {
    ActorInfo* actor = DataList[i].get();
    if (actor == nullptr) continue;
    CheckData(actor->ActorName, *actor->Proto, actor->NormalisedProto, errorMessage);
    // Must come before InterpretEvents, or the items would point at the uncorrected events.
    if (actor->NormalisedProto) actor->Proto = actor->NormalisedProto.get();
    if (actor->Type == ActorType::UnitActor) {
      // A unit actor is linked to its unit type by having the same name; the definition has no
      // separate field for it here.
      actor->UnitActorUnitTypeId = units.FindId(actor->ActorName);
    }
    if (actor->Type == ActorType::ActionActor) {
      const std::string& effectName = actor->ActionActorEffect.Name();
      if (effects.Exists(effectName)) {
        actor->ActionActorEffect.SetId(effects.GetEffectId(effectName));
        // The three results are stored before being combined, so that a failure of the first does
        // not keep the others from being resolved and logged.
        const bool impact = ResolveModelActorReference(actor->ActionActorImpactModel, actor->ActorName + ".ImpactModel");
        const bool beam = ResolveModelActorReference(actor->ActionActorBeamModel, actor->ActorName + ".BeamModle");
        const bool launch = ResolveModelActorReference(actor->ActionActorLaunchModel, actor->ActorName + ".LaunchModel");
        const EffectBase& effect = *effects.GetEffect(actor->ActionActorEffect.Id());
        if (HasActionEvent(effect.GetEffectType())) {
          result = result && impact && beam && launch;
        } else {
          Log::Error("Action actor won't be triggered because its effect " + effectName + " doesn't fire actor events.");
          result = false;
        }
        // The impact model depends on the missile's impact effect, not on the missile itself. A
        // launch effect that fires events is therefore not enough: if its impact effect is of a
        // type HasActionEvent denies, the model would never appear and the actor fails.
        if (effect.GetEffectType() == EffectType::LaunchMissile && !actor->ActionActorImpactModel.Name().empty()) {
          const std::string& impactEffect = effect.Proto()->launch_missile().impact_effect();
          if (effects.Exists(impactEffect)) {
            const EffectType impactType = effects.GetEffect(effects.GetEffectId(impactEffect))->GetEffectType();
            if (!HasActionEvent(impactType)) {
              Log::Error("Action actor's impact model " + actor->ActionActorImpactModel.Name() +
                         " won't be created because the impact effect " + impactEffect + "@" +
                         std::string(ToString(impactType)) + " doesn't fire actor messages.");
              result = false;
            }
          }
        }
      } else {
        Log::Error("Action actor " + actor->ActorName + " has an invalid effect: " + effectName);
        result = false;
      }
    }
    // The call stands on the left of the operator so that it still runs after an earlier failure;
    // the other way round, one bad actor would leave those after it without action items.
    result = InterpretEvents(*actor, sharedData) && result;
    // Action actors and site operations have no event list, so there is nothing to resolve for
    // them.
    if (!actor->ActionItems) continue;
    // The message is built only for a failure: most actors have event terms and no failure.
    auto resolve = [&](std::optional<DataReference>& reference, const char* what, auto exists, auto idOf) {
      if (!reference || reference->Name().empty()) return;
      if (exists(reference->Name())) {
        reference->SetId(idOf(reference->Name()));
        return;
      }
      Log::Error("Actor validation failed for " + actor->ActorName + " with invalid " + what + " name " + reference->Name());
      result = false;
    };
    for (ActorActionTerm& item : *actor->ActionItems) {
      resolve(item.EffectRef, "effect", [&](const std::string& n) { return effects.Exists(n); },
              [&](const std::string& n) { return effects.GetEffectId(n); });
      resolve(item.BehaviorRef, "behavior", [&](const std::string& n) { return behaviors.Exists(n); },
              [&](const std::string& n) { return behaviors.Get(n)->Id; });
      resolve(item.WeaponRef, "weapon", [&](const std::string& n) { return weapons.Exists(n); },
              [&](const std::string& n) { return weapons.GetWeaponId(n); });
      resolve(item.AbilityRef, "ability", [&](const std::string& n) { return abilities.Exists(n); },
              [&](const std::string& n) { return abilities.GetAbilityId(n); });
      resolve(item.UnitRef, "unit", [&](const std::string& n) { return units.Exists(n); },
              [&](const std::string& n) { return units.Get(n)->Id; });
    }
  }
  // The corrections made by CheckData are reported together once at the end. They do not make the
  // result false, because the actors have usable values by then.
  if (!errorMessage.empty()) Log::Error("Actor Data Validation Failed:\n" + errorMessage);
  return result;
}

}  // namespace VORN::Engine::Data
