#include "Engine/Simulation/Replay/ReplayRecorder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/RecordArchiveWriter.h"
#include "Engine/Simulation/Replay/ReplayFileLimits.h"
#include "Engine/Simulation/Replay/ReplayWorkers.h"
#include "Engine/Simulation/Replay/WireFormat.h"
#include "platform/threads/ThreadPool.h"

namespace VORN::Engine::Simulation {

namespace {

using Wire::AppendLengthPrefix;
using Wire::AppendVarint;
using Wire::LengthDelimitedSize;
using Wire::Tag;
using Wire::VarintSize;
using Wire::WireType;

// Field numbers of the record's messages that the recorder writes itself.
constexpr std::uint32_t RecordInputs = 1, RecordCheckPoints = 2, RecordMapData = 3, RecordContextData = 4,
                        RecordCallData = 5;
constexpr std::uint32_t EventFrame = 1, EventInputs = 2;
constexpr std::uint32_t PlayerInputEvents = 1;
constexpr std::uint32_t EntryKey = 1, EntryValue = 2;
constexpr std::uint32_t CheckPointHashes = 1, CheckPointSnapshots = 2;
constexpr std::uint32_t SnapshotEntities = 1, EntityData = 1;
constexpr std::uint32_t ContextTriggerData = 1, TriggerKeys = 1, TriggerValues = 2;
constexpr std::uint32_t CallDataCalls = 1, CallName = 1, CallReturnValue = 2;

// A record without its zero runs: pieces of a 32-bit count of zero bytes, a 32-bit count of
// other bytes and those bytes, until the record's length is reached. Zero runs are found in
// whole 8-byte words of the stretches read; the last bytes of a stretch that fill no word are
// taken as other bytes.
std::uint64_t Word(const std::uint8_t* data, std::size_t word) noexcept {
  std::uint64_t value;
  std::memcpy(&value, data + 8 * word, sizeof value);
  return value;
}

char* PutPiece(char* out, const std::uint8_t* data, std::size_t zeros, std::size_t others) noexcept {
  const std::uint32_t counts[2] = {static_cast<std::uint32_t>(zeros), static_cast<std::uint32_t>(others)};
  std::memcpy(out, counts, sizeof counts);
  std::memcpy(out + sizeof counts, data, others);
  return out + sizeof counts + others;
}

// The longest form of `size` bytes (one piece per two words, and its last bytes).
constexpr std::size_t MaxWithoutZeroRuns(std::size_t size) noexcept { return size + 8 * (size / 16 + 3); }

// Cuts the `size` bytes at `data` into the pieces of the form, after `zeros` zero bytes not
// yet given: `piece(others, zeros, count)` for each, and leaves in `zeros` those at its end not
// yet given.
template <class Piece>
void ForEachPiece(const std::uint8_t* data, std::size_t size, std::size_t& zeros, Piece&& piece) {
  const std::size_t words = size / 8;
  std::size_t w = 0;
  while (w < words) {
    const std::size_t zeroStart = w;
    while (w + 4 <= words && (Word(data, w) | Word(data, w + 1) | Word(data, w + 2) | Word(data, w + 3)) == 0) w += 4;
    while (w < words && Word(data, w) == 0) ++w;
    zeros += 8 * (w - zeroStart);
    if (w == words) break;
    const std::size_t otherStart = w;
    while (w < words && Word(data, w) != 0) ++w;
    piece(data + 8 * otherStart, zeros, 8 * (w - otherStart));
    zeros = 0;
  }
  if (size % 8 != 0) {
    piece(data + 8 * words, zeros, size % 8);
    zeros = 0;
  }
}

// Writes the pieces of the `size` bytes at `data` to `out`, after `zeros` zero bytes not yet
// written, and leaves in `zeros` those at its end not yet written; returns the end of the form.
char* WriteWithoutZeroRuns(char* out, const std::uint8_t* data, std::size_t size, std::size_t& zeros) noexcept {
  ForEachPiece(data, size, zeros,
               [&](const std::uint8_t* others, std::size_t z, std::size_t count) { out = PutPiece(out, others, z, count); });
  return out;
}

// Writes the form of a record of `size` bytes at `data` to `out` (room for MaxWithoutZeroRuns
// of the whole record): all of it is searched. Returns the end of the form.
char* WriteWithoutZeroRuns(char* out, const std::uint8_t* data, std::size_t size) noexcept {
  std::size_t zeros = 0;
  out = WriteWithoutZeroRuns(out, data, size, zeros);
  if (zeros > 0) out = PutPiece(out, data, zeros, 0);
  return out;
}

// A record told where its other bytes are, as the game's thread keeps it: a 32-bit count of
// stretches, each stretch's [first, second) offsets (32 bits each, in order, within the record)
// and then the stretches' bytes one after the other; the rest of the record is zero bytes.
// Copying the stretches is all the game's thread does with them: a worker searches them for
// their zero runs as it writes their base64.
std::size_t StretchesHeadSize(std::size_t stretches) noexcept { return sizeof(std::uint32_t) * (1 + 2 * stretches); }

// Appends the stretches of a record of `size` bytes at `data` that `ranges` gives (cut to fit
// when out of order or past the record) to `out`.
void AppendStretches(std::string& out, const std::uint8_t* data, std::size_t size, const ReplayRecorder::ByteRanges& ranges) {
  const std::size_t headAt = out.size();
  out.resize(headAt + StretchesHeadSize(ranges.size()));
  std::uint32_t count = 0;
  std::size_t at = 0;
  for (const auto& [first, second] : ranges) {
    const std::size_t begin = std::clamp<std::size_t>(first, at, size);
    const std::size_t end = std::clamp<std::size_t>(second, begin, size);
    const std::uint32_t bounds[2] = {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
    std::memcpy(out.data() + headAt + StretchesHeadSize(count), bounds, sizeof bounds);
    ++count;
    out.append(reinterpret_cast<const char*>(data + begin), end - begin);
    at = end;
  }
  std::memcpy(out.data() + headAt, &count, sizeof count);
}

// Writes the base64 of a record of `size` bytes kept as stretches at `in` as the form without
// zero runs would give it, piece by piece, without writing the form; returns the bytes of `in`
// read.
std::size_t WriteBase64OfStretches(Base64Writer& text, const char* in, std::size_t size) {
  std::uint32_t count;
  std::memcpy(&count, in, sizeof count);
  const char* bytes = in + StretchesHeadSize(count);
  std::size_t zeros = 0;
  std::size_t at = 0;
  const auto piece = [&](const std::uint8_t* others, std::size_t z, std::size_t n) {
    text.Zeros(z);
    text.Bytes(others, n);
  };
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t bounds[2];
    std::memcpy(bounds, in + StretchesHeadSize(k), sizeof bounds);
    zeros += bounds[0] - at;
    ForEachPiece(reinterpret_cast<const std::uint8_t*>(bytes), bounds[1] - bounds[0], zeros, piece);
    bytes += bounds[1] - bounds[0];
    at = bounds[1];
  }
  zeros += size - at;
  if (zeros > 0) text.Zeros(zeros);
  return static_cast<std::size_t>(bytes - in);
}

// Writes the base64 of a record of `size` bytes from its form at `in` without rebuilding it;
// returns the bytes of the form read.
std::size_t WriteBase64WithoutZeroRuns(Base64Writer& text, const char* in, std::size_t size) {
  std::size_t read = 0;
  for (std::size_t at = 0; at < size;) {
    std::uint32_t zeros, others;
    std::memcpy(&zeros, in + read, sizeof zeros);
    std::memcpy(&others, in + read + sizeof zeros, sizeof others);
    read += sizeof zeros + sizeof others;
    text.Zeros(zeros);
    text.Bytes(reinterpret_cast<const std::uint8_t*>(in + read), others);
    read += others;
    at += std::size_t{zeros} + others;
  }
  return read;
}

}  // namespace

namespace {

unsigned WorkerCount(unsigned threads) { return threads > 0 ? threads : MachineReplayWorkers(); }

// The chunks of one spool handed to the workers and not yet written before the game's thread
// waits for the oldest: many more than the workers, so that a worker held up on a loaded
// machine, or a burst of batches (a dozen a tick on a level of 1,000 units), does not stop the
// game while the other workers have chunks done or waiting. Each holds only its batch (the
// records' stretches) and then its compressed bytes, a few percent of a chunk's text.
constexpr std::size_t QueuedChunks = 64;
std::size_t SpoolDepth(unsigned workers) { return std::max<std::size_t>(QueuedChunks, workers); }

}  // namespace

// The recorder's thread pool, made when the first task comes (from the game's thread only).
class ReplayRecorder::Workers final : public Platform::TaskScheduler {
 public:
  explicit Workers(unsigned threads) : m_threads(threads) {}
  void Enqueue(std::shared_ptr<Platform::Detail::TaskStateBase> task) override {
    if (!m_pool) m_pool = std::make_unique<Platform::ThreadPool>(m_threads);
    m_pool->Enqueue(std::move(task));
  }

 private:
  unsigned m_threads;
  std::unique_ptr<Platform::ThreadPool> m_pool;
};

// The bytes of snapshot batches, handed back by the workers once encoded: a checkpoint
// recording fills a batch every few ticks, and reusing their storage spares the game's thread
// the first touch of fresh pages.
class ReplayRecorder::BufferPool {
 public:
  // Keeps at most `kept` buffers.
  explicit BufferPool(std::size_t kept) : m_kept(kept) {}
  std::string Take() {
    {
      const std::lock_guard lock(m_mutex);
      if (!m_free.empty()) {
        std::string bytes = std::move(m_free.back());
        m_free.pop_back();
        return bytes;
      }
    }
    std::string bytes;
    bytes.reserve(DeflateSpool::ChunkBytes);
    return bytes;
  }
  void Give(std::string bytes) {
    bytes.clear();
    const std::lock_guard lock(m_mutex);
    if (m_free.size() < m_kept) m_free.push_back(std::move(bytes));
  }

 private:
  std::size_t m_kept;
  std::mutex m_mutex;
  std::vector<std::string> m_free;
};

ReplayRecorder::ReplayRecorder(std::filesystem::path folder, unsigned threads)
    : m_folder(std::move(folder)), m_workerCount(WorkerCount(threads)), m_workers(std::make_unique<Workers>(m_workerCount)),
      // As many as the two snapshot spools of a recording can have in flight; more would only
      // hold memory.
      m_batchBuffers(std::make_shared<BufferPool>(2 * (SpoolDepth(m_workerCount) + 1))) {
  if (m_folder.empty()) m_folder = ".";
  m_frameSpool = NewSpool();
  m_keys = NewSpool();
  m_values = NewSpool();
  m_calls = NewSpool();
}

ReplayRecorder::~ReplayRecorder() = default;

std::unique_ptr<DeflateSpool> ReplayRecorder::NewSpool() {
  return std::make_unique<DeflateSpool>(m_folder, RecordArchiveWriter::Level, m_workers.get(), SpoolDepth(m_workerCount));
}

void ReplayRecorder::BeginFrame() {
  m_event.clear();
  AppendVarint(m_event, Tag(EventFrame, WireType::Varint));
  AppendVarint(m_event, Wire::Int32Bits(m_frames));
}

void ReplayRecorder::AddFrameInput(const OneInput& input) {
  AppendLengthPrefix(m_event, EventInputs, input.ByteSizeLong());
  input.AppendToString(&m_event);
}

void ReplayRecorder::EndFrame() {
  AppendEvent(*m_frameSpool);
  ++m_frames;
}

void ReplayRecorder::AppendEvent(DeflateSpool& spool) {
  m_scratch.clear();
  AppendLengthPrefix(m_scratch, PlayerInputEvents, m_event.size());
  m_scratch += m_event;
  spool.Append(m_scratch);
}

void ReplayRecorder::SetPlayerCount(std::int32_t count) {
  if (m_frames > 0 || count < 1 || count > 16) throw std::logic_error("A recording's player count is 1 to 16, set before its first frame.");
  m_playerCount = count;
  m_otherPlayers.clear();
  for (std::int32_t player = 1; player < count; ++player) m_otherPlayers.push_back(NewSpool());
}

void ReplayRecorder::AddTriggerData(std::string_view key, std::string_view value) {
  m_scratch.clear();
  AppendLengthPrefix(m_scratch, TriggerKeys, key.size());
  m_scratch += key;
  m_keys->Append(m_scratch);
  m_scratch.clear();
  AppendLengthPrefix(m_scratch, TriggerValues, value.size());
  m_scratch += value;
  m_values->Append(m_scratch);
}

void ReplayRecorder::AddTriggerFunctionCall(std::string_view name, const std::string* returnValue) {
  const std::uint64_t size = LengthDelimitedSize(name.size()) + (returnValue ? LengthDelimitedSize(returnValue->size()) : 0);
  m_scratch.clear();
  AppendLengthPrefix(m_scratch, CallDataCalls, size);
  AppendLengthPrefix(m_scratch, CallName, name.size());
  m_scratch += name;
  if (returnValue) {
    AppendLengthPrefix(m_scratch, CallReturnValue, returnValue->size());
    m_scratch += *returnValue;
  }
  m_calls->Append(m_scratch);
  ++m_callCount;
}

std::int32_t ReplayRecorder::CheckPointCount(const std::string& name) const {
  for (const CheckPoint& checkPoint : m_checkPoints) {
    if (checkPoint.Name == name) return checkPoint.Count;
  }
  return 0;
}

void ReplayRecorder::AddEmptyCheckPoint(const std::string& name) {
  if (std::any_of(m_checkPoints.begin(), m_checkPoints.end(), [&](const CheckPoint& c) { return c.Name == name; })) return;
  m_checkPoints.insert(m_checkPoints.end(), CheckPoint{name, 0, NewSpool(), NewSpool(), {}})->Batch.Bytes = m_batchBuffers->Take();
}

void ReplayRecorder::AddCheckPoint(const std::string& name, std::int32_t hash,
                                   const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                                   const NonZeroRanges* nonZero) {
  auto found = std::find_if(m_checkPoints.begin(), m_checkPoints.end(), [&](const CheckPoint& c) { return c.Name == name; });
  if (found == m_checkPoints.end()) {
    found = m_checkPoints.insert(m_checkPoints.end(), CheckPoint{name, 0, NewSpool(), NewSpool(), {}});
    found->Batch.Bytes = m_batchBuffers->Take();
  }
  m_scratch.clear();
  AppendVarint(m_scratch, Wire::Int32Bits(hash));
  found->Hashes->Append(m_scratch);

  // One FrameSnapshot field: an EntitySnapshot per unit, its data the base64 of the record. The
  // base64 is written on a worker: here the record is only copied, without its zero runs.
  std::uint64_t frameSize = 0;
  for (const auto& [id, record] : snapshot) frameSize += LengthDelimitedSize(LengthDelimitedSize(Base64Size(record.size())));
  SnapshotBatch& batch = found->Batch;
  const std::size_t headStart = batch.Bytes.size();
  AppendLengthPrefix(batch.Bytes, CheckPointSnapshots, frameSize);
  batch.Runs.push_back({SnapshotBatch::Kept, static_cast<std::uint32_t>(batch.Bytes.size() - headStart)});
  batch.WholeSize += batch.Bytes.size() - headStart;
  for (const auto& [id, record] : snapshot) {
    if (nonZero) {
      // Told where its other bytes are: those stretches are copied as they are.
      m_ranges.clear();
      (*nonZero)(id, m_ranges);
      AppendStretches(batch.Bytes, record.data(), record.size(), m_ranges);
      batch.Runs.push_back({SnapshotBatch::Stretches, static_cast<std::uint32_t>(record.size())});
    } else {
      // Searched here, in a small buffer that stays in the cache, then appended in one piece.
      const std::size_t room = MaxWithoutZeroRuns(record.size());
      if (m_recordScratch.size() < room) m_recordScratch.resize(room);
      const char* end = WriteWithoutZeroRuns(m_recordScratch.data(), record.data(), record.size());
      batch.Bytes.append(m_recordScratch.data(), static_cast<std::size_t>(end - m_recordScratch.data()));
      batch.Runs.push_back({SnapshotBatch::WithoutZeroRuns, static_cast<std::uint32_t>(record.size())});
    }
    batch.WholeSize += record.size();
    if (batch.WholeSize >= DeflateSpool::ChunkBytes) FlushBatch(*found);
  }
  ++found->Count;
}

std::string_view ReplayRecorder::SnapshotBatch::Encode(const SnapshotBatch& batch, std::string& room, std::vector<RunOfA>& runs) {
  std::uint64_t size = 0;
  for (const auto& [kind, length] : batch.Runs) size += kind != Kept ? LengthDelimitedSize(LengthDelimitedSize(Base64Size(length))) : length;
  // Grown, never cleared: every byte of the text is written below.
  if (room.size() < size) room.resize(static_cast<std::size_t>(size));
  char* out = room.data();
  std::size_t at = 0;
  for (const auto& [kind, length] : batch.Runs) {
    if (kind == Kept) {
      std::memcpy(out, batch.Bytes.data() + at, length);
      out += length;
      at += length;
      continue;
    }
    const std::size_t text = Base64Size(length);
    out = Wire::PutLengthPrefix(out, SnapshotEntities, LengthDelimitedSize(text));
    out = Wire::PutLengthPrefix(out, EntityData, text);
    Base64Writer writer(out);
    writer.NoteRuns(&runs, room.data());
    if (kind == Stretches) {
      at += WriteBase64OfStretches(writer, batch.Bytes.data() + at, length);
    } else {
      at += WriteBase64WithoutZeroRuns(writer, batch.Bytes.data() + at, length);
    }
    out = writer.Finish();
  }
  return std::string_view(room.data(), static_cast<std::size_t>(size));
}

void ReplayRecorder::FlushBatch(CheckPoint& checkPoint) {
  if (checkPoint.Batch.Runs.empty()) return;
  auto batch = std::make_shared<SnapshotBatch>(std::move(checkPoint.Batch));
  checkPoint.Batch = SnapshotBatch{};
  checkPoint.Batch.Bytes = m_batchBuffers->Take();
  checkPoint.Snapshots->AppendMade([batch, pool = m_batchBuffers](std::string& room, std::vector<RunOfA>& runs) {
    const std::string_view encoded = SnapshotBatch::Encode(*batch, room, runs);
    pool->Give(std::move(batch->Bytes));
    return encoded;
  });
}

void ReplayRecorder::Save(const std::filesystem::path& path, const MapData& mapData) {
  if (m_saved) throw std::logic_error("The recording was saved already.");
  m_saved = true;
  RecordArchiveWriter writer;
  std::string head;

  // The spools' sizes are known once they are finished.
  for (DeflateSpool* spool : {m_frameSpool.get(), m_keys.get(), m_values.get(), m_calls.get()}) spool->Finish();
  for (const auto& spool : m_otherPlayers) spool->Finish();

  // 1: each player's events (one player's, but for a game of several).
  AppendLengthPrefix(head, RecordInputs, m_frameSpool->Size());
  writer.AddBytes(head);
  writer.AddSpool(*m_frameSpool);
  for (const auto& spool : m_otherPlayers) {
    head.clear();
    AppendLengthPrefix(head, RecordInputs, spool->Size());
    writer.AddBytes(head);
    writer.AddSpool(*spool);
  }

  // 2: one map entry per checkpoint: its name, then its hashes (packed) and snapshots.
  for (CheckPoint& checkPoint : m_checkPoints) {
    FlushBatch(checkPoint);
    checkPoint.Hashes->Finish();
    checkPoint.Snapshots->Finish();
    const std::uint64_t hashes = checkPoint.Hashes->Size();
    const std::uint64_t value = (hashes > 0 ? LengthDelimitedSize(hashes) : 0) + checkPoint.Snapshots->Size();
    head.clear();
    AppendLengthPrefix(head, RecordCheckPoints, LengthDelimitedSize(checkPoint.Name.size()) + LengthDelimitedSize(value));
    AppendLengthPrefix(head, EntryKey, checkPoint.Name.size());
    head += checkPoint.Name;
    AppendLengthPrefix(head, EntryValue, value);
    if (hashes > 0) AppendLengthPrefix(head, CheckPointHashes, hashes);
    writer.AddBytes(head);
    writer.AddSpool(*checkPoint.Hashes);
    writer.AddSpool(*checkPoint.Snapshots);
  }

  // 3: the level.
  std::string level;
  if (!mapData.SerializeToString(&level)) throw ReplayFileError("The level of the recording cannot be serialised.");
  head.clear();
  AppendLengthPrefix(head, RecordMapData, level.size());
  writer.AddBytes(head);
  writer.AddCompressed(level);
  level = std::string();

  // 4: the trigger-data log, keys before values.
  const std::uint64_t triggerData = m_keys->Size() + m_values->Size();
  head.clear();
  AppendLengthPrefix(head, RecordContextData, LengthDelimitedSize(triggerData));
  AppendLengthPrefix(head, ContextTriggerData, triggerData);
  writer.AddBytes(head);
  writer.AddSpool(*m_keys);
  writer.AddSpool(*m_values);

  // 5: the logged calls, when there are any.
  if (m_callCount > 0) {
    head.clear();
    AppendLengthPrefix(head, RecordCallData, m_calls->Size());
    writer.AddBytes(head);
    writer.AddSpool(*m_calls);
  }
  writer.Save(path);
}

}  // namespace VORN::Engine::Simulation
