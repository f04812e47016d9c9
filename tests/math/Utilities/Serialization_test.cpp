/*
 * Pins down the byte images that values and records are serialized to: sizes and offsets at
 * compile time, then exact bytes, round trips, range checks, hashes and equality at run time. A
 * record lists its fields in a RawFields overload, and the layout follows from their order, sizes
 * and alignments. WriteTo and ParseFrom return the offset just past the value, so calls can be
 * chained through one buffer. Hashing and equality work on the image and not on the values, which
 * is why gap bytes have to be zero whatever the memory held.
 */
#include "math/Utilities/Blittable/Serialization.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "math/FVector.h"
#include "math/FVector2.h"
#include "math/Utilities/Blittable/BlittableArray.h"
#include "math/Utilities/Blittable/BlittableNullable.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Common {
namespace {

using FixedPointMath::FP;
using FixedPointMath::FVector;
using FixedPointMath::FVector2;
using Bytes = std::vector<std::uint8_t>;

// The four bytes of Big all differ, so a wrong byte order cannot go unnoticed.
enum class Kind : std::int32_t { None = 0, Big = 0x01020304 };

// Gaps after Id (4 bytes), after the plain bool (7 bytes) and after Small (1 byte).
struct Sample {
  std::int32_t Id;
  FP Value;
  // Takes four bytes in the image, unlike the one-byte Bool below, so an image is not simply a
  // copy of the record's memory.
  bool Flag;
  FP After;
  Bool Small;
  std::int16_t Short;
  Kind Type;
};
// The pointer parameter only selects the overload by type and is not read. The tuple has to name
// the fields in layout order, since the offsets checked below are derived from it.
constexpr auto RawFields(const Sample*) {
  return std::tuple{&Sample::Id, &Sample::Value, &Sample::Flag, &Sample::After, &Sample::Small, &Sample::Short,
                    &Sample::Type};
}

struct Outer {
  Bool Leading;
  Sample Inner;
};
constexpr auto RawFields(const Outer*) { return std::tuple{&Outer::Leading, &Outer::Inner}; }

// A plain bool is widened to four bytes, while Bool keeps its single byte.
static_assert(Serialization::SizeOf<bool>() == 4);
static_assert(Serialization::SizeOf<std::int32_t>() == 4);
static_assert(Serialization::SizeOf<float>() == 4);
static_assert(Serialization::SizeOf<Bool>() == 1);
static_assert(Serialization::SizeOf<FP>() == 8);
static_assert(Serialization::SizeOf<FVector2>() == 16);
static_assert(Serialization::SizeOf<Platform::Vector3>() == 12);
static_assert(Serialization::SizeOf<Platform::Math::float3>() == 12);
static_assert(Serialization::SizeOf<Sample>() == 40);
// Each field starts at the next multiple of its own alignment: Flag ends at 20, so After moves to
// 24; Small ends at 33, so Short moves to 34; Type then fills 36 to 39 and the record ends at 40.
static_assert(RawImage<Sample>::OffsetOf(0) == 0 && RawImage<Sample>::OffsetOf(1) == 8 &&
              RawImage<Sample>::OffsetOf(2) == 16 && RawImage<Sample>::OffsetOf(3) == 24 &&
              RawImage<Sample>::OffsetOf(4) == 32 && RawImage<Sample>::OffsetOf(5) == 34 &&
              RawImage<Sample>::OffsetOf(6) == 36);
// Inner holds eight-byte fields, so it starts at 8 rather than at 1, and 8 + 40 gives 48.
static_assert(Serialization::SizeOf<Outer>() == 48 && RawImage<Outer>::OffsetOf(1) == 8);
// Arrays are packed without a header: 4 * 8 bytes here, and 8 * 24 for the vectors below.
static_assert(Serialization::SizeOf<BlittableArray4<std::int64_t>>() == 32);
static_assert(Serialization::SizeOf<BlittableArray8<FVector>>() == 192);
// The part beside the value is padded to the value's alignment: 4 + 4 bytes here, and 8 + 24 for
// FVector.
static_assert(Serialization::SizeOf<BlittableNullable<std::int32_t>>() == 8);
static_assert(Serialization::SizeOf<BlittableNullable<FVector>>() == 32);

// Builds a record in memory that was full of garbage first, so gap bytes are not zero.
template <class T>
T* Dirty(void* storage) {
  // The storage must be at least as large as T and aligned for it. Callers have to assign each
  // field before serializing, because the fields hold garbage as well.
  std::memset(storage, 0xAA, sizeof(T));
  return static_cast<T*>(storage);
}

TEST(SerializationTest, StandaloneImages) {
  EXPECT_EQ(Serialization::ToByteArray(true), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(Serialization::ToByteArray(false), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Serialization::ToByteArray(std::int32_t{-2}), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  // 1.0f has the bits 0x3F800000, stored with the lowest byte first.
  EXPECT_EQ(Serialization::ToByteArray(1.0f), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  EXPECT_EQ(Serialization::ToByteArray(Bool(true)), (Bytes{1}));
  // FP(1) has the raw value 2^32, so its 1 sits in the fifth byte; FP(-1) is the two's complement
  // of that, four zero bytes followed by four of 0xFF.
  EXPECT_EQ(Serialization::ToByteArray(FVector2{FP(1), FP(-1)}),
            (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Serialization::ToByteArray(Platform::Vector3(1.0f, -2.0f, 0.5f)),
            (Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F}));
}

TEST(SerializationTest, StandaloneReadsRoundTripAndIgnoreExtraBytes) {
  EXPECT_TRUE(Serialization::FromByteArray<bool>(Bytes{1, 0, 0, 0}));
  EXPECT_FALSE(Serialization::FromByteArray<bool>(Bytes{0, 1, 0, 0}));  // only the first byte counts
  EXPECT_EQ(Serialization::FromByteArray<std::int32_t>(Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x55}), -2);
  EXPECT_EQ(Serialization::FromByteArray<float>(Bytes{0x00, 0x00, 0x80, 0xBF}), -1.0f);
  // Eighteen bytes for a sixteen-byte value: the two trailing nines are ignored.
  FVector2 v = Serialization::FromByteArray<FVector2>(
      Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9, 9});
  EXPECT_EQ(v.x.RawValue(), FP::ONE);
  EXPECT_EQ(v.y.RawValue(), -FP::ONE);
  Platform::Vector3 w = Serialization::FromByteArray<Platform::Vector3>(
      Serialization::ToByteArray(Platform::Vector3(0.1f, -0.0f, 3e38f)));
  // Compared by bits, because == treats -0.0f and 0.0f as equal and would miss a lost sign.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(w.y), 0x80000000u);
  EXPECT_EQ(w, Platform::Vector3(0.1f, -0.0f, 3e38f));
}

TEST(SerializationTest, RecordImageIsLittleEndianWithZeroGaps) {
  alignas(Sample) unsigned char storage[sizeof(Sample)];
  Sample* s = Dirty<Sample>(storage);
  s->Id = 0x11223344;
  // Eight different bytes reveal any swap or shift within the field.
  s->Value = FP::FromRaw(0x0102030405060708);
  s->Flag = true;
  s->After = FP(-1);
  s->Small = Bool(true);
  s->Short = -2;
  s->Type = Kind::Big;
  Bytes expected = {
      0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0,              // Id, gap
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // Value
      0x01, 0, 0, 0, 0, 0, 0, 0,                       // Flag as 01 00 00 00, gap
      0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,              // After
      0x01, 0, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01,     // Small, gap, Short, Type
  };
  // The record's memory was filled with 0xAA, so a gap copied from memory would show up here as a
  // nonzero byte.
  EXPECT_EQ(Serialization::ToByteArray(*s), expected);

  Sample back = Serialization::FromByteArray<Sample>(expected);
  EXPECT_EQ(back.Id, s->Id);
  EXPECT_EQ(back.Value, s->Value);
  EXPECT_TRUE(back.Flag);
  EXPECT_EQ(back.After, s->After);
  EXPECT_EQ(back.Small.m_value, 1);
  EXPECT_EQ(back.Short, -2);
  EXPECT_EQ(back.Type, Kind::Big);

  // A plain bool field reads its four bytes as one integer, unlike a standalone plain bool.
  Bytes upperByteOnly = expected;
  // Byte 16 is where Flag starts. The bytes 0, 1, 0, 0 form the integer 256, which is nonzero and
  // so reads as true; the same four bytes read as a standalone bool gave false above.
  upperByteOnly[16] = 0;
  upperByteOnly[17] = 1;
  EXPECT_TRUE(Serialization::FromByteArray<Sample>(upperByteOnly).Flag);
}

TEST(SerializationTest, NestedRecordsAlignLikeTheirMostAlignedField) {
  alignas(Outer) unsigned char storage[sizeof(Outer)];
  Outer* o = Dirty<Outer>(storage);
  o->Leading = Bool(false);
  std::memset(static_cast<void*>(&o->Inner), 0xAA, sizeof(Sample));
  o->Inner.Id = 7;
  o->Inner.Value = FP(0);
  o->Inner.Flag = false;
  o->Inner.After = FP(0);
  o->Inner.Small = Bool(false);
  o->Inner.Short = 0;
  o->Inner.Type = Kind::None;
  Bytes image = Serialization::ToByteArray(*o);
  ASSERT_EQ(image.size(), 48u);
  // Id is the only nonzero field. It lies at offset 0 of Inner, hence at byte 8 of the image, and
  // the seven gap bytes after Leading must be zero.
  Bytes expected(48, 0);
  expected[8] = 7;
  EXPECT_EQ(image, expected);
}

TEST(SerializationTest, WriteToChangesOnlyItsRangeAndChains) {
  // The filler 0xCC is neither of the byte values written, so a stray write on either side is
  // visible. Four bytes at offset 10 occupy 10 to 13, and the call returns 14.
  Bytes buffer(20, 0xCC);
  EXPECT_EQ(Serialization::WriteTo(std::int32_t{1}, buffer, 10), 14);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    std::uint8_t want = i == 10 ? 1 : (i > 10 && i < 14 ? 0 : 0xCC);
    EXPECT_EQ(buffer[i], want) << "byte " << i;
  }

  // Snapshots are images written one after another and read back in the same order.
  Bytes snapshot(4 + 16 + 1);
  std::int32_t offset = 0;
  offset = Serialization::WriteTo(std::int32_t{-5}, snapshot, offset);
  offset = Serialization::WriteTo(FVector2{FP(3), FP::Half}, snapshot, offset);
  offset = Serialization::WriteTo(Bool(true), snapshot, offset);
  // 4 + 16 + 1 bytes fill the buffer exactly, which leaves no room for type marks or lengths. The
  // reader must therefore know both the types and their order.
  EXPECT_EQ(offset, 21);
  std::int32_t id = 0;
  FVector2 v{};
  Bool b;
  offset = Serialization::ParseFrom(snapshot, 0, id);
  offset = Serialization::ParseFrom(snapshot, offset, v);
  offset = Serialization::ParseFrom(snapshot, offset, b);
  EXPECT_EQ(offset, 21);
  EXPECT_EQ(id, -5);
  EXPECT_EQ(v.x, FP(3));
  EXPECT_EQ(v.y, FP::Half);
  EXPECT_TRUE(b);
}

TEST(SerializationTest, RangesOutsideTheArrayAreRefusedWithoutTouchingAnything) {
  struct Case {
    std::size_t arraySize;
    std::int32_t offset;
  };
  // With 16 bytes and a four-byte value, 12 is the last offset that fits, so 13 is the nearest
  // refusal. The short and the empty array fail even at offset 0, and at the largest offset a
  // 32-bit sum of offset and size would overflow.
  const Case cases[] = {{16, -1}, {16, 13}, {16, 16}, {3, 0}, {0, 0}, {16, std::numeric_limits<std::int32_t>::max()},
                        {16, std::numeric_limits<std::int32_t>::min()}};
  for (const Case& c : cases) {
    Bytes buffer(c.arraySize, 0xCC);
    EXPECT_THROW(Serialization::WriteTo(std::int32_t{1}, buffer, c.offset), std::out_of_range)
        << c.arraySize << " @" << c.offset;
    // The range is checked before the first byte is stored, so a refused write leaves no partial
    // value.
    EXPECT_EQ(buffer, Bytes(c.arraySize, 0xCC));
    std::int32_t value = 42;
    EXPECT_THROW(Serialization::ParseFrom(buffer, c.offset, value), std::out_of_range);
    // A refused read likewise leaves the caller's variable as it was.
    EXPECT_EQ(value, 42);
  }
  // Fifteen bytes are one too few for the two eight-byte components; sixteen are just enough.
  EXPECT_THROW(Serialization::FromByteArray<FVector2>(Bytes(15)), std::out_of_range);
  EXPECT_NO_THROW(Serialization::FromByteArray<FVector2>(Bytes(16)));
}

// Arrays past 2 GiB: the returned 32-bit offset must not overflow. The array is reserved address
// space only; untouched pages cost no memory.
TEST(SerializationTest, RangesEndingPastTheLargest32BitOffsetAreRefused) {
  constexpr std::size_t maxOffset = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  // The array extends 4096 bytes past the limit, so the refusals below come from the 32-bit offset
  // and not from the end of the array.
  const std::size_t arraySize = maxOffset + 1 + 4096;
  void* memory = mmap(nullptr, arraySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // mmap reports failure with MAP_FAILED, not with a null pointer.
  ASSERT_NE(memory, MAP_FAILED);
  std::span<std::uint8_t> huge(static_cast<std::uint8_t*>(memory), arraySize);
  struct Case {
    std::int32_t offset;
    bool fits;
  };
  // An FP takes 8 bytes. From max - 8 the end is exactly max and the last byte written is at index
  // max - 1; from max - 7 the end would be max + 1, which no 32-bit offset can hold. Anonymous
  // pages start out as zero, so the closing loop from index max can detect a stray write.
  const Case cases[] = {
      {std::numeric_limits<std::int32_t>::max() - 9, true},   // ends one byte short of the limit
      {std::numeric_limits<std::int32_t>::max() - 8, true},   // ends exactly at the limit
      {std::numeric_limits<std::int32_t>::max() - 7, false},  // one past: inside the array, but no 32-bit end
      {std::numeric_limits<std::int32_t>::max() - 3, false},
      {std::numeric_limits<std::int32_t>::max(), false},
  };
  for (const Case& c : cases) {
    const FP value = FP::FromRaw(0x0102030405060708);
    if (c.fits) {
      EXPECT_EQ(Serialization::WriteTo(value, huge, c.offset), c.offset + 8);
      FP back;
      EXPECT_EQ(Serialization::ParseFrom(std::span<const std::uint8_t>(huge), c.offset, back), c.offset + 8);
      EXPECT_EQ(back, value);
    } else {
      EXPECT_THROW(Serialization::WriteTo(value, huge, c.offset), std::out_of_range) << c.offset;
      // Starts with a value unlike the one being written, so an assignment during a refused read
      // would be noticed.
      FP back = FP::One;
      EXPECT_THROW(Serialization::ParseFrom(std::span<const std::uint8_t>(huge), c.offset, back), std::out_of_range);
      EXPECT_EQ(back, FP::One);
    }
  }
  // Nothing was written past the limit.
  for (std::size_t i = maxOffset; i < maxOffset + 16; ++i) EXPECT_EQ(huge[i], 0) << i;
  munmap(memory, arraySize);
}

TEST(SerializationTest, HashExamples) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  const std::uint8_t ff[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Fixed results pin the algorithm itself, so a changed hash fails here even if it still
  // separates different images. An empty range gives 0, and results may be negative because the
  // hash is a signed 32-bit number.
  EXPECT_EQ(Serialization::HashBytes({}), 0);
  EXPECT_EQ(Serialization::HashBytes(abc), 1601891);
  EXPECT_EQ(Serialization::HashBytes(ff), -270549136);
  // The two integers compared next have the images 00 01 00 00 and 00 00 01 00: the same bytes in
  // other places, which must hash differently.
  EXPECT_EQ(Serialization::GetSerializedHashCode(std::int32_t{1}), 2097152);
  // Byte order matters.
  EXPECT_NE(Serialization::GetSerializedHashCode(std::int32_t{0x0100}),
            Serialization::GetSerializedHashCode(std::int32_t{0x010000}));
}

TEST(SerializationTest, ImagesDifferingInOneByteHashDifferently) {
  Bytes image(64);
  // The product is cut to eight bits, so 7 * 37 = 259 becomes 3. As 37 is odd, the 64 bytes are
  // all different.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37);
  const std::int32_t base = Serialization::HashBytes(image);
  for (std::size_t i = 0; i < image.size(); ++i) {
    // None of the deltas is zero, so the xor changes the byte each time: its lowest bit, its
    // highest bit, all bits or a mix.
    for (std::uint8_t delta : {0x01, 0x80, 0xFF, 0x5A}) {
      Bytes changed = image;
      changed[i] ^= delta;
      EXPECT_NE(Serialization::HashBytes(changed), base) << "byte " << i << " delta " << int(delta);
    }
  }
}

TEST(SerializationTest, EqualsComparesBitsNotValues) {
  EXPECT_FALSE(Serialization::Equals(0.0f, -0.0f));
  // A NaN is unequal to itself under ==, but here equal bits count as equal, and a NaN with
  // another payload does not.
  const float nan = std::bit_cast<float>(0x7FC00001u);
  EXPECT_TRUE(Serialization::Equals(nan, nan));
  EXPECT_FALSE(Serialization::Equals(nan, std::bit_cast<float>(0x7FC00002u)));

  // Garbage in gap bytes never reaches the image.
  alignas(Sample) unsigned char first[sizeof(Sample)];
  alignas(Sample) unsigned char second[sizeof(Sample)];
  Sample* a = Dirty<Sample>(first);
  // A different filler from the 0xAA used for the first record, so the two disagree in their gap
  // bytes.
  std::memset(second, 0x55, sizeof(second));
  Sample* b = reinterpret_cast<Sample*>(second);
  for (Sample* s : {a, b}) {
    s->Id = 1;
    s->Value = FP(2);
    s->Flag = true;
    s->After = FP(3);
    s->Small = Bool(false);
    s->Short = 4;
    s->Type = Kind::None;
  }
  // Confirms that the memory really differs; otherwise the equality checks that follow would prove
  // nothing about gaps.
  EXPECT_NE(std::memcmp(a, b, sizeof(Sample)), 0);
  EXPECT_TRUE(Serialization::Equals(*a, *b));
  EXPECT_EQ(Serialization::GetSerializedHashCode(*a), Serialization::GetSerializedHashCode(*b));
  b->Small.m_value = 2;  // reads true like 1, but it is another byte
  EXPECT_FALSE(Serialization::Equals(*a, *b));
}

}  // namespace
}  // namespace VORN::Engine::Common
