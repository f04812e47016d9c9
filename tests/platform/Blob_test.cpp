#include "platform/ecs/Blob.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace VORN::Platform::Ecs {
namespace {

struct Leaf {
  std::int32_t Id = 0;
  std::uint8_t HasData = 0;
  std::int64_t Raw = 0;
  BlobArray<std::int32_t> Values;
};

struct Root {
  std::int32_t Version = 0;
  BlobString Name;
  BlobArray<Leaf> Items;
  BlobArray<double> Weights;
};

// Builds a root with `items` leaves, each with a few values and an untouched field, using the
// given chunk size; fills leaves through references taken before later allocations.
BlobAssetReference<Root> Build(std::int32_t chunkSize, std::int32_t items) {
  BlobBuilder builder(chunkSize);
  Root& root = builder.ConstructRoot<Root>();
  root.Version = 3;
  builder.AllocateString(root.Name, std::string_view("Units \xC3\xA9 \xF0\x9F\x98\x80"));
  const std::span<Leaf> leaves = builder.Allocate(root.Items, items);
  for (std::int32_t i = 0; i < items; ++i) {
    Leaf& leaf = leaves[static_cast<std::size_t>(i)];
    const std::span<std::int32_t> values = builder.Allocate(leaf.Values, i % 4);  // allocations after `leaf` was taken
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = i * 10 + static_cast<std::int32_t>(k);
    leaf.Id = i;
    if (i % 3 != 0) leaf.HasData = 1;
  }
  builder.Allocate(root.Weights, 0);
  return builder.CreateBlobAssetReference<Root>();
}

void ExpectInside(const BlobAssetReference<Root>& blob, const void* pointer, std::size_t bytes) {
  const auto* begin = reinterpret_cast<const std::byte*>(blob.GetUnsafePtr());
  const auto* at = static_cast<const std::byte*>(pointer);
  EXPECT_TRUE(at >= begin && at + bytes <= begin + blob.GetLength()) << "outside the block";
}

TEST(BlobTest, ArraysAndStringsAreRelativeOffsetsIntoOneZeroFilledBlock) {
  for (std::int32_t chunkSize : {64, 256, BlobBuilder::DefaultChunkSize}) {
    SCOPED_TRACE(chunkSize);
    const BlobAssetReference<Root> blob = Build(chunkSize, 50);
    const Root& root = blob.Value();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&root) % 16, 0u);
    EXPECT_EQ(root.Version, 3);
    EXPECT_EQ(root.Name.ToString(), "Units \xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(root.Name.Length(), 10);  // the emoji takes two code units
    ExpectInside(blob, root.Name.GetUnsafePtr(), 20);
    EXPECT_EQ(root.Weights.Length(), 0);
    EXPECT_EQ(root.Weights.GetUnsafePtr(), nullptr);
    ASSERT_EQ(root.Items.Length(), 50);
    ExpectInside(blob, root.Items.GetUnsafePtr(), sizeof(Leaf) * 50);
    for (std::int32_t i = 0; i < 50; ++i) {
      const Leaf& leaf = root.Items[i];
      EXPECT_EQ(leaf.Id, i);
      EXPECT_EQ(leaf.HasData, i % 3 != 0 ? 1 : 0);
      EXPECT_EQ(leaf.Raw, 0);  // never written: zero
      ASSERT_EQ(leaf.Values.Length(), i % 4);
      for (std::int32_t k = 0; k < leaf.Values.Length(); ++k) EXPECT_EQ(leaf.Values[k], i * 10 + k);
      if (leaf.Values.Length() > 0) ExpectInside(blob, leaf.Values.GetUnsafePtr(), sizeof(std::int32_t) * leaf.Values.Length());
    }
    EXPECT_THROW((void)root.Items[50], std::out_of_range);
    EXPECT_THROW((void)root.Items[-1], std::out_of_range);
  }
}

TEST(BlobTest, TheBlockIsPositionIndependentAndTheSameForTheSameBuild) {
  std::vector<std::unique_ptr<char[]>> noise;
  const BlobAssetReference<Root> first = Build(256, 40);
  for (int i = 0; i < 100; ++i) noise.push_back(std::make_unique<char[]>(static_cast<std::size_t>(37 * i + 1)));
  const BlobAssetReference<Root> second = Build(256, 40);
  ASSERT_EQ(first.GetLength(), second.GetLength());
  EXPECT_EQ(std::memcmp(first.GetUnsafePtr(), second.GetUnsafePtr(), static_cast<std::size_t>(first.GetLength())), 0);

  // A copy of the bytes elsewhere reads the same.
  auto moved = std::make_unique<std::max_align_t[]>(static_cast<std::size_t>(first.GetLength()) / sizeof(std::max_align_t) + 1);
  std::memcpy(moved.get(), first.GetUnsafePtr(), static_cast<std::size_t>(first.GetLength()));
  const Root& copy = *reinterpret_cast<const Root*>(moved.get());
  EXPECT_EQ(copy.Items[7].Values[2], 72);
  EXPECT_EQ(copy.Name.ToString(), first.Value().Name.ToString());
}

TEST(BlobTest, AnAllocationLargerThanAChunkGetsAChunkOfItsOwn) {
  BlobBuilder builder(64);
  Root& root = builder.ConstructRoot<Root>();
  const std::span<double> weights = builder.Allocate(root.Weights, 1000);
  weights[999] = 2.5;
  builder.AllocateString(root.Name, std::u16string_view(u"after"));
  const BlobAssetReference<Root> blob = builder.CreateBlobAssetReference<Root>();
  EXPECT_EQ(blob.Value().Weights[999], 2.5);
  EXPECT_EQ(blob.Value().Weights[0], 0.0);
  EXPECT_EQ(blob.Value().Name.ToString(), "after");
  EXPECT_GE(blob.GetLength(), static_cast<std::int64_t>(sizeof(double) * 1000 + sizeof(Root)));
}

TEST(BlobTest, PaddingBetweenChunksIsZeroEvenInReusedMemory) {
  struct Small {
    std::int32_t Count = 0;
    BlobArray<std::int32_t> Values;
  };
  BlobBuilder builder(64);
  Small& root = builder.ConstructRoot<Small>();  // chunk 0 holds 12 bytes, padded to 16
  root.Count = -1;
  const std::span<std::int32_t> values = builder.Allocate(root.Values, 14);  // 56 bytes: a second chunk, padded to 64
  for (std::int32_t& value : values) value = -1;
  // Leave freed memory full of set bits where the block is likely to be placed.
  for (int i = 0; i < 8; ++i) {
    auto garbage = std::make_unique<std::byte[]>(80);
    std::memset(garbage.get(), 0xFF, 80);
  }
  const BlobAssetReference<Small> blob = builder.CreateBlobAssetReference<Small>();
  ASSERT_EQ(blob.GetLength(), 80);
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.GetUnsafePtr());
  for (std::size_t at : {12u, 13u, 14u, 15u, 72u, 73u, 78u, 79u}) EXPECT_EQ(bytes[at], 0) << "byte " << at;
  EXPECT_EQ(blob.Value().Values[13], -1);
}

TEST(BlobTest, AlignmentGapsAndUnwrittenBytesInsideAChunkAreZeroEvenInReusedMemory) {
  struct Mixed {
    std::uint8_t Flag = 0;  // three bytes of padding follow
    BlobArray<std::uint8_t> Bytes;
    BlobArray<double> Weights;
  };
  // Leave freed memory of the chunk's size full of set bits, where the chunk is likely placed.
  for (int i = 0; i < 8; ++i) {
    auto garbage = std::make_unique<std::byte[]>(256);
    std::memset(garbage.get(), 0xFF, 256);
  }
  BlobBuilder builder(256);
  Mixed& root = builder.ConstructRoot<Mixed>();
  root.Flag = 1;
  builder.Allocate(root.Bytes, 3);    // right after the root
  builder.Allocate(root.Weights, 2);  // 8-aligned: a gap after the three bytes
  const BlobAssetReference<Mixed> blob = builder.CreateBlobAssetReference<Mixed>();
  const Mixed& read = blob.Value();
  EXPECT_EQ(read.Bytes[2], 0);
  EXPECT_EQ(read.Weights[1], 0.0);
  // Every byte but the flag and the arrays' own offsets and lengths is zero.
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.GetUnsafePtr());
  const auto inArrayField = [](std::size_t at, std::size_t field) { return at >= field && at < field + sizeof(BlobArray<char>); };
  for (std::size_t at = 0; at < static_cast<std::size_t>(blob.GetLength()); ++at) {
    if (at == offsetof(Mixed, Flag) || inArrayField(at, offsetof(Mixed, Bytes)) || inArrayField(at, offsetof(Mixed, Weights))) continue;
    EXPECT_EQ(bytes[at], 0) << "byte " << at;
  }
  EXPECT_EQ(bytes[offsetof(Mixed, Flag)], 1);
}

// A release gives the bytes a copy gives, whether it takes the last chunk or copies: one chunk,
// a large last array after small chunks (taken), a large array with chunks after it, and a large
// array after chunks larger than it (both copied).
TEST(BlobTest, AReleaseGivesTheBytesOfACopyAndSpendsTheBuilder) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> arrays;  // element counts of the root's arrays, in order
  };
  struct Lists {
    std::int32_t Count = 0;
    BlobArray<std::int32_t> Arrays[4];
  };
  const Case cases[] = {
      {"one chunk", {3, 5}},
      {"a large array last, its end not on 16 bytes", {3, 501}},
      {"a large array, then small ones", {500, 3, 7}},
      {"small chunks larger than the large array", {60, 60, 60, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlobBuilder builder(256);
    Lists& root = builder.ConstructRoot<Lists>();
    root.Count = static_cast<std::int32_t>(c.arrays.size());
    for (std::size_t a = 0; a < c.arrays.size(); ++a) {
      const std::span<std::int32_t> values = builder.Allocate(root.Arrays[a], c.arrays[a]);
      for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<std::int32_t>(a * 1000 + k);
    }
    const BlobAssetReference<Lists> copy = builder.CreateBlobAssetReference<Lists>();
    const BlobAssetReference<Lists> released = builder.ReleaseBlobAssetReference<Lists>();
    ASSERT_EQ(released.GetLength(), copy.GetLength());
    EXPECT_EQ(std::memcmp(released.GetUnsafePtr(), copy.GetUnsafePtr(), static_cast<std::size_t>(copy.GetLength())), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(released.GetUnsafePtr()) % 16, 0u);
    const std::int32_t last = c.arrays.back() - 1;
    EXPECT_EQ(released.Value().Arrays[c.arrays.size() - 1][last], static_cast<std::int32_t>((c.arrays.size() - 1) * 1000) + last);
    EXPECT_THROW((void)builder.CreateBlobAssetReference<Lists>(), std::logic_error) << "the builder holds no root";
  }
}

TEST(BlobTest, ElementsGetTheirMemberInitialisersWhetherZeroOrNot) {
  struct Defaulted {
    std::int32_t Level = 7;
    BlobArray<std::int32_t> Values;
  };
  struct Holder {
    BlobArray<Defaulted> Defaults;
    BlobArray<Leaf> Leaves;
  };
  BlobBuilder builder(64);
  Holder& root = builder.ConstructRoot<Holder>();
  builder.Allocate(root.Defaults, 20);
  builder.Allocate(root.Leaves, 20);
  const BlobAssetReference<Holder> blob = builder.CreateBlobAssetReference<Holder>();
  for (const Defaulted& item : blob.Value().Defaults) EXPECT_EQ(item.Level, 7);
  for (const Leaf& leaf : blob.Value().Leaves) {
    EXPECT_EQ(leaf.Id, 0);
    EXPECT_EQ(leaf.Values.Length(), 0);
  }
}

// The one non-zero initialiser of a record sits past its first eight bytes, or in the last bytes
// of a record whose size is no multiple of eight: the elements still get it.
TEST(BlobTest, AMemberInitialiserFarIntoTheRecordOrInItsLastBytesIsKept) {
  struct Middle {
    BlobArray<std::int32_t> First, Second;
    std::int16_t Pad = 0;
    std::int16_t Value = 9;  // bytes 18 and 19
    BlobArray<std::int32_t> Third;
    std::int32_t Rest = 0;
  };
  struct Tail {
    BlobArray<char16_t> Text;
    char Pad[3] = {};
    char Value = 'x';  // byte 11 of 12
  };
  struct Holder {
    BlobArray<Middle> Middles;
    BlobArray<Tail> Tails;
  };
  static_assert(sizeof(Middle) % 8 == 0 && sizeof(Tail) % 8 != 0);
  BlobBuilder builder(64);
  Holder& root = builder.ConstructRoot<Holder>();
  builder.Allocate(root.Middles, 5);
  builder.Allocate(root.Tails, 5);
  const BlobAssetReference<Holder> blob = builder.CreateBlobAssetReference<Holder>();
  ASSERT_EQ(blob.Value().Middles.Length(), 5);
  ASSERT_EQ(blob.Value().Tails.Length(), 5);
  for (const Middle& item : blob.Value().Middles) EXPECT_EQ(item.Value, 9);
  for (const Tail& item : blob.Value().Tails) EXPECT_EQ(item.Value, 'x');
}

TEST(BlobTest, TextThatIsNotUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string input;
    std::u16string units;
  };
  const Case cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"a\xFF" "b", u"a\uFFFDb"},              // a byte that never starts a sequence
      {"\xC3", u"\uFFFD"},                      // cut short at the end
      {"\xE2\x82" "x", u"\uFFFD\uFFFDx"},       // cut short before another character
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const Case& c : cases) {
    BlobBuilder builder;
    Root& root = builder.ConstructRoot<Root>();
    builder.AllocateString(root.Name, std::string_view(c.input));
    const BlobAssetReference<Root> blob = builder.CreateBlobAssetReference<Root>();
    EXPECT_EQ(std::u16string(blob.Value().Name.begin(), blob.Value().Name.end()), c.units) << c.input;
  }
  // Unpaired surrogates stored directly read back as U+FFFD.
  BlobBuilder builder;
  Root& root = builder.ConstructRoot<Root>();
  builder.AllocateString(root.Name, std::u16string_view(u"x\xD800y\xDC00"));
  EXPECT_EQ(builder.CreateBlobAssetReference<Root>().Value().Name.ToString(), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(BlobTest, MisuseOfTheBuilderRaises) {
  BlobBuilder builder;
  EXPECT_THROW(builder.CreateBlobAssetReference<Root>(), std::logic_error);  // no root yet
  Root& root = builder.ConstructRoot<Root>();
  EXPECT_THROW(builder.ConstructRoot<Root>(), std::logic_error);
  EXPECT_THROW(builder.Allocate(root.Weights, -1), std::invalid_argument);
  builder.Allocate(root.Weights, 2);
  EXPECT_THROW(builder.Allocate(root.Weights, 2), std::logic_error);
  EXPECT_THROW(builder.Allocate(root.Items, INT32_MAX), std::length_error);  // 2^31 records: more than a blob holds
  BlobArray<std::int32_t> outside;
  EXPECT_THROW(builder.Allocate(outside, 3), std::logic_error);
  EXPECT_THROW(builder.CreateBlobAssetReference<Leaf>(), std::logic_error);
  EXPECT_THROW(BlobBuilder(16), std::invalid_argument);
}

TEST(BlobAssetReferenceTest, TheBlockGoesWithItsLastReference) {
  BlobAssetReference<Root> owner = Build(256, 5);
  BlobAssetReference<Root> copy = owner;  // a job's copy
  EXPECT_EQ(copy, owner);
  owner.Dispose();
  owner.Dispose();  // twice: nothing more happens
  EXPECT_FALSE(owner.IsCreated());
  EXPECT_THROW((void)owner.Value(), std::logic_error);
  EXPECT_EQ(owner.GetUnsafePtr(), nullptr);
  EXPECT_EQ(copy.Value().Items[4].Id, 4);  // still alive through the copy
  copy.Dispose();
  EXPECT_FALSE(BlobAssetReference<Root>::Null().IsCreated());
}

}  // namespace
}  // namespace VORN::Platform::Ecs
