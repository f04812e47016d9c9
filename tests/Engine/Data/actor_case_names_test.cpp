/*
 * Pins the text names given to the cases of an actor term and to the kinds of actor. The term test
 * walks a table of literal case numbers, including unused ones, and then reads the case from a
 * real message; the kind test goes through the generated constants. Renaming or renumbering a term
 * case therefore fails here.
 */
#include "Engine/Data/ActorCaseNames.h"

#include <gtest/gtest.h>

namespace {

namespace pb = vorn::engine::proto;
using VORN::Engine::Data::ActorKindName;
using VORN::Engine::Data::TermCaseName;

// Readers match these names against the presentation's kinds; they must never drift.
TEST(ActorCaseNames, EveryTermCase) {
  // The numbers are written out instead of using the generated constants, so a changed field
  // number is caught as well as a changed name. Zero is the case of a term with nothing set.
  const std::pair<int, const char*> cases[] = {
      {0, "None"},
      {1, "UnitSpawn"},
      {2, "UnitMorph"},
      {3, "UnitRemove"},
      {4, "UnitStand"},
      {5, "UnitWalk"},
      {6, "UnitDeath"},
      {7, "UnitWeaponStart"},
      {8, "UnitWeaponStop"},
      {9, "UnitAbilityStart"},
      {10, "UnitAbilityStop"},
      {11, "UnitAbilityTargetingOn"},
      {12, "UnitAbilityTargetingOff"},
      {13, "UnitChildrenSelectionOn"},
      {14, "UnitChildrenSelectionOff"},
      {15, "UnitMoveCommandReceived"},
      {16, "UnitAttackCommandReceived"},
      {17, "UnitWeaponDamagePoint"},
      {18, "PreAbilityTargetedOn"},
      {19, "PreAbilityTargetedOff"},
      {20, "PreAbilityCastTargeted"},
      {21, "SelectionOn"},
      {22, "SelectionOff"},
      {31, "BehaviorOn"},
      {32, "BehaviorOff"},
      {41, "PersistentEffectOn"},
      {42, "PersistentEffectOff"},
      {51, "ActorCreate"},
      {52, "ActorDestroy"},
      {53, "ActorOrphan"},
      {61, "AnimationFinish"},
      {71, "OnTimer"},
      {81, "OnCustomEvent"},
      {91, "BeamLostTarget"},
      {92, "BeamLostLaunch"},
      // Numbers between the families are no case.
      {23, "None"},
      {93, "None"},
  };
  for (auto [number, name] : cases)
    EXPECT_EQ(TermCaseName(static_cast<pb::ActorTerm::OneofTermTypeCase>(number)), name) << number;

  // The table reaches the function through casts alone. Here the case comes from a message:
  // calling the mutable accessor is enough to select it, even with the sub-message left empty.
  pb::ActorTerm term;
  term.mutable_unit_ability_targeting_off();
  EXPECT_EQ(TermCaseName(term.oneof_term_type_case()), "UnitAbilityTargetingOff");
}

TEST(ActorCaseNames, EveryActorKind) {
  EXPECT_EQ(ActorKindName(pb::Actor::ONEOF_ACTOR_TYPE_NOT_SET), "None");
  EXPECT_EQ(ActorKindName(pb::Actor::kUnitActor), "UnitActor");
  EXPECT_EQ(ActorKindName(pb::Actor::kModelActor), "ModelActor");
  EXPECT_EQ(ActorKindName(pb::Actor::kActionActor), "ActionActor");
  EXPECT_EQ(ActorKindName(pb::Actor::kSiteOperation), "SiteOperation");
}

}  // namespace
