#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace VORN::Engine::Simulation {

// Inflates raw Deflate data on several threads, giving exactly the bytes and the outcome of one
// inflate run over it from start to end.
//
// A recording's Deflate data is a row of pieces, each compressed with a fresh stream and ended on
// a sync flush (an empty stored block: the bytes 00 00 FF FF, at a byte boundary), so no
// back-reference reaches into a piece from before it. The data is read in order and cut after
// each such marker; every piece is inflated on a worker with an empty window while the calling
// thread passes the output on in order. A piece's output counts only where the run so far ended
// exactly at the piece's start on a block boundary and the piece inflated without fault. Anything
// else (the marker was part of compressed data or of a stored block's bytes, a back-reference
// reaches before the piece, the data is damaged) is inflated again on the calling thread, going
// on from where the run stands, which is what a single inflate would have done; so damaged data
// gives the same bytes up to the fault and the same message.
//
// Memory stays bounded whatever the input: the compressed bytes read ahead, the pieces waiting
// and the output each piece holds before its turn all have ceilings.
class PieceInflater {
 public:
  struct Io {
    // Reads the next compressed bytes into `out` (at most `size`): their count, 0 at the end,
    // -1 with `error` set when the read fails. Called on a thread of the inflater's own.
    std::function<std::int64_t(void* out, std::size_t size, std::string& error)> Read;
    // Takes the next output bytes, in order, with their CRC-32 (as RunCrc32 gives it from 0),
    // on the calling thread: an error ends the run with it. May throw, which ends the run too
    // (the threads are stopped and joined first).
    std::function<std::string(const char* data, std::size_t size, std::uint32_t crc)> Emit;
    // The message for damaged data, given zlib's reason.
    std::function<std::string(const std::string& why)> Damaged;
  };

  // The compressed bytes read at a time (a failing read ends the data where it fails).
  static constexpr std::size_t ReadBytes = std::size_t{1} << 18;

  // Inflates the whole data on the calling thread and `workers` more: the error that ended it,
  // empty when the Deflate data ended properly. A read error counts only where the inflate would
  // have needed the bytes it failed to give.
  static std::string Run(const Io& io, unsigned workers);
};

}  // namespace VORN::Engine::Simulation
