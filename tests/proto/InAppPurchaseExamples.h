// A fully populated store catalogue (every record kind, every field present), shared by the
// binary and the JSON tests.
#pragma once

#include "vorn/brackmoor/in_app_purchase.pb.h"

namespace VORN::Test::InAppPurchaseExamples {

namespace pb = vorn::brackmoor::proto;
using Catalog = pb::InAppPurchaseData;

// Overwrites the three scalar fields of an element that stays owned by the message it was added
// to; the callers pass the fresh result of add_items(). The description is derived from the key,
// so "gold" gives "grants gold", and changing a key changes that text as well.
inline void FillItem(Catalog::BundleItem* item, const char* key, int amount) {
  item->set_item_key(key);
  item->set_amount(amount);
  item->set_description(std::string("grants ") + key);
}

// Appends to the repeated fields instead of replacing them, so the filter must be a fresh one: a
// second call on the same filter would leave two have_items and four have_cards.
inline void FillFilter(Catalog::Filter* filter) {
  auto* have = filter->add_have_items();
  have->set_key("gem");
  have->set_value(10);
  filter->add_have_cards("archer");
  filter->add_have_cards("mage");
  filter->set_start_version("1.2.0");
  // Written out although it is false: where the schema tracks presence, ListFields reports a field
  // that was set to its default, but not one that was never touched.
  filter->set_event_controlled(false);
  filter->set_triggered(true);
}

// The pointers returned by add_ and mutable_ calls point into the local catalogue and stay valid
// while further elements are added, which is why deal can still be read after later records have
// been started.
inline Catalog FullCatalog() {
  Catalog c;
  auto* product = c.add_products();
  product->set_id("gems_small");
  product->set_gems(100);
  product->set_icon("icon_gems");
  product->set_unbonused_gems(90);
  product->set_us_dollars(0.99);
  product->set_tab_key("gems");

  auto* limited = c.add_limited_bundles();
  limited->set_product_id("limited_1");
  limited->set_display_name("Starter");
  limited->set_price(4.99);
  limited->set_discount(0.5);
  limited->set_purchase_limit(1);
  limited->set_duration(72);
  limited->add_cards("archer");
  FillItem(limited->add_items(), "gold", 5000);
  limited->set_show_pip(false);
  // Names the product added above. Other triggers name ids such as "vip_week" or "deal_2" that
  // have no record in this catalogue, so a test can't expect all of them to resolve.
  limited->add_post_purchase_triggers()->set_product_id("gems_small");
  FillFilter(limited->mutable_enable_filter());
  limited->set_asset("starter_asset");
  limited->set_banner_asset("starter_banner");
  limited->set_override_id("starter_v2");

  auto* sub = c.add_subscriptions();
  sub->set_product_id("vip_month");
  sub->set_key("vip");
  sub->set_price(9.99);
  sub->set_duration(30);
  sub->set_persistent(true);
  FillItem(sub->add_items(), "gem", 30);
  sub->set_show_pip(true);
  sub->add_post_purchase_triggers()->set_product_id("vip_week");
  sub->set_asset("vip_asset");
  sub->set_tab_key("vip");
  sub->set_banner_asset("vip_banner");

  auto* tab = c.add_tabs();
  tab->set_key("gems");
  tab->set_display_name("Gems");
  tab->add_product_orders("gems_small");
  tab->add_product_orders("limited_1");
  // "vip" is the tab_key of the subscription; only "gems" has a tab record of its own.
  c.add_tab_priority("gems");
  c.add_tab_priority("vip");

  auto* deal = c.add_bundle_definitions();
  deal->set_product_id("deal_1");
  deal->set_price(1.99);
  deal->set_limit(3);
  deal->set_purchase_times(0);
  FillItem(deal->add_items(), "chest", 1);
  deal->set_feature_pack_template_prefab("FeaturePack");
  deal->add_post_purchase_triggers()->set_product_id("deal_2");
  deal->set_bundle_description("A chest");
  deal->set_background_asset("bg_deal");

  // The group receives a deep copy of deal, so deal has to be complete by this point; a field set
  // on it afterwards would be absent from the copy. The refresh time is one week: 7 * 86400 =
  // 604800 seconds.
  auto* calendar = c.add_deal_groups();
  calendar->set_group_id("weekly");
  calendar->set_display_name("Weekly deals");
  calendar->set_refresh_time_seconds(604800);
  *calendar->add_bundles() = *deal;
  auto* level = calendar->mutable_calendar_group()->add_level_groups();
  level->set_player_level_min(1);
  level->set_player_level_max(10);
  auto* bundles = level->add_bundle_groups();
  bundles->add_bundle_ids("deal_1");
  bundles->set_start_time(0);
  bundles->set_end_time(86400);
  // A second group is needed to show the other shape: the first one fills calendar_group, this one
  // onetime_group. Calling mutable_onetime_group() twice returns the same submessage, so the id
  // and the duration end up together.
  auto* once = c.add_deal_groups();
  once->set_group_id("welcome");
  once->mutable_onetime_group()->add_bundle_ids("deal_1");
  once->mutable_onetime_group()->set_duration_time_seconds(3600);

  // Unlike the campaign bundles below, which carry unlock_progress themselves, sale bundles sit
  // inside one definition that holds the progress for them.
  auto* sale_definition = c.mutable_sale_definition();
  auto* sale = sale_definition->add_sale_bundles();
  sale->set_product_id("sale_1");
  sale->set_display_name("Sale");
  sale->set_price(2.99);
  sale->set_discount(0.3);
  sale->set_purchase_limit(2);
  sale->set_duration(24);
  sale->add_cards("mage");
  FillItem(sale->add_items(), "gold", 100);
  sale->add_post_purchase_triggers()->set_product_id("sale_2");
  FillFilter(sale->mutable_enable_filter());
  sale->set_asset("sale_asset");
  sale_definition->set_unlock_progress(5);

  auto* campaign = c.add_campaign_sale_bundles();
  campaign->set_product_id("campaign_1");
  campaign->set_display_name("Campaign");
  campaign->set_price(3.99);
  campaign->set_discount(0.25);
  campaign->set_purchase_limit(1);
  campaign->set_duration(48);
  campaign->add_cards("knight");
  FillItem(campaign->add_items(), "gem", 50);
  campaign->add_post_purchase_triggers()->set_product_id("campaign_2");
  FillFilter(campaign->mutable_enable_filter());
  campaign->set_asset("campaign_asset");
  campaign->set_unlock_progress(12);

  auto* trial = c.add_daily_trial_bundles();
  trial->set_product_id("trial_1");
  trial->set_display_name("Trial");
  trial->set_price(0.0);
  trial->set_purchase_limit(1);
  trial->add_cards("rogue");
  FillItem(trial->add_items(), "energy", 5);
  return c;
}

}  // namespace VORN::Test::InAppPurchaseExamples
