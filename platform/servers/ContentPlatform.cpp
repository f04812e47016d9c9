/*
 * Answers a small store API from projects held in memory: a JSON list, and the package or picture
 * of one project by id. Both routes call Admit first and then lock the mutex again to read the
 * projects, while Publish, RequireToken and SetListReply may change that state at any time under
 * the same mutex. The signing key and package key are made before listening starts and stay fixed,
 * so they are read without a lock.
 */
#include "platform/servers/ContentPlatform.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/servers/Detail/HttpsHost.h"

namespace VORN::Platform::Servers {

struct ContentPlatform::State {
  State(const LocalCertificates& certificates, RequestObserver observer) : host(certificates, "platform", std::move(observer)) {}

  std::optional<SigningKey> key;
  std::string packageKey;
  std::mutex mutex;
  std::vector<PublishedProject> projects;   // guarded by mutex
  std::optional<std::string> tokenSha256;   // guarded by mutex
  std::optional<std::string> listReply;     // guarded by mutex
  // The last member, so it is destroyed first and its threads are gone before the projects and the
  // mutex.
  Detail::HttpsHost host;

  // False (and a 401 set) when a token is required and the request does not carry it.
  bool Admit(const httplib::Request& request, httplib::Response& response) {
    // The lock ends with this call. The mutex is not recursive, so a handler may lock it again
    // only after Admit has returned.
    std::lock_guard lock(mutex);
    if (!tokenSha256) return true;
    // The presence test comes first, so a request without the member is refused outright instead
    // of being compared as empty text.
    if (request.has_param("token") && Sha256Hex(request.get_param_value("token")) == *tokenSha256) return true;
    response.status = 401;
    response.set_content("token required", "text/plain");
    return false;
  }

  std::string ListJson() {
    std::lock_guard lock(mutex);
    // The set text is sent unparsed, so it need not be valid JSON.
    if (listReply) return *listReply;
    // Made an array explicitly, so that with no projects the reply holds [] and not null.
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const PublishedProject& project : projects) {
      nlohmann::ordered_json entry = {{"id", project.id}, {"name", project.name}};
      if (project.user) {
        entry["user"] = {{"name", project.user->name}, {"email", project.user->email}, {"displayName", project.user->displayName}};
      }
      results.push_back(std::move(entry));
    }
    return nlohmann::ordered_json{{"results", std::move(results)}}.dump();
  }
};

ContentPlatform::ContentPlatform(const LocalCertificates& certificates, const std::filesystem::path& stateFolder,
                                 RequestObserver observer)
    : state_(std::make_unique<State>(certificates, std::move(observer))) {
  std::error_code error;
  std::filesystem::create_directories(stateFolder, error);
  state_->key.emplace(SigningKey::Create(stateFolder / "package-signing-key.pem"));
  state_->packageKey.resize(32);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(state_->packageKey.data()), 32) != 1) {
    throw std::runtime_error("content platform stand-in: no random bytes for the package key");
  }
  State* state = state_.get();
  state->host.Server().Get("/api/store/project/list", [state](const httplib::Request& request, httplib::Response& response) {
    if (!state->Admit(request, response)) return;
    response.set_content(state->ListJson(), "application/json");
  });
  state->host.Server().Get(R"(/api/store/project/(-?[0-9]{1,10})/(download|image|icon))",
                           [state](const httplib::Request& request, httplib::Response& response) {
                             if (!state->Admit(request, response)) return;
                             const std::string id = request.matches[1].str();
                             const bool download = request.matches[2].str() == "download";
                             std::lock_guard lock(state->mutex);
                             for (const PublishedProject& project : state->projects) {
                               // The id is compared as text, not parsed: ten digits such as
                               // 9999999999 would not fit the 32-bit id, and "007" does not match
                               // project 7.
                               if (std::to_string(project.id) != id) continue;
                               // The bytes are copied into the response while the lock is held, so
                               // a later Publish may replace the project while this reply is still
                               // being sent.
                               response.set_content(download ? project.package : project.picture,
                                                    download ? "application/zip" : "image/png");
                               return;
                             }
                             response.status = 404;
                             response.set_content("no such project", "text/plain");
                           });
  state->host.Start();
}

ContentPlatform::~ContentPlatform() { state_->host.Stop(); }

std::string ContentPlatform::BaseUrl() const { return state_->host.BaseUrl(); }
std::string ContentPlatform::PublicKeyHex() const { return state_->key->PublicKeyHex(); }
std::string ContentPlatform::SignHex(std::string_view text) const { return state_->key->SignHex(text); }
const std::string& ContentPlatform::PackageKey() const { return state_->packageKey; }

std::string ContentPlatform::PackageKeyBase64() const {
  unsigned char text[64];
  // 32 bytes give 11 groups of 4 characters, so 44 and a closing NUL, which fit in the 64. The
  // returned length leaves out the NUL.
  const int length = EVP_EncodeBlock(text, reinterpret_cast<const unsigned char*>(state_->packageKey.data()),
                                     static_cast<int>(state_->packageKey.size()));
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

void ContentPlatform::Publish(PublishedProject project) {
  std::lock_guard lock(state_->mutex);
  // Replacing in place keeps ids unique, which lets the download route stop at its first match.
  // Publishing 5, 7 and 5 again lists the new 5, then 7.
  for (PublishedProject& existing : state_->projects) {
    if (existing.id == project.id) {
      existing = std::move(project);
      return;
    }
  }
  state_->projects.push_back(std::move(project));
}

void ContentPlatform::RequireToken(std::optional<std::string> token) {
  std::lock_guard lock(state_->mutex);
  state_->tokenSha256 = token ? std::optional<std::string>(Sha256Hex(*token)) : std::nullopt;
}

void ContentPlatform::SetListReply(std::optional<std::string> text) {
  std::lock_guard lock(state_->mutex);
  state_->listReply = std::move(text);
}

}  // namespace VORN::Platform::Servers
