// The texts of the HUD, the end screen and the sample: every translation key that the engine's,
// the shell's and the app's code, the HUD's asset and the end screen can show has a text in
// every language of the app's language source, with the same parameters as the English one, so
// a new key cannot ship as its own name; every key the sample's data names for the HUD has a
// level text in each of its languages, under language codes; and the hub shows its asset's
// labels in the player's language.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Ui/Hud/HudTranslations.h"
#include "platform/localization/Localization.h"
#include "tests/Engine/Ui/Hud/HudDataTesting.h"
#include "tests/Engine/Ui/Hud/HudTesting.h"
#include "tests/Shell/Store/ShellLanguage.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace fs = std::filesystem;
using Ui::Hud::HudTranslations;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  EXPECT_TRUE(in) << file;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The keys a source file can show: string literals of the key families the HUD translates
// ("ui/...", "card/..."), and key texts of node-tree XML (the asset's, and the end screen's,
// which sits in its source as a literal). A literal that only starts a key ("card/" + name) is
// no key and is left to the data test below.
void CollectKeys(const std::string& text, std::set<std::string>& keys) {
  static const std::regex literal(R"re("((?:ui|card)/[A-Za-z0-9_./]*[A-Za-z0-9_])")re");
  static const std::regex xmlText(R"(<Text[^>]*>([^<]+)</Text>)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) keys.insert((*it)[1]);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), xmlText); it != std::sregex_iterator(); ++it) {
    // Counters such as "1/10" are texts of their own: a key starts with a letter.
    const std::string value = (*it)[1].str();
    if (HudTranslations::IsKey(value) && std::isalpha(static_cast<unsigned char>(value[0]))) keys.insert(value);
  }
}

std::set<std::string> ShownKeys() {
  const fs::path source(VORN_SOURCE_DIR);
  std::set<std::string> keys;
  // The engine's code (the simulation's and the scripts' feedback reaches the HUD's notification
  // too), the shell's code and the app's; the shell's scenes and scripts have a test of their own.
  for (const fs::path folder : {source / "Engine", source / "Shell", source / "apps" / "vorn"}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".cpp" || extension == ".h") CollectKeys(ReadAll(entry.path()), keys);
    }
  }
  CollectKeys(ReadAll(source / "assets" / "Hud" / "Hud.xml"), keys);
  return keys;
}

// The parameters a text names, "{[NAME]}" and "{0}", each as often as it is named.
std::multiset<std::string> Parameters(const std::string& text) {
  static const std::regex parameter(R"(\{\[[^\]]+\]\}|\{\d+\})");
  std::multiset<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), parameter); it != std::sregex_iterator(); ++it) found.insert(it->str());
  return found;
}

TEST(HudTexts, EveryKeyTheHudAndTheEndScreenCanShowHasItsTextInEveryLanguage) {
  const std::set<std::string> keys = ShownKeys();
  // The scan itself works: keys of the code, of parameters, of the asset and of the end screen.
  for (const char* key : {"ui/general/need_gear", "ui/ingame/need_gear", "ui/notification/title", "ui/ingame/not_enough_mana", "ui/ingame/spell_is_not_ready",
                          "ui/ingame/not_enabled", "ui/ingame/tower_limit_reached", "card/skillunlock", "ui/general/on",
                          "ui/pause/enemy_level", "ui/pause/resume", "ui/ingame/boss_wave", "ui/result/play_again",
                          "ui/result/victory", "ui/result/gold_left"}) {
    EXPECT_TRUE(keys.contains(key)) << key;
  }
  EXPECT_FALSE(keys.contains("card/")) << "a key's start is no key";

  const nlohmann::ordered_json file =
      nlohmann::ordered_json::parse(ReadAll(fs::path(VORN_SHELL_CONTENT) / "Localization" / "LanguageSource.template"));
  const auto source = Platform::LanguageSource::FromJson(file.at("components").at("LanguageSource"));
  const std::vector<std::string>& languages = source->Languages();
  ASSERT_FALSE(languages.empty());
  ASSERT_EQ(languages.front(), "English") << "the default language comes first";
  for (const char* needed : {"German", "French"}) EXPECT_TRUE(source->LanguageIndex(needed).has_value()) << needed;
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    const std::optional<std::string> english = source->Translate(key, "English");
    ASSERT_TRUE(english && !english->empty()) << "the key has no English text: it would show as itself";
    for (const std::string& language : languages) {
      const std::optional<std::string> text = source->Translate(key, language);
      ASSERT_TRUE(text.has_value()) << language;
      EXPECT_FALSE(text->empty()) << language;
      EXPECT_EQ(Parameters(*text), Parameters(*english)) << language;
    }
  }
}

// The sample's data names keys for the HUD: its units' display names, its abilities' titles and
// descriptions and its build limits' cards ("card/<name>/display_name"). Each has a text, and a
// translation under each of the level's language codes.
TEST(HudTexts, EveryKeyTheSamplesDataNamesHasItsTextInEachOfItsLanguages) {
  const fs::path sample = fs::path(VORN_SAMPLE_LEVELS) / "sample";
  const auto read = [&sample](const char* file) { return nlohmann::json::parse(ReadAll(sample / file)); };
  const nlohmann::json entries = read("Localization.json").at("localizationEntries");
  std::set<std::string> codes;
  for (const auto& [key, entry] : entries.items()) {
    const nlohmann::json translations = entry.value("translations", nlohmann::json::object());
    for (const auto& [code, translation] : translations.items()) {
      EXPECT_TRUE(HubTesting::IsLanguageCode(code)) << key << " " << code;
      codes.insert(code);
    }
  }
  EXPECT_EQ(codes, (std::set<std::string>{"de", "fr"}));

  std::vector<std::string> named;
  const nlohmann::json units = read("Unit.json").at("units");
  const nlohmann::json abilities = read("Ability.json").at("abilities");
  const nlohmann::json limits = read("Settings.json").at("ingameSettings").at("towerBuildLimits");
  for (const auto& [name, unit] : units.items()) {
    if (unit.contains("displayName")) named.push_back(unit.at("displayName"));
  }
  for (const auto& [name, ability] : abilities.items()) {
    for (const char* field : {"title", "description"}) {
      if (ability.contains(field)) named.push_back(ability.at(field));
    }
  }
  for (const auto& limit : limits) {
    named.push_back("card/" + limit.at("cardName").get<std::string>() + "/display_name");
  }
  ASSERT_GE(named.size(), 20u);
  for (const std::string& key : named) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(entries.contains(key));
    const nlohmann::json& entry = entries.at(key);
    EXPECT_FALSE(entry.value("text", "").empty());
    const nlohmann::json translations = entry.value("translations", nlohmann::json::object());
    for (const std::string& code : codes) {
      EXPECT_TRUE(translations.contains(code) && !translations.at(code).value("text", "").empty()) << code;
    }
  }
}

TEST(HudTexts, TheHubShowsItsAssetsLabelsInThePlayersLanguage) {
  struct Case {
    const char* language;
    const char* resume;
    const char* music;
  };
  for (const Case c : {Case{"German", "Weiter", "Musik"}, Case{"French", "Reprendre", "Musique"}, Case{"English", "Resume", "Music"}}) {
    // The hub made while the language is set (the fixture's own data folder would forget it).
    const BrackMoor::Testing::ShellLanguage shown(c.language);
    HudTranslations::Reset();
    Platform::Canvas::Canvas canvas({1334.0f, 750.0f});
    const std::unique_ptr<HudAsset> asset = HudAsset::Load(HubTesting::SampleCatalog(), canvas.Root());
    Animation::Tweening::TweenEngine tweens;
    Platform::Host::Camera camera = HubTesting::FlatCamera();
    UiManager::Setup setup;
    setup.Canvas = &canvas;
    setup.Asset = asset.get();
    setup.Tweens = &tweens;
    setup.Camera = &camera;
    const UiManager hub(setup);
    const auto text = [&asset](const char* path) { return asset->Find(path)->TextComponent->Value; };
    EXPECT_EQ(text("ModalPages/PauseMenu/Frame/top_buttons/btn_resume/text"), c.resume) << c.language;
    EXPECT_EQ(text("ModalPages/PauseMenu/Frame/bottom_buttons/btn_music/label"), c.music) << c.language;
  }
  HudTranslations::Reset();
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
