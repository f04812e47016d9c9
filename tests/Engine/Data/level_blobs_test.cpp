// Loading levels beyond the pipeline itself: the update of units' older settings on disk, and
// the level blobs built from the sample.
#include <gtest/gtest.h>

#include <utility>
#include <nlohmann/json.hpp>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "LevelLoadTesting.h"
#include "vorn/engine/weapon.pb.h"

namespace VORN::Test {
namespace {

// A single call covers two level folders: one whose Unit.json can be rewritten, and one nested a
// level deeper whose Unit.json cannot be parsed. The error counted at the end therefore also
// proves that the walk goes down into subfolders and that one bad file does not spoil the other.
TEST(UpdateBehavior, UnitsGetTheNewerFormOfTheirTowerDefenceSettings) {
  TempTree tree;
  tree.Write("levels/a/Settings.json", "{}");
  tree.Write("levels/a/Unit.json", R"({"units": {
      "Old": {"components": {"behavior": {"behaviorType": "TD_TOWER"}, "unitBattleData": {"engageRadius": 4}}},
      "OnlyData": {"components": {"unitBattleData": {"engageRadius": 2}}},
      "Idle": {"components": {"behavior": {"behaviorType": "DO_NOTHING"}}},
      "New": {"components": {"behavior": {"wander": {}}, "unitBattleData": {"engageRadius": 9}}},
      "Plain": {"level": 3}}, "unknownMember": 1})");
  tree.Write("levels/nested/b/Settings.json", "{}");
  tree.Write("levels/nested/b/Unit.json", "{ broken");
  // The sink has to exist before the update runs, because the error count at the end reads what it
  // captured.
  Platform::CapturingLogSink log;
  SharedDataLoader::UpdateBehavior(tree.Path("levels"));
  const auto json = nlohmann::ordered_json::parse(tree.Read("levels/a/Unit.json"));
  const auto& units = json.at("units");
  // The enum name TD_TOWER comes out as the number 4, and unitBattleData moves from beside the
  // behavior into tdTypes. The JSON library compares integers and floats by value, so this does
  // not pin whether the radius is written as 4 or 4.0.
  EXPECT_EQ(units.at("Old").at("components").at("behavior"),
            nlohmann::ordered_json::parse(R"({"tdTypes": {"behaviorType": 4, "unitBattleData": {"engageRadius": 4.0}}})"));
  EXPECT_FALSE(units.at("Old").at("components").contains("unitBattleData"));
  EXPECT_EQ(units.at("OnlyData").at("components").at("behavior"),
            nlohmann::ordered_json::parse(R"({"tdTypes": {"unitBattleData": {"engageRadius": 2.0}}})"));
  // DO_NOTHING leaves no behaviorType behind, while an empty unitBattleData is still written for a
  // unit that had none.
  EXPECT_EQ(units.at("Idle").at("components").at("behavior"), nlohmann::ordered_json::parse(R"({"tdTypes": {"unitBattleData": {}}})"));
  // A unit that already names its kind stays as it is.
  EXPECT_TRUE(units.at("New").at("components").contains("unitBattleData"));
  // The update writes the whole file anew and does not patch the text in place, so a top-level
  // member it does not know is lost.
  EXPECT_FALSE(json.contains("unknownMember"));
  EXPECT_NE(tree.Read("levels/a/Unit.json").find("\n    \"units\""), std::string::npos);  // four-space indent
  // A file that does not read is left whole and reported.
  EXPECT_EQ(tree.Read("levels/nested/b/Unit.json"), "{ broken");
  EXPECT_EQ(CountStartingWith(log.Messages(Platform::LogLevel::Error), "Cannot update "), 1);
}

}  // namespace
}  // namespace VORN::Test

namespace VORN::Test {
namespace {

using Engine::Data::DataView;

// The shared data of a loaded level, with one list made to fail the way a bad record would.
class FailingLookupData : public SharedData {
 public:
  // The blob build resolves names through this virtual lookup, so throwing here fails the build at
  // a chosen name without any broken catalog data. Requests that do not match go on to the base
  // class.
  std::int32_t GetReferenceId(std::string_view dropDownName, std::string_view dataName) const override {
    if (dropDownName == failingList && (failingName.empty() || dataName == failingName)) {
      throw std::invalid_argument("Doesn't support dropdown list: " + std::string(dropDownName));
    }
    return SharedData::GetReferenceId(dropDownName, dataName);
  }
  // Set only after a first good build, so that the same object can first succeed and then fail.
  std::string failingList;
  std::string failingName;  // any name when empty; the blobs ask only for names that are set
};

TEST(LevelBlobs, TheSampleBuildsEveryBlobWithTheLevelsOwnIds) {
  LoadRun run = LoadLevel(VORN_SAMPLE_LEVELS, "sample", [](SharedDataLoader::Builder& b) { b.PackagesDiskPath = VORN_PACKAGES; });
  ASSERT_FALSE(run.failure) << FailureText(run.failure);
  const SharedData& sd = run.Data();
  ASSERT_NE(sd.Blobs, nullptr);
  ASSERT_NE(sd.WaypointsBlobData, nullptr);
  const DataView view = sd.View();
  // One record per catalog id, slot 0 included.
  EXPECT_EQ(DataView::Length(view.WaypointBlobAssetReference), sd.WaypointsData->Count());
  // Equal lengths matter because blobs are read by catalog id: a missing or extra record would
  // shift each id after it.
  EXPECT_EQ(DataView::Length(view.ValidatorBlobAssetReference), sd.ValidatorData->Count());
  EXPECT_EQ(DataView::Length(view.ExpressionBlobAssetReference), sd.ExpressionData->Count());
  EXPECT_EQ(DataView::Length(view.UnitInfoBlobAssetReference), sd.UnitTypeData->Count());
  EXPECT_EQ(DataView::Length(view.WeaponBlobAssetReference), sd.WeaponData->Count());
  EXPECT_EQ(DataView::Length(view.BehaviorBlobAssetReference), sd.BehaviorData->Count());
  EXPECT_EQ(DataView::Length(view.AbilityBlobAssetReference), sd.AbilityData->Count());
  // A count of 1 would mean slot 0 alone, and the loops below would then have next to nothing to
  // compare.
  ASSERT_GT(sd.WaypointsData->Count(), 1);
  ASSERT_GT(sd.WeaponData->Count(), 1);

  // Routes: the record's geometry, its id the one the level's lookup gives.
  for (const auto& [id, name] : Records(*sd.WaypointsData)) {
    const auto* blob = DataView::Item<Engine::Data::WaypointsBlob>(view.WaypointBlobAssetReference, id);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->Id, sd.GetReferenceId("SupportedWaypointNameList", name));
    const Engine::Data::Waypoints& route = *sd.WaypointsData->GetWaypoints(id);
    // This must stop the test on a mismatch, since the node loop uses the blob's length to index
    // the route's own arrays.
    ASSERT_EQ(blob->RouteLeftEdge.Length(), static_cast<int>(route.RouteLeftEdge->size()));
    EXPECT_EQ(blob->RoadWidth, route.RoadWidth);
    EXPECT_EQ(static_cast<bool>(blob->DisableRally), route.DisableRally);
    // Half a segment in fixed point, so both interpolations can be compared exactly, with no
    // tolerance.
    const auto half = Engine::Common::FixedPointMath::FP::One / 2;
    // The last node is included, so the two calculations must also agree where no later node
    // follows.
    for (int node = 0; node < blob->RouteLeftEdge.Length(); ++node) {
      EXPECT_EQ(blob->CalculateWaypointLerpPosition(node, half), CalculateWaypointLerpPosition(route, node, half));
      EXPECT_EQ(blob->Orientations[node], route.Orientations[static_cast<size_t>(node)]);
    }
  }
  // Id 0 gives an existing record with no nodes, not a null pointer, so a reader holding id 0 gets
  // an empty route.
  const auto* empty = DataView::Item<Engine::Data::WaypointsBlob>(view.WaypointBlobAssetReference, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Id, 0);
  EXPECT_EQ(empty->RouteLeftEdge.Length(), 0);
  // Weapons: the effect a weapon names is the id the level's lookup gives.
  for (const auto& [id, name] : Records(*sd.WeaponData)) {
    const auto* blob = DataView::Item<Engine::ProtoBlobAsset::Weapon>(view.WeaponBlobAssetReference, id);
    ASSERT_NE(blob, nullptr);
    const auto* weapon = sd.WeaponData->Get(name);
    ASSERT_NE(weapon, nullptr);
    // The weapon's message holds its effect by name and the blob holds a number; both have to meet
    // at the same id.
    EXPECT_EQ(blob->Effect, sd.GetReferenceId("SupportedEffectListNames", weapon->Proto->effect())) << name;
  }
}

TEST(LevelBlobs, TagNamesResolveAlikeInAnyLetterCase) {
  LoadRun run = LoadLevel(VORN_SAMPLE_LEVELS, "sample", [](SharedDataLoader::Builder& b) { b.PackagesDiskPath = VORN_PACKAGES; });
  ASSERT_FALSE(run.failure) << FailureText(run.failure);
  const SharedData& sd = run.Data();
  // An empty key is passed over because it has no letters whose case could be changed.
  auto tag = std::find_if(sd.TagDic->begin(), sd.TagDic->end(), [](const auto& entry) { return !entry.first.empty(); });
  ASSERT_NE(tag, sd.TagDic->end()) << "the sample names no tag";
  std::string upper = tag->first, lower = tag->first;
  // The character goes through unsigned char first, since toupper and tolower are undefined for
  // negative values other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Engine::Data::CatalogSet catalogs = sd.Catalogs();
  Engine::Data::BlobSharedData blobShared;
  // Only addresses are handed over here, so the local catalog set and the loaded level must
  // outlive blobShared.
  blobShared.Catalogs = &catalogs;
  blobShared.References = &sd;
  for (const std::string& name : {tag->first, upper, lower}) {
    EXPECT_EQ(sd.GetReferenceId("SupportedTagNames", name), tag->second) << name;
    EXPECT_EQ(blobShared.GetReferenceId("SupportedTagNames", name), tag->second) << name;
  }
  // An unknown tag gives -1, which cannot be mistaken for a catalog slot.
  EXPECT_EQ(blobShared.GetReferenceId("SupportedTagNames", "no such tag"), -1);
  // Lists only the level's lookup knows resolve through it too.
  for (const auto& [id, name] : Records(*sd.WaypointsData)) {
    EXPECT_EQ(blobShared.GetReferenceId("SupportedWaypointNameList", name), id);
  }
}

TEST(LevelBlobs, AFailedBuildLeavesNoBlobsAndPropagates) {
  LoadRun run = LoadLevel(VORN_SAMPLE_LEVELS, "sample", [](SharedDataLoader::Builder& b) { b.PackagesDiskPath = VORN_PACKAGES; });
  ASSERT_FALSE(run.failure) << FailureText(run.failure);
  const SharedData& loaded = run.Data();
  // A failure in a build in the middle (weapons) and in the last one (abilities: the effect of
  // the sample's second ability, which no weapon uses).
  const std::pair<const char*, const char*> failures[] = {{"SupportedEffectListNames", ""},
                                                          {"SupportedEffectListNames", "SellTowerEffect"}};
  for (const auto& [list, name] : failures) {
    // Each case gets a fresh object that borrows the catalogs of the loaded level. Validators and
    // expressions are not handed over, and the first build still succeeds without them.
    FailingLookupData sd;
    sd.UnitTypeData = loaded.UnitTypeData;
    sd.AbilityData = loaded.AbilityData;
    sd.WeaponData = loaded.WeaponData;
    sd.BehaviorData = loaded.BehaviorData;
    sd.EffectData = loaded.EffectData;
    sd.ActorData = loaded.ActorData;
    sd.DataUpgradeData = loaded.DataUpgradeData;
    sd.WaypointsData = loaded.WaypointsData;
    sd.TagDic = loaded.TagDic;
    // This build succeeds because no failing list is set yet. The null checks below therefore show
    // that the failed rebuild dropped existing blobs, not that there never were any.
    sd.BuildBlobData();
    ASSERT_NE(sd.Blobs, nullptr);
    sd.failingList = list;
    // In the first case the name is empty and the first effect asked for throws; in the second
    // only SellTowerEffect does, so the weapons get through and the abilities fail.
    sd.failingName = name;
    EXPECT_THROW(sd.BuildBlobData(), std::invalid_argument) << list;
    EXPECT_EQ(sd.Blobs, nullptr) << list;
    EXPECT_EQ(sd.WaypointsBlobData, nullptr) << list;
    // The view has to be null even for blobs whose own build did not fail: a failure leaves no
    // partial set behind.
    const DataView view = sd.View();
    EXPECT_EQ(view.UnitInfoBlobAssetReference, nullptr);
    EXPECT_EQ(view.ValidatorBlobAssetReference, nullptr);
    EXPECT_EQ(view.WaypointBlobAssetReference, nullptr);
  }
}

}  // namespace
}  // namespace VORN::Test
