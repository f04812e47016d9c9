/*
 * Drives the language-source loading routine against a small asset catalog and checks which
 * addresses it asks for, what its callback receives and what stays registered afterwards. A test
 * adds catalog entries that point at template files written by the fixture, may set a current
 * language, and then calls Load(), which pumps catalog and routine until the routine ends. Kept
 * objects and the localization manager's sources are reached through static calls and outlive a
 * fixture, so they are reset before and after each test.
 */
#include "math/Utilities/LocalizationUtil.h"

#include <gtest/gtest.h>

#include <fstream>

#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/device/Device.h"
#include "platform/prefs/PersistentData.h"

namespace VORN {
namespace {

using Platform::CapturingLogSink;
using Platform::LanguageSource;
using Platform::LocalizationManager;
using Platform::LogLevel;

const std::string kCommon = "Assets/Bundles/Data/Localization/LanguageSource.template";
const std::string kEnglish = "Assets/Bundles/Data/Localization/Languages/English.template";
const std::string kFrench = "Assets/Bundles/Data/Localization/Languages/French.template";

class LocalizationUtilTest : public ::testing::Test {
 protected:
  LocalizationUtilTest() : m_catalog(m_folder.Path()) {
    VivideUtil::Reinitialize();
    Platform::Scene::ClearKeptObjects();
    LocalizationManager::UpdateSources();
    // Translations stand in the order of the languages, so French takes index 1 of "Play" here and
    // yields "Jouer". The French file says "Jouer!" instead, which lets a test tell the two files
    // apart. Each temporary stream closes at the end of its statement, so the file is complete
    // before anything loads it.
    std::ofstream(m_folder.Path() / "common.template")
        << R"({"name": "Common", "components": {"LanguageSource": {"languages": ["English", "French"], "terms": {"Play": ["Play", "Jouer"]}}}})";
    std::ofstream(m_folder.Path() / "french.template")
        << R"({"name": "French", "components": {"LanguageSource": {"languages": ["French"], "terms": {"Play": ["Jouer!"]}}}})";
  }
  ~LocalizationUtilTest() override {
    VivideUtil::Reinitialize();
    Platform::Scene::ClearKeptObjects();
    LocalizationManager::UpdateSources();
  }

  void AddSource(const std::string& address, const std::string& file) {
    m_catalog.Add({address, "ObjectTemplate", {}, file});
  }
  // Runs the loading routine to its end; returns what the callback got.
  std::shared_ptr<LanguageSource> Load() {
    std::shared_ptr<LanguageSource> result;
    int calls = 0;
    m_runner.Start(LocalizationUtil::LoadLanguageSource([&](std::shared_ptr<LanguageSource> source) {
      ++calls;
      result = std::move(source);
    }));
    // The round limit turns a routine that never ends into a failed test instead of a hang. The
    // catalog is pumped first, so a request it completes can be seen by the routine in the same
    // round.
    for (int i = 0; i < 10 && m_runner.RunningCount() > 0; ++i) {
      m_catalog.Pump();
      m_runner.Pump();
    }
    // A null result alone could also mean that the callback never ran, so the number of calls is
    // checked as well.
    EXPECT_EQ(calls, 1);
    return result;
  }

  // Declaration order matters: the catalog is built from the folder's path, and m_current refers
  // to the catalog, so each must be constructed after what it uses and destroyed before it.
  Platform::ScopedDataFolder m_folder;
  Platform::ScopedDeviceFacts m_facts{Platform::DeviceFacts{4096, "", false, true}};
  Platform::AssetCatalog m_catalog;
  Platform::ScopedAssetCatalog m_current{m_catalog};
  Platform::RoutineRunner m_runner;
  CapturingLogSink m_log;
};

std::vector<std::string> TimingMessages(const CapturingLogSink& log) {
  std::vector<std::string> messages;
  for (const std::string& line : log.Messages(LogLevel::Info)) {
    // Cuts everything up to the last "] ", so the comparison does not depend on the prefix of the
    // log line.
    messages.push_back(line.substr(line.rfind("] ") + 2));
  }
  return messages;
}

TEST_F(LocalizationUtilTest, WithoutSourcesTheEnglishSourceIsTriedAndTheCallbackGetsNone) {
  EXPECT_EQ(Load(), nullptr);
  EXPECT_EQ(m_catalog.RequestedKeys(), (std::vector<std::string>{kCommon, kEnglish}));
  EXPECT_EQ(TimingMessages(m_log), (std::vector<std::string>{"Loaded language source.", "After loaded language source."}));
  EXPECT_TRUE(Platform::Scene::KeptObjects().empty());
}

TEST_F(LocalizationUtilTest, TheCommonSourceWinsWhateverTheStoredLanguage) {
  AddSource(kCommon, "common.template");
  AddSource(kFrench, "french.template");
  LocalizationManager::SetCurrentLanguage("French");
  std::shared_ptr<LanguageSource> source = Load();
  ASSERT_TRUE(source);
  // The French entry exists and French is current, yet its address is not requested once the
  // common source has loaded.
  EXPECT_EQ(m_catalog.RequestedKeys(), std::vector<std::string>{kCommon});
  ASSERT_EQ(Platform::Scene::KeptObjects().size(), 1u);
  EXPECT_EQ(Platform::Scene::KeptObjects()[0]->Name, "LanguageSource");
  EXPECT_EQ(Platform::Scene::KeptObjects()[0]->GetComponent<LanguageSource>(), source);
  EXPECT_EQ(LocalizationManager::Sources(), std::vector<std::shared_ptr<LanguageSource>>{source});
  EXPECT_EQ(LocalizationManager::GetTranslation("Play"), "Jouer");
}

TEST_F(LocalizationUtilTest, TheStoredLanguageChoosesTheFallbackSource) {
  AddSource(kFrench, "french.template");
  LocalizationManager::SetCurrentLanguage("French");
  std::shared_ptr<LanguageSource> source = Load();
  ASSERT_TRUE(source);
  // The common address is still tried first; its absence from the catalog leads to the French one.
  EXPECT_EQ(m_catalog.RequestedKeys(), (std::vector<std::string>{kCommon, kFrench}));
  EXPECT_EQ(LocalizationManager::GetTranslation("Play"), "Jouer!");
}

TEST_F(LocalizationUtilTest, RightToLeftTextsAreFixedOnlyForRightToLeftLanguages) {
  Platform::TextWidget widget;
  LocalizationUtil::SetTextMaybeRightToLeft(widget, "abc");
  EXPECT_EQ(widget.text, "abc");
  LocalizationManager::SetCurrentLanguage("Hebrew");
  LocalizationUtil::SetTextMaybeRightToLeft(widget, "abc");
  EXPECT_EQ(widget.text, "cba");
}

}  // namespace
}  // namespace VORN
