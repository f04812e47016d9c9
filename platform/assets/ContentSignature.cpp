/*
 * Hashes files with SHA-256 and checks Ed25519 signatures through OpenSSL's EVP interface. A file
 * digest runs on one context: NewSha256 sets it up, Sha256HexOfFile feeds it piece by piece, and
 * Finish closes it and turns the digest into hex. Failures come back as an empty optional or
 * false, and the OpenSSL objects sit in unique_ptrs so that every early return frees them.
 */
#include "platform/assets/ContentSignature.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace VORN::Platform {
namespace {

struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

constexpr std::size_t Ed25519KeyBytes = 32;
constexpr std::size_t Ed25519SignatureBytes = 64;

MdContext NewSha256() {
  MdContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return nullptr;
  return context;
}

std::optional<std::string> Finish(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1) return std::nullopt;
  return ToHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace

std::optional<std::string> Sha256HexOfFile(const std::filesystem::path& path, std::uintmax_t limit) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  MdContext context = NewSha256();
  if (!context) return std::nullopt;
  std::vector<char> buffer(1 << 16);
  std::uintmax_t total = 0;
  // The last, short read sets the stream's fail state but still delivers bytes, so gcount decides
  // how much is hashed. The limit is tested before hashing: with a limit of 10, a file of 10 bytes
  // passes and one of 11 yields nothing.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    total += got;
    if (total > limit) return std::nullopt;  // larger than allowed, or growing while read
    if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), got) != 1) return std::nullopt;
  }
  // The loop also ends on a read error; without this test the digest of a truncated file would be
  // returned.
  if (in.bad()) return std::nullopt;
  return Finish(context.get());
}

bool VerifyEd25519(std::string_view message, std::string_view signatureHex, std::string_view publicKeyHex) {
  const std::optional<std::string> key = FromLowercaseHex(publicKeyHex);
  const std::optional<std::string> signature = FromLowercaseHex(signatureHex);
  if (!key || key->size() != Ed25519KeyBytes || !signature || signature->size() != Ed25519SignatureBytes) {
    return false;
  }
  std::unique_ptr<EVP_PKEY, KeyFree> publicKey(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()), key->size()));
  if (!publicKey) return false;
  MdContext context(EVP_MD_CTX_new());
  // The digest type must stay null because Ed25519 does its own hashing; for the same reason the
  // message goes through the one-shot EVP_DigestVerify below.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace VORN::Platform
