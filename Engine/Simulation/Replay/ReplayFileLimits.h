#pragma once
// The bounds a replay is read within, and the error of a replay that cannot be read or written.
//
// Replays are shared between players, so a file is read as hostile input. The reader keeps only
// what a replay needs (the level, the commands, the logs and the checkpoint hashes, in compact
// form) and passes over everything else without keeping it; these bounds cap what it keeps and
// how long it reads, so that the memory of reading any replay stays a small multiple of what it
// keeps. Every one can be set (`vorn replay` has options for the first four).

#include <cstdint>
#include <stdexcept>
#include <string>

namespace VORN::Engine::Simulation {

// A replay that cannot be read or written: not a file, not a zip archive, over a bound, no
// record entry. The message names the file and the reason.
class ReplayFileError : public std::runtime_error {
 public:
  explicit ReplayFileError(const std::string& message) : std::runtime_error(message) {}
};

struct ReplayFileLimits {
  // The archive itself. It is read from disk as needed, never whole.
  std::uint64_t MaxFileBytes = std::uint64_t{64} << 30;
  // Entries of any name in the archive.
  std::int64_t MaxEntries = 64;
  // "record.bytes", uncompressed: bounds the time of a read (a checkpoint recording holds about
  // 30 KB per unit and tick, so a long game with many units runs to hundreds of gigabytes).
  std::uint64_t MaxRecordBytes = std::uint64_t{1} << 40;
  // Input events of all players together (72 hours of single-player play at 16 ticks per
  // second); events without commands count too.
  std::int64_t MaxInputEvents = std::int64_t{1} << 22;

  // Player slots (`inputs` entries): the most a multiplayer game launches.
  std::int32_t MaxPlayers = 16;
  // Frame numbers run from 0 to MaxFrames - 1 (145 hours at 32 ticks per second); a checkpoint
  // holds at most one hash and one snapshot per frame.
  std::int32_t MaxFrames = 1 << 24;
  // One input event on the wire.
  std::uint64_t MaxEventBytes = std::uint64_t{1} << 20;
  // The level (`map_data`, all its fields together): its data as the level loader bounds a
  // level file, its side files each to the loader's bound for their kind, and this for all.
  std::uint64_t MaxMapDataBytes = std::uint64_t{512} << 20;
  // Checkpoint names, and the bytes of one name.
  std::int32_t MaxCheckPoints = 16;
  std::uint64_t MaxCheckPointNameBytes = 1024;
  // One frame's unit snapshot (about 7,000 units, many times what a level holds at once), read
  // only to report a mismatch.
  std::uint64_t MaxFrameSnapshotBytes = std::uint64_t{128} << 20;
  // The trigger-data log and the logged function calls: entries (keys and values count once
  // each) and bytes of each, all together.
  std::int64_t MaxLogEntries = std::int64_t{1} << 24;
  std::uint64_t MaxLogBytes = std::uint64_t{256} << 20;
};

}  // namespace VORN::Engine::Simulation
