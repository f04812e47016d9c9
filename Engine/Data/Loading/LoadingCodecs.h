#pragma once
// Codecs the level loader applies to the files it reads: gzip streams, UTF-8 text and generic
// JSON values. Each bounds what it produces, since its input comes from outside.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace VORN::Engine::QVBridge {

using JsonValue = nlohmann::ordered_json;

// A level file that cannot be used as it stands: the load ends with this error.
class LevelLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest file the loader reads whole, and the largest text a gzip stream may expand to.
inline constexpr std::size_t MaxLevelFileBytes = 256u << 20;
// JSON values nest at most this deep.
inline constexpr int MaxJsonDepth = 512;

// The gzip stream (RFC 1952) of `bytes`.
std::string GzipCompress(std::string_view bytes);
// The content of a gzip stream. Throws LevelLoadError naming `file` when the stream is not a
// valid gzip stream, is cut short, has data after its end, or expands beyond MaxLevelFileBytes.
std::string GzipDecompress(std::string_view bytes, std::string_view file);

// UTF-8 bytes as text: a byte-order mark at the start is dropped; the rest is kept unchanged.
std::string DecodeUtf8(std::string bytes);

// Parses JSON text. Throws nlohmann::json::exception on malformed text and on nesting deeper
// than MaxJsonDepth.
JsonValue ParseJsonText(std::string_view text);

}  // namespace VORN::Engine::QVBridge
