#pragma once
// The content host stand-in over HTTPS: serves the remote labels of a content folder, one label
// per sub-folder ("default/", "language/", ...). At start it reads every file, writes the
// catalogue "catalog_brack_moor.json" ({"version": 1, "labels": {label: [{path, size, sha256}]}}),
// its SHA-256 "catalog_brack_moor.hash" and its Ed25519 signature "catalog_brack_moor.sig" (both
// lowercase hex) into the state folder, and serves all of them flat under its base address.
// Files are served from the copy read at start, with byte ranges ("Range: bytes=N-" gets 206);
// on demand the next file download is cut off after a given number of bytes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/servers/LocalCrypto.h"
#include "platform/servers/RequestRecord.h"

namespace VORN::Platform::Servers {

inline constexpr const char* kCatalogueFile = "catalog_brack_moor.json";
inline constexpr const char* kCatalogueHashFile = "catalog_brack_moor.hash";
inline constexpr const char* kCatalogueSignatureFile = "catalog_brack_moor.sig";

// True for a relative, '/'-separated path without "..", ".", empty parts, a leading '/', a
// backslash or a NUL: the only paths a catalogue may name.
bool IsSafeContentPath(std::string_view path);

class ContentHost {
 public:
  // Throws std::runtime_error when the folder cannot be read or names a file no catalogue may
  // carry.
  ContentHost(const LocalCertificates& certificates, const std::filesystem::path& contentFolder,
              const std::filesystem::path& stateFolder, RequestObserver observer = {});
  ~ContentHost();
  ContentHost(const ContentHost&) = delete;
  ContentHost& operator=(const ContentHost&) = delete;

  std::string BaseUrl() const;  // "https://127.0.0.1:<port>", files at BaseUrl() + "/" + path
  std::string PublicKeyHex() const;
  const std::string& Catalogue() const;  // the exact bytes served and signed
  // The next download of a catalogued file sends at most `bytes` body bytes, then drops the
  // connection. Later downloads are whole again.
  void CutNextDownloadAfter(std::uint64_t bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VORN::Platform::Servers
