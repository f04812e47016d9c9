/*
 * Checks how a byte stream is cut into messages and how finished messages wait to be collected.
 * PackagePacker puts a four-byte little-endian length before each payload, and its Push takes
 * reads of any size and calls back once per message it completes. The helpers build streams and
 * expected messages by hand, and Recorder collects what the callback receives. The cutting tests
 * compare both the delivered messages and the count of bytes still buffered. The queue tests cover
 * order, emptying and the two bounds of PushReceiveQueue, which they fill directly, without a
 * packer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Shell/Net/PushPackagePacker.h"
#include "Shell/Net/PushReceiveQueue.h"

namespace VORN::BrackMoor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Written by hand instead of through Pack, so a case can state a length that its payload does not
// match, such as 4097 followed by a single byte.
Bytes Length(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

// Steps of 7 wrap modulo 256 and repeat only after 256 bytes, so a lost or shifted byte shows in a
// comparison. Payload(3, 10) is 10, 17, 24.
Bytes Payload(std::size_t size, std::uint8_t first = 1) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7);
  return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The packer's callback captures this, so a Recorder has to stay where it was constructed; a
// copy's callback would still append to the first object's messages.
struct Recorder {
  std::vector<Bytes> messages;
  PackagePacker packer{[this](Bytes message) { messages.push_back(std::move(message)); }};
};

TEST(PackagePacker, PackFramesEveryLengthLittleEndianTheEmptyArrayIncluded) {
  EXPECT_EQ(PackagePacker::Pack({}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(PackagePacker::Pack(Bytes{0xab}), (Bytes{1, 0, 0, 0, 0xab}));
  const Bytes big = Payload(0x1234);
  const Bytes framed = PackagePacker::Pack(big);
  ASSERT_EQ(framed.size(), big.size() + 4);
  EXPECT_EQ(Bytes(framed.begin(), framed.begin() + 4), (Bytes{0x34, 0x12, 0, 0}));
  EXPECT_EQ(Bytes(framed.begin() + 4, framed.end()), big);
  EXPECT_EQ(PackagePacker::ToInt(0x34, 0x12, 0, 0), 0x1234);
  // The result is signed: a prefix with its top bit set reads as a negative length.
  EXPECT_EQ(PackagePacker::ToInt(0xff, 0xff, 0xff, 0xff), -1);
  EXPECT_EQ(PackagePacker::Combine(Bytes{1, 2}, Bytes{3}), (Bytes{1, 2, 3}));
  EXPECT_EQ(PackagePacker::Combine({}, {}), Bytes{});
}

// Each case pushes its reads in order; what is delivered and what stays buffered.
TEST(PackagePacker, CutsFramesAndHandsOutOfRangeLengthsOverRaw) {
  struct Case {
    const char* name;
    std::vector<Bytes> reads;
    std::vector<Bytes> delivered;
    // Counts the prefix as well as the payload: length 5 with four payload bytes leaves 8.
    std::size_t buffered;
  };
  const Bytes full = Payload(4096);
  const Bytes twoFrames = Join({Length(3), Payload(3, 10), Length(2), Payload(2, 20)});
  const std::vector<Case> cases = {
      {"4096 bytes is the longest frame", {Join({Length(4096), full})}, {full}, 0},
      {"length 4097 with a fifth byte", {Join({Length(4097), Bytes{9}})}, {Join({Length(4097), Bytes{9}})}, 0},
      {"length 0 with a fifth byte", {Join({Length(0), Bytes{9, 8}})}, {Join({Length(0), Bytes{9, 8}})}, 0},
      {"exactly four bytes wait, even a bad length", {Length(4097)}, {}, 4},
      {"exactly four bytes of length 0 wait", {Length(0)}, {}, 4},
      {"a frame waits for its last byte", {Join({Length(5), Payload(4)})}, {}, 8},
      {"split inside the length, over three reads",
       {Bytes{3, 0}, Bytes{0, 0, 7}, Bytes{8, 9}},
       {Bytes{7, 8, 9}},
       0},
      {"two frames in one read", {twoFrames}, {Payload(3, 10), Payload(2, 20)}, 0},
      {"a frame and the start of the next", {Join({Length(1), Bytes{5}, Length(2), Bytes{6}})}, {Bytes{5}}, 5},
      {"a good frame, then a bad length hands over the rest",
       {Join({Length(1), Bytes{5}, Length(5000), Bytes{1, 2}})},
       {Bytes{5}, Join({Length(5000), Bytes{1, 2}})},
       0},
      {"after a raw delivery the next bytes start afresh",
       {Join({Length(0), Bytes{1}}), Join({Length(1), Bytes{2}})},
       {Join({Length(0), Bytes{1}}), Bytes{2}},
       0},
  };
  for (const Case& test : cases) {
    Recorder recorder;
    for (const Bytes& read : test.reads) recorder.packer.Push(read);
    EXPECT_EQ(recorder.messages, test.delivered) << test.name;
    EXPECT_EQ(recorder.packer.Buffered(), test.buffered) << test.name;
  }
}

TEST(PackagePacker, AStreamCutAtEveryByteDeliversTheSameAsWhole) {
  // Four frames with payloads of 1, 4096, 300 and 2 bytes, 4415 bytes with their prefixes.
  const Bytes stream = Join({PackagePacker::Pack(Payload(1)), PackagePacker::Pack(Payload(4096, 3)),
                             PackagePacker::Pack(Payload(300, 5)), PackagePacker::Pack(Payload(2, 9))});
  Recorder whole;
  whole.packer.Push(stream);
  ASSERT_EQ(whole.messages.size(), 4u);
  // Steps 1 and 3 split prefixes, 4 first delivers a prefix alone, 5 is exactly the first frame,
  // and 4099 ends inside the long frame.
  for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{4099}}) {
    Recorder cut;
    for (std::size_t at = 0; at < stream.size(); at += step) {
      // The last read may be shorter, and subspan must not reach past the end: in steps of 3, the
      // final read has 2 bytes.
      cut.packer.Push(std::span(stream).subspan(at, std::min(step, stream.size() - at)));
    }
    EXPECT_EQ(cut.messages, whole.messages) << "reads of " << step;
    EXPECT_EQ(cut.packer.Buffered(), 0u) << "reads of " << step;
  }
}

TEST(PackagePacker, ClearDropsAPartialFrameSoTheNextStreamStartsClean) {
  Recorder recorder;
  // Seven bytes are missing here. Without Clear the next six-byte frame would be swallowed as
  // payload, and nothing would be delivered.
  recorder.packer.Push(Join({Length(10), Bytes{1, 2, 3}}));
  recorder.packer.Clear();
  recorder.packer.Push(PackagePacker::Pack(Bytes{4, 5}));
  EXPECT_EQ(recorder.messages, (std::vector<Bytes>{{4, 5}}));
}

TEST(PushReceiveQueue, HandsOverEveryMessageOnceInPushOrder) {
  PushReceiveQueue queue;
  EXPECT_TRUE(queue.TakeAll().empty());
  for (std::uint8_t i = 0; i < 5; ++i) queue.Push(Bytes{i});
  EXPECT_EQ(queue.TakeAll(), (std::vector<Bytes>{{0}, {1}, {2}, {3}, {4}}));
  EXPECT_TRUE(queue.TakeAll().empty());
  queue.Push(Bytes{7});  // freed by the destructor
}

TEST(PushReceiveQueue, HoldsAtMostItsCountAndItsBytesAndCountsWhatItDrops) {
  // Small messages meet the count bound, whole frames the byte bound (each with its overhead).
  const struct {
    std::size_t size;
    std::size_t held;
  } cases[] = {{1, PushReceiveQueue::MaxMessages},
               {4096, PushReceiveQueue::MaxBytes / (4096 + PushReceiveQueue::MessageOverheadBytes)}};
  for (const auto& c : cases) {
    PushReceiveQueue queue;
    std::size_t accepted = 0;
    // Pushes ten more than fit, so the accepted count and the dropped count can each be checked
    // exactly.
    for (std::size_t i = 0; i < c.held + 10; ++i) accepted += queue.Push(Bytes(c.size, 1)) ? 1 : 0;
    EXPECT_EQ(accepted, c.held) << c.size;
    EXPECT_EQ(queue.Size(), c.held);
    EXPECT_EQ(queue.TakeDropped(), 10u);
    // Reading the dropped count also resets it.
    EXPECT_EQ(queue.TakeDropped(), 0u);
    EXPECT_EQ(queue.TakeAll().size(), c.held);
    // Taken out, the room is back.
    EXPECT_TRUE(queue.Push(Bytes(c.size, 2)));
    EXPECT_EQ(queue.Size(), 1u);
  }
}

}  // namespace
}  // namespace VORN::BrackMoor
