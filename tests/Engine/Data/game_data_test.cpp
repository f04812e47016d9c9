// The generic catalog: ids in culture order, the queries and their messages, pruning, and the
// template catalog's load and validation passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/GameData.h"
#include "platform/log/Log.h"
#include "proto/support/Maps.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Test::DataFromFixture;
using Test::DataFromJson;
using Test::Errors;

// A record that fails validation when its definition says no_rotation, logging its name.
class TestMover : public GameDataItemTemplate<pb::Mover> {
 public:
  // The catalog puts this text into its lookup errors, which the tests below compare word for
  // word.
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.TestMover";
  using GameDataItemTemplate::GameDataItemTemplate;
  bool Validate(const CatalogSet&) override {
    // Counted before the check, so a record that fails is counted too and a test can tell one
    // visit from none or several.
    ++validations;
    if (!Proto->no_rotation()) return true;
    Platform::Log::Error("bad " + Name);
    return false;
  }
  int validations = 0;
};

// A minimal concrete catalog: it tells the template where the definitions sit in a data file and
// how to make a record, and leaves ids, lookups and validation to the base.
class TestMoverData : public GameDataTemplate<pb::Mover, TestMover> {
 public:
  void Prune(const SortedNames& used) { PruneUnused(used); }
  int postLoads = 0;

 protected:
  std::vector<NamedDefinition<pb::Mover>> GetProtoDictionary(const pb::DataFile& proto) const override {
    return MapDefinitions(proto.movers());
  }
  // The definition is passed on by reference because records are expected to point into the data
  // file. A copy made here would break the address comparison in the id test.
  std::shared_ptr<TestMover> NewItem(std::int32_t id, const std::string& name, const pb::Mover& proto) const override {
    return std::make_shared<TestMover>(id, name, proto);
  }
  // Runs once per Load, even when the file holds no definitions, as the empty catalog test checks.
  void PostLoad() override { ++postLoads; }
};

std::vector<std::string> NamesInIdOrder(const TestMoverData& data) {
  std::vector<std::string> names;
  // Passing false leaves out slot 0, so position i in the result belongs to id i + 1. A pruned
  // slot stays in the list as null and is shown as "<null>" to keep the positions readable.
  for (const TestMover* record : data.GetCopyAsList(false)) names.push_back(record ? record->Name : "<null>");
  return names;
}

TEST(GameData, EmptyCatalog) {
  TestMoverData data;
  EXPECT_EQ(data.Count(), 1);  // before Load: slot 0 only
  data.Load(pb::DataFile());
  EXPECT_EQ(data.Count(), 1);
  // Count includes the reserved slot 0, so an empty catalog counts 1. The list shows that slot
  // only when asked to, and then as null.
  EXPECT_TRUE(data.GetCopyAsList(false).empty());
  ASSERT_EQ(data.GetCopyAsList(true).size(), 1u);
  EXPECT_EQ(data.GetCopyAsList(true)[0], nullptr);
  EXPECT_TRUE(data.Validate(CatalogSet{}));
  EXPECT_EQ(data.postLoads, 1);
}

TEST(GameData, IdsFollowCultureOrderAndKeysStayExact) {
  const pb::DataFile file = DataFromFixture("names.json");
  TestMoverData data;
  data.Load(file);
  // Ordering by bytes would put "Barracks" first, since capital letters precede small ones there.
  // Culture order compares the letters first and gives archer, Barracks, cannon.
  EXPECT_EQ(NamesInIdOrder(data), (std::vector<std::string>{"archer", "Barracks", "cannon"}));
  for (std::int32_t id = 1; id < data.Count(); ++id) {
    EXPECT_EQ(data[id].Id, id);
    // Lookup by name and by id must reach the same object, not two equal ones.
    EXPECT_EQ(&data[data[id].Name], &data[id]);
    // The record points at its own definition in the data file, not a copy.
    EXPECT_EQ(data[id].Proto, &Proto::FindEntry(file.movers(), data[id].Name)->value());
  }
  Platform::CapturingLogSink log;
  EXPECT_TRUE(data.Exists("Barracks"));
  EXPECT_FALSE(data.Exists("barracks"));  // keys compare exactly
  EXPECT_FALSE(data.IsNameValid("Barracks "));
  EXPECT_EQ(data.Get("barracks"), nullptr);
  // Four queries used a wrong or right name, yet one error is expected: Exists and IsNameValid
  // answer silently, and Get reports an unknown name before returning null.
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Get Data Error: Invalid name <barracks> to get VORN.Engine.Data.TestMover."}));
}

TEST(GameData, MixedNamesGetIdsInCultureOrder) {
  const pb::DataFile file = DataFromJson(R"({"movers": {
      "Tower 9": {}, "tower": {}, "Tower 10": {}, "Tower": {}, "ab": {}, "a b": {}, "Zed": {},
      "\u00c4pfel": {}, "": {}}})");
  TestMoverData data;
  data.Load(file);
  // Case decides only between otherwise equal names, with the small letter first. A space sorts
  // before letters, the umlaut sorts among the a's, and digits compare one by one, so "Tower 10"
  // precedes "Tower 9".
  EXPECT_EQ(NamesInIdOrder(data), (std::vector<std::string>{"", "a b", "ab", "\xC3\x84pfel", "tower", "Tower",
                                                            "Tower 10", "Tower 9", "Zed"}));
}

TEST(GameData, IdQueries) {
  const pb::DataFile file = DataFromFixture("names.json");
  TestMoverData data;
  data.Load(file);
  Platform::CapturingLogSink log;
  // Id 0 is the reserved empty slot: asking for it gives null without an error, unlike ids below 0
  // or from Count upward.
  EXPECT_EQ(data.Get(0), nullptr);
  EXPECT_FALSE(data.Exists(0));
  EXPECT_TRUE(Errors(log).empty());
  EXPECT_EQ(data.Get(-1), nullptr);
  EXPECT_EQ(data.Get(4), nullptr);  // == Count
  EXPECT_EQ(data.Get(std::numeric_limits<std::int32_t>::min()), nullptr);
  EXPECT_FALSE(data.Exists(4));
  EXPECT_FALSE(data.Exists(-1));
  // Three errors for three failed Get calls. Exists was asked about 4 and -1 as well and adds
  // none.
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Get Data Error: Invalid ID <-1> to get VORN.Engine.Data.TestMover.",
                             "Get Data Error: Invalid ID <4> to get VORN.Engine.Data.TestMover.",
                             "Get Data Error: Invalid ID <-2147483648> to get VORN.Engine.Data.TestMover."}));
  ASSERT_NE(data.Get(3), nullptr);
  EXPECT_EQ(data.Get(3)->Name, "cannon");
}

TEST(GameData, PrunedRecordsKeepTheirNamesAndIds) {
  const pb::DataFile file = DataFromFixture("names.json");
  TestMoverData data;
  data.Load(file);
  TestMover* archer = data.Get("archer");
  // The argument lists the names to keep. A name without a record, like "nosuch", is ignored, and
  // "Barracks" loses its record because it is not listed.
  data.Prune({"archer", "cannon", "nosuch"});
  Platform::CapturingLogSink log;
  EXPECT_FALSE(data.Exists("Barracks"));
  EXPECT_EQ(data.Get("Barracks"), nullptr);
  EXPECT_TRUE(data.IsNameValid("Barracks"));
  // Starting from a real record makes the null below meaningful: TryGet has to overwrite it.
  TestMover* found = archer;
  // True means that the name is known, not that a record exists, so callers must still test the
  // pointer. For "nosuch" the result is false.
  EXPECT_TRUE(data.TryGet("Barracks", found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(data.Get(2), nullptr);
  EXPECT_FALSE(data.Exists(2));
  EXPECT_TRUE(Errors(log).empty());
  EXPECT_EQ(data.Get("archer"), archer);
  EXPECT_EQ(data.Get("archer")->Id, 1);
  EXPECT_EQ(data.Get("cannon")->Id, 3);
  // Pruning does not close the gap: slot 0 and three ids remain, and cannon keeps id 3, so ids
  // stored elsewhere stay valid.
  EXPECT_EQ(data.Count(), 4);
  EXPECT_EQ(NamesInIdOrder(data), (std::vector<std::string>{"archer", "<null>", "cannon"}));
  EXPECT_FALSE(data.TryGet("nosuch", found));
  // Validation passes over pruned slots.
  EXPECT_TRUE(data.Validate(CatalogSet{}));
}

TEST(GameData, ValidateVisitsEveryRecordAfterAFailure) {
  TestMoverData data;
  const pb::DataFile file = DataFromJson(R"({"movers": {"c": {"noRotation": true}, "a": {"noRotation": true}, "b": {}}})");
  data.Load(file);
  Platform::CapturingLogSink log;
  EXPECT_FALSE(data.Validate(CatalogSet{}));
  // The errors come in id order, a before c, although the file lists c first. Seeing both shows
  // that the failure of a does not end the pass.
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"bad a", "bad c"}));
  for (std::int32_t id = 1; id < data.Count(); ++id) EXPECT_EQ(data[id].validations, 1);
}

TEST(GameData, ReloadStartsOverAndRepeatedKeysMakeOneRecord) {
  // A data file built in code may hold a key many times: one record, with the last value.
  pb::DataFile file;
  for (int i = 0; i < 10000; ++i) {
    auto* entry = file.add_movers();
    entry->set_key("same");
    // Only the last of the 10000 entries sets the flag, so a record built from any earlier one
    // would read false.
    entry->mutable_value()->set_upright(i == 9999);
  }
  const pb::DataFile names = DataFromFixture("names.json");
  TestMoverData data;
  data.Load(names);
  data.Load(file);
  EXPECT_EQ(data.Count(), 2);
  EXPECT_TRUE(data[1].Proto->upright());
  EXPECT_FALSE(data.IsNameValid("archer"));

  // Keys repeated among others: each name once, in name order, with its last entry's value.
  pb::DataFile mixed;
  // The last entry of each key carries true and the earlier ones false. "b" and "B" are separate
  // keys, so four records are expected, five with slot 0.
  const std::pair<const char*, bool> entries[] = {{"b", false}, {"a", false}, {"b", true}, {"c", true}, {"a", true}, {"B", true}};
  for (const auto& [key, last] : entries) {
    auto* entry = mixed.add_movers();
    entry->set_key(key);
    entry->mutable_value()->set_upright(last);
  }
  data.Load(mixed);
  // Fatal on purpose: with a larger count the loop below would read past the four names in
  // inOrder.
  ASSERT_EQ(data.Count(), 5);
  const char* inOrder[] = {"a", "b", "B", "c"};
  for (std::int32_t id = 1; id < data.Count(); ++id) {
    EXPECT_EQ(data[id].Name, inOrder[id - 1]);
    EXPECT_TRUE(data[id].Proto->upright()) << inOrder[id - 1];
  }
}

TEST(GameData, DebugNameAndReferences) {
  const pb::DataFile file = DataFromJson(R"({"movers": {"Arc": {}}})");
  TestMoverData data;
  data.Load(file);
  // The prefix is the name of the definition's message, not of the record class TestMover.
  EXPECT_EQ(data["Arc"].DebugName(), "Mover \"Arc\"");
  const DataReferenceErrorContext& context = data["Arc"];
  EXPECT_EQ(context.DebugName(), "Mover \"Arc\"");

  // Both argument orders build the same reference. The setters each change one half and leave the
  // other, so the name survives SetId and the id survives SetName.
  DataReference byName("Arc", 3);
  EXPECT_EQ(byName, DataReference(3, "Arc"));
  byName.SetId(5);
  EXPECT_EQ(byName, DataReference("Arc", 5));
  byName.SetName("Bow");
  EXPECT_EQ(byName, DataReference("Bow", 5));
  EXPECT_EQ(DataReference().Id(), 0);
  EXPECT_EQ(DataReference().Name(), "");
}

}  // namespace
}  // namespace VORN::Engine::Data
