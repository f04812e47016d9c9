#pragma once
// Base64 text (standard alphabet, with padding) of bytes: how replays store unit snapshots and
// how relay datagrams carry frame inputs. Decoding is QVBridge::DecodeBase64.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Simulation/Replay/QuickDeflate.h"

namespace VORN::Engine::Simulation {

std::string EncodeBase64(std::string_view bytes);
// Appends the text of `size` bytes at `data` to `out`.
void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t size);
// Characters of the text of `size` bytes.
constexpr std::size_t Base64Size(std::size_t size) noexcept { return (size + 2) / 3 * 4; }

// Writes the text of bytes that come in pieces, runs of zero bytes given by their length alone
// (a unit record is mostly zero bytes, kept without them until its text is written), into room
// for the whole text: the text is the same as of the pieces' bytes in one run.
class Base64Writer {
 public:
  explicit Base64Writer(char* out) noexcept : m_out(out) {}
  void Bytes(const std::uint8_t* data, std::size_t size) noexcept;
  void Zeros(std::size_t count);
  // Notes in `runs` (as offsets from `base`) the stretches of 'A' that Zeros would write, and
  // leaves them unwritten: the compressor, told them, neither reads them nor needs them there.
  void NoteRuns(std::vector<RunOfA>* runs, const char* base) noexcept {
    m_runs = runs;
    m_base = base;
  }
  // Writes the last characters (with padding); returns the end of the text.
  char* Finish() noexcept;

 private:
  void Take(std::uint8_t byte) noexcept;
  char* m_out;
  std::uint8_t m_pending[3] = {};
  std::size_t m_count = 0;  // bytes of the group being filled
  std::vector<RunOfA>* m_runs = nullptr;
  const char* m_base = nullptr;
};

}  // namespace VORN::Engine::Simulation
