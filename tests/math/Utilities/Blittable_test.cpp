/*
 * Pins the behaviour and byte layout of three fixed-layout value types: a boolean kept in one
 * byte, arrays of four and eight slots with checked indexing, and a nullable with a presence byte.
 * The tests use the public methods, look directly at the stored members, and compare the output of
 * Serialization::ToByteArray, so a change in size, padding or field order can show up even when
 * the methods still agree.
 */
#include <gtest/gtest.h>

#include "math/Utilities/Blittable/BlittableArray.h"
#include "math/Utilities/Blittable/BlittableNullable.h"
#include "math/Utilities/Blittable/Bool.h"

namespace VORN::Engine::Common {
namespace {

using FixedPointMath::FP;

struct Waypoint {  // 24 bytes, like a path-finding waypoint
  FP x;
  FP y;
  FP z;
  std::string ToString() const { return "(" + x.ToString() + ", " + y.ToString() + ", " + z.ToString() + ")"; }
};
// The pointer is unnamed and never read; its type alone selects the overload. The member list must
// follow the struct, since the sizes expected below count three 8-byte fields.
constexpr auto RawFields(const Waypoint*) { return std::tuple{&Waypoint::x, &Waypoint::y, &Waypoint::z}; }

struct MiscCommand {
  std::int32_t Type;
  std::int32_t EffectId;
};
constexpr auto RawFields(const MiscCommand*) { return std::tuple{&MiscCommand::Type, &MiscCommand::EffectId}; }
// Four elements of two 4-byte integers make 32 bytes, which leaves no room for a length or header.
static_assert(Serialization::SizeOf<BlittableArray4<MiscCommand>>() == 32);

TEST(BoolTest, ByteSemantics) {
  EXPECT_EQ(Bool(true).m_value, 1);
  EXPECT_EQ(Bool(false).m_value, 0);
  EXPECT_FALSE(static_cast<bool>(Bool()));

  Bool two;
  // A byte of 2 converts to true but is not equal to Bool(true), whose byte is 1: equality and
  // hash use the stored byte, not the truth value.
  two.m_value = 2;
  EXPECT_TRUE(static_cast<bool>(two));
  EXPECT_FALSE(two == Bool(true));
  EXPECT_FALSE(two.Equals(Bool(true)));
  EXPECT_TRUE(two != Bool(true));
  EXPECT_EQ(two.GetHashCode(), 2);
  EXPECT_EQ(two.ToString(), "True");
  EXPECT_EQ(Bool(false).ToString(), "False");
  EXPECT_TRUE(Bool(true) == Bool(true));
}

TEST(BlittableArrayTest, IndexErrorsNameTheIndexAndCountAndChangeNothing) {
  BlittableArray4<MiscCommand> commands;
  commands[2] = MiscCommand{5, 9};
  EXPECT_EQ(commands.Length(), 4);
  EXPECT_EQ(commands[2].EffectId, 9);

  struct Case {
    std::int32_t index;
    const char* message;
  };
  for (const Case& c : {Case{4, "Index 4 is out of range [0, 4)"}, Case{-1, "Index -1 is out of range [0, 4)"}}) {
    try {
      // The index must be rejected before anything is written; the loop further down verifies that
      // slot 2 still holds 5 and the others 0.
      commands[c.index] = MiscCommand{1, 1};
      ADD_FAILURE() << "no error for " << c.index;
    } catch (const IndexOutOfRangeException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The const reference selects the read-only operator, which needs the same bounds check.
    const auto& readOnly = commands;
    EXPECT_THROW((void)readOnly[c.index], IndexOutOfRangeException);
  }
  for (std::int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(commands[i].Type, i == 2 ? 5 : 0);
  }

  BlittableArray8<Waypoint> path;
  try {
    (void)BlittableArray8<Waypoint>::GetItemReference(path, 8);
    ADD_FAILURE();
  } catch (const IndexOutOfRangeException& e) {
    EXPECT_STREQ(e.what(), "Index 8 is out of range [0, 8)");
  }
  // This is the smallest int32, written as a subtraction because 2147483648 does not fit an int
  // literal.
  EXPECT_THROW((void)path[-2147483647 - 1], IndexOutOfRangeException);
}

TEST(BlittableArrayTest, ItemReferencesWriteInPlaceAndEqualityCoversEverySlot) {
  BlittableArray8<Waypoint> a;
  for (std::int32_t i = 0; i < 8; ++i) BlittableArray8<Waypoint>::GetItemReference(a, i).x = FP(i);
  // Reading the member directly proves that index 7 reaches the last slot.
  EXPECT_EQ(a.m_item7.x, FP(7));
  BlittableArray8<Waypoint> b = a;
  EXPECT_TRUE(a.Equals(b));
  BlittableArray8<Waypoint>::GetItemReference(b, 7).z = FP::FromRaw(1);  // one byte of the last slot
  EXPECT_FALSE(a.Equals(b));
  EXPECT_FALSE(a == b);
  // Eight waypoints of 24 bytes each.
  EXPECT_EQ(Serialization::ToByteArray(a).size(), 192u);
}

TEST(BlittableNullableTest, PresenceFollowsConstructionNotAssignment) {
  BlittableNullable<std::int32_t> link;
  // Writing Value does not touch the presence byte, so the object still counts as null.
  link.Value = 5;
  EXPECT_FALSE(link.HasValue());
  EXPECT_EQ(link.ToString(), "null");

  // Constructing from a value sets presence even for 0, which keeps a stored zero apart from null.
  BlittableNullable<std::int32_t> zero = 0;
  EXPECT_TRUE(zero.HasValue());
  EXPECT_EQ(zero.m_hasValue, 1);
  EXPECT_EQ(zero.ToString(), "0");

  BlittableNullable<Waypoint> target = Waypoint{FP(1), FP(2), FP(3)};
  EXPECT_EQ(target.ToString(), (Waypoint{FP(1), FP(2), FP(3)}.ToString()));
  target.Reset();
  EXPECT_FALSE(target.HasValue());
  EXPECT_EQ(target.Value.x, FP(0));
  // Reset clears the value as well as the flag. The 32 bytes are 24 for the waypoint, one for the
  // flag and seven of padding.
  EXPECT_EQ(Serialization::ToByteArray(target), std::vector<std::uint8_t>(32, 0));

  // Four value bytes come first, then the presence byte, then three padding bytes written as zero.
  EXPECT_EQ(Serialization::ToByteArray(BlittableNullable<std::int32_t>(-1)),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace VORN::Engine::Common
