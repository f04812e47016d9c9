#pragma once
// RecordArchiveWriter: writes a replay archive, the zip with one entry "record.bytes", from
// pieces of the record given in order: short byte runs (field tags and lengths, small fields),
// whole fields compressed in memory, and finished DeflateSpools. The pieces are already Deflate
// data, so libzip copies the entry from a streaming source without compressing it again and the
// record is never held whole: a record of any size is written in the memory of its pieces'
// buffers. Sizes past 4 GB get zip64 fields.
//
// The spools must outlive Save or ToArchive.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Engine/Simulation/Replay/DeflateSpool.h"

namespace VORN::Engine::Simulation {

class RecordArchiveWriter {
 public:
  // The compression level of every replay written (fast: the checkpoints of a recording run to
  // gigabytes and compress well at any level).
  static constexpr int Level = 3;

  // Bytes taken as they stand (stored blocks: for the short runs between spools).
  void AddBytes(std::string_view bytes);
  // Bytes compressed now, in memory (a whole small field).
  void AddCompressed(std::string_view bytes);
  // A finished spool's data, read when the archive is written.
  void AddSpool(DeflateSpool& spool);

  std::uint64_t Size() const noexcept { return m_size; }  // uncompressed bytes of the entry

  // Writes the archive to `path`, replacing a file there only once the whole archive is written.
  // Raises ReplayFileError on failure, also when a spool failed while it was filled.
  void Save(const std::filesystem::path& path);
  // The archive's bytes, as Save writes them.
  std::string ToArchive();

 private:
  struct Compressed {
    std::string Bytes;
  };
  using Piece = std::variant<Compressed, DeflateSpool*>;
  struct EntrySource;  // the libzip source that reads the pieces in order

  void Check() const;

  std::vector<Piece> m_pieces;
  std::uint64_t m_size = 0;
  std::uint64_t m_compressedSize = 0;
  std::uint32_t m_crc = 0;
};

}  // namespace VORN::Engine::Simulation
