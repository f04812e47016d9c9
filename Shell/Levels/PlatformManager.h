#pragma once
// PlatformManager: the kernel's service for the content platform, where levels are published as
// projects. It lists the published projects, downloads a project's package, checks its signature
// and decodes it into a PublishedBundle, keeps a re-encrypted copy per project in the persistent
// data folder ("map_cache/<id>"), loads that copy again, downloads a project's picture, and dumps
// a decoded project as level folders.
//
// Requests are GETs run by routines hosted on the service, one step per rendered frame; each
// reports through its callback with 0, -1 (a failure of this client: network, bad data) or the
// HTTP status of an error answer. Decoding, the cache write and the cache load run within one
// step. Projects are shared records: the routines hold them while they run. Main thread only.
//
// The base address, the package key and the package signature key are deployment settings
// (ApplyDeployment); without a package key or signature key no package is believed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Host/LevelSource.h"
#include "Shell/Services/TamsoSingleton.h"
#include "platform/deployment/Deployment.h"
#include "platform/http/WebClient.h"

// The published bundle holds the level's data schema, which is large: only the sources that read
// a bundle include publish.pb.h.
namespace vorn::engine::proto {
class PublishedBundle;
}  // namespace vorn::engine::proto

namespace VORN::Engine::QVBridge {
struct Texture2D;
}

namespace VORN::BrackMoor {

class PlatformManager final : public TamsoSingleton<PlatformManager> {
 public:
  static constexpr std::string_view Name = "PlatformManager";
  static constexpr std::string_view PlatformUrlKey = "PlatformUrl";

  using PublishedBundle = vorn::engine::proto::PublishedBundle;
  using Json = nlohmann::json;
  using Texture = std::shared_ptr<Engine::QVBridge::Texture2D>;

  // The publishing user of a project.
  struct User {
    std::optional<std::string> Name;
    std::optional<std::string> Email;
    std::optional<std::string> DisplayName;

    // "<Unknown>" in all three.
    static const User& UnknownUser();
    // Reads "name", "email", "displayName"; a member that is missing or no string stays absent.
    static User FromJson(const Json& object);
    friend bool operator==(const User&, const User&) = default;
  };

  // A published project with its addresses and cache folder.
  struct Project {
    std::int32_t Id = 0;
    std::optional<std::string> Name;
    PlatformManager::User User = User::UnknownUser();
    bool HasMetadata = false;
    std::string IV;  // 16 bytes, from the cached manifest
    std::shared_ptr<PublishedBundle> Bundle;  // none until a download or a cache load succeeds
    std::string CachedDataSha256;  // from the cached manifest: the digest of the cached data

    // From an entry of the project list: "id" (an integer, a floating value truncated toward
    // zero, 0 otherwise), "name" (a string), "user" (an object; missing or null: UnknownUser).
    explicit Project(const Json& entry);
    Project(std::string name, std::int32_t id);

    std::string DownloadUrl() const;  // "<PlatformUrl>/api/store/project/<Id>/download"
    std::string ImageUrl() const;
    std::string IconUrl() const;
    std::filesystem::path Path() const;  // "<persistent data>/map_cache/<Id>"
    std::filesystem::path ManifestPath() const;
    std::filesystem::path DataPath() const;
    std::filesystem::path IconPath() const;
    std::filesystem::path ImagePath() const;

    // Checks the cache: true when both files are there and the manifest is valid (then IV and
    // the digest are taken from it). An invalid manifest deletes both cache files.
    bool LoadMetadata();

    // One project per element of a JSON array, in order.
    static std::vector<std::shared_ptr<Project>> FromJsonList(const Json& array);
  };
  using ProjectPtr = std::shared_ptr<Project>;

  using ListCallback = std::function<void(std::int32_t, std::optional<std::vector<ProjectPtr>>)>;
  using CodeCallback = std::function<void(std::int32_t)>;
  using ImageCallback = std::function<void(std::int32_t, Texture)>;
  using JsonCallback = std::function<void(std::int32_t, std::optional<Json>)>;
  using BinaryCallback = std::function<void(std::int32_t, std::optional<std::string>)>;

  // ---- Class-wide settings ----
  // The base address: the preference "PlatformUrl", else the deployment's default.
  static std::string PlatformUrl();
  static void SetPlatformUrl(std::string_view url);  // writes the preference
  static std::string ProjectListUrl();               // PlatformUrl + "/api/store/project/list"
  // The AES-256 key of "brackmoor2" packages (32 bytes), decoded from the deployment's 44
  // characters of base64; empty when none is set or it is no such key.
  static const std::string& BrackMoor2AesKey();
  // The access token appended to every platform request (BrackMoorPlatform::Configuration's
  // ArcadeToken); absent at start.
  static const std::optional<std::string>& ArcadeToken();
  // Sets the token when it is empty or absent, or when `force`.
  static void SetArcadeToken(std::string_view token, bool force);
  // Takes the default base address ("content_platform_url"), the package key ("package_key"),
  // the package signature key ("package_public_key") and the CA file from the deployment.
  static void ApplyDeployment(const Platform::DeploymentSettings& settings);
  // Test hook: the class-wide state as at start-up.
  static void ResetStatics();

  // ---- Service ----
  Platform::Routine Initialize(ProgressCallback progressCallback) override;

  void FetchProjectList(ListCallback callback);
  void DownloadProject(ProjectPtr project, CodeCallback callback);
  // Finishes within the call.
  void LoadProject(const ProjectPtr& project, const CodeCallback& callback);
  void LoadImage(ProjectPtr project, ImageCallback callback);
  void DumpProject(const Project& project);

  Platform::Routine GetJson(std::string url, JsonCallback callback);
  Platform::Routine GetBinary(std::string url, BinaryCallback callback);

  // Checks, decodes and caches a package: 0, or -1 with the reason logged (then nothing is written).
  static std::int32_t DecodeProject(Project& project, std::string_view data);
  // Writes the decoded project as level folders under `path`; names that would leave `path`
  // are refused with an error and not written.
  static void DumpProjectToPath(const Project& project, const std::filesystem::path& path, bool dumpJson);
  // `name` without a final ".png" or ".jpg"; otherwise unchanged.
  static std::string StripImageExtension(std::string_view name);
  // `url` with the access token as a percent-encoded "token" query member ("?" or "&"); `url`
  // itself when there is no token.
  static std::string WithToken(std::string_view url);

  // ---- Level launch (Shell/Levels/LevelLaunch.cpp) ----
  // PlayProjectLevel of the bundle's entry point.
  bool PlayProject(const Project& project, const std::string& mode, std::optional<Engine::QVBridge::DataContextMap> dataContext);
  // Stores the level source of `level` of the project's loaded bundle (ProjectLevelSource) into
  // the level host's overriding slot: false, nothing stored, when no module is named `level`;
  // throws ProjectLevelError, nothing stored and the screen untouched, for a bundle that cannot
  // be played. Throws ProjectLevelError for a project whose bundle is not loaded.
  bool PlayProjectLevel(const Project& project, const std::string& level, std::optional<Engine::QVBridge::DataContextMap> dataContext,
                        const std::string& mode);
  // Turns the screen to portrait (true) or landscape when it stands otherwise; called with the
  // level's wanted orientation before the record is stored. None: the screen is left alone.
  static inline std::function<void(bool portrait)> OnScreenOrientation;
  // ---- end of level launch ----

  ~PlatformManager() override;


 protected:
  // Gives the platform game services and the online translation their frames: once per
  // rendered frame it pumps them, so that answers that fall due reach their callers on the main
  // thread, also after the routine that asked has given up.
  void Awake() override;

 private:
  static Platform::Routine PumpFacades();
  Platform::Http::WebClient& Web();
  Platform::Routine ListRoutine(ListCallback callback);
  Platform::Routine DownloadRoutine(ProjectPtr project, CodeCallback callback);
  Platform::Routine ImageRoutine(ProjectPtr project, ImageCallback callback);

  std::unique_ptr<Platform::Http::WebClient> m_web;
};

}  // namespace VORN::BrackMoor
