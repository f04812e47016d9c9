// Blob records of catalogs: the container built over a source list, its release, the named
// lists that turn names into ids, and the unit-type record.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Data/Blobs/BlobData.h"
#include "Engine/Data/Blobs/UnitInfoBlob.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

using Test::DataFromJson;
using Test::Errors;
using Test::LoadedCatalogs;

// Turns lists of source records into blob arrays in which the position in the list is the record's
// id. The build calls a converter for the non-null entries and leaves null entries as zeroed
// slots, so ids stay valid as indexes. The shared data travels along to the converter, which uses
// it to turn a name from a given named list into an id. The tests cover the container with a
// minimal record first, then the name lookup, and finally a real converter for unit types.
struct Small {
  bool HasData;
  std::int32_t Value;
  Platform::Ecs::BlobString Text;
};

TEST(BlobData, SlotsFollowTheSourceAndNullsStayZero) {
  const std::vector<std::string> texts = {"zero", "one", "two", "three"};
  // The list holds pointers into texts, so texts must stay alive and unchanged until the build is
  // done.
  const std::vector<const std::string*> source = {nullptr, &texts[1], nullptr, &texts[3]};
  std::vector<std::int32_t> ids;
  auto data = BlobData<Small>::Build(source, BlobSharedData{},
                                     [&](Platform::Ecs::BlobBuilder& builder, const BlobSharedData&,
                                         const std::string& text, Small& blob, std::int32_t id) {
                                       ids.push_back(id);
                                       // The converter sets this flag itself; a slot it is never
                                       // called for keeps false, which is how a reader tells an
                                       // empty slot from a record full of zeros.
                                       blob.HasData = true;
                                       blob.Value = id * 10;
                                       builder.AllocateString(blob.Text, text);
                                     });
  // Positions 1 and 3 are passed on as they stand, not renumbered to 0 and 1.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 3}));
  const auto& items = data->BlobAssetReference().Value().Items;
  ASSERT_EQ(items.Length(), 4);
  for (std::int32_t i : {0, 2}) {
    EXPECT_FALSE(items[i].HasData);
    EXPECT_EQ(items[i].Value, 0);
    EXPECT_EQ(items[i].Text.Length(), 0);
  }
  EXPECT_EQ(items[3].Value, 30);
  EXPECT_EQ(items[3].Text.ToString(), "three");
  EXPECT_EQ(items[1].Text.ToString(), "one");
}

TEST(BlobData, EmptySourceAndDisposal) {
  const std::vector<const std::string*> source = {nullptr};
  // The converter fails the test if it runs at all: a null entry takes up a slot but is never
  // converted.
  auto data = BlobData<Small>::Build(source, BlobSharedData{}, [](auto&, auto&, auto&, auto&, auto) { FAIL(); });
  ASSERT_EQ(data->BlobAssetReference().Value().Items.Length(), 1);
  // A job's copy of the reference keeps the block alive after the catalog lets go.
  const BlobData<Small>::Reference held = data->BlobAssetReference();
  data->Dispose();
  // Disposing a second time must do nothing.
  data->Dispose();
  EXPECT_TRUE(data->IsDisposed());
  // The container's own reference is cleared, while the copy taken before the disposal still reads
  // the data.
  EXPECT_FALSE(data->BlobAssetReference().IsCreated());
  EXPECT_EQ(held.Value().Items.Length(), 1);
}

TEST(BlobData, ConverterExceptionPropagates) {
  const std::string text = "x";
  const std::vector<const std::string*> source = {nullptr, &text};
  const BlobSharedData shared;
  // The list name is unknown, so the lookup throws inside the converter, and the build passes the
  // exception on to its caller.
  EXPECT_THROW(BlobData<Small>::Build(source, shared,
                                      [](Platform::Ecs::BlobBuilder&, const BlobSharedData& s, const std::string&,
                                         Small& blob, std::int32_t) { blob.Value = s.GetReferenceId("Nope", "x"); }),
               std::invalid_argument);
}

TEST(BlobSharedData, NamedListsResolveIds) {
  LoadedCatalogs level(DataFromJson(R"({
      "units": {"Archer": {}, "Barracks": {}},
      "abilities": {"Blink": {"level": 3}},
      "validators": {"Alive": {"waveStarted": {}}},
      "dataUpgrades": {"Armor": {"level": 2}},
      "expressions": {"Double": {}, "Half": {}}})"));
  // Upgrades and expressions are loaded separately from the same file and handed to the shared
  // data by pointer, so they must outlive it.
  DataUpgradeData upgrades;
  upgrades.Load(level.file);
  // Tag ids start at 0, so 0 is a real tag and a missing one has to be -1. Records start at 1,
  // which leaves 0 to mean no record.
  const BlobSharedData::NameIds tags = {{"Fire", 0}, {"Ice", 1}};
  ExpressionData expressions;
  expressions.Load(level.file);
  BlobSharedData shared{&level.set, nullptr, &upgrades, &tags, &expressions};

  struct Case {
    const char* list;
    const char* name;
    std::int32_t id;
  };
  const std::vector<Case> cases = {
      {"SupportedBaseUnitNames", "Barracks", 2},
      {"SupportedBaseUnitNamesWithNull", "Archer", 1},
      {"SupportedBaseUnitNames", "Nobody", 0},
      {"SupportedBaseUnitNames", "", 0},
      {"SupportedAbilityListNames", "Blink", 1},
      {"SupportedAbilityNamesWithNullWithTemplate", "Blink", 1},
      {"SupportedValidatorNames", "Alive", 1},
      {"SupportedValidatorNames", "Dead", 0},
      {"SupportedEffectListNamesWithNull", "Boom", 0},
      {"SupportedActorListNamesWithNull", "Any", 0},
      {"SupportedDataUpgrades", "Armor", 1},
      {"SupportedExpressionNames", "Double", 1},
      {"SupportedExpressionNames", "Half", 2},
      {"SupportedExpressionNames", "Third", 0},
      {"SupportedTagNames", "Ice", 1},
      {"SupportedTagNames", "Fire", 0},
      {"SupportedTagNames", "Water", -1},
      {"SupportedInGameIcons", "Cannon", -1},
      {"SupportedInGameIcons", "", -1},
  };
  Platform::CapturingLogSink log;
  for (const Case& c : cases) EXPECT_EQ(shared.GetReferenceId(c.list, c.name), c.id) << c.list << " " << c.name;
  // An unknown name in a known list is an ordinary answer here, not an error, so nothing may be
  // logged.
  EXPECT_TRUE(Errors(log).empty());
  // GetRecordId answers the empty name without a lookup: the catalogs must agree on every
  // record list, and the icon list gives kIconId.
  for (const auto& [list, kind] : Detail::kLists) {
    // Tags are left out because GetRecordId's shortcut doesn't hold for them: their missing value
    // is -1, not 0.
    if (kind == Detail::ListKind::Tags) continue;
    const std::int32_t empty = kind == Detail::ListKind::Icons ? BlobSharedData::kIconId : 0;
    EXPECT_EQ(shared.GetReferenceId(list, ""), empty) << list;
  }
  EXPECT_EQ(shared.GetReferenceId("SupportedInGameIcons", "Cannon"), BlobSharedData::kIconId);
  EXPECT_EQ(shared.GetRecordId("SupportedBaseUnitNames", "Barracks"), 2);
  EXPECT_EQ(shared.GetRecordId("SupportedExpressionNames", "Half"), 2);
  EXPECT_EQ(shared.GetRecordId("SupportedExpressionNames", ""), 0);
  try {
    // An unknown list, unlike an unknown name, throws and names the list in its message.
    shared.GetReferenceId("SupportedFish", "x");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Doesn't support dropdown list: SupportedFish");
  }

  EXPECT_EQ(shared.GetAbilityLevel("Blink"), 3);
  EXPECT_EQ(shared.GetDataUpgradeLevel("Armor"), 2);
  EXPECT_EQ(shared.GetAbilityLevel("Teleport"), 0);
  EXPECT_EQ(shared.GetDataUpgradeLevel("Speed"), 0);
  // Level lookups give 0 for an unknown name too, but they do log it. The same sink has been
  // listening since the first lookup, so these two lines also show that the calls in between were
  // silent.
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Get Data Error: Invalid name <Teleport> to get VORN.Engine.Data.AbilityInfo.",
                             "Upgrade Data Error: Invalid name <Speed> to get upgrade."}));
}

TEST(UnitInfoBlob, FilledFromTheUnitType) {
  LoadedCatalogs level(DataFromJson(R"({"units": {
      "Archer": {"level": 4, "hideUnitStatusBar": true, "healthBar": {"type": "HERO"}}, "Barracks": {}}})"));
  // The null in front moves the first unit to slot 1, so that slot and unit id agree.
  std::vector<const UnitInfo*> source = {nullptr, level.units.Get(1), level.units.Get(2)};
  auto data = BlobData<UnitInfoBlob>::Build(source, BlobSharedData{&level.set}, &UnitInfoBlob::Build);
  const auto& items = data->BlobAssetReference().Value().Items;
  EXPECT_EQ(items[0].Id, 0);
  EXPECT_EQ(items[1].Id, 1);
  EXPECT_EQ(items[1].Level, 4);
  EXPECT_TRUE(items[1].HideUnitStatusBar);
  EXPECT_EQ(items[1].HealthBar, level.units.Get(1)->Proto->health_bar().type());
  // Without this check the comparison above would also pass if both sides were 0.
  EXPECT_NE(items[1].HealthBar, 0);
  EXPECT_EQ(items[2].Id, 2);
  EXPECT_EQ(items[2].HealthBar, 0);
}

}  // namespace
}  // namespace VORN::Engine::Data
