/*
 * Makes the key files and certificates used on loopback, through OpenSSL. One run creates an
 * authority and a server certificate signed by it, and writes both chains' parts as PEM files; the
 * other entry points handle an Ed25519 signing key and a text file key. Owning pointers free the
 * OpenSSL objects when a step throws, and each failure leaves through one function as a
 * std::runtime_error. Files go through one opener that sets their mode, so private material is
 * owner-only from the moment it exists. The file key is the one item read back and reused; the
 * others are made anew and replace what was there.
 */
#include "platform/servers/LocalCrypto.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace VORN::Platform::Servers {
namespace {

namespace fs = std::filesystem;

// Deleters for the OpenSSL objects, so that a throw from Fail part-way through a step still frees
// them.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("local certificates: " + what); }

// Opens `path` for writing with the given mode, whatever an earlier file's mode was.
FILE* OpenForWriting(const fs::path& path, mode_t mode) {
  // The mode given to open() counts only when the call creates the file. Removing an old file
  // first makes sure it does: a key file left at 0644 would otherwise keep 0644. A failed removal
  // shows up in open() or leaves a file to truncate.
  std::error_code ignored;
  fs::remove(path, ignored);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) Fail("cannot write " + path.string());
  FILE* file = fdopen(fd, "w");
  // Until fdopen succeeds the descriptor belongs to this function; afterwards fclose in the caller
  // closes it.
  if (file == nullptr) {
    ::close(fd);
    Fail("cannot write " + path.string());
  }
  return file;
}

void WritePrivateKey(const fs::path& path, EVP_PKEY* key) {
  FILE* file = OpenForWriting(path, 0600);
  const bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose comes first in the condition so that the file is closed even when the PEM write failed.
  // It also flushes the buffer, so a full disk may be reported only here.
  if (std::fclose(file) != 0 || !ok) Fail("cannot write the key " + path.string());
}

void WriteCertificate(const fs::path& path, X509* cert) {
  FILE* file = OpenForWriting(path, 0644);
  const bool ok = PEM_write_X509(file, cert) == 1;
  if (std::fclose(file) != 0 || !ok) Fail("cannot write the certificate " + path.string());
}

KeyPtr MakeKey(const char* type) {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, type));
  if (!key) Fail(std::string("cannot make a key of type ") + type);
  return key;
}

// Both certificates use P-256 keys; EC needs the curve as an extra argument, which MakeKey does
// not pass.
KeyPtr MakeEcKey() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) Fail("cannot make an EC key");
  return key;
}

// Adds one extension given in OpenSSL's configuration syntax. The context names the issuer and the
// subject because some values are computed from them: "hash" from the subject's public key,
// "keyid" from the issuer's key identifier.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) Fail("cannot make a certificate extension");
  // X509_add_ext stores a copy, at the end for position -1, so the extension is freed here whether
  // or not adding worked.
  const int added = X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
  if (added != 1) Fail("cannot add a certificate extension");
}

// With a null issuer the certificate is its own signer, which gives a self-signed authority;
// issuerKey must then be the certificate's own key. The public key and subject are set before the
// issuer name and the extensions, since those are derived from them, and signing comes last
// because it covers everything before it.
CertPtr MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isAuthority) {
  CertPtr cert(X509_new());
  if (!cert) Fail("cannot make a certificate");
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) Fail("no random bytes for a serial number");
  serial[0] &= 0x7f;  // a positive serial number
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Valid from an hour ago (clock skew) for thirty days.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // Counted from now, not from the start set above: 30 * 24 * 3600 is 2,592,000 seconds.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("VORN local stand-ins"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (isAuthority) {
    // A path length of 0 lets this authority sign end certificates but no further authority.
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // TLS clients match the host they dialled against these names, not the common name, so both
    // the name and the address must be listed.
    AddExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    // Copies the authority's subject key identifier, so the authority's certificate must already
    // carry one; "always" makes a missing one an error.
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) Fail("cannot sign a certificate");
  return cert;
}

}  // namespace

LocalCertificates MakeLocalCertificates(const fs::path& stateFolder) {
  std::error_code error;
  fs::create_directories(stateFolder, error);
  if (error) Fail("cannot make the folder " + stateFolder.string() + ": " + error.message());
  // The order follows the struct's fields: authority certificate, server certificate, server key.
  LocalCertificates made{stateFolder / "ca.pem", stateFolder / "localhost.pem", stateFolder / "localhost-key.pem"};
  // Both keys and certificates are complete in memory before the first file is replaced, so a
  // failure while making them leaves earlier files as they were.
  KeyPtr caKey = MakeEcKey();
  CertPtr ca = MakeCertificate(caKey.get(), "VORN local CA", nullptr, caKey.get(), true);
  KeyPtr serverKey = MakeEcKey();
  CertPtr server = MakeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), false);
  // The CA's key signs nothing after this; it is kept only so the folder shows what made the chain.
  WritePrivateKey(stateFolder / "ca-key.pem", caKey.get());
  WritePrivateKey(made.serverKey, serverKey.get());
  WriteCertificate(made.caCertificate, ca.get());
  WriteCertificate(made.serverCertificate, server.get());
  return made;
}

SigningKey SigningKey::Create(const fs::path& keyFile) {
  KeyPtr key = MakeKey("ED25519");
  WritePrivateKey(keyFile, key.get());
  // Ownership passes to the SigningKey only after the file is written; if writing throws, the
  // KeyPtr still frees the key.
  return SigningKey(key.release());
}

// The source is left with a null key, which its destructor accepts because EVP_PKEY_free ignores
// null. It can be assigned to again, but has nothing to sign with.
SigningKey::SigningKey(SigningKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }

SigningKey& SigningKey::operator=(SigningKey&& other) noexcept {
  if (this != &other) {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

SigningKey::~SigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string SigningKey::PublicKeyHex() const {
  unsigned char raw[32];
  std::size_t size = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), raw, &size) != 1) Fail("cannot read the public key");
  return ToHex(std::string_view(reinterpret_cast<const char*>(raw), size));
}

// Ed25519 takes the whole message in one call and does its own hashing, so no digest is named and
// there is no update step. The 64 signature bytes become 128 hex characters.
std::string SigningKey::SignHex(std::string_view data) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  const bool ok = context != nullptr &&
                  EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) == 1 &&
                  EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) Fail("cannot sign");
  return ToHex(std::string_view(reinterpret_cast<const char*>(signature), size));
}

namespace {

// Padded base64 takes 4 characters for each started group of 3 bytes: 32 bytes give 4 * 11 = 44,
// and 16 bytes give 4 * 6 = 24. EVP_EncodeBlock also writes a closing zero, which lands on the
// string's own terminator.
std::string Base64(const unsigned char* bytes, int size) {
  std::string text(static_cast<std::size_t>(4 * ((size + 2) / 3)), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, size);
  return text;
}

// True for "<44 characters of base64>:<24 characters of base64>".
bool IsFileKeyText(const std::string& text) {
  // 69 characters in all, with the colon at index 44. Only the form is checked; nothing is
  // decoded.
  if (text.size() != 44 + 1 + 24 || text[44] != ':') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 44) continue;
    const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!base64) return false;
  }
  return true;
}

}  // namespace

std::string LoadOrMakeFileKey(const fs::path& keyFile) {
  if (FILE* file = std::fopen(keyFile.c_str(), "rb")) {
    char buffer[128] = {};
    // At most 127 bytes are read, more than the 69 a key needs, so a longer text fails the length
    // check instead of being cut to a valid one.
    const std::size_t size = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    std::string text(buffer, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (IsFileKeyText(text)) return text;
  }
  unsigned char key[32];
  unsigned char iv[16];
  if (RAND_bytes(key, sizeof key) != 1 || RAND_bytes(iv, sizeof iv) != 1) Fail("no random bytes for the file key");
  const std::string text = Base64(key, sizeof key) + ":" + Base64(iv, sizeof iv);
  std::error_code ignored;
  // An error here is ignored because opening the file in a missing folder fails next and is
  // reported there.
  if (keyFile.has_parent_path()) fs::create_directories(keyFile.parent_path(), ignored);
  FILE* file = OpenForWriting(keyFile, 0600);
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !ok) Fail("cannot write the file key " + keyFile.string());
  return text;
}

}  // namespace VORN::Platform::Servers
