#pragma once
// QuickDeflate: a fast raw Deflate encoder for a recording's checkpoint snapshots, text that is
// mostly long runs of one character (the base64 of zero bytes) between short stretches of
// base64 that repeat from unit to unit.
//
// One greedy pass: a stretch of four 'A's or more, or a run of the byte before, is taken as
// matches at distance 1, measured sixteen bytes at a time (or not read at all, where the caller
// names it) and never hashed; otherwise the position's four bytes are looked up in a table of
// the last place they were seen (one candidate, no chains), and a match stops before a stretch
// of 'A's. The tokens go into one block
// with Huffman codes made for them (stored blocks when that is shorter), and the data ends on a
// sync flush, an empty stored block at a byte boundary, as zlib's Z_SYNC_FLUSH ends it; no
// back-reference reaches before the data's start. So a piece it writes can follow or precede
// any other such piece in one Deflate stream, and can be inflated on its own with an empty
// window. The output depends only on the input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace VORN::Engine::Simulation {

// Bytes [Start, Start + Length) of the data that are all 'A', known to whoever wrote them.
struct RunOfA {
  std::uint32_t Start;
  std::uint32_t Length;
};

// Replaces `out` with the Deflate data of the `size` bytes at `data` (size may be 0); returns
// their CRC-32 (as RunCrc32 gives it from 0), summed in the same pass. `runs`, in order and
// apart, name stretches of 'A' that are then coded and summed without being read: their bytes
// need not even be written (a writer of base64 knows where it would write the text of zero
// bytes, and leaves it out). The output is the same with or without them. Runs shorter than
// four bytes, past the data or out of order are ignored.
std::uint32_t QuickDeflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::span<const RunOfA> runs = {});

}  // namespace VORN::Engine::Simulation
