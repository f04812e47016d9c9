#pragma once
// Digests and signatures of downloaded content: SHA-256 in lowercase hex (of bytes: see
// platform/codec/Hex.h; of files here), and Ed25519 signatures checked under a raw 32-byte
// public key given in hex.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/codec/Hex.h"

namespace VORN::Platform {

// The SHA-256 digest of the regular file at `path`, read in pieces; nothing when it cannot be
// read or holds more than `limit` bytes (also when it grows past the limit while it is read).
std::optional<std::string> Sha256HexOfFile(const std::filesystem::path& path, std::uintmax_t limit);

// True when `signatureHex` (lowercase hex of 64 bytes) is a valid Ed25519 signature of `message`
// under `publicKeyHex` (lowercase hex of the raw 32-byte key). Malformed hex or keys are false.
bool VerifyEd25519(std::string_view message, std::string_view signatureHex, std::string_view publicKeyHex);

}  // namespace VORN::Platform
