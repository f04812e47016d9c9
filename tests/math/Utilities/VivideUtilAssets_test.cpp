/*
 * Runs asset loading routines against a small catalog in a temporary folder and checks which
 * locations are chosen, when callbacks arrive and that every operation is released. A routine runs
 * its first step inside Start, and each later step needs a Frame, which completes catalog
 * operations and then resumes routines. A single load therefore takes two frames, one to locate
 * the address and one to load it. Results arrive through callbacks that append to a vector in the
 * test, with null standing for a failed load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "math/Utilities/VivideUtil.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/device/Device.h"
#include "platform/prefs/PersistentData.h"

namespace VORN {
namespace {

using Platform::AssetCatalog;
using Platform::CapturingLogSink;
using Platform::LocationList;
using Platform::LogLevel;
using Platform::ObjectTemplate;
using Platform::TextAsset;

class AssetLoadingTest : public ::testing::Test {
 protected:
  // The catalog has the cases the tests need: an address with only the wrong type, one with three
  // entries of different types, and one whose file is never written, so it is found but fails to
  // load.
  AssetLoadingTest() : m_catalog(m_folder.Path()) {
    VivideUtil::Reinitialize();
    // Script uses the same factory as TextAsset and is declared as derived from it, so a request
    // for TextAsset also accepts Script entries.
    Platform::AssetTypes::Register("Script", "TextAsset", &TextAsset::FromFile);
    Write("intro.txt", "hello");
    Write("outro.txt", "bye");
    Write("main.lua", "return 1");
    Write("thing.template", R"({"name": "Thing"})");
    m_catalog.AddFromJson(R"({"assets": [
        {"address": "Texts/Intro", "type": "TextAsset", "file": "intro.txt"},
        {"address": "Texts/Outro", "type": "TextAsset", "file": "outro.txt"},
        {"address": "Only/Template", "type": "ObjectTemplate", "file": "thing.template"},
        {"address": "Scripts/Main", "type": "ObjectTemplate", "file": "thing.template"},
        {"address": "Scripts/Main", "type": "Script", "file": "main.lua"},
        {"address": "Scripts/Main", "type": "TextAsset", "file": "intro.txt"},
        {"address": "Texts/Lost", "type": "TextAsset", "file": "lost.txt"}]})");
  }
  // The pause switches are class-wide, so they are reset here to keep them from holding up the
  // next test.
  ~AssetLoadingTest() override { VivideUtil::Reinitialize(); }

  void Write(const std::string& name, const std::string& content) {
    std::ofstream(m_folder.Path() / name, std::ios::binary) << content;
  }
  // One frame of the host: the asset system first, then the routines.
  void Frame() {
    // With the two pumps swapped, a routine would see a finished operation one frame late and the
    // frame counts in these tests would no longer fit.
    m_catalog.Pump();
    m_runner.Pump();
  }
  // The callback keeps a reference to the vector, so the vector must outlive the routine. Null
  // assets are stored too, which lets tests count failures.
  template <class T>
  VivideUtil::AssetCallback<T> Collect(std::vector<std::shared_ptr<T>>& into) {
    return [&into](std::shared_ptr<T> asset) { into.push_back(std::move(asset)); };
  }

  // Members are destroyed in reverse order, so the runner drops its routines while the catalog
  // still exists, and the catalog goes before its folder.
  Platform::ScopedDataFolder m_folder;
  AssetCatalog m_catalog;
  Platform::ScopedAssetCatalog m_current{m_catalog};
  Platform::RoutineRunner m_runner;
  CapturingLogSink m_log;
};

TEST_F(AssetLoadingTest, OneAssetIsLocatedThenLoadedAndEverythingIsReleased) {
  std::vector<std::shared_ptr<TextAsset>> results;
  m_runner.Start(VivideUtil::LoadAsset<TextAsset>("Texts/Intro", Collect(results)));
  Frame();  // the location request completes; the load starts
  EXPECT_TRUE(results.empty());
  Frame();  // the load completes
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0]->Text, "hello");
  EXPECT_EQ(m_runner.RunningCount(), 0u);
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 0);
  EXPECT_TRUE(m_log.Entries().empty());
}

TEST_F(AssetLoadingTest, TheFirstLocationOfTheTypeIsLoadedAndAMismatchIsLoggedOnce) {
  std::vector<std::shared_ptr<TextAsset>> results;
  m_runner.Start(VivideUtil::LoadAssetInternal<TextAsset>("Scripts/Main", Collect(results)));
  m_runner.Start(VivideUtil::LoadAssetMaybeInEditMode<TextAsset>("Only/Template", Collect(results)));
  m_runner.Start(VivideUtil::LoadAsset<TextAsset>("Nowhere", Collect(results)));
  m_runner.Start(VivideUtil::LoadAsset<TextAsset>("Texts/Lost", Collect(results)));
  // Four routines run side by side. The mismatch and the unknown address end in the first frame,
  // the other two in the second; the third is spare.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(m_runner.RunningCount(), 0u);
  ASSERT_EQ(results.size(), 4u);
  // In order of completion: the mismatch and the unknown address need no load.
  ASSERT_TRUE(!results[0] && !results[1] && results[2] && !results[3]);
  EXPECT_EQ(results[2]->Text, "return 1");  // the Script, which derives from TextAsset
  EXPECT_EQ(m_catalog.StartedLoads(), (std::vector<std::string>{"Scripts/Main", "Texts/Lost"}));
  EXPECT_EQ(m_log.Entries(), (std::vector<CapturingLogSink::Entry>{
                                 {LogLevel::Error, "Resource type doesn't match. Expected TextAsset for Only/Template"}}));
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 0);
}

TEST_F(AssetLoadingTest, PerAddressBatchCallsBackOncePerAddressInListOrder) {
  std::vector<std::shared_ptr<TextAsset>> results;
  // An empty list ends inside Start. It also makes no callback, or the four results counted below
  // would be five.
  m_runner.Start(VivideUtil::LoadAssetsUsingFetchables<TextAsset>({}, Collect(results)));
  EXPECT_EQ(m_runner.RunningCount(), 0u);
  EXPECT_TRUE(m_catalog.RequestedKeys().empty());

  m_runner.Start(VivideUtil::LoadAssetsInternal<TextAsset>({"Texts/Outro", "Missing", "Texts/Intro", "Texts/Outro"},
                                                           Collect(results)));
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0]->Text, "bye");
  EXPECT_EQ(results[1], nullptr);
  EXPECT_EQ(results[2]->Text, "hello");
  // The repeated address gets its own callback but shares the same asset object as the first.
  EXPECT_EQ(results[3], results[0]);
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 0);
}

TEST_F(AssetLoadingTest, TheBatchWaitsOneStepForItsLocationsEvenWhenTheyAreReady) {
  // Operations now complete at once, so any wait that remains comes from the routine itself.
  m_catalog.SetCompletionDelay(0);
  int calls = 0;
  LocationList locations;
  std::vector<std::shared_ptr<TextAsset>> results;
  m_runner.Start(VivideUtil::LoadAssetsUsingFetchablesInternal<TextAsset>(
      {"Texts/Intro", "Only/Template", "Scripts/Main"},
      [&](const LocationList& l, const std::vector<std::shared_ptr<TextAsset>>& r) {
        ++calls;
        locations = l;
        results = r;
      }));
  EXPECT_EQ(calls, 0);
  m_runner.Pump();
  EXPECT_EQ(calls, 1);
  // One location comes from Texts/Intro, none from Only/Template and two from Scripts/Main, in
  // address order and then catalog order. Index 1 is therefore the script and index 2 the second
  // copy of the intro text.
  ASSERT_EQ(locations.size(), 3u);  // the template entries are not TextAssets
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(locations[1].ResourceType, "Script");
  EXPECT_EQ(results[1]->Text, "return 1");
  EXPECT_EQ(results[2]->Text, "hello");

  // When no location matches, the callback still runs once, with both lists empty, so a caller can
  // rely on being told.
  calls = 0;
  m_runner.Start(VivideUtil::LoadAssetsUsingFetchablesInternal<TextAsset>(
      {"Nothing"}, [&](const LocationList& l, const std::vector<std::shared_ptr<TextAsset>>& r) {
        ++calls;
        EXPECT_TRUE(l.empty() && r.empty());
      }));
  m_runner.Pump();
  EXPECT_EQ(calls, 1);
}

TEST_F(AssetLoadingTest, WithPausesEnabledNothingIsRequestedUntilThePauseEnds) {
  VivideUtil::EnablePause() = true;
  std::vector<std::shared_ptr<TextAsset>> results;
  m_runner.Start(VivideUtil::LoadAsset<TextAsset>("Texts/Intro", Collect(results)));
  EXPECT_EQ(VivideUtil::PauseReason(), "Loading asset: Texts/Intro");
  // Frames alone don't end a pause; the routine stays put until the switch is cleared.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(m_catalog.RequestedKeys().empty());
  VivideUtil::Pause() = false;
  // This frame ends the pause and issues the location request. The next two complete the request
  // and the load.
  Frame();
  EXPECT_EQ(m_catalog.RequestedKeys(), std::vector<std::string>{"Texts/Intro"});
  Frame();
  Frame();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->Text, "hello");

  // A batch reports its size and first address, and accepts a null callback. An empty batch still
  // pauses, with nothing after the colon.
  m_runner.Start(VivideUtil::LoadAssetAsync<TextAsset>({"Texts/Intro", "Texts/Outro"}, nullptr));
  EXPECT_EQ(VivideUtil::PauseReason(), "Loading 2 assets: Texts/Intro");
  m_runner.Start(VivideUtil::LoadAssetAsync<TextAsset>({}, nullptr));
  EXPECT_EQ(VivideUtil::PauseReason(), "Loading 0 assets: ");
  // Both batches wait on the same switch, so clearing it once releases them together.
  VivideUtil::Pause() = false;
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(m_runner.RunningCount(), 0u);
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 0);
}

TEST_F(AssetLoadingTest, ADroppedRoutineReleasesItsRequestsAndLoads) {
  std::vector<std::shared_ptr<TextAsset>> results;
  m_runner.Start(VivideUtil::LoadAsset<TextAsset>("Texts/Intro", Collect(results)));
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 1);
  Frame();
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 2);  // the request and the load
  // Stopping destroys the suspended routines, and that alone must release what they hold, as no
  // further step will run.
  m_runner.StopAll();
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 0);

  m_runner.Start(VivideUtil::LoadAssetAsync<TextAsset>({"Texts/Intro", "Texts/Outro"}, nullptr));
  Frame();
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 2);  // the two loads; the request is released
  m_runner.StopAll();
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 0);
  Frame();
  EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace VORN
