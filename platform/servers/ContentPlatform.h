#pragma once
// The content platform stand-in over HTTPS: the web API through which published level projects
// are listed, downloaded and shown.
//
//   GET /api/store/project/list            {"results": [{"id", "name", "user": {...}}, ...]}
//   GET /api/store/project/<id>/download   the project's package (a zip archive)
//   GET /api/store/project/<id>/image      the project's picture (PNG); "/icon" the same
//
// An unknown id gets 404. When a token is required, every request must carry it as the query
// member "token" or gets 401; only the token's SHA-256 is kept. At start the platform makes its
// package key (32 random bytes) and an Ed25519 key that signs packages; packages are made by the
// publishing side with them and handed over ready (Publish). Thread-safe.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/servers/LocalCrypto.h"
#include "platform/servers/RequestRecord.h"

namespace VORN::Platform::Servers {

struct PublishedUser {
  std::string name;
  std::string email;
  std::string displayName;
};

struct PublishedProject {
  std::int32_t id = 0;
  std::string name;
  std::optional<PublishedUser> user;  // none: the list entry has no "user"
  std::string package;                // the download's bytes
  std::string picture;                // the image's bytes
};

class ContentPlatform {
 public:
  // Throws std::runtime_error when it cannot start.
  ContentPlatform(const LocalCertificates& certificates, const std::filesystem::path& stateFolder, RequestObserver observer = {});
  ~ContentPlatform();
  ContentPlatform(const ContentPlatform&) = delete;
  ContentPlatform& operator=(const ContentPlatform&) = delete;

  std::string BaseUrl() const;       // "https://127.0.0.1:<port>"
  std::string PublicKeyHex() const;  // the package signature key
  std::string SignHex(std::string_view text) const;
  const std::string& PackageKey() const;  // 32 bytes
  std::string PackageKeyBase64() const;   // 44 characters

  // Adds a project, or replaces the one of its id (the list keeps the first place).
  void Publish(PublishedProject project);
  // From now on, requests must carry this token (none: no token needed).
  void RequireToken(std::optional<std::string> token);
  // Serves this text as the list reply instead of the published projects (none: the projects).
  void SetListReply(std::optional<std::string> text);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VORN::Platform::Servers
