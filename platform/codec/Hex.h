#pragma once
// Hex text and SHA-256 digests, shared by the content checks, the stand-ins and the level
// packages: lowercase hex both ways and the SHA-256 of bytes, raw or in hex.

#include <optional>
#include <string>
#include <string_view>

namespace VORN::Platform {

// Lowercase hex of `bytes`.
std::string ToHex(std::string_view bytes);
// The bytes of lowercase hex text; nothing when the text is not an even run of [0-9a-f].
std::optional<std::string> FromLowercaseHex(std::string_view hex);
// True when `text` is exactly 64 lowercase hex digits (the form of a SHA-256 digest).
bool IsSha256Hex(std::string_view text);

// The SHA-256 digest of `bytes`: its 32 raw bytes, or lowercase hex. Throw std::runtime_error
// when the digest is not available.
std::string Sha256(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);

}  // namespace VORN::Platform
