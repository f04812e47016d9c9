// Data upgrades on real level data: the sample level read through the level loader, upgraded,
// and handed back to the level host as its module's data.
#include <gtest/gtest.h>

#include <optional>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Shell/Services/DataManager.h"
#include "platform/prefs/PersistentData.h"
#include "proto/support/Binary.h"
#include "proto/support/Maps.h"
#include "proto/support/Message.h"
#include "tests/Engine/Host/HostTesting.h"
#include "vorn/engine/data.pb.h"

namespace VORN::BrackMoor {
namespace {

namespace pb = vorn::engine::proto;
using Engine::QVBridge::LevelSource;
using Engine::QVBridge::VORNPlayer;
using Engine::QVBridge::Testing::PumpLoad;
using Engine::QVBridge::Testing::SampleSource;

// Takes data through the whole circle: load from the sample, upgrade, serialise, then load again
// through a level host.
class SampleUpgrades : public ::testing::Test {
 protected:
  // The override is static and read by hosts, so a value left by another test would replace the
  // sample here; it is cleared on both sides of each test.
  void SetUp() override { VORNPlayer::OverridingLevelSource.reset(); }
  void TearDown() override { VORNPlayer::OverridingLevelSource.reset(); }

  // The sample's own module data, as the level loader reads it from its folder.
  pb::DataFile LoadSampleData() {
    const LevelSource source = SampleSource();
    VORNPlayer host;
    auto loader = host.NewSharedDataLoaderBuilder(source).Build();
    std::optional<pb::DataFile> data;
    Platform::RoutineRunner runner;
    // The callback writes to a local by reference, which works because the routine is only pumped
    // inside this function. An empty optional afterwards means that the data never arrived.
    runner.Start(loader->LoadDataOnly(source.Level, loader->LevelLocations(), [&data](pb::DataFile d) { data = std::move(d); }));
    for (int frame = 0; frame < 1000 && runner.RunningCount() > 0; ++frame) {
      Platform::AssetCatalog::Current().Pump();
      runner.Pump();
    }
    // An expectation, since a fatal assertion cannot be used in a function that returns a value;
    // the caller then gets an empty message.
    EXPECT_TRUE(data.has_value());
    return data.value_or(pb::DataFile{});
  }

  Platform::ScopedDataFolder m_folder;
  Engine::QVBridge::Testing::CapturedLog m_log;
};

TEST_F(SampleUpgrades, UpgradedSampleDataLoadsAndPlaysWithTheUpgradedValues) {
  pb::DataFile data = LoadSampleData();
  const pb::Unit* ship = &Proto::FindEntry(data.units(), "PlayerShip")->value();
  // The expected results below are worked out from these two values, so a changed sample stops the
  // test here.
  ASSERT_EQ(ship->components().health().max_health(), 2000);
  ASSERT_EQ(ship->components().health().regeneration(), 2.0);

  // Without upgrades the pass changes nothing.
  const pb::DataFile unchanged = data;
  DataManager::ApplyAllDataUpgrades(data);
  EXPECT_TRUE(Proto::Equals(data, unchanged));

  pb::DataUpgrade& veteran = *Proto::PutEntry(*data.mutable_data_upgrades(), "Veteran").mutable_value();
  veteran.set_level(2);
  pb::DataFieldUpgrade& health = *veteran.add_upgrades();
  health.set_value_type(pb::DataFieldUpgrade::ADDITIVE);
  // Additive gain is per level: 2000 + 2 * 250 = 2500.
  health.set_value_gains_per_level(250.0f);
  for (const char* segment : {"units", "PlayerShip", "components", "health", "max_health"}) health.add_path(segment);
  pb::DataFieldUpgrade& regeneration = *veteran.add_upgrades();
  regeneration.set_value_type(pb::DataFieldUpgrade::SCALED);
  // Scaling multiplies by one plus the gain times the level: 2.0 * (1 + 2 * 0.25) = 3.0.
  regeneration.set_value_gains_per_level(0.25f);
  for (const char* segment : {"units", "PlayerShip", "components", "health", "regeneration"}) regeneration.add_path(segment);
  DataManager::ApplyAllDataUpgrades(data);
  // Looked up again after the data was changed, rather than relying on the earlier pointer into
  // the map.
  ship = &Proto::FindEntry(data.units(), "PlayerShip")->value();
  EXPECT_EQ(ship->components().health().max_health(), 2500);
  EXPECT_EQ(ship->components().health().regeneration(), 3.0);

  // The upgraded data replaces the module's files; the level loads and its simulation runs.
  LevelSource source = SampleSource();
  source.ModifiedDataModules = {{source.Level, Proto::ToBinary(data)}};
  // Has to be set before the host starts, since the load begins there.
  VORNPlayer::OverridingLevelSource = source;
  VORNPlayer host;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  const pb::DataFile& loaded = *host.LevelData()->CatalogSource;
  // Seeing 2500 and not 2000 proves that the level used the replaced module data instead of the
  // sample's own files.
  EXPECT_EQ(Proto::FindEntry(loaded.units(), "PlayerShip")->value().components().health().max_health(), 2500);
  for (int tick = 0; tick < 200; ++tick) host.Game()->Step();
  // Asks for only half as many frames as steps, so the test does not require each step to add one.
  EXPECT_GE(host.Game()->Input().FrameCount(), 100);
}

}  // namespace
}  // namespace VORN::BrackMoor
