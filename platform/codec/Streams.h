#pragma once
// Byte-stream codecs shared by the RPC client and its server stand-in, the content patch, the Lua
// host's stored script files and the published level packages: gzip (RFC 1952, deflate at the
// default level) and AES-256-CBC with PKCS7 padding, optionally through gzip.
//
// Everything here reads bytes that may come off the network, so inflation is bounded: a stream
// that would inflate past `maxOutputBytes` fails like a stream that is not gzip at all.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace VORN::Platform::Codec {

// Raised for data that is not gzip, inflates past its bound, or does not decrypt.
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The default bound on inflated sizes (64 MiB): replies, patches and packages stay below it.
inline constexpr std::size_t DefaultMaxInflatedBytes = std::size_t{64} << 20;

// A configured AES-256 cipher: the caller's key (32 bytes) and IV (16 bytes); CBC, PKCS7.
struct AesCipher {
  std::string key;
  std::string iv;
};

std::string Gzip(std::span<const std::byte> data);
std::string Gzip(std::string_view data);

// The inflated bytes of one gzip member; raises StreamError on anything else (trailing bytes
// after the member included, so a truncated or padded stream is never half believed).
std::string Gunzip(std::string_view data, std::size_t maxOutputBytes = DefaultMaxInflatedBytes);

// AES(gzip(data)) when `gzip`, else AES(data). Raises StreamError on a key or IV of the wrong size.
std::string AesEncrypt(const AesCipher& aes, std::string_view data, bool gzip);
// gunzip(AES-decrypt(data)) when `gzip`, else AES-decrypt(data). Raises StreamError on a wrong
// key, bad padding, a length that is not whole blocks, or (with `gzip`) data that is not gzip.
std::string AesDecrypt(const AesCipher& aes, std::string_view data, bool gzip,
                       std::size_t maxOutputBytes = DefaultMaxInflatedBytes);

}  // namespace VORN::Platform::Codec
