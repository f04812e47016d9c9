/*
 * Turns whole in-memory byte strings into gzip or AES-256-CBC data and back, raising StreamError
 * on failure. RunCipher does the AES work in both directions, while Gzip and Gunzip feed zlib in
 * slices of at most Chunk bytes. Encryption compresses first and decryption undoes the steps in
 * reverse, so both sides must agree on the gzip flag. Cipher contexts and zlib streams live within
 * one call, so no state is shared between calls.
 */
#include "platform/codec/Streams.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <memory>

namespace VORN::Platform::Codec {
namespace {

// zlib's window bits for the gzip wrapper (15 + 16); inflate with +32 would also take zlib
// streams, which a gzip reader must refuse.
constexpr int GzipWindowBits = 15 + 16;
constexpr std::size_t Chunk = 64 * 1024;

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// EVP_CipherInit_ex takes bare pointers without lengths, so a key or IV that is too short would be
// read past its end. The sizes are therefore checked before either pointer is handed over.
void CheckCipher(const AesCipher& aes) {
  if (aes.key.size() != 32) {
    throw StreamError("AES-256 needs a 32-byte key, not " + std::to_string(aes.key.size()) + " bytes");
  }
  if (aes.iv.size() != 16) {
    throw StreamError("AES needs a 16-byte IV, not " + std::to_string(aes.iv.size()) + " bytes");
  }
}

std::string RunCipher(const AesCipher& aes, std::string_view data, bool encrypt) {
  CheckCipher(aes);
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) throw StreamError("cannot create a cipher context");
  const auto* key = reinterpret_cast<const unsigned char*>(aes.key.data());
  const auto* iv = reinterpret_cast<const unsigned char*>(aes.iv.data());
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1) {
    throw StreamError("cannot initialise AES-256-CBC");
  }
  if (!encrypt && data.size() % 16 != 0) {
    throw StreamError("the ciphertext is not a whole number of AES blocks");
  }
  // PKCS7 adds 1 to 16 bytes, so the input size plus one block is enough in both directions.
  // Encrypting 20 bytes allocates 36: the update writes 16, the final call writes 16 more, and the
  // string is cut to 32.
  std::string out(data.size() + 16, '\0');
  int written = 0;
  int total = 0;
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  // EVP takes int lengths: feed the data in slices so inputs past 2 GiB stay correct.
  std::size_t offset = 0;
  while (offset < data.size()) {
    const std::size_t slice = std::min<std::size_t>(data.size() - offset, std::size_t{1} << 30);
    if (EVP_CipherUpdate(context.get(), target + total, &written,
                         reinterpret_cast<const unsigned char*>(data.data() + offset), static_cast<int>(slice)) != 1) {
      throw StreamError("AES failed");
    }
    total += written;
    offset += slice;
  }
  // When decrypting, EVP holds back the last block until this call, which checks its padding and
  // strips it, so the plaintext is incomplete before this point.
  if (EVP_CipherFinal_ex(context.get(), target + total, &written) != 1) {
    throw StreamError(encrypt ? "AES failed" : "the data does not decrypt under this key (bad padding)");
  }
  total += written;
  out.resize(static_cast<std::size_t>(total));
  return out;
}

}  // namespace

std::string Gzip(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw StreamError("cannot start gzip");
  }
  std::string out;
  out.resize(deflateBound(&stream, static_cast<uLong>(std::min<std::size_t>(data.size(), Chunk))) + 32);
  std::size_t consumed = 0;
  int status = Z_OK;
  // The body runs at least once, so empty input still gets Z_FINISH and yields a complete gzip
  // member with no content.
  do {
    const std::size_t slice = std::min<std::size_t>(data.size() - consumed, Chunk);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
    stream.avail_in = static_cast<uInt>(slice);
    consumed += slice;
    const int flush = consumed == data.size() ? Z_FINISH : Z_NO_FLUSH;
    // A non-zero avail_out means deflate has taken the whole slice, so next_in may move on. On the
    // last slice the calls go on until Z_STREAM_END, since the trailer may still be waiting for
    // space.
    do {
      const std::size_t used = stream.total_out;
      if (out.size() - used < Chunk) out.resize(out.size() + Chunk);
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      stream.avail_out = static_cast<uInt>(out.size() - used);
      status = deflate(&stream, flush);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status == Z_OK));
  } while (consumed < data.size());
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw StreamError("gzip failed");
  return out;
}

std::string Gzip(std::span<const std::byte> data) {
  return Gzip(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string Gunzip(std::string_view data, std::size_t maxOutputBytes) {
  // A gzip member has a 10-byte header and an 8-byte trailer, so fewer than 18 bytes cannot be
  // one.
  if (data.size() < 18 || static_cast<unsigned char>(data[0]) != 0x1f || static_cast<unsigned char>(data[1]) != 0x8b) {
    throw StreamError("the data is not gzip (no gzip header)");
  }
  z_stream stream{};
  if (inflateInit2(&stream, GzipWindowBits) != Z_OK) throw StreamError("cannot start gunzip");
  std::string out;
  std::size_t consumed = 0;
  int status = Z_OK;
  char buffer[Chunk];
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      if (consumed == data.size()) break;
      const std::size_t slice = std::min<std::size_t>(data.size() - consumed, Chunk);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
      stream.avail_in = static_cast<uInt>(slice);
      consumed += slice;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      const std::string reason = stream.msg ? stream.msg : "corrupt data";
      inflateEnd(&stream);
      throw StreamError("the data is not gzip (" + reason + ")");
    }
    const std::size_t produced = sizeof buffer - stream.avail_out;
    // The bound is tested before appending, so the result never grows past it: with a limit of 100
    // and 98 bytes held, 5 more make 103 and raise the error. Exactly 100 is accepted.
    if (out.size() + produced > maxOutputBytes) {
      inflateEnd(&stream);
      throw StreamError("the data inflates past " + std::to_string(maxOutputBytes) + " bytes");
    }
    out.append(buffer, produced);
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == data.size()) break;
  }
  // inflate stops at the end of the first member, so leftovers are either still in avail_in or not
  // yet handed over. A second member joined on behind the first counts as trailing too.
  const bool trailing = stream.avail_in != 0 || consumed != data.size();
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw StreamError("the data is not gzip (the stream ends early)");
  if (trailing) throw StreamError("the data is not gzip (bytes after the end of the stream)");
  return out;
}

std::string AesEncrypt(const AesCipher& aes, std::string_view data, bool gzip) {
  if (!gzip) return RunCipher(aes, data, true);
  // Checked here as well as in RunCipher, so a wrong key or IV size is reported before any data is
  // compressed.
  CheckCipher(aes);
  return RunCipher(aes, Gzip(data), true);
}

std::string AesDecrypt(const AesCipher& aes, std::string_view data, bool gzip, std::size_t maxOutputBytes) {
  std::string plain = RunCipher(aes, data, false);
  if (!gzip) return plain;
  return Gunzip(plain, maxOutputBytes);
}

}  // namespace VORN::Platform::Codec
