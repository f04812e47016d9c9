#pragma once
// DeflateSpool: an anonymous temporary file that takes bytes as they come and keeps them as raw
// Deflate data (no header, no final block), with the count and the CRC-32 of what went in: one
// piece of a zip entry that is streamed to disk while a game runs.
//
// Finish ends the data at a byte boundary with a sync flush, so that finished spools and stored
// blocks can follow one another and together make one Deflate stream (an empty final block
// closes it). The compressed bytes depend only on what was appended and the level, never on
// timing. The file is unlinked as soon as it is created, so nothing is left behind whichever way
// the program ends.
//
// A failure to write (a full disk) does not stop the game: it is kept in Error(), logged once,
// and every later Append is dropped; whoever assembles the spool reports it.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::Engine::Simulation {

class DeflateSpool {
 public:
  // The temporary file goes in `folder`; raises ReplayFileError when it cannot be made there.
  DeflateSpool(const std::filesystem::path& folder, int level);
  ~DeflateSpool();
  DeflateSpool(const DeflateSpool&) = delete;
  DeflateSpool& operator=(const DeflateSpool&) = delete;

  void Append(std::string_view bytes);
  // Ends the data at a byte boundary; nothing can be appended afterwards.
  void Finish();

  std::uint64_t Size() const noexcept { return m_size; }  // bytes appended
  std::uint32_t Crc() const noexcept { return m_crc; }
  std::uint64_t CompressedSize() const noexcept { return m_compressedSize; }
  const std::string& Error() const noexcept { return m_error; }

  // Reading the compressed bytes back, in order, after Finish: Rewind, then Read until it
  // answers 0. Read answers -1 when the file cannot be read.
  bool Rewind();
  std::int64_t Read(void* out, std::size_t size);

 private:
  void Compress(const std::uint8_t* data, std::size_t size, int flush);
  void Fail(const std::string& reason);

  std::FILE* m_file = nullptr;
  z_stream m_stream{};
  bool m_streamReady = false;
  bool m_finished = false;
  std::vector<std::uint8_t> m_input;   // appended bytes not yet compressed
  std::vector<std::uint8_t> m_output;  // compressor output buffer
  std::uint64_t m_size = 0;
  std::uint64_t m_compressedSize = 0;
  std::uint32_t m_crc = 0;
  std::string m_error;
};

}  // namespace VORN::Engine::Simulation
