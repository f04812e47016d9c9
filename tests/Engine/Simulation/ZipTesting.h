#pragma once
// The frame of a zip archive of one "record.bytes" entry, written by hand for the replay tests
// that need an archive no zip library writes (gigabytes made on the fly, damaged entries): the
// local header before the entry's stored bytes and the central directory with its end record
// after them. No zip64 fields: sizes below 4 GB.

#include <cstdint>
#include <string>

namespace VORN::Engine::Simulation::Testing {

inline void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

struct OneEntryZip {
  std::string head;  // before the entry's stored bytes
  std::string tail;  // after them
};

// `method` 0 (stored) or 8 (Deflate); `stored` bytes in the archive hold `size` bytes of
// content whose CRC-32 is `crc`.
inline OneEntryZip OneEntryZipFrame(std::uint16_t method, std::uint32_t crc, std::uint64_t stored, std::uint64_t size) {
  const std::string name = "record.bytes";
  auto header = [&](std::uint32_t signature, bool central) {
    std::string out;
    PutLittleEndian(out, signature, 4);
    if (central) PutLittleEndian(out, 20, 2);
    PutLittleEndian(out, 20, 2);
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, method, 2);
    PutLittleEndian(out, 0, 4);  // time and date
    PutLittleEndian(out, crc, 4);
    PutLittleEndian(out, stored, 4);
    PutLittleEndian(out, size, 4);
    PutLittleEndian(out, name.size(), 2);
    PutLittleEndian(out, 0, 2);
    if (central) {
      PutLittleEndian(out, 0, 2);
      PutLittleEndian(out, 0, 2);
      PutLittleEndian(out, 0, 2);
      PutLittleEndian(out, 0, 4);
      PutLittleEndian(out, 0, 4);  // the local header's offset
    }
    return out + name;
  };
  OneEntryZip zip{header(0x04034b50, false), header(0x02014b50, true)};
  const std::uint64_t directory = zip.tail.size();
  const std::uint64_t directoryOffset = zip.head.size() + stored;
  PutLittleEndian(zip.tail, 0x06054b50, 4);
  PutLittleEndian(zip.tail, 0, 4);
  PutLittleEndian(zip.tail, 1, 2);
  PutLittleEndian(zip.tail, 1, 2);
  PutLittleEndian(zip.tail, directory, 4);
  PutLittleEndian(zip.tail, directoryOffset, 4);
  PutLittleEndian(zip.tail, 0, 2);
  return zip;
}

}  // namespace VORN::Engine::Simulation::Testing
