// Inflating a recording's Deflate pieces on several threads gives the bytes, the error and the
// point of failure of one inflate run over the whole data, however the pieces were made: fresh
// streams ended on sync flushes, markers that are not piece starts, back-references across a
// marker, damage and a cut.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Simulation/Replay/PieceInflater.h"

namespace VORN::Engine::Simulation {
namespace {

using Bytes = std::string;

// Compressible text: numbered lines with some noise, as a recording's snapshots are.
Bytes Text(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes text;
  while (text.size() < size) text += "unit " + std::to_string(random() % 5000) + " at " + std::to_string(random() % 97) + ";\n";
  text.resize(size);
  return text;
}

// A raw Deflate writer: each Piece is compressed and ended on a sync flush; `fresh` resets the
// stream first (no back-reference into earlier pieces), otherwise the window carries over.
class Writer {
 public:
  explicit Writer(int level = 6) {
    if (deflateInit2(&m_stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  }
  ~Writer() { deflateEnd(&m_stream); }
  Writer& Piece(const Bytes& bytes, bool fresh = true, int level = -1) {
    if (fresh) deflateReset(&m_stream);
    if (level >= 0) deflateParams(&m_stream, level, Z_DEFAULT_STRATEGY);
    Run(bytes, Z_SYNC_FLUSH);
    m_plain += bytes;
    return *this;
  }
  Bytes Finish() {
    Run({}, Z_FINISH);
    return m_out;
  }
  const Bytes& Plain() const { return m_plain; }

 private:
  void Run(const Bytes& bytes, int flush) {
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    m_stream.avail_in = static_cast<uInt>(bytes.size());
    char room[1 << 16];
    int result = Z_OK;
    do {
      m_stream.next_out = reinterpret_cast<Bytef*>(room);
      m_stream.avail_out = sizeof room;
      result = deflate(&m_stream, flush);
      m_out.append(room, sizeof room - m_stream.avail_out);
    } while (m_stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  }
  z_stream m_stream{};
  Bytes m_out;
  Bytes m_plain;
};

struct Outcome {
  Bytes bytes;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

// One inflate run over the data, read `PieceInflater::ReadBytes` at a time: the reference.
Outcome Sequential(const Bytes& data) {
  z_stream stream{};
  inflateInit2(&stream, -15);
  Outcome outcome;
  std::size_t read = 0;
  char room[1 << 16];
  for (;;) {
    if (stream.avail_in == 0 && read < data.size()) {
      const std::size_t count = std::min(PieceInflater::ReadBytes, data.size() - read);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + read));
      stream.avail_in = static_cast<uInt>(count);
      read += count;
    }
    stream.next_out = reinterpret_cast<Bytef*>(room);
    stream.avail_out = sizeof room;
    const int result = inflate(&stream, Z_NO_FLUSH);
    outcome.bytes.append(room, sizeof room - stream.avail_out);
    if (result == Z_STREAM_END) break;
    if (result == Z_BUF_ERROR && read == data.size() && stream.avail_in == 0) {
      outcome.error = "damaged: its compressed data ends early";
      break;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) {
      outcome.error = std::string("damaged: ") + (stream.msg ? stream.msg : "its compressed data is invalid");
      break;
    }
  }
  inflateEnd(&stream);
  return outcome;
}

// The data read through PieceInflater on `workers` workers; `stopAfter` bytes of output make its
// taker throw, as a reader that leaves early does.
Outcome Pieces(const Bytes& data, unsigned workers, std::size_t readBytes = PieceInflater::ReadBytes) {
  Outcome outcome;
  std::size_t read = 0;
  bool wrongCrc = false;
  PieceInflater::Io io;
  io.Read = [&](void* out, std::size_t size, std::string&) -> std::int64_t {
    const std::size_t count = std::min({size, readBytes, data.size() - read});
    std::memcpy(out, data.data() + read, count);
    read += count;
    return static_cast<std::int64_t>(count);
  };
  io.Emit = [&](const char* bytes, std::size_t size, std::uint32_t crc) {
    outcome.bytes.append(bytes, size);
    // Each part's CRC-32 is its own.
    wrongCrc = wrongCrc || crc != crc32(0, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(size));
    return std::string();
  };
  io.Damaged = [](const std::string& why) { return "damaged: " + why; };
  outcome.error = PieceInflater::Run(io, workers);
  if (wrongCrc) outcome.error += " and a wrong CRC-32";
  return outcome;
}

// Pieces as a recording makes them, 1 MB each, behind a header piece, closed by the final block.
Writer RecordingLike(int pieces) {
  Writer writer;
  writer.Piece("header of the record");
  for (int i = 0; i < pieces; ++i) writer.Piece(Text(std::size_t{1} << 20, static_cast<unsigned>(i)));
  return writer;
}

TEST(PieceInflater, ReadsTheSameBytesAsOneInflateHoweverThePiecesWereMade) {
  struct Case {
    const char* name;
    Bytes data;
    Bytes plain;
  };
  std::vector<Case> cases;
  {
    Writer writer = RecordingLike(12);
    cases.push_back({"fresh pieces", writer.Finish(), writer.Plain()});
  }
  {
    // Back-references across markers: every piece goes on with the window of the one before,
    // repeating most of it, so its empty-window inflate fails "too far back".
    Writer writer;
    const Bytes base = Text(300'000, 7);
    for (int i = 0; i < 8; ++i) writer.Piece(base.substr(static_cast<std::size_t>(i) * 1000, 200'000), i == 0);
    cases.push_back({"windows carried over", writer.Finish(), writer.Plain()});
  }
  {
    // False markers: stored blocks whose bytes hold 00 00 FF FF, some pieces fresh, some not.
    Bytes noise;
    std::mt19937 random(3);
    for (int i = 0; i < 200'000; ++i) noise += static_cast<char>(random());
    Bytes marked;
    for (int i = 0; i < 20'000; ++i) marked += i % 3 ? Bytes("\x00\x00\xff\xff", 4) : Text(40, static_cast<unsigned>(i));
    Writer writer;
    writer.Piece(Text(100'000, 1)).Piece(marked, true, 0).Piece(noise, false, 0).Piece(marked, false, 6).Piece(Text(2'000'000, 2));
    writer.Piece(marked + Text(50'000, 4), true, 0).Piece(Text(80'000, 5), false, 6);
    cases.push_back({"false markers", writer.Finish(), writer.Plain()});
  }
  {
    // One piece that expands far beyond the output a waiting piece may hold.
    Writer writer(9);
    writer.Piece(Text(1000, 1)).Piece(Bytes(40u << 20, 'a')).Piece(Text(300'000, 2));
    cases.push_back({"a piece of high expansion", writer.Finish(), writer.Plain()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome reference = Sequential(c.data);
    ASSERT_TRUE(reference.error.empty()) << reference.error;
    ASSERT_EQ(reference.bytes, c.plain);
    for (const unsigned workers : {1u, 3u, 16u}) {
      SCOPED_TRACE(workers);
      const Outcome pieces = Pieces(c.data, workers);
      EXPECT_TRUE(pieces.error.empty()) << pieces.error;
      EXPECT_TRUE(pieces.bytes == reference.bytes) << pieces.bytes.size() << " bytes, not " << reference.bytes.size();
    }
    // Reads that stop short cut the markers in two.
    EXPECT_TRUE(Pieces(c.data, 4, 4093) == reference);
  }
}

TEST(PieceInflater, DamagedOrCutDataFailsAsOneInflateDoes) {
  Writer writer = RecordingLike(6);
  const Bytes whole = writer.Finish();
  std::vector<std::pair<std::string, Bytes>> cases;
  cases.emplace_back("cut in a piece", whole.substr(0, whole.size() / 2));
  cases.emplace_back("cut before the final block", whole.substr(0, whole.size() - 2));
  cases.emplace_back("empty", Bytes());
  for (const std::size_t at : {std::size_t{3}, whole.size() / 3, whole.size() / 2 + 17, whole.size() - 40}) {
    for (const int bit : {0, 5}) {
      Bytes flipped = whole;
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      cases.emplace_back("bit " + std::to_string(bit) + " flipped at " + std::to_string(at), flipped);
    }
  }
  {
    // A marker's length half damaged turns the stored block into one of garbage length.
    Bytes broken = whole;
    const std::size_t marker = broken.find(Bytes("\x00\x00\xff\xff", 4), broken.size() / 2);
    ASSERT_NE(marker, Bytes::npos);
    broken[marker] = 0x10;
    cases.emplace_back("a marker damaged", broken);
  }
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    const Outcome reference = Sequential(data);
    for (const unsigned workers : {2u, 8u}) {
      const Outcome pieces = Pieces(data, workers);
      EXPECT_EQ(pieces.error, reference.error);
      EXPECT_TRUE(pieces.bytes == reference.bytes) << pieces.bytes.size() << " bytes, not " << reference.bytes.size();
    }
  }
}

TEST(PieceInflater, AReadErrorAndATakerThatStopsEndTheRunAndJoinItsThreads) {
  Writer writer = RecordingLike(20);
  const Bytes data = writer.Finish();
  {
    // The read fails after a third of the data: the bytes before it come out, then its error.
    std::size_t read = 0;
    Bytes out;
    PieceInflater::Io io;
    io.Read = [&](void* buffer, std::size_t size, std::string& error) -> std::int64_t {
      if (read >= data.size() / 3) {
        error = "the disk failed";
        return -1;
      }
      const std::size_t count = std::min(size, data.size() - read);
      std::memcpy(buffer, data.data() + read, count);
      read += count;
      return static_cast<std::int64_t>(count);
    };
    io.Emit = [&](const char* bytes, std::size_t size, std::uint32_t) {
      out.append(bytes, size);
      return std::string();
    };
    io.Damaged = [](const std::string& why) { return why; };
    EXPECT_EQ(PieceInflater::Run(io, 6), "the disk failed");
    const Outcome reference = Sequential(data.substr(0, read));
    EXPECT_TRUE(out == reference.bytes);
  }
  for (const bool throws : {false, true}) {
    // The taker refuses (or throws) after 3 MB: the run returns at once with its threads joined
    // (a thread left running would touch `data` and `io` after they are gone).
    SCOPED_TRACE(throws);
    auto copy = std::make_unique<Bytes>(data);
    std::size_t read = 0;
    std::size_t taken = 0;
    PieceInflater::Io io;
    io.Read = [&](void* buffer, std::size_t size, std::string&) -> std::int64_t {
      const std::size_t count = std::min(size, copy->size() - read);
      std::memcpy(buffer, copy->data() + read, count);
      read += count;
      return static_cast<std::int64_t>(count);
    };
    io.Emit = [&](const char*, std::size_t size, std::uint32_t) {
      taken += size;
      if (taken < (std::size_t{3} << 20)) return std::string();
      if (throws) throw std::runtime_error("left");
      return std::string("enough");
    };
    io.Damaged = [](const std::string& why) { return why; };
    if (throws) {
      EXPECT_THROW(PieceInflater::Run(io, 8), std::runtime_error);
    } else {
      EXPECT_EQ(PieceInflater::Run(io, 8), "enough");
    }
    copy.reset();
  }
}

}  // namespace
}  // namespace VORN::Engine::Simulation
