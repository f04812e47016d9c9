// Binary form of weapon.proto, checked against protoc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/ProtocTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(WeaponSchema, ExampleSetsEveryFieldOfTheFile) {
  // Kept in a named local because UnsetFields takes its address.
  const Pb::Weapon full = FullWeapon();
  EXPECT_THAT(UnsetFields(Pb::Weapon::descriptor()->file(), {&full}), IsEmpty());
}

TEST(WeaponSchema, ProtocReadsEveryFieldWeWrite) { ExpectProtocRoundTrip(FullWeapon()); }

TEST(WeaponSchema, WriterEmitsFieldsInNumberOrder) {
  const Pb::Weapon full = FullWeapon();
  // The doubled 11 is a repeated field with two entries, each under its own tag. A change to the
  // number of entries in FullWeapon changes this list.
  EXPECT_THAT(FieldNumbers(full.SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 12, 13, 14, 15, 16, 17, 20, 1000, 2000, 3000));
  EXPECT_THAT(FieldNumbers(full.stats().SerializeAsString()),
              ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1001));
}

TEST(WeaponSchema, PresentDefaultsAreWritten) {
  struct Case {
    const char* text;
    const char* hex;
  };
  // Field numbers from 16 up need a two-byte tag: disabled is 16 * 8 = 128, written 80 01. A
  // double takes a tag and eight bytes. For the old damage point the tag is 1001 * 8 + 1 = 8009,
  // or c9 3e, so stats is 2 + 8 = 10 bytes long, the 0a after 62.
  const Case cases[] = {
      {"disabled: false", "80 01 00"},
      {"critical_chance: 0", "19 00 00 00 00 00 00 00 00"},
      {"distance_check_mode: CHECK_CLOSEST_EDGE", "68 00"},
      {"stats {}", "62 00"},
      {"stats { deprecated_damage_point: 0 }", "62 0a c9 3e 00 00 00 00 00 00 00 00"},
      {"target_filter {}", "7a 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(BytesFromText<Pb::Weapon>(c.text)), c.hex) << c.text;
}

TEST(WeaponSchema, UnknownEnumNumbersSurvive) {
  // 68 is the tag of field 13 and 70 that of field 14, both varints; the second byte is the enum
  // number expected back.
  ExpectEnumNumberSurvives(Pb::Weapon::default_instance(), "distance_check_mode", "68 05", 5);
  ExpectEnumNumberSurvives(Pb::Weapon::default_instance(), "distance_extend_mode", "70 07", 7);
}

// A message field read twice merges; the list appends; a scalar read twice keeps the last.
TEST(WeaponSchema, RepeatedOccurrencesOnTheWire) {
  const auto weapon = BytesFromText<Pb::Weapon>;
  Pb::Weapon read;
  // The two serialized weapons are joined into one buffer, so every field set in both is met twice
  // by a single parse.
  ASSERT_TRUE(read.ParseFromString(
      weapon("effect: \"A\" validators: \"V1\" stats { range: 3 period: 1 } target_filter { enemy: REQUIRED }") +
      weapon("effect: \"B\" validators: \"V2\" stats { range: 5 } target_filter { air: EXCLUDED }")));
  EXPECT_EQ(read.effect(), "B");
  EXPECT_THAT(read.validators(), ElementsAre("V1", "V2"));
  // The second stats replaces range, 3 by 5, but does not reset period, which it leaves out.
  EXPECT_EQ(read.stats().range(), 5.0);
  EXPECT_EQ(read.stats().period(), 1.0);
  EXPECT_EQ(read.target_filter().enemy(), Pb::SearchFilter::REQUIRED);
  EXPECT_EQ(read.target_filter().air(), Pb::SearchFilter::EXCLUDED);
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
