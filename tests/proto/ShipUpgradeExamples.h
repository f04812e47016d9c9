// Fully populated examples of the messages of vorn/brackmoor/ship_upgrade.proto: between them
// they set every field of every message type of the file, both members of the boost choice
// included.
#pragma once

#include "tests/proto/SchemaTesting.h"
#include "vorn/brackmoor/ship_upgrade.pb.h"

namespace VORN::Test::ShipUpgradeExamples {

namespace pb = vorn::brackmoor::proto;

// CardBoost is added twice because one message can hold card_name or card_type, not both: the
// first boost takes the name, the second the type. Definitions() gets its only talent here, so a
// new talent field needs its value in this function.
inline pb::ShipTalentDefinition Talent() {
  pb::ShipTalentDefinition t;
  t.set_name("Broadside");
  t.set_display_name("Broadside");
  t.set_description("More cannons");
  t.set_description_2("Towers hit harder");
  t.set_icon("talents/broadside");
  t.set_ship_tier_requirement(2);
  t.add_upgrades("BroadsideDamage");
  t.add_unlocked_abilities("Salvo");
  t.add_unlocked_weapons("DeckGun");
  t.add_unlocked_behaviors("Rally");
  // The pointer refers to an element that t owns. Adding further boosts does not move it, so
  // byName stays valid while t lives.
  pb::CardBoost* byName = t.add_card_boosts();
  byName->set_card_name("Cannon");
  byName->set_card_level_boost(1);
  byName->set_card_skill_level_boost(2);
  byName->set_card_awaken_boost(3);
  pb::CardBoost* byType = t.add_card_boosts();
  // mutable_card_type() creates the nested message and selects it; setting card_name on byType
  // afterwards would clear it.
  byType->mutable_card_type()->set_card_type(pb::CardBoost::Tower);
  byType->mutable_card_type()->set_card_slot_boost(1);
  byType->set_card_level_boost(2);
  pb::ShipTalentCardRequirement* req = t.add_card_requirements();
  req->set_card_name("Cannon");
  req->set_card_level_requirement(10);
  req->set_card_star_requirement(3);
  req->set_card_awaken_requirement(1);
  t.add_sub_talents("Broadside2");
  return t;
}

inline pb::ShipUpgradeDefinitions Definitions() {
  pb::ShipUpgradeDefinitions d;
  *d.add_ship_talent_definitions() = Talent();
  pb::ShipTierSetting* gold = d.add_ship_gold_tier_settings();
  gold->set_tier(1);
  gold->add_talent_names("Broadside");
  // Only this tier setting gives gold_star_requirement a value; the silver one below leaves it
  // unset.
  gold->set_gold_star_requirement(5);
  gold->set_silver_star_requirement(0);
  pb::ShipTierSetting* silver = d.add_ship_silver_tier_settings();
  silver->set_tier(1);
  silver->add_talent_names("Broadside2");
  silver->set_silver_star_requirement(8);
  return d;
}

inline pb::ShipUpgradeProgression Progression() {
  pb::ShipUpgradeProgression p;
  pb::ShipTierProgression* gold = p.add_gold_tier_progression();
  gold->set_ship_tier(1);
  gold->set_equipped_talent("Broadside");
  pb::ShipTierProgression* silver = p.add_silver_tier_progression();
  silver->set_ship_tier(1);
  silver->set_equipped_talent("Broadside2");
  // The configuration receives a copy of the gold entry, so later changes to gold would not reach
  // it.
  pb::ShipTalentConfiguration* config = p.add_ship_talent_configurations();
  config->set_name("Attack");
  *config->add_gold_tier_progression() = *gold;
  return p;
}

// Talent() is not listed separately because Definitions() already contains it.
inline MessageList Everything() { return Copies(Definitions(), Progression()); }

}  // namespace VORN::Test::ShipUpgradeExamples
