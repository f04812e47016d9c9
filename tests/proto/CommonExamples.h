// Fully populated examples of every message of vorn/brackmoor/common.proto, shared by the
// binary and the JSON tests.
#pragma once

#include <vector>

#include "tests/proto/SchemaTesting.h"
#include "vorn/brackmoor/common.pb.h"

namespace VORN::Test::CommonExamples {

namespace pb = vorn::brackmoor::proto;
using Entry = pb::PageNavigationEntry;

inline pb::StringIntPair StringInt() {
  pb::StringIntPair m;
  m.set_key("gold");
  m.set_value(-7);
  return m;
}

inline pb::InventoryItemKeyValuePair InventoryItem() {
  pb::InventoryItemKeyValuePair m;
  m.set_key("gem");
  m.set_value(250);
  return m;
}

inline pb::StringStringPair StringString() {
  pb::StringStringPair m;
  m.set_key("lang");
  m.set_value("Deutsch \xC3\xA4");
  return m;
}

inline pb::IntRange Range() {
  pb::IntRange m;
  m.set_min(3);
  m.set_max(2147483647);
  return m;
}

inline pb::EndGameStats Stats() {
  pb::EndGameStats m;
  m.set_max_gold(900);
  m.set_gold_earned(1200);
  m.set_gold_spent(0);
  return m;
}

// One entry per page kind, every page field present; the item page's go button opens a
// loadout page.
inline std::vector<Entry> EveryPage() {
  std::vector<Entry> pages(19);
  auto* hero = pages[0].mutable_hero_card_page();
  hero->set_card_name("archer");
  hero->set_tab(Entry::HeroCardPage::AWAKEN);
  auto* crane = pages[1].mutable_crane_page();
  crane->set_chest_group_key("chest_a");
  crane->set_sub_page(Entry::CranePage::DROP_INFO_PAGE);
  pages[2].mutable_portal_page()->set_dungeon_index(4);
  pages[3].mutable_mine_page()->set_floor(-1);
  pages[4].mutable_market_page()->set_tab_key("daily");
  pages[5].mutable_shop_page()->set_product_id("com.example.gems");
  pages[6].mutable_card_list_page();
  pages[7].mutable_campaign_page()->set_world_index(2);
  pages[8].mutable_facebook_page();
  pages[9].mutable_profile_page();
  pages[10].mutable_website()->set_url("https://example.com/news");
  pages[11].mutable_quest_page()->set_tab(Entry::QuestPage::ACHIEVEMENT);
  pages[12].mutable_tournament_page();
  pages[13].mutable_event_page()->set_tab(Entry::EventPage::NORMAL_CHEST);
  pages[14].mutable_guild_page();
  auto* campaign = pages[15].mutable_loadout_page()->mutable_campaign();
  campaign->set_world_index(1);
  campaign->set_level_index(12);
  campaign->set_challenge_mode(true);
  pages[16].mutable_setting_page();
  pages[17].mutable_friend_page();
  auto* item = pages[18].mutable_item_navigation_page();
  item->set_item_key("key_red");
  item->set_title("Red key");
  item->set_description("Opens a red chest.");
  *item->mutable_go_button_navigation() = pages[15];
  return pages;
}

// Every example above as a list of messages.
inline MessageList Everything() {
  MessageList out = Copies(StringInt(), InventoryItem(), StringString(), Range(), Stats());
  for (const Entry& e : EveryPage()) AddCopy(out, e);
  return out;
}

// A chain of item pages linked through go_button_navigation, `levels` nested messages deep
// below the outermost entry (each item page costs two levels).
inline Entry ItemPageChain(int levels) {
  Entry root;
  Entry* entry = &root;
  for (int depth = 0; depth < levels; depth += 2) {
    auto* item = entry->mutable_item_navigation_page();
    item->set_item_key("k");
    if (depth + 1 < levels) entry = item->mutable_go_button_navigation();
  }
  return root;
}

}  // namespace VORN::Test::CommonExamples
