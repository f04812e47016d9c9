// A fully populated app configuration, shared by the binary and the JSON tests.
#pragma once

#include "vorn/platform/configuration.pb.h"

namespace VORN::Test::ConfigurationExamples {

namespace pb = vorn::platform::proto;

// Fills one Configuration message with fixed placeholder values and returns it by value, so each
// caller gets its own copy to change. Scalars are set directly on the message, while each platform
// or service section is reached through its mutable_ accessor, which creates the section on first
// use and returns the same one afterwards. That is why several lines in a row can name the same
// section without replacing what was set before. The order of the lines matters only for the
// repeated loading_tips.
inline pb::Configuration Full() {
  pb::Configuration c;
  c.set_name("Tarn Keep");
  c.set_package("com.example.tarnkeep");
  c.set_version("1.4.2");
  c.set_entry_point("[ARCADE]");
  c.set_http_server_address("http://game.example.com/");
  c.set_tcp_server_address("push.example.com:9000");
  c.set_dev_http_server_address("http://dev.example.com/");
  c.set_dev_tcp_server_address("devpush.example.com:9000");
  c.set_support_email("");
  c.mutable_data()->set_project_id(42);
  c.mutable_resolution()->set_orientation(pb::ResolutionConfiguration::PORTRAIT);
  c.mutable_splash_screen()->set_hide_logo(true);
  // An explicit false: the mutable_ call alone already makes the localization section present, and
  // the setter records the value where the field tracks presence.
  c.mutable_localization()->set_enabled(false);
  c.mutable_loading_background()->set_hide_custom_background(true);
  c.mutable_game()->set_disable_navmesh_obstacles_in_rvo(true);
  c.mutable_android()->set_version_code(140);
  c.mutable_android()->set_store_url("market://details?id=com.example.tarnkeep");
  c.mutable_ios()->set_build_code(77);
  c.mutable_ios()->set_low_memory_notice("Not enough memory.");
  c.mutable_ios()->set_store_url("itms-apps://example");
  c.mutable_web()->set_https_server_address("https://game.example.com/");
  c.mutable_web()->set_dev_https_server_address("https://dev.example.com/");
  c.mutable_facebook()->set_app_id("fb-1");
  c.mutable_google_play_games()->set_app_id("gpg-1");
  c.mutable_vivide()->set_cloud_project_id("cloud-1");
  c.mutable_vivide()->set_google_play_store_game_id("play-1");
  c.mutable_vivide()->set_apple_app_store_game_id("apple-1");
  c.mutable_amplitude()->set_api_key("amp-key");
  c.mutable_kochava()->set_android_guid("ko-a");
  c.mutable_kochava()->set_web_guid("ko-w");
  c.mutable_kochava()->set_ios_guid("ko-i");
  c.mutable_apps_flyer()->set_key("af-key");
  c.mutable_delta_dna()->set_dev_key("dd-dev");
  c.mutable_delta_dna()->set_live_key("dd-live");
  c.mutable_delta_dna()->set_collect_url("https://collect.example.com");
  c.mutable_delta_dna()->set_engage_url("https://engage.example.com");
  c.mutable_iron_source()->set_api_key("is-key");
  c.mutable_iron_source()->set_admob_app_id("admob-1");
  c.mutable_helpshift()->set_ios_api_key("hs-ios");
  c.mutable_helpshift()->set_android_api_key("hs-android");
  c.mutable_helpshift()->set_ios_platform_id("hs-ios-p");
  c.mutable_helpshift()->set_android_platform_id("hs-android-p");
  c.mutable_helpshift()->set_domain_name("example.helpshift.com");
  c.add_loading_tips("Build towers near the bend.");
  // Two tips make the list longer than one, so a reader that keeps only the last entry, or changes
  // their order, gives a different message.
  c.add_loading_tips("Upgrade your ship.");
  // The pointer leads to the new list entry inside font_settings and is used only while c is alive
  // and unchanged around it.
  auto* font = c.mutable_font_settings()->add_override_fonts();
  font->set_language("Japanese");
  font->set_font("NotoSansJP");
  return c;
}

}  // namespace VORN::Test::ConfigurationExamples
