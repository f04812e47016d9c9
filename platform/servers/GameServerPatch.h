#pragma once
// The game server stand-in's "patch": the content patch of the served app version, read from a
// patch folder at each request and signed with the server's own Ed25519 key.
//
// The folder holds the patched files under the content paths the app looks up ("Assets/...",
// sub-folders as '/'), and optionally "patch.json":
//
//   {"patch_version": "3", "language": "German", "language_file": "German.txt"}
//
// "patch_version" (default "1") is the patch's version; "language" and "language_file" name the
// language whose texts the patch carries and the folder's file that holds them (UTF-8 text);
// neither file is a patched file. A request for another app version, or one that already has this
// patch version, gets an empty reply; a request whose language is not the patch's gets the files
// without the language. With `use_gzip` the files travel inside `gzip_payload` and the language
// text is gzipped. The signed manifest (platform/assets/PatchManifest.h) and its signature go in the
// headers "X-Patch-Manifest" (hex) and "X-Patch-Signature".

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/servers/LocalCrypto.h"

namespace vorn::brackmoor::proto {
class PatchDataResponse;
}

namespace VORN::Platform::Servers {

// How the stand-in answers "patch", for tests of the client's failure paths.
enum class PatchServeMode {
  Answer,
  Fail,          // HTTP 500
  Cut,           // the connection closes halfway through the body
  NoSignature,   // the reply without the two headers
  BadSignature,  // a signature by another key
  TamperFile,    // the first file's last byte changed after signing
  BadGzip,       // a compressed payload that is not gzip
};

struct PatchReply {
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;
  bool cut = false;  // send only half of the body, then close
};

class PatchServer {
 public:
  // `keyFile`: the signing key's PEM file, made anew; `servedVersion`: the app version patched.
  PatchServer(const std::filesystem::path& keyFile, std::string servedVersion);
  ~PatchServer();
  PatchServer(const PatchServer&) = delete;
  PatchServer& operator=(const PatchServer&) = delete;

  std::string PublicKeyHex() const;
  // The folder served; none serves no patch.
  void SetFolder(std::optional<std::filesystem::path> folder);
  void SetMode(PatchServeMode mode);
  // Changes the patch (normal form) before it is signed: for a hostile server signing what a
  // client must still refuse (a name "../x", an oversized file).
  void SetBeforeSigning(std::function<void(vorn::brackmoor::proto::PatchDataResponse&)> hook);

  // Answers one request body (the wire form of `PatchDataRequest`).
  PatchReply Handle(const std::string& requestBody);

 private:
  mutable std::mutex m_mutex;
  SigningKey m_key;
  SigningKey m_otherKey;
  std::string m_servedVersion;
  std::optional<std::filesystem::path> m_folder;
  PatchServeMode m_mode = PatchServeMode::Answer;
  std::function<void(vorn::brackmoor::proto::PatchDataResponse&)> m_beforeSigning;
};

}  // namespace VORN::Platform::Servers
