#include "Engine/Simulation/Replay/DeflateSpool.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "Engine/Simulation/Replay/ReplayFileLimits.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

constexpr std::size_t BufferBytes = std::size_t{1} << 18;

}  // namespace

DeflateSpool::DeflateSpool(const std::filesystem::path& folder, int level) {
  std::string pattern = (folder / ".vorn-recording-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    throw ReplayFileError("Cannot make a temporary file for the recording in " + folder.generic_string() + ": " +
                          std::generic_category().message(errno));
  }
  ::unlink(pattern.c_str());
  m_file = ::fdopen(fd, "w+b");
  if (!m_file) {
    ::close(fd);
    throw ReplayFileError("Cannot open a temporary file for the recording in " + folder.generic_string() + ".");
  }
  // Raw Deflate: no zlib header or trailer, as a zip entry holds it.
  if (deflateInit2(&m_stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    std::fclose(m_file);
    throw ReplayFileError("Cannot start the compressor of the recording.");
  }
  m_streamReady = true;
  m_input.reserve(BufferBytes);
  m_output.resize(BufferBytes);
}

DeflateSpool::~DeflateSpool() {
  if (m_streamReady) deflateEnd(&m_stream);
  if (m_file) std::fclose(m_file);
}

void DeflateSpool::Fail(const std::string& reason) {
  if (!m_error.empty()) return;
  m_error = reason;
  Platform::Log::Error("Recording the replay failed: " + reason);
}

void DeflateSpool::Compress(const std::uint8_t* data, std::size_t size, int flush) {
  if (!m_error.empty()) return;
  m_crc = static_cast<std::uint32_t>(crc32_z(m_crc, data, size));
  m_stream.next_in = const_cast<Bytef*>(data);
  m_stream.avail_in = 0;
  std::size_t left = size;
  do {
    // avail_in is 32 bits wide: feed large inputs in parts.
    if (m_stream.avail_in == 0 && left > 0) {
      const std::size_t part = std::min<std::size_t>(left, std::numeric_limits<uInt>::max());
      m_stream.avail_in = static_cast<uInt>(part);
      left -= part;
    }
    m_stream.next_out = m_output.data();
    m_stream.avail_out = static_cast<uInt>(m_output.size());
    const int result = deflate(&m_stream, left > 0 ? Z_NO_FLUSH : flush);
    if (result == Z_STREAM_ERROR) {
      Fail("the compressor failed.");
      return;
    }
    const std::size_t produced = m_output.size() - m_stream.avail_out;
    if (produced > 0 && std::fwrite(m_output.data(), 1, produced, m_file) != produced) {
      Fail(std::string("cannot write its temporary file: ") + std::strerror(errno));
      return;
    }
    m_compressedSize += produced;
  } while (m_stream.avail_in > 0 || left > 0 || m_stream.avail_out == 0);
}

void DeflateSpool::Append(std::string_view bytes) {
  if (m_finished || bytes.empty()) return;
  m_size += bytes.size();
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (m_input.size() + bytes.size() <= BufferBytes) {
    m_input.insert(m_input.end(), data, data + bytes.size());
    if (m_input.size() == BufferBytes) {
      Compress(m_input.data(), m_input.size(), Z_NO_FLUSH);
      m_input.clear();
    }
    return;
  }
  if (!m_input.empty()) {
    Compress(m_input.data(), m_input.size(), Z_NO_FLUSH);
    m_input.clear();
  }
  Compress(data, bytes.size(), Z_NO_FLUSH);
}

void DeflateSpool::Finish() {
  if (m_finished) return;
  m_finished = true;
  Compress(m_input.data(), m_input.size(), Z_SYNC_FLUSH);
  m_input.clear();
  m_input.shrink_to_fit();
  if (m_error.empty() && std::fflush(m_file) != 0) Fail(std::string("cannot write its temporary file: ") + std::strerror(errno));
  deflateEnd(&m_stream);
  m_streamReady = false;
}

bool DeflateSpool::Rewind() { return m_error.empty() && std::fseek(m_file, 0, SEEK_SET) == 0; }

std::int64_t DeflateSpool::Read(void* out, std::size_t size) {
  const std::size_t got = std::fread(out, 1, size, m_file);
  if (got < size && std::ferror(m_file)) return -1;
  return static_cast<std::int64_t>(got);
}

}  // namespace VORN::Engine::Simulation
