// The behaviour catalog: effect references, resolved name lists and the death-response check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/BehaviorData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

using Test::DataFromFixture;
using Test::Errors;
using Test::LoadedCatalogs;

// Loads the behaviour catalog from a fixture, validates single behaviours by name and compares the
// logged errors word for word, so message text and message order are both part of the contract.
// Validation does more than judge a record: it also fills in the record's resolved references and
// name lists, which the tests read back afterwards. The helper returns the errors and hands the
// verdict back through a reference, because the two are independent and a behaviour can log errors
// and still pass. The last test builds its catalog in code instead, to drive the death-response
// walk into its size limit.
struct BehaviorLevel : LoadedCatalogs {
  BehaviorLevel() : LoadedCatalogs(DataFromFixture("behaviors.json")) {}

  // The errors that validating one behaviour logs, and its result.
  std::vector<std::string> ErrorsOf(const std::string& name, bool& result) {
    // The sink lives for one call only, so messages from loading or from an earlier validation
    // don't mix into the returned list.
    Platform::CapturingLogSink log;
    result = behaviors.GetBehavior(name)->Validate(set);
    return Errors(log);
  }
};

TEST(BehaviorData, LoadCollectsTags) {
  BehaviorLevel level;
  EXPECT_EQ(level.behaviors.UsedTags(), (std::set<std::string, std::less<>>{"buff", "shiny"}));
  EXPECT_EQ(level.behaviors.Count(), 14);
  // Ids follow name order, not file order: "Dies Away" sorts before the other names used in these
  // tests.
  EXPECT_EQ(level.behaviors.GetBehavior(1)->Name, "Dies Away");
}

TEST(BehaviorData, EffectReferencesAndTheirMessages) {
  BehaviorLevel level;
  bool ok = true;
  EXPECT_EQ(level.ErrorsOf("Ticking", ok), (std::vector<std::string>{"Behavior \"Ticking\" don't have a valid periodic effect."}));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(level.ErrorsOf("Quiet", ok).empty());
  // The previous call left ok at false, so true here can only come from this validation.
  EXPECT_TRUE(ok);
  EXPECT_EQ(level.ErrorsOf("Lost Start", ok), (std::vector<std::string>{"Invalid start effect Nowhere on behavior Lost Start"}));
  EXPECT_FALSE(ok);
  // A name that doesn't resolve leaves the reference equal to a default one; the bad name isn't
  // kept in it.
  EXPECT_EQ(level.behaviors.GetBehavior("Lost Start")->StartEffect, DataReference());
  EXPECT_EQ(level.ErrorsOf("Morphing", ok),
            (std::vector<std::string>{
                "Behavior Data Validation Failed: Behavior <Morphing> with \"Persist Through Morph\" cannot have refresh effect"}));
  EXPECT_FALSE(ok);
  EXPECT_EQ(level.ErrorsOf("Dies Never", ok),
            (std::vector<std::string>{"Invalid death response effect effect Never on behavior Dies Never"}));
  // A death-response name that doesn't resolve fails the behaviour. A problem found deeper, inside
  // the effect tree, is only logged; see DeathResponseTrees.
  EXPECT_FALSE(ok);
}

TEST(BehaviorData, NameListsKeepOnlyResolvedNames) {
  BehaviorLevel level;
  bool ok = true;
  // One unknown name in a list costs the verdict but not the list: the names that do resolve are
  // still stored, as the checks below show.
  EXPECT_EQ(level.ErrorsOf("Full", ok), (std::vector<std::string>{
                                            "Invalid validator name Beta used in behavior Full",
                                            "Invalid weapon name Axe used in behavior Full",
                                            "Invalid weapon family name Magic used in behavior Full",
                                            "Invalid ability name Nope used in behavior Full",
                                        }));
  EXPECT_FALSE(ok);
  const BehaviorInfo& full = *level.behaviors.GetBehavior("Full");
  // The id is asked of the catalog, so effects added to the fixture can't break this check. The
  // literal ids further down do depend on the name order in their catalogs.
  const DataReference dmg("Dmg", level.effects.GetEffectId("Dmg"));
  for (const DataReference* effect : {&full.StartEffect, &full.PeriodicEffect, &full.ExpireEffect, &full.RefreshEffect,
                                      &full.FinalEffect, &full.DamageResponseEffect}) {
    EXPECT_EQ(*effect, dmg);
  }
  EXPECT_EQ(full.DeathResponseEffect, DataReference());
  EXPECT_EQ(full.DisabledWeaponFamilies, (std::vector<DataReference>{DataReference("Melee", 1)}));
  EXPECT_EQ(full.EnabledWeapons, (std::vector<DataReference>{DataReference("Sword", 1)}));
  EXPECT_TRUE(full.DisabledWeapons.empty());
  EXPECT_EQ(full.ShowAbilities, (std::vector<DataReference>{DataReference("Cast", 1)}));
  EXPECT_EQ(full.HighlightAbilities, (std::vector<DataReference>{DataReference("Cast", 1)}));
  EXPECT_EQ(full.BehaviorValidatorsApply, (std::vector<DataReference>{DataReference("Alpha", 1)}));
  EXPECT_EQ(full.BehaviorValidatorsRemove, (std::vector<DataReference>{DataReference("Alpha", 1)}));
  // Validating again starts the lists over.
  level.ErrorsOf("Full", ok);
  // The reference taken before still reads the catalog's own record. If validation appended to the
  // old list, "Cast" would be in it twice.
  EXPECT_EQ(full.ShowAbilities.size(), 1u);
}

TEST(BehaviorData, DeathResponseTrees) {
  // The walk writes one trace line for each effect it reports, parent before child, so the
  // expected texts are built from the leaf upwards: the missile's line already ends with that of
  // the damage it causes.
  const std::string dmg = " \n >> Dmg : Damage caster needed";
  const std::string missile = " \n >> Missile : Impact Location & Effect" + dmg;
  const struct {
    const char* behavior;
    std::vector<std::string> errors;
  } cases[] = {
      {"Dies Plain", {}},
      {"Dies Missile", {"Death response has invalid data: " + missile}},
      // The set fails on its second entry; the first entry's line stays in the trace.
      {"Dies Set", {"Death response has invalid data:  \n >> Pair : Missile" + missile + dmg}},
      // Away from the target with a lasting period: periodic effects run after the death.
      {"Dies Away", {"Death response has invalid data:  \n >> Away : Periodic Effect" + dmg}},
      {"Dies Near", {}},
      // Sets that contain each other end the walk.
      {"Dies Loop", {}},
      {"Dies Broken",
       {"Effect Data Error: Invalid name <Vanished> to get Effect.",
        "Behavior Data Validation Exception: no effect record named \"Vanished\""}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh level, since validation writes into the records.
    BehaviorLevel level;
    // Starts as false so that the check below proves the validation returned true.
    bool ok = false;
    EXPECT_EQ(level.ErrorsOf(c.behavior, ok), c.errors) << c.behavior;
    EXPECT_TRUE(ok) << c.behavior;  // the check never fails the behaviour
  }
}

TEST(BehaviorData, DeathResponseWalkIsBounded) {
  // A chain of sets where each lists the next one twice: 2^40 paths, a few hundred records.
  vorn::engine::proto::DataFile file;
  for (int i = 0; i < 40; ++i) {
    auto* entry = file.add_effects();
    entry->set_key("S" + std::to_string(i));
    auto* list = entry->mutable_value()->mutable_set()->mutable_effect_list();
    // S0 lists S1 twice, and so on up to S39, which lists the plain effect D twice. Following
    // every path would never finish in practice.
    for (int k = 0; k < 2; ++k) *list->Add() = i + 1 < 40 ? "S" + std::to_string(i + 1) : "D";
  }
  auto* last = file.add_effects();
  last->set_key("D");
  last->mutable_value()->mutable_kill();
  auto* behavior = file.add_behaviors();
  behavior->set_key("Doom");
  behavior->mutable_value()->mutable_death_response()->set_effect("S0");
  LoadedCatalogs level(std::move(file));
  Platform::CapturingLogSink log;
  // Hitting the limit is logged once and, like other faults in the tree, doesn't fail the catalog.
  EXPECT_TRUE(level.behaviors.Validate(level.set));
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Behavior Data Validation Exception: the effect tree is too large to check"}));
}

}  // namespace
}  // namespace VORN::Engine::Data
