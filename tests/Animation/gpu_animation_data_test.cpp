// Baked GPU animation data: the blob reader (layout, clip ids, start frames, events, attachments,
// bone texture, and every way a damaged blob is refused), the asset files, and the model tables
// loaded through the asset catalogue with their queries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Gpu/AnimationBlob.h"
#include "Animation/Gpu/AnimationUtils.h"
#include "Animation/Gpu/GpuAnimationModels.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Animation/GpuBlobWriter.h"

// The largest single allocation while watching, so that a refused huge count can be shown not to
// have allocated for it first.
namespace {
// Switched on just around the reader call in the huge-count test, so allocations made elsewhere,
// such as by the test framework, stay out of the figure.
std::atomic<bool> g_watchAllocations{false};
// Holds the peak size of one request, not a running total. The test sets it back to 0 before each
// case, so one case cannot hide behind another.
std::atomic<std::size_t> g_largestAllocation{0};
// The size is recorded before malloc runs, so a huge request counts even when it then fails with
// bad_alloc. A request of 0 bytes is raised to 1, because malloc(0) may return null while operator
// new must return a usable pointer.
void* WatchedAllocate(std::size_t bytes) {
  if (g_watchAllocations.load(std::memory_order_relaxed)) {
    std::size_t largest = g_largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange reloads `largest` with the stored value, and the loop tests again. With 64
    // stored and 100 requested, 100 goes in; if another thread has stored 200 meanwhile, `largest`
    // becomes 200 and the loop ends without lowering it.
    while (bytes > largest && !g_largestAllocation.compare_exchange_weak(largest, bytes)) {
    }
  }
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}
}  // namespace
// These replacements apply to the whole test program, and they work only from the global
// namespace. The new and delete forms must be replaced together: the memory comes from malloc, so
// it has to go back through free.
void* operator new(std::size_t bytes) { return WatchedAllocate(bytes); }
void* operator new[](std::size_t bytes) { return WatchedAllocate(bytes); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
// The compiler may choose the sized forms when it knows the object's size. They have to be
// replaced as well, or such a delete might not match the malloc above; free does not need the
// size.
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace VORN::ZQ_AnimationSystem {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using Testing::BlobAttachment;
using Testing::BlobBytes;
using Testing::BlobClip;
using Testing::BlobDescription;
using Testing::BlobEvent;
using Testing::Translation;

// Fixes the arguments that most blob tests don't care about: the model name, an empty list of
// attachment binding positions and the texture name. `textureHeld` says that the caller already
// has the bone texture, which makes the reader stop before the texture's size and texels.
AnimationBlob Read(const std::vector<std::uint8_t>& bytes, bool textureHeld = false) {
  return ReadAnimationBlob(bytes, "model", {}, "model_anim", textureHeld);
}

// The reader's error for `bytes`, or "" when it reads.
std::string ReadError(const std::vector<std::uint8_t>& bytes) {
  // Catches BlobFormatError alone. Anything else, such as a bad_alloc or a length_error from a
  // damaged count, leaves this function and fails the calling test, so a refusal of the wrong kind
  // cannot pass as a clean one.
  try {
    (void)Read(bytes);
    return "";
  } catch (const BlobFormatError& e) {
    return e.what();
  }
}

// ---- The blob ----

TEST(GpuAnimationBlob, SmallestBlobLoadsAsOneLoopingIdleClip) {
  // Literal bytes keep the reader's check independent of the tests' writer. The writer is compared
  // with them only at the end of the test, so a mistake made in both the reader and the writer
  // would still show here.
  const std::vector<std::uint8_t> bytes = {
      0x01, 0x00, 0x00, 0x00, 0x04, 0x69, 0x64, 0x6C, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x41, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 1,    2,    3,    4,    5,    6,
      7,    8};
  // Guards the table itself: a byte dropped or added while editing would shift every later field
  // and give confusing failures below.
  ASSERT_EQ(bytes.size(), 70u);
  const AnimationBlob blob = Read(bytes);
  const AnimationInfo& info = blob.Info;
  EXPECT_EQ(info.ClipCount, 1);
  // The id 2 belongs to the name "idle" and says nothing about its place in the file, which is 0.
  EXPECT_THAT(info.ClipNameDict, ElementsAre(Pair("idle", 2)));
  // The way back from a clip id to the clip's position. The position is what indexes the per-clip
  // lists checked next, so id 2 leads to element 0 of the start frames, frame counts and loop
  // flags.
  EXPECT_THAT(info.ClipRealIdDict, ElementsAre(Pair(2, 0)));
  EXPECT_THAT(info.ClipStartFrame, ElementsAre(0));
  EXPECT_THAT(info.ClipFrameCounts, ElementsAre(2));
  EXPECT_THAT(info.IsLoopClip, ElementsAre(true));
  EXPECT_TRUE(info.EventDict.empty());
  // The list has one entry per clip even when the clip has no events, so it can be indexed by clip
  // position without a check for a missing entry.
  EXPECT_THAT(info.EventList, ElementsAre(::testing::IsEmpty()));
  EXPECT_TRUE(info.AttachmentNameDict.empty());
  ASSERT_TRUE(blob.Texture.has_value());
  EXPECT_EQ(blob.Texture->Name, "model_anim");
  EXPECT_EQ(blob.Texture->Width, 1);
  EXPECT_EQ(blob.Texture->Height, 1);
  EXPECT_EQ(blob.Texture->BlockWidth, 1);
  EXPECT_EQ(blob.Texture->BlockHeight, 1);
  EXPECT_THAT(blob.Texture->Texels, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));

  // The tests' writer produces the same bytes from the same description.
  BlobDescription same;
  same.Clips = {{.Name = "idle", .Frames = 2}};
  std::vector<std::uint8_t> written = same.Write();
  // The description gives no texel values, so the last 8 bytes are copied from the literal. The
  // comparison therefore covers the 62 bytes before them, and the total length.
  std::copy(bytes.end() - 8, bytes.end(), written.end() - 8);
  EXPECT_EQ(written, bytes);
}

TEST(GpuAnimationBlob, ClipIdsComeFromTheTableOrFromTheCounterInFileOrder) {
  BlobDescription description;
  // Three names have fixed ids and two, spin and spin2, do not. Names without a fixed id take 100,
  // 101 and so on; attack stands between the two and uses up no number, so spin2 gets 101 and not
  // 102.
  description.Clips = {{.Name = "idle", .Frames = 10},
                       {.Name = "walk", .Frames = 20, .WrapMode = 1},
                       {.Name = "spin", .Frames = 5},
                       {.Name = "attack", .Frames = 7, .WrapMode = 0},
                       {.Name = "spin2", .Frames = 3}};
  const AnimationInfo info = Read(description.Write()).Info;
  EXPECT_THAT(info.ClipNameDict,
              UnorderedElementsAre(Pair("idle", 2), Pair("walk", 3), Pair("spin", 100), Pair("attack", 0), Pair("spin2", 101)));
  // Keys are clip ids and values are file positions. ElementsAre also checks the order, which runs
  // by ascending id: attack, fourth in the file at position 3, comes first because its id is 0.
  EXPECT_THAT(info.ClipRealIdDict, ElementsAre(Pair(0, 3), Pair(2, 0), Pair(3, 1), Pair(100, 2), Pair(101, 4)));
  // Start frames are a running sum of the frame counts: 0, 0 + 10 = 10, 10 + 20 = 30, 30 + 5 = 35,
  // 35 + 7 = 42. The last clip's 3 frames do not show up here, since no clip follows it.
  EXPECT_THAT(info.ClipStartFrame, ElementsAre(0, 10, 30, 35, 42));
  // Both walk, with wrap mode 1, and attack, with wrap mode 0, play once; wrap mode is not a plain
  // yes or no flag for looping.
  EXPECT_THAT(info.IsLoopClip, ElementsAre(true, false, true, false, true));

  // Names match exactly; the ends of the table and the two shared names.
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"attack", 0},       {"die", 1},           {"action", 4},       {"action1", 4},  {"dodge", 26},
      {"walk2", 27},       {"walk5", 30},        {"vfx_fadeout", 98}, {"sfx_loop", 99}, {"Idle", std::nullopt},
      {"walk6", std::nullopt}, {"idle ", std::nullopt}, {"", std::nullopt}};
  // An empty result means that the name has no fixed id. A different case ("Idle"), a trailing
  // space or a number past the end (walk6 after walk5) is enough to miss. The highest id checked
  // here is 99, just below the 100 where the counter starts.
  for (const auto& [name, id] : cases) EXPECT_EQ(FixedClipId(name), id) << name;
}

TEST(GpuAnimationBlob, EventsAndAttachmentsGoToTheirClips) {
  BlobDescription description;
  description.Clips = {{.Name = "idle", .Frames = 2}, {.Name = "attack", .Frames = 3}};
  // `.Clip` is the clip's position in the file and not its id. The two differ here: attack is at
  // position 1 but has clip id 0, so treating one as the other would hand its events to idle.
  description.Events = {{.Clip = 1, .Name = "hit", .TriggerFrame = 2, .Type = 0},
                        {.Clip = 0, .Name = "breath", .TriggerFrame = 1, .Type = 1},
                        {.Clip = 1, .Name = "swing", .TriggerFrame = 0}};
  // Each attachment carries one matrix list per clip, in clip order. A list may be empty, and its
  // length need not match the clip's frame count: attack has 3 frames but a single weapon matrix.
  description.Attachments = {
      {.Name = "weapon", .Matrices = {{Translation(1, 2, 3), Translation(4, 5, 6)}, {Translation(7, 8, 9)}}},
      {.Name = "head", .Matrices = {{}, {Translation(0, 1, 0)}}}};
  // The extra matrices lie between the attachments and the texture's block sizes. The reader has
  // to step over both of them, or it would take matrix bytes for the fields that follow.
  description.ExtraMatrices = 2;
  // The binding positions come from the caller, not from the blob; in a real load the unit's asset
  // file supplies them. Two are passed to match the two attachments.
  const AnimationInfo info = ReadAnimationBlob(description.Write(), "knight", {{0.5f, 1, 0}, {0, 2, 0}}, "k", false).Info;

  // Event ids run over the clips in index order, then in event order within a clip.
  ASSERT_EQ(info.EventDict.size(), 3u);
  // breath is second in the file but belongs to clip 0, so it gets id 0. The events of clip 1
  // follow in file order: hit gets 1 and swing gets 2.
  EXPECT_EQ(info.EventDict.at("breath").first, 0);
  EXPECT_EQ(info.EventDict.at("breath").second.EventType, AnimEventType::Toggle);
  EXPECT_EQ(info.EventDict.at("hit").first, 1);
  EXPECT_EQ(info.EventDict.at("hit").second.TriggerFrame, 2);
  EXPECT_EQ(info.EventDict.at("swing").first, 2);
  ASSERT_EQ(info.EventList.size(), 2u);
  EXPECT_EQ(info.EventList[1].size(), 2u);

  // Attachment ids are simply the order in the blob, and they are the first index into the matrix
  // list below.
  EXPECT_THAT(info.AttachmentNameDict, UnorderedElementsAre(Pair("weapon", 0), Pair("head", 1)));
  // The indices are attachment, then clip, then matrix. Weapon has two matrices for idle and one
  // for attack; head has none for idle, and that empty list must still be there to keep the clip
  // index right.
  ASSERT_EQ(info.DynamicAttachmentMatList.size(), 2u);
  ASSERT_EQ(info.DynamicAttachmentMatList[0].size(), 2u);
  ASSERT_EQ(info.DynamicAttachmentMatList[0][0].size(), 2u);
  EXPECT_TRUE(info.DynamicAttachmentMatList[0][1].empty());
  // Row order in the blob: the translation lands in column 3.
  const Matrix4& second = info.DynamicAttachmentMatList[0][0][1];
  // The matrix under test is Translation(4, 5, 6), the second one of weapon in idle. A reader that
  // took the floats column by column would leave these values in row 3 instead.
  EXPECT_EQ(second.At(0, 3), 4.0f);
  EXPECT_EQ(second.At(1, 3), 5.0f);
  EXPECT_EQ(second.At(2, 3), 6.0f);
  EXPECT_EQ(second.At(3, 3), 1.0f);
  // Head's only matrix, under attack. Reaching it at clip index 1 shows that the empty idle list
  // kept its place.
  EXPECT_EQ(info.DynamicAttachmentMatList[1][1][0].At(1, 3), 1.0f);
  EXPECT_EQ(info.AttachmentBindingPos.size(), 2u);
  EXPECT_EQ(info.PrefabName, "knight");
  EXPECT_EQ(info.PrefabNameHash, NameHash("knight"));
}

TEST(GpuAnimationBlob, TextureAlreadyHeldStopsAfterTheBlockSizes) {
  BlobDescription description;
  description.Clips = {{.Name = "idle"}};
  std::vector<std::uint8_t> bytes = description.Write();
  // Cuts 3 x 4 + 8 = 20 bytes, the tail of a blob with a 1 x 1 texture. With those bytes gone, a
  // reader that went on past the block sizes would run into the end and throw, so a successful
  // read proves that it stopped.
  bytes.resize(bytes.size() - 3 * 4 - 8);  // drop width, height, byte count and texels
  const AnimationBlob blob = Read(bytes, /*textureHeld=*/true);
  EXPECT_FALSE(blob.Texture.has_value());
  EXPECT_EQ(blob.Info.ClipCount, 1);
}

// Every broken blob is refused with a message naming what is wrong.
TEST(GpuAnimationBlob, DamagedBlobsAreRefused) {
  // Starts a description from clips alone; the cases below then add the one part that makes the
  // blob wrong.
  const auto clips = [](std::vector<BlobClip> list) {
    BlobDescription description;
    description.Clips = std::move(list);
    return description;
  };
  // These are different names with the same fixed id, 4. Clip ids are dictionary keys, so the two
  // clips cannot both be kept, and the blob is refused instead of one silently replacing the
  // other.
  BlobDescription twoNames = clips({{.Name = "action"}, {.Name = "action1"}});
  BlobDescription twoIdles = clips({{.Name = "idle"}, {.Name = "idle"}});
  // Event names must be unique over the whole blob and not just within one clip, because EventDict
  // is keyed by name alone.
  BlobDescription repeatedEvent = clips({{.Name = "idle"}, {.Name = "walk"}});
  repeatedEvent.Events = {{.Clip = 0, .Name = "step"}, {.Clip = 1, .Name = "step"}};
  BlobDescription noClips;
  // Two matrix arrays for one clip here, and one array for two clips further down. The arrays
  // carry no clip index of their own, so their number has to equal the clip count for the
  // positions to line up.
  BlobDescription moreArrays = clips({{.Name = "idle"}});
  moreArrays.Attachments = {{.Name = "weapon", .Matrices = {{}, {}}}};
  BlobDescription fewerArrays = clips({{.Name = "idle"}, {.Name = "walk"}});
  fewerArrays.Attachments = {{.Name = "weapon", .Matrices = {{}}}};
  // With one clip the only valid position is 0, so 1 is the first value out of range.
  BlobDescription eventOfNoClip = clips({{.Name = "idle"}});
  eventOfNoClip.Events = {{.Clip = 1, .Name = "hit"}};
  BlobDescription negativeFrames = clips({{.Name = "idle", .Frames = -1}});
  // Each count is valid by itself; it is the sum that fails, since 2147483647 + 1 no longer fits
  // the int32 start frames.
  BlobDescription framesOverflow = clips({{.Name = "idle", .Frames = 0x7FFFFFFF}, {.Name = "walk", .Frames = 1}});
  std::vector<std::uint8_t> wrongByteCount = clips({{.Name = "idle"}}).Write();
  // The byte count is the int32 just before the 8 texel bytes, so its lowest byte sits 12 from the
  // end. Changing that byte turns 8 into 9 and leaves the blob's length alone.
  wrongByteCount[wrongByteCount.size() - 12] = 9;  // byte count 9 for 1 x 1 texels
  std::vector<std::uint8_t> zeroWidth = BlobBytes().Append(clips({{.Name = "idle"}}).Write()).Bytes();
  // Removes width, height, byte count and texels, which the next line replaces with 0, 1 and 0.
  // Since 0 x 1 x 8 = 0 agrees with the byte count, the size rule is met and the refusal must come
  // from the check for a texture without texels.
  zeroWidth.resize(zeroWidth.size() - 20);
  zeroWidth = BlobBytes().Append(zeroWidth).Int32(0).Int32(1).Int32(0).Bytes();
  // Room for the rest of a clip record, so that the clip count passes its check.
  const std::vector<std::uint8_t> padding(32, 0);
  // 0xC3 opens a two-byte UTF-8 sequence, whose second byte must lie in 0x80 to 0xBF; 0x28 does
  // not.
  const std::vector<std::uint8_t> badUtf8 = BlobBytes().Int32(1).Leb128(2).Byte(0xC3).Byte(0x28).Append(padding).Bytes();
  // These two bytes follow the lead and continuation pattern, but they spell 0x2F, which fits in a
  // single byte. UTF-8 forbids such longer forms, so a decoder that looks at the bit pattern alone
  // would wrongly accept them.
  const std::vector<std::uint8_t> overlongUtf8 = BlobBytes().Int32(1).Leb128(2).Byte(0xC0).Byte(0xAF).Append(padding).Bytes();
  // A LEB128 byte carries 7 bits, and its top bit says that another byte follows. Five bytes give
  // 35 bits, enough for any 32-bit length; the fifth byte here still asks for a sixth.
  const std::vector<std::uint8_t> longLength =
      BlobBytes().Int32(1).Byte(0x80).Byte(0x80).Byte(0x80).Byte(0x80).Byte(0x80).Byte(0x01).Append(padding).Bytes();

  // Each case names the text it expects, so that a blob refused for some other reason, for
  // instance by an earlier check, does not count as a pass.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"action and action1", twoNames.Write(), "both have clip id 4"},
      {"two clips named idle", twoIdles.Write(), "both have clip id 2"},
      {"an event name twice", repeatedEvent.Write(), "the event name \"step\" appears twice"},
      {"no clips", noClips.Write(), "no clips"},
      {"more matrix arrays than clips", moreArrays.Write(), "has 2 matrix arrays for 1 clips"},
      {"fewer matrix arrays than clips", fewerArrays.Write(), "has 1 matrix arrays for 2 clips"},
      {"an event of a clip that is not there", eventOfNoClip.Write(), "belongs to clip 1"},
      {"a negative frame count", negativeFrames.Write(), "negative frame count"},
      {"frames beyond an int32", framesOverflow.Write(), "more than an int32"},
      {"a byte count that is not w x h x 8", wrongByteCount, "byte count 9 is not 1 x 1 x 8 = 8"},
      {"a texture of no texels", zeroWidth, "0 x 1 texels"},
      {"a clip name that is not UTF-8", badUtf8, "not valid UTF-8"},
      {"an overlong UTF-8 form", overlongUtf8, "not valid UTF-8"},
      {"a length of six LEB128 bytes", longLength, "runs over five bytes"},
  };
  for (const auto& c : cases) EXPECT_THAT(ReadError(c.bytes), HasSubstr(c.message)) << c.what;
}

TEST(GpuAnimationBlob, EveryTruncationFailsCleanly) {
  // Every section has content: clips, an event, attachment matrices, an extra matrix and 2 x 3 x 8
  // = 48 bytes of texels. The cuts below therefore fall inside every kind of field as well as
  // between fields.
  BlobDescription description;
  description.Clips = {{.Name = "idle", .Frames = 2}, {.Name = "attack", .Frames = 3}};
  description.Events = {{.Clip = 1, .Name = "hit", .TriggerFrame = 2}};
  description.Attachments = {{.Name = "weapon", .Matrices = {{Translation(1, 2, 3)}, {Translation(4, 5, 6)}}}};
  description.ExtraMatrices = 1;
  description.Width = 2;
  description.Height = 3;
  const std::vector<std::uint8_t> bytes = description.Write();
  // The whole blob must read first. If it were already broken, the refusals of its prefixes would
  // prove nothing.
  ASSERT_EQ(ReadError(bytes), "");
  // Starts with the empty blob and stops one byte short of the full one, which was just shown to
  // be valid.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    // A copy of exactly `length` bytes, so that a read past the end shows under the sanitizer.
    const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    // Refused with a BlobFormatError (any other exception fails the test).
    EXPECT_NE(ReadError(prefix), "") << "length " << length;
  }
}

TEST(GpuAnimationBlob, HugeCountsAreRefusedBeforeAnythingIsAllocatedForThem) {
  const std::int32_t huge = 0x7FFFFFFF;
  // One complete clip record of 26 bytes: 5 for the length byte and name, 16 for four int32
  // fields, 4 for the float and 1 for the bool. The cases put it after a clip count of 1 to reach
  // the counts that come later in the blob.
  const std::vector<std::uint8_t> idleClip = BlobBytes().String("idle").Int32(0).Int32(0).Int32(2).Float(30).Bool(false).Int32(2).Bytes();
  // The last three cases test the texel arithmetic. 65536 x 65536 x 8 = 34359738368 needs 64 bits,
  // and 2147483647 x 2147483647 x 8 overflows even those, so its message gives no product. 16384 x
  // 16383 x 8 = 2147352576 fits an int32 and agrees with the byte count; there only a comparison
  // with the bytes left can refuse it before about 2 GB are requested.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"clips", BlobBytes().Int32(huge).Bytes(), "the clip count 2147483647 cannot fit"},
      {"events", BlobBytes().Int32(1).Append(idleClip).Int32(huge).Bytes(), "the event count 2147483647 cannot fit"},
      {"attachments", BlobBytes().Int32(1).Append(idleClip).Int32(0).Int32(huge).Bytes(), "the attachment count"},
      {"matrices", BlobBytes().Int32(1).Append(idleClip).Int32(0).Int32(1).String("w").Int32(1).Int32(huge).Bytes(),
       "cannot fit"},
      {"extra matrices", BlobBytes().Int32(1).Append(idleClip).Int32(0).Int32(0).Int32(huge).Bytes(),
       "the extra matrix count 2147483647 cannot fit"},
      {"a string", BlobBytes().Int32(1).Leb128(0x7FFFFFFF).Append(idleClip).Bytes(), "the blob ends inside clip 0's name"},
      {"a string beyond int32", BlobBytes().Int32(1).Leb128(0xFFFFFFFFull).Append(idleClip).Bytes(), "is too large"},
      {"negative clips", BlobBytes().Int32(-5).Bytes(), "the clip count is negative"},
      {"texels", BlobBytes().Int32(1).Append(idleClip).Int32(0).Int32(0).Int32(0).Int32(1).Int32(1).Int32(65536)
                     .Int32(65536).Int32(0x7FFFFFF8).Bytes(),
       "is not 65536 x 65536 x 8 = 34359738368"},
      {"texels beyond an int64", BlobBytes().Int32(1).Append(idleClip).Int32(0).Int32(0).Int32(0).Int32(1).Int32(1)
                                     .Int32(huge).Int32(huge).Int32(8).Bytes(),
       "is not 2147483647 x 2147483647 x 8"},
      {"texels that fit the rule", BlobBytes().Int32(1).Append(idleClip).Int32(0).Int32(0).Int32(0).Int32(1).Int32(1)
                                       .Int32(16384).Int32(16383).Int32(16384 * 16383 * 8).Bytes(),
       "the blob ends inside the bone texture's texels"},
  };
  for (const auto& c : cases) {
    // Reset before watching begins, and watching covers the one call alone. The case's own bytes
    // were allocated when the table was built, so they are not counted.
    g_largestAllocation = 0;
    g_watchAllocations = true;
    const std::string error = ReadError(c.bytes);
    // Has to be off before the expectations run, as building their messages allocates too.
    g_watchAllocations = false;
    EXPECT_THAT(error, HasSubstr(c.message)) << c.what;
    // The limit leaves room for the small strings of an error message. An allocation sized by one
    // of the huge counts would go far beyond it, even at one byte per element.
    EXPECT_LT(g_largestAllocation.load(), 4096u) << c.what;
  }
}

TEST(GpuAnimationBlob, MatricesAndTheirLookRotation) {
  // The values count up in file order, so the entry at row r and column c must be 4r + c + 1: row
  // 1, column 0 gives 5, and row 2, column 3 gives 12. Swapped rows and columns show at once.
  const std::vector<std::uint8_t> bytes = BlobBytes().Matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).Bytes();
  BlobReader reader(bytes);
  const Matrix4 m = AnimationUtils::ReadMatrix(reader);
  EXPECT_EQ(m.At(0, 1), 2.0f);
  EXPECT_EQ(m.At(1, 0), 5.0f);
  EXPECT_EQ(m.At(2, 3), 12.0f);
  EXPECT_EQ(m.At(3, 0), 13.0f);
  // The matrix takes exactly its 16 floats, 64 bytes. A reader that took more or fewer would put
  // every field after a matrix out of step.
  EXPECT_EQ(reader.Remaining(), 0u);

  // The sign of the dot product picks which of q and -q to compare. For (0, 0, 0, -1) against (0,
  // 0, 0, 1) the dot product is -1, so q is negated and the two match.
  const auto near = [](Platform::Quaternion q, Platform::Quaternion expected) {
    // q and -q are the same rotation.
    const float sign = q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w < 0 ? -1.0f : 1.0f;
    return std::abs(q.x * sign - expected.x) < 1e-5f && std::abs(q.y * sign - expected.y) < 1e-5f &&
           std::abs(q.z * sign - expected.z) < 1e-5f && std::abs(q.w * sign - expected.w) < 1e-5f;
  };
  // The sine and cosine of 45 degrees. A quaternion holds half the angle of its rotation, so both
  // parts of a 90 degree turn have this size.
  const float h = std::sqrt(0.5f);
  // Column 2 is the forward direction, column 1 the up direction and column 3 the translation. The
  // columns have length 2, and neither that scale nor the translation may affect the resulting
  // rotation.
  Matrix4 turned;  // 90 degrees about y: forward (1, 0, 0), up (0, 1, 0), with a translation and a scale
  turned.At(0, 0) = 0, turned.At(2, 0) = -2;
  turned.At(0, 2) = 2, turned.At(2, 2) = 0;
  turned.At(1, 1) = 2;
  turned.At(0, 3) = 5;
  // Forward stays at +z, so only the up column can reveal the roll; a conversion that ignored up
  // would return the identity here.
  Matrix4 rolled;  // 90 degrees about z: up (-1, 0, 0)
  rolled.At(0, 0) = 0, rolled.At(1, 0) = 1, rolled.At(0, 1) = -1, rolled.At(1, 1) = 0;
  // With up parallel to forward, their cross product is zero and gives no sideways axis. The
  // expected answer is the plain turn of -90 degrees about x, which takes +z to +y.
  Matrix4 upAlongForward;  // forward and up both +y: the shortest turn from +z to +y
  upAlongForward.At(0, 2) = 0, upAlongForward.At(1, 2) = 1, upAlongForward.At(2, 2) = 0;
  upAlongForward.At(2, 1) = 0;
  // The zero matrix of the last case has no forward to normalise; the expected result is the
  // identity and not a quaternion of NaNs.
  const struct {
    const char* what;
    Matrix4 matrix;
    Platform::Quaternion expected;
  } cases[] = {
      {"identity", Matrix4{}, {0, 0, 0, 1}},
      {"turned about y", turned, {0, h, 0, h}},
      {"rolled about z", rolled, {0, 0, h, h}},
      {"up along the forward", upAlongForward, {-h, 0, 0, h}},
      {"no forward", Matrix4::Zero(), {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    const Platform::Quaternion q = AnimationUtils::QuaternionFromMatrix(c.matrix);
    EXPECT_TRUE(near(q, c.expected)) << c.what << ": " << q.x << " " << q.y << " " << q.z << " " << q.w;
  }
}

// ---- The asset files ----

TEST(GpuAnimationAssets, UnitDataReadsEveryFieldAndDefaults) {
  // FromFile takes the file's text, not its path, and returns the general asset type. The cast
  // gives null if a different type came back, which the assertion after it catches before anything
  // is read through the pointer.
  const auto data = std::dynamic_pointer_cast<AnimationUnitData>(AnimationUnitData::FromFile(R"(
    <AnimationUnitData Name="knight" RawAnimationData="Assets/Units/knight_anim.bytes" SourceMesh="Assets/Units/knight.glb"
        Texture="Assets/Units/knight.png" UnitRadius="0.75" Layer="3" Transparent="true" HideShadow="1"
        ShadowLightOffset="0.25" RenderQueueOffset="-2" UseTeamColor="true">
      <UnitCenterPos X="0" Y="1.5" Z="-0.5"/>
      <Attachment Name="weapon" X="0.3" Y="1.1" Z="0.2"/>
      <Attachment Name="head" Y="1.8"/>
      <Clip Name="idle"/><Clip Name="walk"/>
      <Event Name="hit"/>
    </AnimationUnitData>)"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Name, "knight");
  EXPECT_FALSE(data->IsStatic());
  // The blob's name is its file name without folder and extension. The loading tests below look up
  // shared blob data and textures by this name.
  EXPECT_EQ(data->RawAnimationDataName(), "knight_anim");
  EXPECT_EQ(data->SourceMesh, "Assets/Units/knight.glb");
  EXPECT_EQ(data->Texture, "Assets/Units/knight.png");
  EXPECT_EQ(data->UnitRadius, 0.75f);
  EXPECT_EQ(data->UnitCenterPos.y, 1.5f);
  EXPECT_EQ(data->UnitCenterPos.z, -0.5f);
  EXPECT_EQ(data->Layer, 3);
  // "true" and "1" are both accepted: Transparent uses the first spelling in the XML above and
  // HideShadow the second.
  EXPECT_TRUE(data->Transparent);
  EXPECT_TRUE(data->HideShadow);
  EXPECT_EQ(data->ShadowHeight, 0.015f);  // not given: the default
  EXPECT_EQ(data->ShadowLightOffset, 0.25f);
  EXPECT_EQ(data->RenderQueueOffset, -2);
  EXPECT_TRUE(data->UseTeamColor);
  EXPECT_THAT(data->AttachmentNames, ElementsAre("weapon", "head"));
  // Runs in parallel to AttachmentNames, so entry 1 belongs to "head".
  ASSERT_EQ(data->AttachmentBindpose.size(), 2u);
  EXPECT_EQ(data->AttachmentBindpose[0].x, 0.3f);
  EXPECT_EQ(data->AttachmentBindpose[1].y, 1.8f);
  EXPECT_THAT(data->AnimationClipNames, ElementsAre("idle", "walk"));
  EXPECT_THAT(data->AnimationEvents, ElementsAre("hit"));

  // A unit without RawAnimationData counts as static, which makes a single attribute decide
  // between the static and the animated path when models are loaded.
  const auto still = std::dynamic_pointer_cast<AnimationUnitData>(AnimationUnitData::FromFile(R"(<AnimationUnitData Name="tower"/>)"));
  EXPECT_TRUE(still->IsStatic());
  EXPECT_EQ(still->RawAnimationDataName(), "");
}

TEST(GpuAnimationAssets, MalformedFilesAreRefusedNamingThePlace) {
  // Each reader takes the text and returns a shared asset pointer, so the three asset types can
  // share one table. Places count from 0 among siblings: MeshEffect[1] is the second effect. The
  // Attachment case holds two mistakes, a missing Name and a bad X, and expects the first to be
  // reported.
  const struct {
    std::function<std::shared_ptr<Platform::Asset>(std::string)> read;
    const char* text;
    const char* message;
  } cases[] = {
      {&AnimationUnitData::FromFile, "<AnimationUnitData Name='a'", "not well-formed XML"},
      {&AnimationUnitData::FromFile, "<Other/>", "the root element is <Other>"},
      {&AnimationUnitData::FromFile, "<AnimationUnitData/>", "AnimationUnitData: the attribute Name is missing"},
      {&AnimationUnitData::FromFile, "<AnimationUnitData Name='a' UnitRadius='1m'/>", "UnitRadius \"1m\" is not a finite number"},
      {&AnimationUnitData::FromFile, "<AnimationUnitData Name='a' UnitRadius='inf'/>", "not a finite number"},
      {&AnimationUnitData::FromFile, "<AnimationUnitData Name='a' Layer='99999999999'/>", "not a 32-bit integer"},
      {&AnimationUnitData::FromFile, "<AnimationUnitData Name='a' HideShadow='yes'/>", "not true or false"},
      {&AnimationUnitData::FromFile, "<AnimationUnitData Name='a'><Attachment/><Attachment Name='b' X='?'/></AnimationUnitData>",
       "AnimationUnitData/Attachment[0]: the attribute Name is missing"},
      {&AnimationUnitData::FromFile, "<AnimationUnitData Name='a'><Atachment Name='b'/></AnimationUnitData>", "unknown element"},
      {&MeshEffectCollection::FromFile,
       "<MeshEffectCollection><MeshEffect EffectName='a'/><MeshEffect EffectName='a'/></MeshEffectCollection>",
       "MeshEffectCollection/MeshEffect[1]: the effect name \"a\" is used twice"},
      {&AnimationModelCollection::FromFile, "<AnimationModelCollection><GpuAnimation Name='a'/></AnimationModelCollection>",
       "GpuAnimation[0]: the attribute Address is missing"},
      {&AnimationModelCollection::FromFile, "<AnimationModelCollection><Particle Name='a' Address='b' Type='x'/></AnimationModelCollection>",
       "Type \"x\" is not a 32-bit integer"},
  };
  // A file that reads without an exception is a failure, and so is an exception of another type,
  // which passes this handler and ends the test.
  for (const auto& c : cases) {
    try {
      (void)c.read(c.text);
      ADD_FAILURE() << c.text << " was read";
    } catch (const AnimationAssetError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
    }
  }
}

TEST(GpuAnimationAssets, CatalogueListsAndItsInit) {
  // The lists come in parallel sets, one set per kind of element: the name at index i belongs to
  // the address at index i. Their order is the file's order.
  const auto catalogue = std::dynamic_pointer_cast<AnimationModelCollection>(AnimationModelCollection::FromFile(R"(
    <AnimationModelCollection>
      <GpuAnimation Name="knight" Address="Assets/Units/knight.unit"/>
      <GpuAnimation Name="archer" Address="Assets/Units/archer.unit"/>
      <Particle Name="smoke" Address="Assets/Fx/smoke" Type="1"/>
      <ParticleNameId Name="smoke" Id="7"/>
      <Beam Name="ray" Address="Assets/Fx/ray"/>
      <Sound Name="boom" Address="Assets/Sfx/boom"/>
      <Prop Name="tree" Address="Assets/Props/tree"/>
      <AtlasSprite Name="coin" Atlas="hud"/>
      <Font Name="main" Address="Assets/Fonts/main"/>
    </AnimationModelCollection>)"));
  ASSERT_TRUE(catalogue);
  EXPECT_THAT(catalogue->GpuAnimationNameList, ElementsAre("knight", "archer"));
  EXPECT_THAT(catalogue->GpuAnimationAddressList, ElementsAre("Assets/Units/knight.unit", "Assets/Units/archer.unit"));
  EXPECT_THAT(catalogue->ParticleTypeList, ElementsAre(1));
  EXPECT_THAT(catalogue->ParticleNameIdDict, ElementsAre(Pair("smoke", 7)));
  EXPECT_THAT(catalogue->SpriteAtlasList, ElementsAre("hud"));

  // Init is not a full reset. The unit, particle, beam and sound lists checked below are emptied,
  // while the prop, sprite and font entries stay.
  catalogue->Init();
  EXPECT_TRUE(catalogue->GpuAnimationNameList.empty() && catalogue->GpuAnimationAddressList.empty());
  EXPECT_TRUE(catalogue->ParticleNameList.empty() && catalogue->ParticleAddressList.empty() &&
              catalogue->ParticleTypeList.empty() && catalogue->ParticleNameIdDict.empty());
  EXPECT_TRUE(catalogue->BeamNameList.empty() && catalogue->SoundAddressList.empty());
  EXPECT_THAT(catalogue->PropNameList, ElementsAre("tree"));
  EXPECT_THAT(catalogue->AtlasSpriteNameList, ElementsAre("coin"));
  EXPECT_THAT(catalogue->FontAddressList, ElementsAre("Assets/Fonts/main"));
}

// ---- Loading models through the asset catalogue ----

constexpr const char* UnitsFolder = "Assets/BakedAssets/Units/";

// The soldier blob: idle 10 frames, walk 20, attack 45 (plays once), two events, one attachment.
BlobDescription SoldierBlob() {
  // The clip ids are idle 2, walk 3 and attack 0, and the positions are 0, 1 and 2. hit comes
  // first in the file but belongs to the last clip, so breath gets event id 0 and hit gets 1.
  BlobDescription blob;
  blob.Clips = {{.Name = "idle", .Frames = 10}, {.Name = "walk", .Frames = 20}, {.Name = "attack", .Frames = 45, .WrapMode = 0}};
  blob.Events = {{.Clip = 2, .Name = "hit", .TriggerFrame = 20}, {.Clip = 0, .Name = "breath", .TriggerFrame = 3}};
  blob.Attachments = {{.Name = "weapon", .Matrices = {{Translation(0, 1, 0)}, {Translation(0, 1, 1)}, {Translation(1, 1, 0)}}}};
  // 4 x 2 texels of 8 bytes make 64 bytes, the size that the upload hook reports later.
  blob.Width = 4;
  blob.Height = 2;
  return blob;
}

// Wraps a load so that its exception ends up in `*failure` and does not reach the runner; `*ended`
// is set on success and on failure alike. Both pointers are written when the inner routine
// finishes, so what they point to must still exist then. `inner` is taken by value, so the
// wrapper's own frame keeps it alive.
Platform::Routine CaptureEnd(Platform::Routine inner, std::exception_ptr* failure, bool* ended) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
  *ended = true;
}

// Gives each test its own folder of asset files, an asset catalogue over them and a set of models
// whose hooks only record what they are asked to do. A model is found in steps: models.xml turns
// its name into an address, the JSON turns the address into a file, and that unit file may name
// the address of a blob.
class GpuModelLoading : public ::testing::Test {
 protected:
  GpuModelLoading() : m_catalog(m_folder.Path()) {
    VivideUtil::Reinitialize();
    // The JSON below refers to asset types by name, such as "AnimationUnitData", so the types are
    // registered before any entry is added or loaded.
    RegisterGpuAnimationAssetTypes();
    // Effect ids follow the order in this file: plain gets 0 and frozen gets 1.
    WriteFile("mesh_effects.xml", R"(<MeshEffectCollection>
        <MeshEffect EffectName="plain"><Pass Mat="m0"/><Pass Mat="m1" IsShadowMat="true"/></MeshEffect>
        <MeshEffect EffectName="frozen"><Pass Mat="f0"/></MeshEffect>
      </MeshEffectCollection>)");
    // "ghost", which one test asks for, is left out here on purpose of that test: its name has no
    // address at all, unlike "broken", whose address is known but whose file is absent.
    WriteFile("models.xml", R"(<AnimationModelCollection>
        <GpuAnimation Name="knight" Address="Assets/BakedAssets/Units/knight.unit"/>
        <GpuAnimation Name="archer" Address="Assets/BakedAssets/Units/archer.unit"/>
        <GpuAnimation Name="tower" Address="Assets/BakedAssets/Units/tower.unit"/>
        <GpuAnimation Name="mage" Address="Assets/BakedAssets/Units/mage.unit"/>
        <GpuAnimation Name="broken" Address="Assets/BakedAssets/Units/broken.unit"/>
        <GpuAnimation Name="cursed" Address="Assets/BakedAssets/Units/cursed.unit"/>
        <GpuAnimation Name="lost" Address="Assets/BakedAssets/Units/lost.unit"/>
      </AnimationModelCollection>)");
    // knight and archer name the same blob, which is the basis of the sharing tests. Only knight
    // has an attachment here, so the binding positions reveal which of the two models the shared
    // data was read for.
    WriteFile("knight.unit", R"(<AnimationUnitData Name="knight" RawAnimationData="Assets/BakedAssets/Units/soldier_anim.bytes"
        UnitRadius="0.8"><UnitCenterPos Y="1"/><Attachment Name="weapon" X="0.3"/></AnimationUnitData>)");
    WriteFile("archer.unit", R"(<AnimationUnitData Name="archer" RawAnimationData="Assets/BakedAssets/Units/soldier_anim.bytes"/>)");
    WriteFile("tower.unit", R"(<AnimationUnitData Name="tower" UnitRadius="1.5"><UnitCenterPos Y="2"/></AnimationUnitData>)");
    WriteFile("mage.unit", R"(<AnimationUnitData Name="mage" RawAnimationData="Assets/BakedAssets/Units/mage_anim.bytes"/>)");
    WriteFile("cursed.unit", R"(<AnimationUnitData Name="cursed" RawAnimationData="Assets/BakedAssets/Units/cursed_anim.bytes"/>)");
    // The unit file itself is fine, but the JSON has no entry for nowhere.bytes, so the failure
    // appears one step later, when the blob is requested.
    WriteFile("lost.unit", R"(<AnimationUnitData Name="lost" RawAnimationData="Assets/BakedAssets/Units/nowhere.bytes"/>)");
    // broken.unit is listed in the asset catalogue but its file is missing.
    const std::vector<std::uint8_t> soldier = SoldierBlob().Write();
    // Built from a range and not from a C string, since a blob is full of zero bytes and would
    // otherwise end at the first one.
    WriteFile("soldier_anim.bytes", std::string(soldier.begin(), soldier.end()));
    BlobDescription mage;
    mage.Clips = {{.Name = "idle", .Frames = 4}, {.Name = "channeling", .Frames = 6}};
    const std::vector<std::uint8_t> mageBytes = mage.Write();
    WriteFile("mage_anim.bytes", std::string(mageBytes.begin(), mageBytes.end()));
    // The cut takes 10 of the 64 texel bytes, so clips, events and attachments all read well and
    // the failure comes at the very last field.
    WriteFile("cursed_anim.bytes", std::string(soldier.begin(), soldier.end() - 10));  // cut short
    m_catalog.AddFromJson(R"({"assets": [
        {"address": "Assets/BakedAssets/Preset/MeshEffectCollection.asset", "type": "MeshEffectCollection", "file": "mesh_effects.xml"},
        {"address": "Assets/BakedAssets/Preset/AnimationModelCollection.asset", "type": "AnimationModelCollection", "file": "models.xml"},
        {"address": "Assets/BakedAssets/Units/knight.unit", "type": "AnimationUnitData", "file": "knight.unit"},
        {"address": "Assets/BakedAssets/Units/archer.unit", "type": "AnimationUnitData", "file": "archer.unit"},
        {"address": "Assets/BakedAssets/Units/tower.unit", "type": "AnimationUnitData", "file": "tower.unit"},
        {"address": "Assets/BakedAssets/Units/mage.unit", "type": "AnimationUnitData", "file": "mage.unit"},
        {"address": "Assets/BakedAssets/Units/broken.unit", "type": "AnimationUnitData", "file": "broken.unit"},
        {"address": "Assets/BakedAssets/Units/cursed.unit", "type": "AnimationUnitData", "file": "cursed.unit"},
        {"address": "Assets/BakedAssets/Units/lost.unit", "type": "AnimationUnitData", "file": "lost.unit"},
        {"address": "Assets/BakedAssets/Units/soldier_anim.bytes", "type": "TextAsset", "file": "soldier_anim.bytes"},
        {"address": "Assets/BakedAssets/Units/mage_anim.bytes", "type": "TextAsset", "file": "mage_anim.bytes"},
        {"address": "Assets/BakedAssets/Units/cursed_anim.bytes", "type": "TextAsset", "file": "cursed_anim.bytes"}]})");

    GpuModelHooks hooks;
    // Notes the name, size and byte count of each upload. The returned handle is the number of
    // uploads so far, so the first texture gets 1, the second 2, and later checks can tell them
    // apart.
    hooks.UploadBoneTexture = [this](const AnimationTexture& texture) {
      m_uploads.push_back(texture.Name + " " + std::to_string(texture.Width) + "x" + std::to_string(texture.Height) +
                          " " + std::to_string(texture.Texels.size()));
      return static_cast<Platform::Host::TextureId>(m_uploads.size());
    };
    hooks.DestroyBoneTexture = [this](Platform::Host::TextureId id) { m_destroyed.push_back(id); };
    hooks.BuildStaticDrawData = [this](const std::string& model) { m_built.push_back("static " + model); };
    hooks.BuildAnimatedDrawData = [this](const std::string& model, const std::string& blob) {
      m_built.push_back("animated " + model + " " + blob);
    };
    hooks.LoadCompleted = [this] { ++m_loadsCompleted; };
    m_models.SetHooks(std::move(hooks));
  }
  ~GpuModelLoading() override { VivideUtil::Reinitialize(); }

  void WriteFile(const std::string& name, const std::string& content) { m_folder.WriteFile(name, content); }

  // Runs one load to its end, a frame at a time; returns its failure, if any.
  std::exception_ptr Load(std::vector<std::string> names) {
    // Returns the failure instead of throwing it, so a test can write ASSERT_FALSE(Load(...)) for
    // success or look at the exception. m_callbacks counts the completion callbacks over all loads
    // of a test.
    std::exception_ptr failure;
    bool ended = false;
    m_runner.Start(CaptureEnd(m_models.ASyncLoadUnits(std::move(names), [this] { ++m_callbacks; }), &failure, &ended));
    // The catalogue is pumped before the runner in every frame, so the routine runs after the
    // asset loads have moved on. The limit of 100 frames turns a load that never finishes into a
    // failed expectation instead of a hang.
    for (int frame = 0; frame < 100 && !ended; ++frame) {
      m_catalog.Pump();
      m_runner.Pump();
    }
    EXPECT_TRUE(ended) << "the load did not end within 100 frames";
    return failure;
  }

  // Counts requests that were started, whether or not they succeeded, which is how the tests show
  // that an asset was asked for once or not at all.
  std::size_t LoadsOf(const std::string& address) const {
    const auto& started = m_catalog.StartedLoads();
    return static_cast<std::size_t>(std::count(started.begin(), started.end(), address));
  }
  std::vector<std::string> ErrorLines() const { return m_log.Messages(Platform::LogLevel::Error); }

  // The order of the members matters: the catalogue is built from the folder's path, and m_current
  // refers to the catalogue, so each must be declared after what it uses.
  Platform::ScopedDataFolder m_folder;
  Platform::AssetCatalog m_catalog;
  Platform::ScopedAssetCatalog m_current{m_catalog};
  Platform::CapturingLogSink m_log;
  // Declared before m_models, and therefore destroyed after it. The models' destructor calls the
  // hook that destroys textures, which writes to m_destroyed, so that vector must still exist at
  // that moment.
  std::vector<std::string> m_uploads, m_built;
  std::vector<Platform::Host::TextureId> m_destroyed;
  int m_loadsCompleted = 0, m_callbacks = 0;
  GpuAnimationModels m_models;
  Platform::RoutineRunner m_runner;  // last: its routines go before the models they fill
};

TEST_F(GpuModelLoading, ModelsSharingABlobReadItOnceAndShareItsData) {
  // The unknown name does not fail the load: it is logged, and the other three models still load.
  ASSERT_FALSE(Load({"knight", "ghost", "archer", "tower"}));
  EXPECT_THAT(ErrorLines(), ElementsAre("Failed to load GpuAnimation prefab  ghost"));
  // Type ids follow the order of the request among the models that loaded. ghost stands second but
  // takes no id, so archer gets 1 and not 2.
  EXPECT_EQ(m_models.GetAnimationTypeId("knight"), 0);
  EXPECT_EQ(m_models.GetAnimationTypeId("archer"), 1);
  EXPECT_EQ(m_models.GetAnimationTypeId("tower"), 2);
  EXPECT_EQ(m_models.GetAnimationTypeId("ghost"), -1);
  EXPECT_THAT(m_models.PrototypeNames(), ElementsAre("knight", "archer", "tower"));

  EXPECT_EQ(LoadsOf(std::string(UnitsFolder) + "soldier_anim.bytes"), 1u);
  EXPECT_THAT(m_uploads, ElementsAre("soldier_anim 4x2 64"));
  EXPECT_EQ(m_models.AnimationTextureCount(), 1u);
  const AnimationTexture* texture = m_models.FindAnimationTexture("soldier_anim");
  ASSERT_NE(texture, nullptr);
  // The handle that the upload hook returned, 1 for the first upload, is kept with the texture's
  // data.
  EXPECT_EQ(texture->BoneTexture, 1u);
  // The same object is reachable by the blob's name, by either model's name and by type id. The
  // comparisons are of pointers, so a second copy with equal contents would fail them.
  const auto shared = m_models.FindAnimationInfo("soldier_anim");
  ASSERT_TRUE(shared);
  EXPECT_EQ(m_models.FindAnimationInfo("knight"), shared);
  EXPECT_EQ(m_models.FindAnimationInfo("archer"), shared);
  EXPECT_EQ(m_models.GetAnimationInfo(1), shared);
  // knight has one attachment position and archer has none, so a size of 1 shows that knight's
  // were used and that archer did not replace them.
  EXPECT_EQ(shared->AttachmentBindingPos.size(), 1u);  // from the model that read it

  // Sharing stops at the blob: draw data is still built for each model by itself, in the order of
  // their type ids.
  EXPECT_THAT(m_built, ElementsAre("animated knight soldier_anim", "animated archer soldier_anim", "static tower"));
  EXPECT_EQ(m_loadsCompleted, 1);
  EXPECT_EQ(m_callbacks, 1);
  EXPECT_TRUE(m_models.FinishLoading());
  EXPECT_EQ(m_models.GetMeshEffectId("plain"), 0);
  EXPECT_EQ(m_models.GetMeshEffectId("frozen"), 1);
  EXPECT_EQ(m_models.GetMeshEffectId("burning"), -1);
  // Nothing may be left open in the catalogue after a load, not even the request for the shared
  // blob.
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 0);
}

TEST_F(GpuModelLoading, ModelQueries) {
  ASSERT_FALSE(Load({"knight", "tower"}));
  const std::int32_t knight = m_models.GetAnimationTypeId("knight");
  const std::int32_t tower = m_models.GetAnimationTypeId("tower");

  EXPECT_EQ(m_models.GetClipId(knight, "walk"), 3);
  // "die" has a fixed clip id, 1, but this blob has no such clip. The query answers for the model
  // at hand and not from the table of fixed names.
  EXPECT_EQ(m_models.GetClipId(knight, "die"), -1);
  EXPECT_THAT(m_models.GetAllClipNames(knight), UnorderedElementsAre(Pair("idle", 2), Pair("walk", 3), Pair("attack", 0)));
  // The argument is a clip id, not a position: 0 means attack, although idle is first in the file.
  // At 30 frames a second its 45 frames last 1.5 s, and idle's 10 frames last a third of a second.
  // An id that the model lacks gives 0.
  EXPECT_FLOAT_EQ(m_models.GetAnimationClipDuration(knight, 0), 1.5f);  // 45 frames
  EXPECT_FLOAT_EQ(m_models.GetAnimationClipDuration(knight, 2), 10.0f / 30.0f);
  EXPECT_EQ(m_models.GetAnimationClipDuration(knight, 1), 0.0f);
  EXPECT_THAT(m_models.GetAttachmentNames(knight), ElementsAre("weapon"));
  EXPECT_EQ(m_models.GetAttachmentId(knight, "weapon"), 0);
  EXPECT_EQ(m_models.GetAttachmentId(knight, "shield"), -1);
  EXPECT_THAT(m_models.GetTriggerNames(knight), ElementsAre("breath", "hit"));  // idle's event first
  EXPECT_EQ(m_models.GetTriggerId(knight, "hit"), 1);
  EXPECT_EQ(m_models.GetTriggerId(knight, "miss"), -1);

  // A static model has no clips, attachments or events.
  EXPECT_TRUE(m_models.GetAttachmentNames(tower).empty());
  EXPECT_EQ(m_models.GetAttachmentId(tower, "weapon"), -1);
  EXPECT_TRUE(m_models.GetTriggerNames(tower).empty());
  EXPECT_EQ(m_models.GetClipId(tower, "idle"), -1);
  EXPECT_EQ(m_models.GetAnimationClipDuration(tower, 2), 0.0f);
  EXPECT_TRUE(m_models.GetAllClipNames(tower).empty());
  // A static model still has an info object of its own, with no clips, so callers can read it
  // without a check for null.
  EXPECT_EQ(m_models.GetAnimationInfo(tower)->ClipCount, 0);
  EXPECT_EQ(m_models.GetAnimationInfo(tower)->PrefabName, "tower");

  // Both outputs start at 9, a value that no unit here has, so a query that left them untouched
  // would be noticed.
  Platform::Vector3 centre{9, 9, 9};
  float radius = 9;
  m_models.GetUnitBoundsInfo("tower", centre, radius);
  EXPECT_EQ(centre.y, 2.0f);
  EXPECT_EQ(radius, 1.5f);
  // archer is in the catalogue but was not loaded in this test. An unknown name overwrites the
  // outputs with zeros and does not keep the previous answer, which was tower's.
  m_models.GetUnitBoundsInfo("archer", centre, radius);
  EXPECT_EQ(centre.x, 0.0f);
  EXPECT_EQ(centre.y, 0.0f);
  EXPECT_EQ(radius, 0.0f);

  // Every type id outside the loaded models is an index error.
  const std::function<void(std::int32_t)> queries[] = {
      [this](std::int32_t id) { (void)m_models.GetClipId(id, "idle"); },
      [this](std::int32_t id) { (void)m_models.GetAllClipNames(id); },
      [this](std::int32_t id) { (void)m_models.GetAttachmentNames(id); },
      [this](std::int32_t id) { (void)m_models.GetAttachmentId(id, "weapon"); },
      [this](std::int32_t id) { (void)m_models.GetTriggerNames(id); },
      [this](std::int32_t id) { (void)m_models.GetTriggerId(id, "hit"); },
      [this](std::int32_t id) { (void)m_models.GetAnimationClipDuration(id, 2); },
      [this](std::int32_t id) { (void)m_models.GetAnimationInfo(id); },
  };
  for (const auto& query : queries) {
    // With two models loaded the valid ids are 0 and 1, so 2 is the first one past the end. -1
    // matters most: GetAnimationTypeId returns it for a name it does not know, and passing it
    // straight on must throw.
    for (const std::int32_t bad : {-1, 2, std::numeric_limits<std::int32_t>::min()}) {
      EXPECT_THROW(query(bad), std::out_of_range) << bad;
    }
  }
}

TEST_F(GpuModelLoading, LaterLevelsLoadOnlyWhatIsNew) {
  ASSERT_FALSE(Load({"knight", "tower"}));
  // Taken after the first load, so the comparison below would reveal any new request, be it for a
  // unit, a blob or one of the two collections.
  const std::size_t loadsBefore = m_catalog.StartedLoads().size();
  // All loaded before: nothing is requested, and the load still completes.
  ASSERT_FALSE(Load({"tower", "knight"}));
  EXPECT_EQ(m_catalog.StartedLoads().size(), loadsBefore);
  EXPECT_EQ(m_callbacks, 2);
  EXPECT_EQ(m_loadsCompleted, 2);

  // One request mixes a model already loaded, the same new name twice, and a new model whose blob
  // is already held. Only mage.unit, its blob and archer.unit are left to fetch.
  ASSERT_FALSE(Load({"knight", "mage", "mage", "archer"}));
  EXPECT_EQ(LoadsOf(std::string(UnitsFolder) + "knight.unit"), 1u);
  EXPECT_EQ(LoadsOf(std::string(UnitsFolder) + "mage.unit"), 1u);
  EXPECT_EQ(LoadsOf(std::string(UnitsFolder) + "soldier_anim.bytes"), 1u);  // archer shares knight's blob
  // New models are added behind the old ones: mage gets 2 and archer 3, while the two from the
  // first load stay where they were.
  EXPECT_THAT(m_models.PrototypeNames(), ElementsAre("knight", "tower", "mage", "archer"));
  EXPECT_EQ(m_models.GetAnimationTypeId("knight"), 0);  // type ids never change
  EXPECT_EQ(m_models.GetClipId(2, "channeling"), 23);
  // The catalogue and the mesh-effect collection were loaded once.
  EXPECT_EQ(LoadsOf(std::string(AnimationModelCollection::AssetPath)), 1u);
  EXPECT_EQ(LoadsOf(std::string(MeshEffectCollection::AssetPath)), 1u);
}

TEST_F(GpuModelLoading, AMissingAssetIsLoggedAndTheRestOfItsBatchStillLoads) {
  ASSERT_FALSE(Load({"knight", "broken", "tower"}));
  // The wording differs from that for an unknown name: here the address was found and the asset
  // behind it failed, so the log tells the two causes apart.
  EXPECT_THAT(ErrorLines(), ElementsAre("Failed to load GpuAnimation prefab at broken"));
  EXPECT_EQ(m_models.GetAnimationTypeId("knight"), 0);
  EXPECT_EQ(m_models.GetAnimationTypeId("broken"), -1);
  // The missing model leaves no gap in the ids.
  EXPECT_EQ(m_models.GetAnimationTypeId("tower"), 1);  // after the missing one, still loaded
  EXPECT_TRUE(m_models.FinishLoading());
  EXPECT_EQ(m_callbacks, 1);
}

TEST_F(GpuModelLoading, AnUnreadableBlobFailsTheLoadNamingBlobAndModel) {
  // A missing unit asset is only logged, but an animated unit whose blob can't be read fails the
  // whole load. The message names the blob and the model, and Cause() holds the underlying reason:
  // one blob is cut short and the other does not exist.
  const struct {
    const char* model;
    const char* message;
    const char* cause;
  } cases[] = {
      {"cursed", "Failed to load animation info of cursed_anim for unit cursed",
       "the blob ends inside the bone texture's texels"},
      {"lost", "Failed to load animation info of nowhere for unit lost",
       "the blob asset Assets/BakedAssets/Units/nowhere.bytes did not load"},
  };
  for (const auto& c : cases) {
    // knight is asked for together with the bad model, to see that a good one in the same batch
    // stays usable after the failure.
    const std::exception_ptr failure = Load({"knight", c.model});
    ASSERT_TRUE(failure) << c.model;
    try {
      // Rethrowing lets the handler below check the type as well; another kind of exception would
      // pass it and fail the test.
      std::rethrow_exception(failure);
    } catch (const AnimationInfoLoadError& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_THAT(e.Cause(), HasSubstr(c.cause));
    }
    EXPECT_EQ(m_models.GetAnimationTypeId(c.model), -1);
  }
  // Nothing half-read is kept under the blob's name, even though everything before the texels had
  // been read when the error came.
  EXPECT_EQ(m_models.FindAnimationInfo("cursed_anim"), nullptr);
  EXPECT_EQ(m_models.GetAnimationTypeId("knight"), 0);
  // A failed load does not report completion: neither of the two loads ran its callback.
  EXPECT_EQ(m_callbacks, 0);
  EXPECT_FALSE(m_models.FinishLoading());
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 0);
}

TEST_F(GpuModelLoading, MissingCatalogueOrMeshEffectsFailTheLoad) {
  // The element is never closed, so the collection can't be parsed. Writing the file now still
  // takes effect, as it is read when the load asks for it and not when the catalogue was set up.
  WriteFile("mesh_effects.xml", "<MeshEffectCollection>");
  std::exception_ptr failure = Load({"knight"});
  ASSERT_TRUE(failure);
  EXPECT_THAT(Platform::Log::Describe(failure), HasSubstr("mesh-effect collection"));

  // An empty collection is valid, so the second load gets past the mesh effects and fails at the
  // model catalogue instead. It also shows that the first failure was not remembered, since the
  // collection is read again.
  WriteFile("mesh_effects.xml", "<MeshEffectCollection/>");
  WriteFile("models.xml", "not xml");
  failure = Load({"knight"});
  ASSERT_TRUE(failure);
  EXPECT_THAT(Platform::Log::Describe(failure), HasSubstr("model catalogue"));
  EXPECT_FALSE(m_models.FinishLoading());
  EXPECT_EQ(m_callbacks, 0);
}

TEST_F(GpuModelLoading, MeshEffectIdsAbove32AreRefused) {
  std::string effects = "<MeshEffectCollection>";
  // Makes e0 to e34, 35 effects, where the highest id allowed is 32. The 33 effects with ids 0 to
  // 32 are kept; e33 and e34 are refused with an error line each, and the load itself still
  // succeeds.
  for (int i = 0; i < 35; ++i) effects += "<MeshEffect EffectName=\"e" + std::to_string(i) + "\"/>";
  WriteFile("mesh_effects.xml", effects + "</MeshEffectCollection>");
  ASSERT_FALSE(Load({"tower"}));
  EXPECT_EQ(m_models.GetMeshEffectId("e0"), 0);
  EXPECT_EQ(m_models.GetMeshEffectId("e32"), 32);
  EXPECT_EQ(m_models.GetMeshEffectId("e33"), -1);
  EXPECT_EQ(m_models.GetMeshEffectId("e34"), -1);
  EXPECT_EQ(m_models.DynamicMeshEffects().size(), 33u);
  EXPECT_THAT(ErrorLines(), ElementsAre(HasSubstr("Mesh effect e33 refused"), HasSubstr("Mesh effect e34 refused")));
}

TEST_F(GpuModelLoading, InitDiscardsModelsButKeepsCatalogueAndMeshEffects) {
  ASSERT_FALSE(Load({"knight", "tower"}));
  // Removes the models, their unit data, the shared blob data and the textures. What does not
  // depend on a level, the model catalogue and the mesh effects, stays in place and is not
  // requested again below.
  m_models.Init();
  // One texture for two models, because tower is static and has none. The 1 is the handle that the
  // upload hook gave out.
  EXPECT_THAT(m_destroyed, ElementsAre(1u));
  EXPECT_EQ(m_models.GetAnimationTypeId("knight"), -1);
  EXPECT_EQ(m_models.FindUnitData("knight"), nullptr);
  EXPECT_EQ(m_models.FindAnimationInfo("soldier_anim"), nullptr);
  EXPECT_FALSE(m_models.FinishLoading());
  EXPECT_EQ(m_models.GetMeshEffectId("frozen"), 1);  // the collection stays, and so do its names

  // The names come in the opposite order this time, and the ids start again from 0. Type ids taken
  // before Init must therefore not be used after it: 0 meant knight then and means tower now.
  ASSERT_FALSE(Load({"tower", "knight"}));
  EXPECT_EQ(m_models.GetAnimationTypeId("tower"), 0);
  EXPECT_EQ(m_models.GetAnimationTypeId("knight"), 1);
  EXPECT_EQ(LoadsOf(std::string(UnitsFolder) + "soldier_anim.bytes"), 2u);  // read again after Init
  EXPECT_EQ(LoadsOf(std::string(AnimationModelCollection::AssetPath)), 1u);
  EXPECT_EQ(LoadsOf(std::string(MeshEffectCollection::AssetPath)), 1u);
}

TEST_F(GpuModelLoading, StartedOnItsOwnRunnerAndDestroyedWithItsTextures) {
  // Declared outside the inner block, because the hook writes to it while the models are being
  // destroyed at the block's end.
  std::vector<Platform::Host::TextureId> destroyed;
  {
    GpuModelHooks hooks;
    hooks.UploadBoneTexture = [](const AnimationTexture&) { return Platform::Host::TextureId{7}; };
    hooks.DestroyBoneTexture = [&destroyed](Platform::Host::TextureId id) { destroyed.push_back(id); };
    // A second set of models with hooks of its own, so the fixture's recorded lists stay out of
    // this test.
    GpuAnimationModels models(std::move(hooks));
    models.StartLoadingLevelUnits({"knight", "mage"});
    // The models run the load on their own runner here, so the test waits for the count of running
    // routines to reach zero, again with a limit of 100 frames.
    for (int frame = 0; frame < 100 && models.RunningRoutineCount() > 0; ++frame) {
      m_catalog.Pump();
      models.PumpRoutines();
    }
    EXPECT_TRUE(models.FinishLoading());
    EXPECT_EQ(models.GetAnimationTypeId("mage"), 1);
    EXPECT_TRUE(destroyed.empty());

    // A load still running when the models go is dropped with its requests.
    models.StartLoadingLevelUnits({"archer"});
  }
  // knight's and mage's blobs each brought one texture, and the hook gives every texture the
  // handle 7. Both are handed back when the models are destroyed, and the abandoned archer load
  // adds none.
  EXPECT_THAT(destroyed, ElementsAre(7u, 7u));
  // The abandoned load must take its open catalogue requests with it; one left behind would still
  // be counted here.
  EXPECT_EQ(m_catalog.ActiveOperationCount(), 0);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
