// The actor catalog: kinds and presentation fields, resources, event merging, reference
// resolution and the normalising checks; host sites and the action helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "proto/support/Message.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Test::DataFromFixture;
using Test::Errors;

// The base loads the shared catalogs first, and effects are validated so that their ids are
// resolved before actors refer to them. The macros are handed over before the actors load. Actors
// are not validated here, which lets the load test see unresolved references.
struct ActorLevel : Test::LoadedCatalogs {
  ActorLevel() : LoadedCatalogs(DataFromFixture("actors.json")) {
    effects.Validate(set);
    macros.Load(file);
    actors.SetEventMacros(&macros);
    // This sink lives only until the constructor ends, so load errors are kept in loadErrors and
    // do not mix with those a test captures from Validate.
    Platform::CapturingLogSink quiet;
    actors.Load(file);
    loadErrors = Errors(quiet);
  }
  // Validate still looks macros up long after loading, so they must live as long as the actor
  // catalog. Being declared first, they are destroyed after it.
  ActorEventMacroData macros;
  ActorData actors;
  std::vector<std::string> loadErrors;
};

TEST(ActorData, LoadReadsEachKind) {
  ActorLevel level;
  EXPECT_EQ(level.loadErrors, (std::vector<std::string>{
                                  "Actor Bare has invalid resource.",
                                  "Actor Data Error: Unknown resource type <Model> in Ghost",
                                  "Actor <Nothing> has an unknown actor type: None",
                              }));
  // Archer, Bare, Ghost, Killer, Launch, Lost, Prop, Turn; Nothing takes no id.
  EXPECT_EQ(level.actors.Count(), 9);
  EXPECT_EQ(level.actors.GetActorInfo(0), nullptr);  // slot 0 holds a placeholder that Get does not give
  EXPECT_EQ(level.actors.GetCopyAsList(true)[0]->ActorName, "Placeholder");
  // Ids run from 1 in name order, so Turn, the last of the eight kept names, has 8. The count of 9
  // adds the placeholder in slot 0.
  EXPECT_EQ(level.actors.GetActorInfo(8)->ActorName, "Turn");
  EXPECT_FALSE(level.actors.IsNameValid("Nothing"));

  const ActorInfo& archer = *level.actors.GetActorInfo("Archer");
  EXPECT_EQ(archer.Type, ActorType::UnitActor);
  ASSERT_TRUE(archer.Resource.has_value());
  EXPECT_EQ(archer.Resource->ResourceType, ActorResourceType::GpuAnimation);
  EXPECT_EQ(archer.Resource->Name, "archer.anim");
  EXPECT_EQ(archer.ScaleMultiplier, FVector(FP::One, FP(2), FP::One));
  EXPECT_EQ(archer.UnitActorWalkAnimationSpeed, FP::One);
  EXPECT_EQ(archer.ModelScale, 1);
  // An actor without extra resources still has a list, which is empty. Presence is tested first so
  // that an unset list fails the check instead of being dereferenced.
  EXPECT_TRUE(archer.AdditionalResources && archer.AdditionalResources->empty());

  // An unknown resource type leaves a resource of type None in place, while Bare, reported as
  // having an invalid resource, ends up with no resource at all. Both actors are kept despite
  // their errors.
  EXPECT_EQ(level.actors.GetActorInfo("Ghost")->Resource->ResourceType, ActorResourceType::None);

  const ActorInfo& prop = *level.actors.GetActorInfo("Prop");
  EXPECT_EQ(prop.Type, ActorType::ModelActor);
  // Loading leaves zero axes of a model actor's scale as zeros; it does not turn them into ones.
  EXPECT_EQ(prop.ScaleMultiplier, FVector(FP::Zero, FP(2), FP::Zero));
  EXPECT_EQ(prop.ModelScale, 1);
  EXPECT_EQ(prop.HostSiteName, "head");
  EXPECT_EQ(prop.HostSiteOperations, (std::vector<std::string>{"turn"}));
  // Stops the test when the site is missing, since at() would throw on the next line.
  ASSERT_EQ(prop.HostSites.count("head"), 1u);
  EXPECT_EQ(prop.HostSites.at("head").Offset, FVector(FP(2), FP(3), FP(1)));
  ASSERT_EQ(prop.AdditionalResources->size(), 1u);
  EXPECT_EQ((*prop.AdditionalResources)[0].ResourceType, ActorResourceType::Sound);
  EXPECT_TRUE(prop.SpriteFlipX);
  EXPECT_EQ(prop.SpriteRenderPriority, 7);
  EXPECT_EQ(level.actors.GetActorInfo("Bare")->ScaleMultiplier, FVector::one());
  EXPECT_FALSE(level.actors.GetActorInfo("Bare")->Resource.has_value());

  const ActorInfo& launch = *level.actors.GetActorInfo("Launch");
  // Loading stores only the effect's name, with id 0, and leaves ActionItems unset. Validate
  // resolves the one and builds the other.
  EXPECT_EQ(launch.ActionActorEffect, DataReference("Shot", 0));
  EXPECT_FALSE(launch.ActionItems.has_value());
  EXPECT_NE(level.actors.GetActorInfo("Turn")->SiteOperation, nullptr);
}

TEST(ActorData, ValidateMergesEventsResolvesAndNormalises) {
  ActorLevel level;
  // Taken before Validate so that the comparison further down can show that normalising changed
  // the records' own copies and not the source message.
  const std::string loaded = level.file.SerializeAsString();
  Platform::CapturingLogSink log;
  // Validation carries on past each problem, so one call gives the whole list. Macro and reference
  // errors are logged one by one as they are found, while the colour findings are gathered into a
  // single message, one line each, written last.
  EXPECT_FALSE(level.actors.Validate(level.set));
  EXPECT_EQ(Errors(log),
            (std::vector<std::string>{
                "Archer used invalid actor event macro: Missing",
                "Actor Data Error: Unknown event term <None> on actor Archer.",
                "Actor validation failed for Archer with invalid ability name Nope",
                "Action actor won't be triggered because its effect Poof doesn't fire actor events.",
                "A ModelActor is expected in Launch.LaunchModel but Archer is a UnitActor",
                "Action actor's impact model Prop won't be created because the impact effect Poof@Kill doesn't fire "
                "actor messages.",
                "Action actor Lost has an invalid effect: Gone",
                "Actor Data Validation Failed:\n<Archer> : Set Tint Color action has no color defined.\n"
                "<Archer> : Set Tint Color action has no color defined.\n",
            }));
  const ActorInfo& archer = *level.actors.GetActorInfo("Archer");
  EXPECT_EQ(archer.UnitActorUnitTypeId, level.units.Get("Archer")->Id);
  // An actor with no matching unit type gets id 0, and no error is expected for it in the list
  // above.
  EXPECT_EQ(level.actors.GetActorInfo("Ghost")->UnitActorUnitTypeId, 0);
  ASSERT_TRUE(archer.ActionItems.has_value());
  // Comparing the kinds alone fixes both the number and the order of the merged events, which the
  // checks by index below depend on. The event with the unknown term was reported and is absent
  // from the result.
  std::vector<ActorEventType> types;
  for (const ActorActionTerm& item : *archer.ActionItems) types.push_back(item.EventType);
  // The macro's index-2 event takes the place of the actor's own; index 0 events are all kept.
  EXPECT_EQ(types, (std::vector<ActorEventType>{ActorEventType::UnitDeath, ActorEventType::UnitWeaponStart,
                                                ActorEventType::UnitAbilityStart, ActorEventType::BehaviorOn,
                                                ActorEventType::PersistentEffectOn, ActorEventType::SelectionOn,
                                                ActorEventType::AnimationFinish, ActorEventType::UnitSpawn}));
  const auto& items = *archer.ActionItems;
  EXPECT_EQ(items[1].WeaponRef, DataReference("Bow", 1));
  // An event whose reference cannot be resolved is kept, with the name and id 0. That differs from
  // an event that has no such reference, whose optional is empty, as for the weapon of items[0].
  EXPECT_EQ(items[2].AbilityRef, DataReference("Nope", 0));
  EXPECT_EQ(items[3].BehaviorRef, DataReference("Rage", 1));
  EXPECT_EQ(items[4].EffectRef, DataReference("Burn", level.effects.GetEffectId("Burn")));
  EXPECT_EQ(items[5].Selection, SelectionType::PreSelection);
  EXPECT_EQ(items[6].ClipId, 4);
  EXPECT_FALSE(items[0].WeaponRef.has_value());

  // Normalised in the record's copy: the tint gets a colour of zeros and stops that event's
  // check, so its scale stays; the other event's scale zeros become ones.
  const auto& events = archer.Proto->unit_actor().events();
  // These indexes count events in the actor's message, not entries of ActionItems, whose order
  // differs after the merge.
  EXPECT_TRUE(events[1].actions(0).set_tint_color().has_color());
  EXPECT_EQ(events[1].actions(1).set_scale_multiplier().scale().x(), 0);
  EXPECT_FALSE(events[2].actions(0).set_team_color().has_color());  // a second colour is enough
  // Zero axes are replaced and others kept: with y at 3 and the rest zero, the scale becomes (1,
  // 3, 1). A number left out of the message reads as zero, which would otherwise flatten the model
  // on that axis.
  EXPECT_EQ(events[2].actions(1).set_scale_multiplier().scale().x(), 1);
  EXPECT_EQ(events[2].actions(1).set_scale_multiplier().scale().y(), 3);
  EXPECT_EQ(events[2].actions(1).set_scale_multiplier().scale().z(), 1);
  EXPECT_EQ(level.file.SerializeAsString(), loaded);  // the data file itself is untouched

  const ActorInfo& launch = *level.actors.GetActorInfo("Launch");
  EXPECT_EQ(launch.ActionActorEffect.Id(), level.effects.GetEffectId("Shot"));
  // The impact model resolves even though the log says it won't be created, because that message
  // concerns the impact effect. The launch model names Archer, which exists but is a UnitActor, so
  // its id stays 0.
  EXPECT_EQ(launch.ActionActorImpactModel.Id(), level.actors.GetActorInfo("Prop")->ActorId);
  EXPECT_EQ(launch.ActionActorLaunchModel.Id(), 0);
}

TEST(ActorData, ModelActorReferences) {
  ActorLevel level;
  Platform::CapturingLogSink log;
  DataReference none;
  // An empty reference is valid and logs nothing, since the model is optional. The second argument
  // only tells the reader of the log where the reference was used.
  EXPECT_TRUE(level.actors.ResolveModelActorReference(none, "x"));
  DataReference missing("Rock", 0);
  EXPECT_FALSE(level.actors.ResolveModelActorReference(missing, "Launch.BeamModle"));
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Invalid model actor reference Rock used in Launch.BeamModle"}));
  // Keeps Archer alone. Prop resolved as a model actor before, but after pruning neither a new
  // reference nor a direct lookup finds it.
  level.actors.ClearUnusedData({"Archer"});
  DataReference pruned("Prop", 0);
  EXPECT_FALSE(level.actors.ResolveModelActorReference(pruned, "c"));
  EXPECT_EQ(level.actors.GetActorInfo("Prop"), nullptr);
  EXPECT_NE(level.actors.GetActorInfo("Archer"), nullptr);
}

TEST(ActorData, KindsThatFireActorEvents) {
  const std::set<EffectType> firing = {EffectType::Set, EffectType::LaunchMissile, EffectType::Damage,
                                       EffectType::AreaSearch, EffectType::Persistent, EffectType::Spawn,
                                       EffectType::ApplyTag, EffectType::RemoveTag, EffectType::SwitchEffect,
                                       EffectType::Disengage, EffectType::Sell, EffectType::Heal,
                                       EffectType::AddGold, EffectType::Teleport, EffectType::ModifyUnit,
                                       EffectType::IssueAbility};
  // Going through every number, not just the set's members, also proves that the remaining kinds
  // do not fire. A kind numbered 32 or above would need a higher bound to be covered.
  for (int k = 0; k < 32; ++k) {
    const auto type = static_cast<EffectType>(k);
    EXPECT_EQ(ActorData::HasActionEvent(type), firing.count(type) == 1) << ToString(type);
  }
}

TEST(HostSite, PositionsAndHelpers) {
  pb::HostSite proto;
  proto.mutable_offset()->set_forward(1);
  const HostSite offset = HostSite::FromProto(proto);
  EXPECT_EQ(offset.Type, HostSiteType::Offset);
  const FQuaternion quarter = FQuaternion::AngleAxis(FP(90), FVector(FP::Zero, FP::One, FP::Zero));
  FVector position;
  FQuaternion rotation;
  offset.CalculatePosition(FVector(FP(5), FP::Zero, FP::Zero), quarter, position, rotation);
  // Forward is the z axis. A quarter turn about y carries (0, 0, 1) to (1, 0, 0), and adding the
  // host's (5, 0, 0) gives x = 6 and z = 0. The tolerance allows for rounding in the fixed-point
  // rotation.
  EXPECT_LT(FP::Abs(position.x - FP(6)), FP(0.0001));  // one unit sideways
  EXPECT_LT(FP::Abs(position.z), FP(0.0001));
  EXPECT_EQ(rotation, quarter);
  HostSite attachment;
  attachment.Type = HostSiteType::Attachment;
  attachment.Offset = FVector(FP(9), FP(9), FP(9));
  attachment.CalculatePosition(FVector(FP(5), FP::Zero, FP::Zero), quarter, position, rotation);
  // An attachment site ignores its own offset: the nines have no effect and the host's position
  // comes back exactly, so no tolerance is needed.
  EXPECT_EQ(position, FVector(FP(5), FP::Zero, FP::Zero));
  EXPECT_EQ(HostSite::FromProto(pb::HostSite()).Offset, FVector::zero());

  EXPECT_FALSE(ActorResourceTypeExtensions::HasBounds(ActorResourceType::Sound));
  EXPECT_TRUE(ActorResourceTypeExtensions::HasBounds(ActorResourceType::Sprite));
  pb::ActorAction create;
  create.mutable_create()->set_actor("Explosion");
  EXPECT_EQ(ActorResourceTypeExtensions::Target(create), "Explosion");
  // The helpers accept any of these actions and return an empty value for a field the action
  // lacks: no message for a create, and below, zero duration for a plain play animation.
  EXPECT_EQ(ActorResourceTypeExtensions::Message(create), "");
  pb::ActorAction play;
  play.mutable_play_animation()->set_clip_id(3);
  EXPECT_EQ(ActorResourceTypeExtensions::AnimationClip(play), 3);
  EXPECT_EQ(ActorResourceTypeExtensions::AnimationDuration(play), FP::Zero);
  pb::ActorAction timed;
  timed.mutable_play_animation_with_duration()->set_clip_duration(1.5);
  EXPECT_EQ(ActorResourceTypeExtensions::AnimationDuration(timed), FP(1.5));
}

}  // namespace
}  // namespace VORN::Engine::Data
