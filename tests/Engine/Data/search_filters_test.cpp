// The built-in weapon filter and the conversion of the earlier boolean filter.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Data/SearchFilters.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/SchemaTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using VORN::Test::FromText;

// Checks two ways of arriving at a search filter: converting the older boolean form, and merging
// an authored filter over the built-in weapon default. Cases are written as protobuf text, parsed,
// run through the function and compared as whole messages. A failed comparison prints the case's
// description and the resulting filter as JSON.
TEST(ConvertOldSearchFilter, EachOldKindBecomesFlags) {
  struct Case {
    const char* what;
    const char* old;       // OldSearchFilter, text format
    const char* expected;  // SearchFilter, text format
  };
  // A relation left out or false becomes EXCLUDED, while an allowed one is simply not mentioned.
  // The player flag follows `ally`, not the old `player` field. Air and ground matter only when
  // exactly one is set: `air` alone excludes ground, and both together add nothing. `structure`
  // turns `unit` from REQUIRED to EXCLUDED.
  const Case cases[] = {
      {"nothing allowed admits no unit", "",
       "player: EXCLUDED ally: EXCLUDED enemy: EXCLUDED neutral: EXCLUDED unit: REQUIRED "
       "invulerable: EXCLUDED alive: REQUIRED"},
      {"every relation, plain units", "ally: true enemy: true neutral: true",
       "unit: REQUIRED invulerable: EXCLUDED alive: REQUIRED"},
      {"structures only: unit stands for nothing", "ally: true enemy: true neutral: true unit: true structure: true",
       "unit: EXCLUDED missile: EXCLUDED invulerable: EXCLUDED alive: REQUIRED"},
      {"missiles and structures", "ally: true enemy: true neutral: true missile: true structure: true",
       "unit: EXCLUDED invulerable: EXCLUDED alive: REQUIRED"},
      {"air only", "ally: true enemy: true neutral: true air: true",
       "unit: REQUIRED ground: EXCLUDED invulerable: EXCLUDED alive: REQUIRED"},
      {"air and ground set nothing", "ally: true enemy: true neutral: true air: true ground: true invulerable: true",
       "unit: REQUIRED alive: REQUIRED"},
      {"enemies only", "enemy: true ground: true",
       "player: EXCLUDED ally: EXCLUDED neutral: EXCLUDED unit: REQUIRED air: EXCLUDED "
       "invulerable: EXCLUDED alive: REQUIRED"},
      {"self, player and unit are not read", "self: true player: true unit: true",
       "player: EXCLUDED ally: EXCLUDED enemy: EXCLUDED neutral: EXCLUDED unit: REQUIRED "
       "invulerable: EXCLUDED alive: REQUIRED"},
      {"explicit false reads like absent", "ally: false enemy: false neutral: false missile: false invulerable: false",
       "player: EXCLUDED ally: EXCLUDED enemy: EXCLUDED neutral: EXCLUDED unit: REQUIRED "
       "invulerable: EXCLUDED alive: REQUIRED"},
  };
  for (const Case& c : cases) {
    const auto old = FromText<pb::OldSearchFilter>(c.old);
    const auto converted = ConvertOldSearchFilter(old);
    // Presence counts: a flag the conversion does not name must stay absent.
    EXPECT_TRUE(Proto::Equals(converted, FromText<pb::SearchFilter>(c.expected)))
        << c.what << ": " << Proto::ToJson(converted);
    // The input is parsed afresh and compared, to show that converting leaves the old filter
    // untouched.
    EXPECT_TRUE(Proto::Equals(old, FromText<pb::OldSearchFilter>(c.old))) << c.what;
  }
}

TEST(DefaultWeaponTargetFilter, ValuesAndJsonForm) {
  // Comparing the text, not the message, also fixes the field order, the enum names and the form
  // of the sort key, a single object and not an array.
  EXPECT_EQ(Proto::ToJson(DefaultWeaponTargetFilter()),
            R"({"primarySortKeys":{"key":"DISTANCE_TO_SEARCH_CENTER","order":"LOWEST_FIRST"},)"
            R"("player":"EXCLUDED","ally":"EXCLUDED","missile":"EXCLUDED","stealth":"EXCLUDED",)"
            R"("invulerable":"EXCLUDED","alive":"REQUIRED"})");
}

TEST(DefaultWeaponTargetFilter, AuthoredFilterMergesOverIt) {
  const std::string nearest = "primary_sort_keys { key: DISTANCE_TO_SEARCH_CENTER order: LOWEST_FIRST } ";
  const std::string flags = "player: EXCLUDED ally: EXCLUDED missile: EXCLUDED stealth: EXCLUDED invulerable: EXCLUDED ";
  struct Case {
    const char* what;
    std::string authored;  // SearchFilter, text format
    std::string expected;
  };
  // Merging works field by field, also inside the sort key: authoring just the order replaces
  // LOWEST_FIRST and keeps the default key. A default flag can be lifted only by naming it, since
  // ALLOWED written out counts as present and an absent flag changes nothing.
  const Case cases[] = {
      {"nothing authored", "", nearest + flags + "alive: REQUIRED"},
      {"an added flag", "enemy: REQUIRED", nearest + flags + "enemy: REQUIRED alive: REQUIRED"},
      {"explicit ALLOWED lifts the default", "alive: ALLOWED", nearest + flags + "alive: ALLOWED"},
      {"order alone keeps the distance key", "primary_sort_keys { order: HIGHEST_FIRST }",
       "primary_sort_keys { key: DISTANCE_TO_SEARCH_CENTER order: HIGHEST_FIRST } " + flags + "alive: REQUIRED"},
      {"a secondary key is added", "secondary_sort_keys { key: HEALTH_VALUE }",
       nearest + "secondary_sort_keys { key: HEALTH_VALUE } " + flags + "alive: REQUIRED"},
  };
  for (const Case& c : cases) {
    // Each case merges into its own copy of the default, so no case sees the flags of the one
    // before.
    auto merged = DefaultWeaponTargetFilter();
    Proto::Merge(merged, FromText<pb::SearchFilter>(c.authored));
    EXPECT_TRUE(Proto::Equals(merged, FromText<pb::SearchFilter>(c.expected))) << c.what << ": " << Proto::ToJson(merged);
  }
}

}  // namespace
}  // namespace VORN::Engine::Data
