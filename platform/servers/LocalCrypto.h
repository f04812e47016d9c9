#pragma once
// The keys and certificates the loopback stand-ins make at start: a certificate authority, a
// certificate for "localhost" and 127.0.0.1 signed by it, and an Ed25519 key that signs the
// content catalogue. Private keys are written with mode 0600 and never leave the state folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/codec/Hex.h"  // ToHex, Sha256Hex

namespace VORN::Platform::Servers {

struct LocalCertificates {
  std::filesystem::path caCertificate;      // PEM, for clients to trust
  std::filesystem::path serverCertificate;  // PEM, localhost, signed by the CA
  std::filesystem::path serverKey;          // PEM private key, mode 0600
};

// Makes a new CA and server certificate in `stateFolder` (created when missing), replacing
// earlier ones. Throws std::runtime_error naming the step that failed.
LocalCertificates MakeLocalCertificates(const std::filesystem::path& stateFolder);

// The app's file key as the deployment setting "file_key" gives it: the base64 of 32 random key
// bytes, ":" and the base64 of 16 random IV bytes. Kept in `keyFile` (mode 0600) and read back
// from it while it holds a key of that form, so the app's encrypted files stay readable across
// starts of the stand-ins; a new one is made otherwise. Throws std::runtime_error on failure.
std::string LoadOrMakeFileKey(const std::filesystem::path& keyFile);

// An Ed25519 signing key kept in a PEM file of mode 0600.
class SigningKey {
 public:
  // Makes a new key and writes it to `keyFile`. Throws std::runtime_error on failure.
  static SigningKey Create(const std::filesystem::path& keyFile);
  SigningKey(SigningKey&& other) noexcept;
  SigningKey& operator=(SigningKey&& other) noexcept;
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;
  ~SigningKey();

  std::string PublicKeyHex() const;                 // lowercase hex of the raw 32-byte key
  std::string SignHex(std::string_view data) const;  // lowercase hex of the 64-byte signature

 private:
  explicit SigningKey(void* key) : key_(key) {}
  void* key_ = nullptr;  // EVP_PKEY, kept opaque so this header stays free of OpenSSL types
};

}  // namespace VORN::Platform::Servers
