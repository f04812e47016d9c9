/*
 * Checks how HUD texts are looked up and expanded from two tables: the level's entries, handed
 * over as a protobuf message, and the package's language source, found among the objects kept
 * across scene changes. A lookup tries the level first, then the package, and then expands
 * references, parameters and line breaks; results of calls without parameters are cached. Tables,
 * cache and sources are shared by the whole process, so the fixture resets them before and after
 * each test. The level's texts are picked for the language current at the hand-over, so a test
 * sets the language before it hands the data over.
 */
#include "Engine/Ui/Hud/HudTranslations.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/assets/Asset.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Ui::Hud {
namespace {

using Platform::LocalizationManager;
using Platform::LogLevel;

// A data folder of its own, no language sources, empty tables; the level's texts as given.
struct Translations {
  Platform::ScopedDataFolder folder;
  Platform::CapturingLogSink log;
  vorn::engine::proto::DataFile data;

  Translations() {
    // The kept objects are cleared before the sources are updated, so that the update finds no
    // language source left by an earlier test. The destructor repeats the same steps for the next
    // one.
    HudTranslations::Reset();
    Platform::Scene::ClearKeptObjects();
    LocalizationManager::UpdateSources();
  }
  ~Translations() {
    HudTranslations::Reset();
    Platform::Scene::ClearKeptObjects();
    LocalizationManager::UpdateSources();
  }

  // Only fills the message: nothing can be resolved from it until the test passes data to
  // SetDataTranslationEntries. The returned reference points into data and lets Translate add
  // languages to the entry.
  vorn::engine::proto::LocalizationEntry& Entry(const std::string& key, const std::string& text) {
    auto* entry = data.add_localization_entries();
    entry->set_key(key);
    entry->mutable_value()->set_text(text);
    return *entry->mutable_value();
  }
  // Takes a language code such as "de", whereas SetCurrentLanguage takes a name such as "German".
  void Translate(vorn::engine::proto::LocalizationEntry& entry, const std::string& code, const std::string& text) {
    auto* translation = entry.add_translations();
    translation->set_key(code);
    translation->mutable_value()->set_text(text);
  }
  // The package's table: one language source kept across scene changes.
  void Package(const std::string& json) {
    // The terms in the JSON list their texts in the order of its languages. A failed ASSERT leaves
    // only this helper, so a caller that must stop as well wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    auto object = std::dynamic_pointer_cast<Platform::ObjectTemplate>(
        Platform::ObjectTemplate::FromFile(R"({"name": "Source", "components": {"LanguageSource": )" + json + "}}"));
    ASSERT_TRUE(object);
    Platform::Scene::KeepAcrossSceneChanges(object);
    LocalizationManager::UpdateSources();
  }
  std::vector<std::string> Errors() const { return log.Messages(LogLevel::Error); }
};

// A null parameters pointer is not the same as an empty list: only the null form goes through the
// cache.
std::optional<std::string> Resolve(std::string_view key, const HudTranslations::Parameters* parameters = nullptr) {
  return HudTranslations::GetTranslationResolvingReferences(key, parameters);
}

TEST(HudTranslationsTest, ReferencesParametersAndLineBreaksResolve) {
  Translations t;
  t.Entry("greet", "Hello {{name}}!");
  t.Entry("name", "World");
  t.Entry("missing.ref", "Hello {{nobody}}!");
  t.Entry("level", "Level {[LEVEL]}, again {[LEVEL]}; {[OTHER]}");
  // The text holds a backslash and n, then two backslashes and n. Each backslash directly before
  // an n becomes a line break with it, so the second group leaves one backslash: a doubled
  // backslash is no escape.
  t.Entry("lines", "one\\ntwo\\\\n");
  t.Entry("nested", "<{{greet}}>");
  // The first match starts at the first brace, so its key is "{name" and the third closing brace
  // is left over. Spaces belong to the key, so " name " is not found either.
  t.Entry("odd", "{{{name}}} {{}} {{a\nb}} {{ name }}");
  t.Entry("tail", "open {{name");
  // An empty text counts as missing when it is referenced, with an error logged, but is a valid
  // result when its key is asked for directly.
  t.Entry("empty.ref", "[{{blank}}]");
  t.Entry("blank", "");
  // Neither the key nor the texts are valid UTF-8; they must match and come out byte for byte.
  t.Entry("bytes", "\xFF{{\xC3\x28}}\xFE");
  t.Entry("\xC3\x28", "\xE0\x80");
  HudTranslations::SetDataTranslationEntries(t.data);

  const HudTranslations::Parameters level{{"LEVEL", "3"}, {"OTHER", "x{[LEVEL]}"}};
  struct Case {
    const char* key;
    const HudTranslations::Parameters* parameters;
    std::optional<std::string> expected;
    std::vector<std::string> errors;
  } cases[] = {
      {"greet", nullptr, "Hello World!", {}},
      {"missing.ref", nullptr, "Hello !", {"Localization key nobody not found."}},
      // Pairs apply in order: a value brought in by a later pair is not scanned by an earlier one.
      {"level", &level, "Level 3, again 3; x{[LEVEL]}", {}},
      {"level", nullptr, "Level {[LEVEL]}, again {[LEVEL]}; {[OTHER]}", {}},
      {"lines", nullptr, "one\ntwo\\\n", {}},
      {"nested", nullptr, "<Hello World!>", {}},
      // The shortest key after the leftmost "{{"; no empty key, none across a line break.
      {"odd", nullptr, "} {{}} {{a\nb}} ", {"Localization key {name not found.", "Localization key  name  not found."}},
      {"tail", nullptr, "open {{name", {}},
      {"empty.ref", nullptr, "[]", {"Localization key blank not found."}},
      {"blank", nullptr, "", {}},
      {"bytes", nullptr, "\xFF\xE0\x80\xFE", {}},
      {"nowhere", nullptr, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that the errors compared are those of this call. No row repeats a
    // key without parameters, so an earlier row's cached result does not answer for a later one.
    t.log.Clear();
    EXPECT_EQ(Resolve(c.key, c.parameters), c.expected) << c.key;
    EXPECT_EQ(t.Errors(), c.errors) << c.key;
  }
}

TEST(HudTranslationsTest, OnlyCallsWithoutParametersAreCachedEmptyAndMissingResultsToo) {
  Translations t;
  t.Entry("level", "Level {[LEVEL]}");
  t.Entry("blank", "");
  HudTranslations::SetDataTranslationEntries(t.data);

  const HudTranslations::Parameters three{{"LEVEL", "3"}}, four{{"LEVEL", "4"}};
  EXPECT_EQ(Resolve("level", &three), "Level 3");
  EXPECT_EQ(Resolve("level", &four), "Level 4");
  const HudTranslations::Parameters none;
  EXPECT_EQ(Resolve("level", &none), "Level {[LEVEL]}");
  EXPECT_TRUE(HudTranslations::CachedTranslations().empty());

  EXPECT_EQ(Resolve("blank"), "");
  EXPECT_EQ(Resolve("nowhere"), std::nullopt);
  // The two results stay distinct in the cache: an empty string for a text that is there but
  // blank, no value for a key found nowhere.
  EXPECT_EQ(HudTranslations::CachedTranslations(),
            (HudTranslations::Cache{{"blank", std::string()}, {"nowhere", std::nullopt}}));
  // The package learns the key afterwards: the cached "none" still answers.
  LocalizationManager::SetCurrentLanguage("English");
  t.Package(R"({"languages": ["English"], "terms": {"nowhere": ["found"]}})");
  EXPECT_EQ(Resolve("nowhere"), std::nullopt);
  // Parameters bypass the cache, and a level's hand-over empties it.
  EXPECT_EQ(Resolve("nowhere", &none), "found");
  // The same data again: the hand-over itself drops the cached "none", whether or not a text
  // changed.
  HudTranslations::SetDataTranslationEntries(t.data);
  EXPECT_TRUE(HudTranslations::CachedTranslations().empty());
  EXPECT_EQ(Resolve("nowhere"), "found");
}

TEST(HudTranslationsTest, LevelTextsInTheCurrentLanguageComeBeforeThePackage) {
  Translations t;
  auto& title = t.Entry("title", "Tower");
  t.Translate(title, "de", "Turm");
  t.Translate(title, "fr", "Tour");
  t.Entry("plain", "Only");
  // "title" is in both tables and shows which one wins; "menu" is in the package only, and its
  // German text refers to a key that only the level has.
  t.Package(R"({"languages": ["English", "German"], "terms": {"title": ["Pkg", "Paket"], "menu": ["Menu", "Men\u00fc {{plain}}"]}})");

  HudTranslations::SetDataTranslationEntries(t.data);  // no language stored: English
  EXPECT_EQ(HudTranslations::DataTranslations(), (HudTranslations::Table{{"plain", "Only"}, {"title", "Tower"}}));

  LocalizationManager::SetCurrentLanguage("German");
  // The table holds one text per key, so a new language needs a new hand-over. "title" then takes
  // its "de" text, while "plain" has no translation and keeps its own.
  HudTranslations::SetDataTranslationEntries(t.data);
  EXPECT_EQ(Resolve("title"), "Turm");
  EXPECT_EQ(Resolve("plain"), "Only");
  EXPECT_EQ(Resolve("menu"), "Men\xC3\xBC Only");  // package text, level reference

  // A language without a code changes nothing, the cache included.
  LocalizationManager::SetCurrentLanguage("Klingon");
  // An empty message would clear the table if it were accepted; "Turm" still being there shows
  // that the call was ignored.
  HudTranslations::SetDataTranslationEntries(vorn::engine::proto::DataFile());
  EXPECT_EQ(HudTranslations::DataTranslations().at("title"), "Turm");
  EXPECT_FALSE(HudTranslations::CachedTranslations().empty());
}

TEST(HudTranslationsTest, CyclesAndDeepChainsStopAndDropTheReference) {
  Translations t;
  t.Entry("self", "a{{self}}b");
  t.Entry("ping", "ping {{pong}}");
  t.Entry("pong", "pong {{ping}}");
  constexpr int Depth = 10000;
  // k0 is "0{{k1}}", k1 is "1{{k2}}" and so on, so the digits in the result show how many levels
  // were expanded. The chain is far longer than the limit, so following it to the end would show.
  for (int i = 0; i < Depth; ++i) t.Entry("k" + std::to_string(i), std::to_string(i % 10) + "{{k" + std::to_string(i + 1) + "}}");
  HudTranslations::SetDataTranslationEntries(t.data);

  EXPECT_EQ(Resolve("self"), "ab");
  EXPECT_EQ(t.Errors(), std::vector<std::string>{"Localization key self not found."});
  t.log.Clear();
  // "ping" brings in "pong", whose reference back to "ping" is dropped; the text around it, with
  // its trailing space, stays.
  EXPECT_EQ(Resolve("ping"), "ping pong ");
  EXPECT_EQ(t.Errors(), std::vector<std::string>{"Localization key ping not found."});
  t.log.Clear();
  // The outer key and eight levels of references resolve; the ninth is dropped.
  EXPECT_EQ(Resolve("k0"), "012345678");
  EXPECT_EQ(t.Errors(), std::vector<std::string>{"Localization key k9 not found."});
}

TEST(HudTranslationsTest, ResolvedTextsStopGrowingAtTheCap) {
  Translations t;
  // 1,000 references to 1,000 references to 64 bytes: 64 MB uncapped.
  std::string wide, wider;
  for (int i = 0; i < 1000; ++i) wide += "{{leaf}}";
  for (int i = 0; i < 1000; ++i) wider += "{{wide}}";
  t.Entry("leaf", std::string(64, 'x'));
  t.Entry("wide", wide);
  t.Entry("wider", wider);
  t.Entry("params", "{[p0]}");
  HudTranslations::SetDataTranslationEntries(t.data);

  const auto text = Resolve("wider");
  ASSERT_TRUE(text);
  EXPECT_LE(text->size(), HudTranslations::MaxTextBytes);
  // The lower bound rules out a cap that throws the whole text away: what fitted is kept, and the
  // references left out are reported as errors.
  EXPECT_GT(text->size(), HudTranslations::MaxTextBytes / 2);
  EXPECT_FALSE(t.Errors().empty());

  // Parameters that double the text at every pair.
  HudTranslations::Parameters doubling;
  // Pair i replaces {[pi]} with two copies of the next placeholder, and pairs apply in order, so
  // each one finds what the last brought in: 2, 4, 8 and, after 40 pairs, 2^40 copies without a
  // cap.
  for (int i = 0; i < 40; ++i) doubling.push_back({"p" + std::to_string(i), "{[p" + std::to_string(i + 1) + "]}{[p" + std::to_string(i + 1) + "]}"});
  const auto doubled = Resolve("params", &doubling);
  ASSERT_TRUE(doubled);
  EXPECT_LE(doubled->size(), HudTranslations::MaxTextBytes);
}

TEST(HudTranslationsTest, TextsThatAreKeysWithATextShowItAndEveryOtherTextStays) {
  Translations t;
  ASSERT_NO_FATAL_FAILURE(t.Package(R"({"languages": ["English", "German"],
      "terms": {"ui/pause/resume": ["Resume", "Weiter"], "ui/empty": ["", ""], "1/10": ["one in ten", "eins"]}})"));
  LocalizationManager::SetCurrentLanguage("German");
  t.Entry("ui/level/title", "Harbour");
  HudTranslations::SetDataTranslationEntries(t.data);
  Platform::Canvas::Canvas canvas;
  Platform::Canvas::Node& root = canvas.Root().CreateChild("page");
  struct Case {
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"ui/pause/resume", "Weiter"},      // the package's text in the current language
      {"ui/level/title", "Harbour"},      // the level's texts come first
      {"ui/missing", "ui/missing"},       // a key without a text stays as it is
      {"ui/empty", "ui/empty"},           // and so does one whose text is empty
      {"1/10", "eins"},                   // a term is a term, whatever it looks like
      {"Gold: 1/10", "Gold: 1/10"},       // white space: no key
      {"/10", "/10"},                     // a '/' needs a part on both sides
      {"ui/", "ui/"},
      {"Resume", "Resume"},
  };
  for (const Case& c : cases) root.CreateChild(c.value).TextComponent.emplace().Value = c.value;
  root.Child(0).SetActive(false);  // inactive nodes are translated too
  // Three texts change: "Weiter", "Harbour" and "eins". Keys whose text is missing or empty are
  // not counted. The walk starts at the canvas root, two levels above the labels.
  EXPECT_EQ(HudTranslations::TranslateKeyTexts(canvas.Root()), 3u);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(root.Child(i).TextComponent->Value, cases[i].shown) << cases[i].value;
  // Has a part on both sides of the '/', so only its length, three bytes over the limit, can rule
  // it out.
  EXPECT_FALSE(HudTranslations::IsKey(std::string(HudTranslations::MaxKeyBytes + 1, 'a') + "/b"));
  LocalizationManager::SetCurrentLanguage("");
}

}  // namespace
}  // namespace VORN::Engine::Ui::Hud
