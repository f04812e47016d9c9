// Fully populated examples of the messages of vorn/brackmoor/card.proto: between them they set
// every field of every message type of the file, every member of every choice included.
#pragma once

#include "tests/proto/SchemaTesting.h"
#include "vorn/brackmoor/card.pb.h"

namespace VORN::Test::CardExamples {

namespace pb = vorn::brackmoor::proto;

// Builds filled-in card messages from fixed literals, so repeated calls give equal messages; the
// name passed to Skill is the one input. Small builders feed larger ones: Skill goes into
// HeroDefinition, the three card definitions go into Catalogue, and Progression, Loadout and
// Scaling go into SettingsBundle. Everything then gathers the eight root messages into one
// MessageList. Nested parts are filled through the pointers that add_ and mutable_ calls return;
// these point into the message under construction, which keeps ownership, and none is used after
// the builder returns. The builders share no state, so they can be called in any order.
inline pb::CardSkill Skill(const char* name) {
  pb::CardSkill s;
  s.set_name(name);
  s.set_display_name("Volley");
  s.set_description("Fires three arrows");
  s.set_icon("icons/volley");
  s.set_card_star_requirement(2);
  s.add_skill_upgrades("VolleyDamage");
  s.add_unlocked_abilities("VolleyAbility");
  s.add_unlocked_weapons("VolleyBow");
  s.add_unlocked_behaviors("VolleyStun");
  s.set_level_up_popup_msg("Volley improved");
  // The tag holds the field number shifted left by three bits, so number 20 gives at least 160.
  // One tag byte carries seven bits, up to 127, which is enough only for field numbers 1 to 15.
  s.set_base_power_index(150);  // number 20: a two-byte tag
  return s;
}

// A card definition of each card type; the hero one sets every field of CardDefinition.
inline pb::CardDefinition HeroDefinition() {
  pb::CardDefinition d;
  d.set_name("Archer");
  d.set_loadout_icon("loadout/archer");
  d.set_card_icon("cards/archer");
  d.set_portrait_image("portraits/archer");
  d.set_affinity(pb::CardDefinition::FIRE);
  *d.add_card_skills() = Skill("volley");
  d.add_unit_upgrades("ArcherRange");
  d.add_unit_upgrades("ArcherSpeed");
  pb::CardAwaken* awaken = d.add_card_awaken();
  awaken->set_description("Sharper eyes");
  awaken->set_skill_level_bonus(1);
  // This sits two lists below the definition: card_awaken, then awaken_upgrades. A field check has
  // to recurse through both to see added_level and upgrade, as CollectSetFields does.
  pb::CardAwaken::AwakenUpgrade* up = awaken->add_awaken_upgrades();
  up->set_added_level(2);
  up->set_upgrade("ArcherCrit");
  pb::CardInfo* info = d.mutable_card_info();
  info->add_tag_names("ranged");
  info->add_tag_names("fire");
  pb::CardInfo::StatsBar* bar = info->add_starts_bars();
  bar->set_icon("bars/attack");
  bar->set_fill_amount(0.75);
  pb::CardInfo::Story* story = info->add_stories();
  story->set_title("Origins");
  story->set_content("Born in the hills.");
  info->set_offensive(4.5);
  info->set_defensive(2);
  info->set_control(1.25);
  info->set_supportive(0.5);
  info->set_speed(3);
  // HeroCardStats repeats the five names just set on CardInfo itself, so each pair gets different
  // numbers, for example offensive 4.5 outside and 5 inside. With equal numbers, a mix-up between
  // the two messages would not show.
  pb::CardInfo::HeroCardStats* hero = info->mutable_hero_card_stats();
  hero->set_offensive(5);
  hero->set_defensive(1.5);
  hero->set_control(2);
  hero->set_supportive(0.25);
  hero->set_speed(4);
  d.set_shard_id("shard_archer");
  d.set_level_up_popup_msg("Archer levelled up");
  d.set_display_name("Archer of the Hills");
  d.add_vo_paths("vo/archer_1");
  d.add_vo_paths("vo/archer_2");
  d.set_base_power_index(1200);
  d.set_module_path("modules/archer");
  // Setting false still matters where a field tracks presence: it is then listed as set and
  // written out. Without presence, a false value looks the same as a field that was not touched,
  // and ListFields skips it.
  d.set_hide(false);
  pb::CardDefinition::HeroCard* card = d.mutable_hero();
  card->set_subtitle("The Swift");
  card->set_hero_unit("ArcherHero");
  card->add_pet_units("Hawk");
  return d;
}

inline pb::CardDefinition TowerDefinition() {
  pb::CardDefinition d;
  d.set_name("Cannon");
  d.set_affinity(pb::CardDefinition::PHYSICAL);
  pb::CardInfo::TowerCardStats* stats = d.mutable_card_info()->mutable_tower_card_stats();
  stats->set_damage(7);
  stats->set_control(1);
  stats->set_supportive(0);
  stats->set_price(120);
  stats->set_troop_health(300.5);
  // The card type gets a definition of its own because a message holds one member of a choice at a
  // time. Calling mutable_tower on the hero definition would drop its hero part, and the fields of
  // HeroCard would no longer be covered.
  pb::CardDefinition::TowerCard* tower = d.mutable_tower();
  tower->set_tower_slot_ability("CannonSlot");
  tower->add_tower_units("CannonLv1");
  tower->add_tower_units("CannonLv2");
  tower->add_build_limits(1);
  tower->add_build_limits(2);
  // Taken as a varint, 300 is above 127 and needs two bytes, while 1 and 2 take one each, so the
  // list mixes element sizes. It has three entries against two tower_units, so the two lists are
  // not matched up one to one.
  tower->add_build_limits(300);
  return d;
}

inline pb::CardDefinition SpellDefinition() {
  pb::CardDefinition d;
  d.set_name("Meteor");
  d.set_affinity(pb::CardDefinition::DARK);
  pb::CardInfo::SpellCardStats* stats = d.mutable_card_info()->mutable_spell_card_stats();
  stats->set_damage(9);
  stats->set_control(0.5);
  stats->set_supportive(0);
  stats->set_mana_cost(40);
  stats->set_cool_down(12.5);
  pb::CardDefinition::SpellCard* spell = d.mutable_spell();
  spell->set_spell_ability("MeteorStrike");
  spell->add_spell_units("MeteorUnit");
  return d;
}

inline pb::CardDefinitions Catalogue() {
  // The definitions are appended in the order hero, tower, spell, and a repeated field keeps that
  // order when it is serialized. Each assignment fills the element that add_card_definitions has
  // just created inside the catalogue.
  pb::CardDefinitions c;
  *c.add_card_definitions() = HeroDefinition();
  *c.add_card_definitions() = TowerDefinition();
  *c.add_card_definitions() = SpellDefinition();
  pb::PowerIndexParameters* p = c.mutable_power_index_parameters();
  p->set_card_level_factor(1.5);
  p->add_promotion_factors(1);
  p->add_promotion_factors(1.25);
  p->add_skill_level_factors(0.5);
  p->add_awaken_factors(2);
  // The negative factor exercises the sign, and -0.125 is a power of two, so it is held exactly in
  // binary and survives a round trip without rounding.
  p->add_awaken_factors(-0.125);
  pb::CardTag* tag = c.add_card_tags();
  tag->set_tag_name("ranged");
  tag->set_tag_display_name("Ranged");
  tag->set_tag_icon("tags/ranged");
  tag->set_tag_description("Attacks from afar");
  return c;
}

inline pb::CardGrowthSetting Growth() {
  pb::CardGrowthSetting g;
  // The hero, tower and spell lists share the row type CardLevelUpCost, so one helper fills them
  // all. It expects a row that has just been added; passing the same row twice would overwrite its
  // level and xp instead of adding a second entry.
  auto levelUp = [](pb::CardLevelUpCost* row, int level, int xp) {
    row->set_level(level);
    row->set_xp(xp);
  };
  levelUp(g.add_hero_card_levelup_cost(), 1, 100);
  levelUp(g.add_hero_card_levelup_cost(), 2, 250);
  levelUp(g.add_tower_card_levelup_cost(), 1, 80);
  levelUp(g.add_spell_card_levelup_cost(), 1, 60);
  pb::CardLevelCap* cap = g.add_card_levelup_cap();
  cap->set_star(1);
  cap->set_max_level(10);
  pb::SkillLevelUpCost* skill = g.add_skill_level_up_cost();
  skill->set_level(2);
  skill->set_skill_points(3);
  skill->set_gold(500);
  pb::CardEvolveCost* evolve = g.add_card_evolve_cost();
  evolve->set_card("Archer");
  evolve->set_star(2);
  evolve->set_gold(1000);
  evolve->set_affinity_catalyst_type("fire_stone");
  evolve->set_affinity_catalyst_amount(3);
  evolve->set_class_catalyst_type("hero_badge");
  evolve->set_class_catalyst_amount(2);
  evolve->set_main_catalyst_type("archer_shard");
  evolve->set_main_catalyst_amount(20);
  evolve->set_unlock_status(1);
  evolve->set_unlock_dup_required(5);
  pb::CardAwakenCost* awaken = g.add_card_awaken_cost();
  awaken->set_card("Archer");
  awaken->set_level(1);
  awaken->set_item1_type("gold");
  awaken->set_item1_num(100);
  awaken->set_item2_type("gem");
  awaken->set_item2_num(5);
  awaken->set_item3_type("token");
  awaken->set_item3_num(1);
  awaken->set_item4_type("scroll");
  awaken->set_item4_num(2);
  awaken->set_item5_type("crystal");
  // The one negative amount in this row. If the field is a plain int32, protobuf extends the sign
  // to 64 bits, so -1 takes ten bytes as a varint where the 2 above takes one.
  awaken->set_item5_num(-1);
  pb::XpStoneSetting* stone = g.add_xp_stone_setting();
  stone->set_xp_stone_type("small");
  stone->set_xp_gains(50);
  pb::PlayerGrowthSetting* player = g.add_player_growth_setting();
  player->set_player_level(3);
  player->set_player_exp(900);
  player->set_skill_points_cap(12);
  return g;
}

inline pb::CardSkinDefinitions SkinDefinitions() {
  pb::CardSkinDefinitions defs;
  pb::CardSkinDefinition* hero = defs.add_card_skin_definitions();
  hero->set_name("Archer");
  hero->set_hide(true);
  // The two definitions in this list split the choice between them: this one fills hero with a
  // single unit_actor, and the Cannon one fills tower with a list of unit_actors. Dropping either
  // leaves its branch uncovered.
  hero->mutable_hero()->set_unit_actor("ArcherActor");
  pb::CardSkinDefinition::Skin* skin = hero->add_card_skin();
  skin->set_name("winter");
  skin->add_skin_resources("skins/archer_winter");
  skin->set_skin_icon("icons/winter");
  skin->set_skin_portrait_image("portraits/winter");
  skin->add_skin_upgrades("WinterFrost");
  skin->add_unlocked_abilities("Blizzard");
  skin->add_unlocked_weapons("IceBow");
  skin->add_unlocked_behaviors("Chill");
  skin->set_display_name("Winter Archer");
  skin->set_description("Cold as ice");
  skin->set_description_title("Winter");
  skin->set_skin_unlock_time(1700000000);
  skin->set_ingame_icon("ingame/winter");
  skin->set_hide(false);
  pb::CardSkinDefinition* tower = defs.add_card_skin_definitions();
  tower->set_name("Cannon");
  // mutable_tower creates the part on the first call and returns the same one on the second, so
  // both actors end up in one list.
  tower->mutable_tower()->add_unit_actors("CannonActor1");
  tower->mutable_tower()->add_unit_actors("CannonActor2");
  return defs;
}

inline pb::CardSkinData SkinData() {
  pb::CardSkinData data;
  pb::CardSkin* skin = data.add_card_skins();
  skin->set_card("Archer");
  // The card and skin names repeat those in SkinDefinitions, and Progression uses them again. They
  // are plain strings to these builders and nothing here looks them up, so a rename has to be made
  // by hand in each place.
  skin->set_skin_name("winter");
  skin->mutable_skin_cost()->set_key("gem");
  skin->mutable_skin_cost()->set_value(300);
  skin->set_skin_type(pb::CardSkin::EVENT);
  return data;
}

inline pb::PlayerProgression Progression() {
  pb::PlayerProgression p;
  pb::CardProgression* card = p.add_card_progressions();
  card->set_name("Archer");
  card->set_level(7);
  card->set_star(2);
  pb::CardProgression::SkillProgression* skill = card->add_skills();
  skill->set_name("volley");
  skill->set_level(3);
  card->set_awaken(1);
  card->set_amount(4);
  card->set_xp(120);
  card->set_card_status(pb::CardProgression::UNLOCKED);
  card->set_current_skin("winter");
  p.set_skill_points(9);
  p.set_awaken_token(2);
  p.set_tower_card_xp(300);
  p.set_spell_card_xp(150);
  p.set_hero_card_xp(450);
  // Adds a separate record beside the card's current_skin. No other builder here makes an entry in
  // card_skin_progressions, so this line alone covers that message type.
  p.add_card_skin_progressions()->set_name("winter");
  return p;
}

inline pb::PlayerLoadout Loadout() {
  pb::PlayerLoadout l;
  l.add_heros("Archer");
  l.add_towers("Cannon");
  // The same name is added twice on purpose of the data: a repeated field is a list and not a set,
  // so it keeps both entries, two towers under the limit of four set below.
  l.add_towers("Cannon");
  l.add_spells("Meteor");
  l.set_name("Default");
  l.set_heros_limit(1);
  l.set_towers_limit(4);
  l.set_spells_limit(2);
  return l;
}

inline pb::ScalingSettings Scaling() {
  pb::ScalingSettings s;
  // Fills the five stars with one to five times the base: tower, with base 0.5, gets 0.5, 1, 1.5,
  // 2 and 2.5. The values within one message all differ, so swapped star fields would show, and
  // the products are exact in binary.
  auto stars = [](pb::ScalingSettings::ScalingParameters* p, double base) {
    p->set_star1(base);
    p->set_star2(base * 2);
    p->set_star3(base * 3);
    p->set_star4(base * 4);
    p->set_star5(base * 5);
  };
  stars(s.mutable_hero(), 1);
  stars(s.mutable_tower(), 0.5);
  stars(s.mutable_spell(), 0.25);
  stars(s.mutable_creep(), 1.5);
  return s;
}

inline pb::PlayerSettingsBundle SettingsBundle() {
  pb::PlayerSettingsBundle b;
  b.set_creep_level(5);
  *b.mutable_player_progression() = Progression();
  *b.mutable_player_loadout() = Loadout();
  *b.mutable_scaling_settings() = Scaling();
  return b;
}

inline pb::InGamePlayerDeck Deck() {
  pb::InGamePlayerDeck deck;
  pb::InGamePlayerDeck::PlayerCard* card = deck.add_player_cards();
  card->set_name("Archer");
  card->set_type("hero");
  card->set_featured(true);
  card->set_level(7);
  card->set_star(2);
  card->set_awaken(1);
  card->set_affinity(1);
  return deck;
}

inline pb::UnitUpgrade Upgrade() {
  pb::UnitUpgrade u;
  // 1.5 has an exact binary form, unlike the damage below, so the pair covers both an exact float
  // and one whose decimal text must be rounded back to the same 32 bits.
  u.set_health(1.5f);
  u.set_damage(0.1f);  // not exact in 32 bits
  return u;
}

inline pb::SkillRechargeConfig Recharge() {
  pb::SkillRechargeConfig r;
  r.set_currency("gem");
  r.set_cost(20);
  r.set_chance_per_day(3);
  r.set_daily_refresh_time(14400);
  return r;
}

// One example of each root of the file; the roots hold everything else.
inline MessageList Everything() {
  // Catalogue brings in the skill and the three card definitions, and SettingsBundle brings in the
  // progression, loadout and scaling. A new builder has to be reachable from one of these
  // arguments, or the fields it sets will not be seen by code that walks this list.
  return Copies(Catalogue(), Growth(), SkinDefinitions(), SkinData(), SettingsBundle(), Deck(), Upgrade(), Recharge());
}

}  // namespace VORN::Test::CardExamples
