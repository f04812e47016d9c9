#include "Engine/Data/Loading/LoadingCodecs.h"

#include <zlib.h>

#include <climits>

namespace VORN::Engine::QVBridge {

std::string GzipCompress(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start the compressor");
  }
  std::string out;
  out.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("gzip: compression failed");
  return out;
}

std::string GzipDecompress(std::string_view bytes, std::string_view file) {
  const std::string prefix = "Invalid gzip stream in " + std::string(file) + ": ";
  if (bytes.size() > UINT_MAX) throw LevelLoadError(prefix + "too large");
  z_stream stream{};
  if (inflateInit2(&stream, 16 + 15) != Z_OK) throw LevelLoadError(prefix + "cannot start the decompressor");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[1 << 16];
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      const std::string reason = stream.msg ? stream.msg : (result == Z_BUF_ERROR ? "the stream is cut short" : "damaged data");
      inflateEnd(&stream);
      throw LevelLoadError(prefix + reason);
    }
    const std::size_t produced = sizeof buffer - stream.avail_out;
    if (out.size() + produced > MaxLevelFileBytes) {
      inflateEnd(&stream);
      throw LevelLoadError(prefix + "expands to more than " + std::to_string(MaxLevelFileBytes >> 20) + " MiB");
    }
    out.append(buffer, produced);
    if (result == Z_OK && produced == 0 && stream.avail_in == 0) {
      inflateEnd(&stream);
      throw LevelLoadError(prefix + "the stream is cut short");
    }
  }
  const bool trailing = stream.avail_in != 0;
  inflateEnd(&stream);
  if (trailing) throw LevelLoadError(prefix + "data after the end of the stream");
  return out;
}

std::string DecodeUtf8(std::string bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes.erase(0, 3);
  }
  return bytes;
}

JsonValue ParseJsonText(std::string_view text) {
  JsonValue::parser_callback_t limitDepth = [](int depth, JsonValue::parse_event_t, JsonValue&) {
    if (depth > MaxJsonDepth) {
      throw JsonValue::out_of_range::create(406, "JSON nested deeper than " + std::to_string(MaxJsonDepth), nullptr);
    }
    return true;
  };
  return JsonValue::parse(text.begin(), text.end(), limitDepth);
}

}  // namespace VORN::Engine::QVBridge
