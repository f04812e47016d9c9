// Fully populated examples of the messages of vorn/brackmoor/save.proto: a save and a backup
// that between them set every field of every message type of the file.
#pragma once

#include "tests/proto/CardExamples.h"
#include "tests/proto/SchemaTesting.h"
#include "tests/proto/ShipUpgradeExamples.h"
#include "vorn/brackmoor/save.pb.h"

namespace VORN::Test::SaveExamples {

namespace pb = vorn::brackmoor::proto;

inline pb::PlayerInfo Player() {
  pb::PlayerInfo p;
  p.set_uuid("6f1c2d3e-0000-4000-8000-000000000001");
  p.set_password("0b9f7a1c-1111-4111-8111-111111111111");
  p.set_name("Mira");
  p.set_facebook_id("fb-42");
  p.set_tag("#MIRA");
  p.set_google_id("g-42");
  p.set_level(12);
  p.set_gold(0);
  p.set_gems(35);
  p.set_exp(5400);
  p.set_rename_count(1);
  pb::PlayerInfo::Experiment* e = p.add_experiments();
  e->set_key("shop_layout");
  e->set_value("b");
  p.set_sequence_number(77);
  return p;
}

inline pb::CampaignProgress Campaign() {
  pb::CampaignProgress c;
  pb::CampaignProgress::LevelProgress* l = c.add_level_progresses();
  l->set_world("w1");
  l->set_level("l3");
  l->set_finish(true);
  l->set_perfect(false);
  l->set_challenge_level(2);
  return c;
}

inline pb::EnergyData Energy() {
  pb::EnergyData e;
  e.set_current_energy(18);
  e.set_max_energy(30);
  e.set_regeneration_start_time(1700000123);
  return e;
}

inline pb::GenericDataProgress Generic() {
  pb::GenericDataProgress g;
  pb::GenericDataProgress::Item* i = g.add_items();
  i->set_key("tutorial");
  i->set_progress(4);
  return g;
}

inline pb::CardUsageStats Usage() {
  pb::CardUsageStats u;
  pb::CardUsageStats::CardUsage* c = u.add_card_usage_list();
  c->set_name("Archer");
  c->set_use_count(31);
  return u;
}

// The lists and records that a save and a backup both hold.
template <class Container>
void FillShared(Container& s) {
  s.add_liked_comment_ids("comment-1");
  pb::MapProgress* map = s.add_map_progresses();
  map->set_map_key("map-9");
  map->set_completed(true);
  pb::SavedMapComment* comment = s.add_saved_map_comments();
  comment->set_topic("map-9");
  comment->set_content("Nice level");
  pb::ConsumableItemSave* item = s.add_consumable_items();
  item->set_key("bomb");
  item->set_amount(3);
  item->set_sequence_number(1);
  pb::AchievementProgress* a = s.add_achievement_progresses();
  a->set_key("first_win");
  a->set_progress(1);
  a->set_reward_claimed(true);
  pb::PromotionBundleStatus* promo = s.add_promotion_bundle_status();
  promo->set_promotion_bundle_key("starter");
  promo->set_last_dismiss_time(1700000456);
  *s.mutable_player_energy() = Energy();
  *s.mutable_campaign_progress() = Campaign();
  *s.mutable_generic_data_progress() = Generic();
  *s.mutable_card_usage_stats() = Usage();
}

inline pb::SaveFile Save() {
  pb::SaveFile s;
  *s.mutable_player_info() = Player();
  *s.mutable_player_progression() = CardExamples::Progression();
  *s.mutable_ship_upgrade_progression() = ShipUpgradeExamples::Progression();
  *s.add_player_loadouts() = CardExamples::Loadout();
  pb::InventoryItem* item = s.mutable_player_inventory()->add_items();
  item->set_key("gem");
  item->set_value(35);
  item->set_cumulative_value(120);
  pb::SaveFile::SaveData* data = s.add_map_save_data();
  data->set_key("map-9");
  data->set_save("{\"wave\":3}");
  data->set_timestamp("2024-01-02T03:04:05");
  data->set_entry_point("start");
  FillShared(s);
  return s;
}

inline pb::BackUpData BackUp() {
  pb::BackUpData b;
  FillShared(b);
  return b;
}

inline MessageList Everything() { return Copies(Save(), BackUp()); }

}  // namespace VORN::Test::SaveExamples
