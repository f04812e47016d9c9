/*
 * Fetches published projects, turns their packages into decoded bundles, keeps an encrypted copy
 * of each on disk and writes decoded bundles out as folders. The public calls start routines that
 * all await GetBinary and pass its result code on; a downloaded body goes through DecodeProject,
 * which checks, decodes and caches it. A later run takes the other path: ListRoutine calls
 * LoadMetadata per project, and LoadProject then reads the cached data with the IV and digest
 * found there. The keys, default address and CA file sit in one class-wide state filled by
 * ApplyDeployment. That call has to come before the first request and before a package is decoded
 * or loaded from the cache.
 */
#include "Shell/Levels/PlatformManager.h"

#include "vorn/engine/publish.pb.h"

#include "platform/services/ShellServiceFacades.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Data/Loading/LoadingCodecs.h"
#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Shell/Launch/BuildInfo.h"
#include "Shell/Levels/PackageFormat.h"
#include "Shell/Levels/PackageZip.h"
#include "Shell/Lua/BindLevels.h"
#include "platform/codec/Streams.h"
#include "platform/assets/ContentSignature.h"
#include "platform/files/FileRead.h"
#include "platform/device/Device.h"
#include "platform/http/Url.h"
#include "platform/http/WebClient.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"

namespace VORN::BrackMoor {

namespace {

namespace fs = std::filesystem;
using Platform::Log;
using OrderedJson = nlohmann::ordered_json;

// Settings shared by the static methods and the service. An absent optional means the deployment
// gave no such value. The access token and the address preference are kept elsewhere, in
// Configuration and Preferences.
struct ClassState {
  std::optional<std::string> defaultPlatformUrl;
  // Raw key bytes, not base64: either exactly AesKeyBytes long or empty, which DecodeProject tests
  // by size.
  std::string aesKey;
  std::optional<std::string> packagePublicKey;
  std::string caCertificate;
};

// A function-local static is built on the first call, so the state is ready however early in the
// program's start it is asked for.
ClassState& Statics() {
  static ClassState state;
  return state;
}

// Replaces the first "{0}" and then the first "{1}"; a placeholder the text lacks is skipped, so a
// one-value message passes "" for `b`.
std::string Format2(std::string text, const std::string& a, const std::string& b) {
  if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, a);
  if (auto at = text.find("{1}"); at != std::string::npos) text.replace(at, 3, b);
  return text;
}

// The whole regular file, refused when larger than `limit`.
std::string ReadFileBounded(const fs::path& path, std::size_t limit) {
  std::string bytes;
  const Platform::FileReadResult read = Platform::ReadWholeFile(path, limit, bytes);
  // The limit and every read failure end here as an exception, which the callers turn into a
  // failed load.
  if (!read.ok()) throw std::runtime_error("cannot read " + path.generic_string() + (read.detail.empty() ? "" : ": " + read.detail));
  return bytes;
}

// Writes `bytes` to `path` through a temporary file renamed over it.
void WriteFileReplacing(const fs::path& path, std::string_view bytes) {
  // The temporary lies beside the target, for example "bundle.data.tmp", so the rename stays
  // within one folder and swaps the whole file in one step.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing forces buffered bytes out, so a failed write shows here, before the rename, and the
    // earlier file at `path` stays as it was.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.generic_string());
  }
  // The stream was closed by the end of the inner scope; some platforms refuse to rename a file
  // that is still open.
  fs::rename(temporary, path);
}

// Writes in place and reports failure by a log line and false instead of throwing. The dump
// methods ignore the result, so one file that cannot be written does not stop the rest.
bool WriteText(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    Log::Error("Cannot write " + path.generic_string());
    return false;
  }
  return true;
}

// A template because both the plain and the ordered JSON types are read with it. Missing, null and
// non-string members all come back absent, while an empty string comes back present, so callers
// that need text test for empty as well.
template <class JsonValue>
std::optional<std::string> StringMember(const JsonValue& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->template get<std::string>();
}

// Works byte by byte and keeps only the characters RFC 3986 calls unreserved. A space (0x20)
// becomes "%20", and a two-byte UTF-8 letter such as C3 A9 becomes "%C3%A9".
std::string PercentEncode(std::string_view text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned: as a negative char, a byte from 0x80 up would index outside
  // Digits below.
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // The high half selects the first digit and the low half the second: 0xC3 gives 12 and 3,
      // hence "C3".
      out.push_back(Digits[c >> 4]);
      out.push_back(Digits[c & 15]);
    }
  }
  return out;
}

// Ends the exchange of a request whose routine ends or is abandoned.
struct RequestRelease {
  // Empty once the routine has let go of the request itself; the destructor then does nothing.
  std::shared_ptr<Platform::Http::WebRequest> request;
  ~RequestRelease() {
    if (request) request->Dispose();
  }
};

// A name from a bundle that may become one folder or file below its parent.
bool IsPlainName(std::string_view name) { return Engine::QVBridge::SharedDataExtensions::IsSafeName(name); }

// `root` joined with `parts`, each a plain name; none (an error logged) when a part is no plain
// name or the normalised result would not lie below `root`.
std::optional<fs::path> Below(const fs::path& root, std::initializer_list<std::string_view> parts, std::string_view what) {
  fs::path path = root;
  for (const std::string_view part : parts) {
    // Each part is checked before it is joined, so a separator or a parent step has to get past
    // this test before it can shape the path.
    if (!IsPlainName(part)) {
      Log::Error("Refused to write the " + std::string(what) + " '" + std::string(part) + "': not a plain folder or file name.");
      return std::nullopt;
    }
    path /= fs::path(std::string(part));
  }
  // The comparison works on path text alone, so the folders need not exist yet. The normalised
  // forms serve the check only; the caller gets the path as joined.
  const fs::path normalRoot = root.lexically_normal();
  const fs::path relative = path.lexically_normal().lexically_relative(normalRoot);
  // Below "cache/5", the path "cache/5/Packages/x" gives "Packages/x" and passes, while "cache/6"
  // would give "../6" and be refused. An empty result means the two paths have no relation that
  // can be expressed.
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
    Log::Error("Refused to write the " + std::string(what) + " outside " + normalRoot.generic_string() + ".");
    return std::nullopt;
  }
  return path;
}

void LogBundle(const vorn::engine::proto::PublishedBundle& bundle, std::size_t binarySize) {
  Log::Info(Format2("Bundle modules: {0}, binary size: {1}", std::to_string(bundle.modules_size()), std::to_string(binarySize)));
}

// Bad base64 and a wrong length give the same absent result, so an IV of another size does not
// reach the cipher.
std::optional<std::string> DecodeIv(const std::string& text) {
  std::optional<std::string> iv = Engine::QVBridge::DecodeBase64(text);
  if (!iv || iv->size() != Packages::AesIvBytes) return std::nullopt;
  return iv;
}

}  // namespace

// ---- User and Project ----

const PlatformManager::User& PlatformManager::User::UnknownUser() {
  // One shared instance that lives until the program ends; each Project copies it as its starting
  // User.
  static const User unknown{"<Unknown>", "<Unknown>", "<Unknown>"};
  return unknown;
}

// A value that is no object yields a user with all three members absent, which differs from
// UnknownUser.
PlatformManager::User PlatformManager::User::FromJson(const Json& object) {
  return User{StringMember(object, "name"), StringMember(object, "email"), StringMember(object, "displayName")};
}

// Only an entry that is no object throws. A missing or unusable member leaves its default, so the
// project is still listed.
PlatformManager::Project::Project(const Json& entry) {
  if (!entry.is_object()) throw std::runtime_error("a project entry is not an object");
  if (const auto id = entry.find("id"); id != entry.end() && id->is_number()) {
    // The JSON library stores floating, unsigned and signed numbers apart, so each kind gets its
    // own range check before the cast. A number that does not fit leaves Id at 0.
    if (id->is_number_float()) {
      // Truncation comes before the range check: 7.9 becomes 7, -2.7 becomes -2, and 2147483647.9
      // still fits. Casting an out-of-range double to an integer would be undefined behaviour.
      const double value = std::trunc(id->get<double>());
      if (std::isfinite(value) && value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        Id = static_cast<std::int32_t>(value);
      }
    } else if (id->is_number_unsigned()) {
      const auto value = id->get<std::uint64_t>();
      // Parsed integers without a minus sign arrive here. The limit is widened to unsigned so that
      // 3000000000 compares as larger than 2147483647 and is dropped.
      if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) Id = static_cast<std::int32_t>(value);
    } else {
      const auto value = id->get<std::int64_t>();
      if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        Id = static_cast<std::int32_t>(value);
      }
    }
  }
  Name = StringMember(entry, "name");
  // Any non-null value goes to FromJson, so a "user" of the wrong type replaces the "<Unknown>"
  // default with absent members.
  if (const auto user = entry.find("user"); user != entry.end() && !user->is_null()) User = User::FromJson(*user);
}

PlatformManager::Project::Project(std::string name, std::int32_t id) : Id(id), Name(std::move(name)) {}

std::string PlatformManager::Project::DownloadUrl() const {
  // Built on every call, so a changed base address also applies to projects that are already
  // listed.
  return PlatformUrl() + "/api/store/project/" + std::to_string(Id) + "/download";
}
std::string PlatformManager::Project::ImageUrl() const { return PlatformUrl() + "/api/store/project/" + std::to_string(Id) + "/image"; }
std::string PlatformManager::Project::IconUrl() const { return PlatformUrl() + "/api/store/project/" + std::to_string(Id) + "/icon"; }
// The folder is keyed by the number alone; the project's name, which comes from the server, takes
// no part in the path.
fs::path PlatformManager::Project::Path() const { return Platform::PersistentData::Folder() / "map_cache" / std::to_string(Id); }
fs::path PlatformManager::Project::ManifestPath() const { return Path() / "manifest.json"; }
fs::path PlatformManager::Project::DataPath() const { return Path() / "bundle.data"; }
fs::path PlatformManager::Project::IconPath() const { return Path() / "icon"; }
fs::path PlatformManager::Project::ImagePath() const { return Path() / "image"; }

// Reads only the manifest and leaves hashing the data file to LoadProject, so listing many
// projects does not read their bundles.
bool PlatformManager::Project::LoadMetadata() {
  // Cleared first, so that every early return leaves the project marked as not loadable even if IV
  // and the digest still hold older values.
  HasMetadata = false;
  try {
    std::error_code error;
    // The error-code overloads report trouble as "not there" instead of throwing; a project that
    // was never downloaded is a normal case and logs nothing.
    if (!fs::exists(ManifestPath(), error) || !fs::exists(DataPath(), error)) return false;
    const OrderedJson manifest = OrderedJson::parse(ReadFileBounded(ManifestPath(), Packages::MaxManifestBytes));
    const std::optional<std::string> key = StringMember(manifest, "key");
    const std::optional<std::string> iv = StringMember(manifest, "iv");
    const std::optional<std::string> digest = StringMember(manifest, "sha256");
    if (!key || key->empty() || !iv || iv->empty() || *key != Packages::KeyId || !digest || !Platform::IsSha256Hex(*digest)) {
      // A manifest without a usable key name, IV or digest can never lead to a load, so both files
      // go and the project has to be downloaded again. Failures that throw, such as unparsable
      // JSON, leave the files in place.
      fs::remove(ManifestPath(), error);
      fs::remove(DataPath(), error);
      return false;
    }
    const std::optional<std::string> bytes = DecodeIv(*iv);
    if (!bytes) throw std::runtime_error("the cached manifest's \"iv\" is not 16 bytes of base64");
    // Assigned only after every check has passed, so IV, digest and HasMetadata change together.
    IV = *bytes;
    CachedDataSha256 = *digest;
    HasMetadata = true;
    return true;
  } catch (const std::exception& e) {
    Log::Exception(e);
    return false;
  }
}

// One element that is no object throws out of the loop, so the caller gets either the complete
// list or none.
std::vector<PlatformManager::ProjectPtr> PlatformManager::Project::FromJsonList(const Json& array) {
  if (!array.is_array()) throw std::runtime_error("the project list is not an array");
  std::vector<ProjectPtr> projects;
  projects.reserve(array.size());
  for (const Json& entry : array) projects.push_back(std::make_shared<Project>(entry));
  return projects;
}

// ---- Class-wide settings ----

std::string PlatformManager::PlatformUrl() {
  Platform::Preferences& preferences = Platform::Preferences::Shared();
  // A stored preference wins even when it is empty; the deployment's default counts only when the
  // key does not exist.
  if (preferences.HasKey(PlatformUrlKey)) return preferences.GetString(PlatformUrlKey);
  return Statics().defaultPlatformUrl.value_or(std::string());
}

void PlatformManager::SetPlatformUrl(std::string_view url) { Platform::Preferences::Shared().SetString(PlatformUrlKey, url); }

std::string PlatformManager::ProjectListUrl() { return PlatformUrl() + "/api/store/project/list"; }

const std::string& PlatformManager::BrackMoor2AesKey() { return Statics().aesKey; }

const std::optional<std::string>& PlatformManager::ArcadeToken() { return BrackMoorPlatform::Configuration::ArcadeToken; }

void PlatformManager::SetArcadeToken(std::string_view token, bool force) {
  std::optional<std::string>& current = BrackMoorPlatform::Configuration::ArcadeToken;
  if (!current || current->empty() || force) current = std::string(token);
}

// Settings that are absent leave the current value alone, so a second call can change one without
// clearing the others.
void PlatformManager::ApplyDeployment(const Platform::DeploymentSettings& settings) {
  ClassState& state = Statics();
  if (settings.ContentPlatformUrl) {
    // Trailing slashes are dropped because every address is formed by appending "/api/...", which
    // would otherwise begin with a double slash.
    std::string url = *settings.ContentPlatformUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    state.defaultPlatformUrl = url;
  }
  if (settings.PackageKey) {
    // 44 characters of base64 for 32 bytes; anything else leaves no key.
    const std::optional<std::string> key = Engine::QVBridge::DecodeBase64(*settings.PackageKey);
    // 32 bytes make ten groups of three and a rest of two, so eleven groups of four characters: 44
    // with one "=" of padding. A malformed key also clears one set earlier, and decoding then
    // stops at the key size check.
    state.aesKey = (settings.PackageKey->size() == 44 && key && key->size() == Packages::AesKeyBytes) ? *key : std::string();
    if (state.aesKey.empty()) Log::Error("The deployment's package key is not 32 bytes of base64; no package can be read.");
  }
  if (settings.PackagePublicKey) state.packagePublicKey = settings.PackagePublicKey;
  // Read when Web() builds its client, so a value set after the first request does not reach that
  // client.
  if (settings.CaCertificate) state.caCertificate = settings.CaCertificate->string();
}

// Assigns into the same object, so a reference obtained from BrackMoor2AesKey stays valid and then
// reads as empty.
void PlatformManager::ResetStatics() { Statics() = ClassState{}; }

std::string PlatformManager::WithToken(std::string_view url) {
  const std::optional<std::string>& token = ArcadeToken();
  if (!token || token->empty()) return std::string(url);
  // The token rides in the query: never over plain http beyond loopback (outside development
  // builds), decided on the parsed address.
  if (!Platform::Http::MayCarryCredential(url, Platform::Device::Facts().IsDevelopmentBuild)) {
    // Parsed again only for the message, which names the host and leaves out the rest of the
    // address.
    const std::optional<Platform::Http::Url> parsed = Platform::Http::ParseUrl(url);
    Log::Error("Not sending the platform token over plain http to " +
               (parsed ? parsed->host : std::string("an address that does not parse")));
    // The address is returned without the token, so the request still goes out and the server
    // decides how to answer it.
    return std::string(url);
  }
  std::string out(url);
  // An address ending in "list" gets "?token=...", and one ending in "list?page=2" gets
  // "&token=...".
  out += out.find('?') == std::string::npos ? "?token=" : "&token=";
  out += PercentEncode(*token);
  return out;
}

std::string PlatformManager::StripImageExtension(std::string_view name) {
  // Without this test a shorter name would make size() - 4 wrap to a huge offset, and substr would
  // throw.
  if (name.size() >= 4) {
    const std::string_view tail = name.substr(name.size() - 4);
    // Case matters and only one ending is removed: "a.png.jpg" becomes "a.png", while "a.PNG"
    // stays as it is.
    if (tail == ".png" || tail == ".jpg") name.remove_suffix(4);
  }
  return std::string(name);
}

// ---- Service ----

PlatformManager::~PlatformManager() = default;

Platform::Routine PlatformManager::Initialize(ProgressCallback progressCallback) { return ReportLoaded(std::move(progressCallback)); }

Platform::Http::WebClient& PlatformManager::Web() {
  // Created on first use and kept, so all requests of this service share one client and the CA
  // file known at that moment.
  if (!m_web) m_web = std::make_unique<Platform::Http::WebClient>(Platform::Http::WebClientOptions{Statics().caCertificate});
  return *m_web;
}

// The root of every request here. It takes its arguments by value because the coroutine frame must
// own them while it is suspended. The callback gets a body only together with code 0, and the
// other routines rely on that when they dereference it.
Platform::Routine PlatformManager::GetBinary(std::string url, BinaryCallback callback) {
  Platform::Http::WebRequestOptions options;
  options.url = WithToken(url);
  options.maxBodyBytes = Packages::MaxPackageBytes;
  // The guard lives in the coroutine frame, so destroying the routine while it waits below still
  // disposes the request.
  RequestRelease release{Web().Send(std::move(options))};
  co_await *release.request;
  Platform::Http::WebResponse response = release.request->Response();
  // The exchange is over and the response is held locally, so the request is let go before the
  // callback runs and the guard has nothing left to dispose.
  release.request.reset();
  // An error answer passes its status on, for example 404; any other unfinished state, such as a
  // lost connection, becomes -1.
  if (response.state == Platform::Http::WebRequestState::HttpError) {
    callback(static_cast<std::int32_t>(response.status), std::nullopt);
  } else if (response.state != Platform::Http::WebRequestState::Succeeded) {
    callback(-1, std::nullopt);
  } else {
    callback(0, std::move(response.body));
  }
}

Platform::Routine PlatformManager::GetJson(std::string url, JsonCallback callback) {
  // Capturing the callback by reference is valid because this frame waits for GetBinary and so
  // outlives the lambda.
  co_await GetBinary(std::move(url), [&callback](std::int32_t code, std::optional<std::string> body) {
    if (code != 0) {
      callback(code, std::nullopt);
      return;
    }
    std::optional<Json> value;
    try {
      value = Json::parse(Engine::QVBridge::DecodeUtf8(std::move(*body)));
    } catch (const std::exception& e) {
      Log::Exception(e);
      callback(-1, std::nullopt);
      return;
    }
    // Called outside the try block, so an exception thrown by the receiver is not mistaken for a
    // parse failure.
    callback(0, std::move(value));
  });
}

Platform::Routine PlatformManager::ListRoutine(ListCallback callback) {
  // Starts as a failure, so a request that ended without calling back would not pass for success.
  std::int32_t code = -1;
  std::optional<Json> reply;
  co_await GetJson(ProjectListUrl(), [&code, &reply](std::int32_t result, std::optional<Json> value) {
    code = result;
    reply = std::move(value);
  });
  if (code != 0) {
    callback(code, std::nullopt);
    co_return;
  }
  std::optional<std::vector<ProjectPtr>> projects;
  try {
    // With code 0 GetJson always hands over a value, so `reply` can be dereferenced here.
    if (!reply->is_object()) throw std::runtime_error("the project list reply is not a JSON object");
    const auto results = reply->find("results");
    if (results == reply->end()) throw std::runtime_error("the project list reply has no \"results\"");
    projects = Project::FromJsonList(*results);
    for (const ProjectPtr& project : *projects) {
      // Fills HasMetadata, IV and the digest from the cache, so projects with a cached copy can go
      // straight to LoadProject.
      const bool has = project->LoadMetadata();
      Log::Info("Project " + project->Name.value_or(std::string()) + " " + (has ? "has" : "has not") + " metadata.");
    }
  } catch (const std::exception& e) {
    Log::Exception(e);
    callback(-1, std::nullopt);
    co_return;
  }
  callback(0, std::move(projects));
}

// The shared pointer in the frame keeps the project alive across the wait, even if the caller
// drops its list meanwhile.
Platform::Routine PlatformManager::DownloadRoutine(ProjectPtr project, CodeCallback callback) {
  const std::string name = project->Name.value_or(std::string());
  Log::Info("Start downloading data for " + name);
  std::int32_t code = -1;
  std::optional<std::string> body;
  co_await GetBinary(project->DownloadUrl(), [&code, &body](std::int32_t result, std::optional<std::string> bytes) {
    code = result;
    body = std::move(bytes);
  });
  Log::Info("Downloading " + name + " returns " + std::to_string(code) + " and " + std::to_string(body ? body->size() : 0) + " bytes");
  // Only a completed transfer is decoded. HTTP statuses and -1 from the request pass through
  // unchanged, and otherwise the decoder's own 0 or -1 is reported.
  if (code == 0) code = DecodeProject(*project, *body);
  callback(code);
}

Platform::Routine PlatformManager::ImageRoutine(ProjectPtr project, ImageCallback callback) {
  std::int32_t code = -1;
  std::optional<std::string> body;
  co_await GetBinary(project->ImageUrl(), [&code, &body](std::int32_t result, std::optional<std::string> bytes) {
    code = result;
    body = std::move(bytes);
  });
  if (code != 0) {
    callback(code, nullptr);
    co_return;
  }
  Texture texture;
  try {
    texture = Engine::QVBridge::DecodeImage(*body);
  } catch (const std::exception& e) {
    Log::Exception(e);
  }
  // A decoder that throws and one that returns no texture both end here, so the callback gets a
  // picture exactly when the code is 0.
  if (!texture) {
    callback(-1, nullptr);
    co_return;
  }
  callback(0, std::move(texture));
}

void PlatformManager::FetchProjectList(ListCallback callback) { StartRoutine(ListRoutine(std::move(callback))); }

void PlatformManager::DownloadProject(ProjectPtr project, CodeCallback callback) {
  StartRoutine(DownloadRoutine(std::move(project), std::move(callback)));
}

void PlatformManager::LoadImage(ProjectPtr project, ImageCallback callback) {
  StartRoutine(ImageRoutine(std::move(project), std::move(callback)));
}

// Checks go from cheap to costly: metadata, digest, decryption, parsing. Bundle is replaced only
// after all of them, so a failed load keeps the one the project already had.
void PlatformManager::LoadProject(const ProjectPtr& project, const CodeCallback& callback) {
  std::int32_t code = 0;
  try {
    // Needs an earlier successful LoadMetadata. DecodeProject does not update HasMetadata, IV or
    // the digest, so after a new download LoadMetadata must run again before the cache can be
    // loaded.
    if (!project->HasMetadata || project->IV.size() != Packages::AesIvBytes) {
      throw std::runtime_error("project " + std::to_string(project->Id) + " has no cached metadata");
    }
    const std::string data = ReadFileBounded(project->DataPath(), Packages::MaxBundleDataBytes);
    // Compared on the encrypted bytes, so a damaged file, or one that belongs to another manifest,
    // is refused before decryption.
    if (Platform::Sha256Hex(data) != project->CachedDataSha256) {
      throw std::runtime_error("the cached data of project " + std::to_string(project->Id) + " does not match its manifest");
    }
    const std::string binary = Packages::DecryptBundleData(data, BrackMoor2AesKey(), project->IV);
    auto bundle = std::make_shared<PublishedBundle>();
    // The cache holds the binary protobuf form, unlike a downloaded package, whose bundle is JSON
    // text.
    if (!Proto::ParseBinary(binary, *bundle)) throw std::runtime_error("the cached bundle is not a PublishedBundle");
    LogBundle(*bundle, binary.size());
    project->Bundle = std::move(bundle);
  } catch (const std::exception& e) {
    Log::Exception(e);
    code = -1;
  }
  // Outside the try block and reached on both paths, so a given callback runs exactly once, before
  // the method returns.
  if (callback) callback(code);
}

// Runs in a fixed order: unzip, check the manifest, verify the signature, decrypt, parse,
// re-encode, write the cache. Each step relies on the ones before it, and project.Bundle changes
// only at the very end.
std::int32_t PlatformManager::DecodeProject(Project& project, std::string_view data) {
  try {
    // The per-entry limit is sized for the bundle data and covers both entries, which is why the
    // manifest gets its own, separate check further down.
    const auto entries = Packages::ReadZipEntries(
        data, {Packages::ManifestEntry, Packages::BundleEntry},
        Packages::ZipLimits{Packages::MaxPackageBytes, Packages::MaxPackageEntries, Packages::MaxBundleDataBytes});
    const auto manifestEntry = entries.find(std::string(Packages::ManifestEntry));
    const auto bundleEntry = entries.find(std::string(Packages::BundleEntry));
    if (manifestEntry == entries.end() || bundleEntry == entries.end() || manifestEntry->second.empty() ||
        bundleEntry->second.empty()) {
      Log::Error("The package of project " + std::to_string(project.Id) + " lacks \"manifest.json\" or \"bundle.data\".");
      return -1;
    }
    const std::string& bundleData = bundleEntry->second;
    Log::Info(Format2("Manifest file size: {0}, bundle file size: {1}", std::to_string(manifestEntry->second.size()),
                      std::to_string(bundleData.size())));
    if (manifestEntry->second.size() > Packages::MaxManifestBytes) throw std::runtime_error("the package manifest is too large");
    // The ordered type keeps the members as the package had them, since this same object, with the
    // digest added, becomes the cached manifest.
    OrderedJson manifest = OrderedJson::parse(manifestEntry->second);
    if (!manifest.is_object()) throw std::runtime_error("the package manifest is not a JSON object");
    // The manifest holds no secret (the IV and the signature are public).
    Log::Info("Manifest file: " + manifest.dump());
    const std::optional<std::string> key = StringMember(manifest, "key");
    const std::optional<std::string> ivText = StringMember(manifest, "iv");
    if (!key || key->empty() || !ivText || ivText->empty() || *key != Packages::KeyId) {
      Log::Error("The package of project " + std::to_string(project.Id) + " names no supported key and IV.");
      return -1;
    }
    // The signature binds the data to this project: checked before anything is decoded.
    const std::optional<std::string> signature = StringMember(manifest, "sig");
    const std::optional<std::string>& publicKey = Statics().packagePublicKey;
    // Taken over the data as received, still encrypted. The signed text combines it with the
    // project's Id, so a package signed for project 7 fails when offered for project 8.
    const std::string digest = Platform::Sha256Hex(bundleData);
    // A deployment without a public key and a manifest without a signature are refused in the same
    // way as a signature that does not match.
    if (!publicKey || !signature ||
        !Platform::VerifyEd25519(Packages::SignedText(project.Id, digest), *signature, *publicKey)) {
      Log::Error("The package of project " + std::to_string(project.Id) + " carries no valid signature; it is refused.");
      return -1;
    }
    const std::optional<std::string> iv = DecodeIv(*ivText);
    if (!iv) throw std::runtime_error("the package manifest's \"iv\" is not 16 bytes of base64");
    // Checked here so that a missing or rejected deployment key gives a clear message instead of a
    // failure inside the cipher.
    if (BrackMoor2AesKey().size() != Packages::AesKeyBytes) throw std::runtime_error("no package key is set");
    const std::string text = Packages::DecryptBundleData(bundleData, BrackMoor2AesKey(), *iv);
    auto bundle = std::make_shared<PublishedBundle>();
    // The package carries the bundle as JSON text; it is parsed once here and stored below in
    // binary form, which LoadProject reads back.
    if (const Proto::JsonResult parsed = Proto::ParseJson(text, *bundle); !parsed) {
      throw std::runtime_error("the package bundle is not a PublishedBundle: " + parsed.message);
    }
    const std::string binary = Proto::ToBinary(*bundle);
    LogBundle(*bundle, binary.size());
    // Compression comes before encryption because encrypted bytes hardly compress at all.
    const std::string gzipped = Platform::Codec::Gzip(binary);
    Log::Info(Format2("Compressed binary bundle size: {0}", std::to_string(gzipped.size()), ""));
    const std::string cached = Platform::Codec::AesEncrypt(Platform::Codec::AesCipher{BrackMoor2AesKey(), *iv}, gzipped, false);
    // The cached manifest records the digest of the cached data, which the cache load checks.
    manifest["sha256"] = Platform::Sha256Hex(cached);
    fs::create_directories(project.Path());
    // The data goes first and the manifest second. If the run stops between them, an older
    // manifest still holds the old digest and LoadProject refuses the changed data; on a first
    // download there is no manifest, so LoadMetadata reports no cache.
    WriteFileReplacing(project.DataPath(), cached);
    WriteFileReplacing(project.ManifestPath(), manifest.dump());
    // Set last, so an exception from the cache writes leaves the previous bundle in place.
    project.Bundle = std::move(bundle);
    return 0;
  } catch (const std::exception& e) {
    Log::Exception(e);
    return -1;
  }
}

// ---- Dump ----

void PlatformManager::DumpProject(const Project& project) {
  const fs::path folder = project.Path() / "Decrypted";
  std::error_code error;
  // The error is not examined; if the folder could not be made, the writes below fail and log it.
  fs::create_directories(folder, error);
  WriteText(folder / ".loomeditor", "");
  Log::Info("Dump platform project to " + folder.generic_string());
  DumpProjectToPath(project, folder, true);
}

// Needs a bundle from a download or a cache load. A refused name or a failed write is logged and
// skipped while the rest goes on, and nothing from an earlier dump is deleted here.
void PlatformManager::DumpProjectToPath(const Project& project, const fs::path& path, bool dumpJson) {
  if (!project.Bundle) {
    Log::Error("Project " + std::to_string(project.Id) + " has no decoded bundle to dump.");
    return;
  }
  const PublishedBundle& bundle = *project.Bundle;
  std::error_code error;
  for (const vorn::engine::proto::PublishedModule& module : bundle.modules()) {
    // A module without a package name goes directly below `path`, for example "Lv1"; one of
    // package "core" goes to "Packages/core/Data/Lv1".
    const std::optional<fs::path> folder = module.module().empty()
                                               ? Below(path, {module.name()}, "module")
                                               : Below(path, {"Packages", module.module(), "Data", module.name()}, "module");
    if (!folder) continue;
    fs::create_directories(*folder, error);
    if (dumpJson) {
      // Every data file first gets an empty object, and the module's whole data then goes into
      // Settings.json. Should the list name that file too, this order lets the real content win.
      for (const std::string& file : Engine::QVBridge::SharedDataLoader::DataModuleFiles()) WriteText(*folder / file, "{}");
      WriteText(*folder / "Settings.json", Proto::ToJson(module.data()));
    } else {
      WriteText(*folder / "data.bytes", Proto::ToBinary(module.data()));
    }
    WriteText(*folder / "Trigger.lua.txt", module.trigger());
    for (const char* sub : {"Assets/Images", "Assets/Sounds", "Assets/Scripts"}) fs::create_directories(*folder / sub, error);
    Engine::QVBridge::WritePublishedModuleFiles(module, *folder);
    // A module without settings counts as a map, so the terrain, entity and waypoint files are
    // left out only when the settings name another type.
    const bool isMap = !module.data().has_settings() || module.data().settings().type() == vorn::engine::proto::MapSettings::MAP;
    if (isMap) {
      WriteText(*folder / "Terrain.json", module.terrain());
      WriteText(*folder / "GameEntityList.json", module.gameentitylist());
      WriteText(*folder / "Waypoints.json", module.waypoints());
      if (dumpJson) WriteText(*folder / "SpawnWaves.json", "{}");
      // Carried as base64 text in the bundle and written as raw bytes; if it does not decode, only
      // this one file is left out.
      if (const std::optional<std::string> pathfinding = Engine::QVBridge::DecodeBase64(module.pathfinding())) {
        WriteText(*folder / "Pathfinding.bytes", *pathfinding);
      } else {
        Log::Error("The path-finding data of module " + module.name() + " is not valid Base64; it is not written.");
      }
    }
    if (!module.ui_xml().empty()) WriteText(*folder / "UI.xml", module.ui_xml());
  }
  if (bundle.packages_size() > 0) {
    OrderedJson table = OrderedJson::object();
    for (const vorn::engine::proto::PackageInfo& package : bundle.packages()) {
      const OrderedJson info = {{"identifier", package.identifier()}, {"entry", package.entry()}, {"version", package.version()}};
      // Below sees only the joined "identifier@version", so the version is tested on its own here
      // and the identifier just after.
      const std::optional<fs::path> folder =
          IsPlainName(package.version()) ? Below(path, {"Packages", package.identifier() + "@" + package.version()}, "package")
                                         : std::nullopt;
      if (!folder || !IsPlainName(package.identifier())) {
        Log::Error("Refused to write the package '" + package.identifier() + "@" + package.version() + "': not a plain name.");
        continue;
      }
      fs::create_directories(*folder, error);
      WriteText(*folder / "manifest.json", info.dump());
      // Only accepted packages enter the table. If an identifier comes twice, the later entry
      // replaces the earlier one here, while each version keeps its own folder.
      table[package.identifier()] = info;
    }
    fs::create_directories(path / "Packages", error);
    WriteText(path / "Packages" / "packages.json", table.dump());
  }
  for (const vorn::engine::proto::PublishedModule& module : bundle.modules()) {
    // Written only when a module really bears the entry point's name, so the file does not name a
    // level the bundle lacks.
    if (bundle.has_entry_point() && module.name() == bundle.entry_point()) WriteText(path / "entry.txt", module.name());
  }
}

namespace {

// The facades' frame pump, on a child object of its own so that the service's routines stay
// those of its requests (their count tells when a request is over).
class FacadesPump final : public Platform::SceneComponent {
 public:
  explicit FacadesPump(Platform::Routine pump) : m_pump(std::move(pump)) {}

 protected:
  // Moves the routine out of the member, so it can be started only once.
  void Awake() override { StartRoutine(std::move(m_pump)); }

 private:
  Platform::Routine m_pump;
};

}  // namespace

void PlatformManager::Awake() {
  Lua::RegisterPlatformServiceBinder();  // the scripts' PlatformService table
  // Created as a child of the service's own object, which ties the pump to its place in the scene.
  const Platform::SceneObjectId pump = World().CreateObject("PlatformFacadesPump", Object());
  World().AddComponent<FacadesPump>(pump, PumpFacades());
}

Platform::Routine PlatformManager::PumpFacades() {
  for (;;) {
    // Waits before the first pump, so nothing is delivered while the objects are still waking up.
    co_await Platform::NextFrame{};
    // Fetched anew each frame instead of being held across the wait, so facades exchanged in the
    // meantime are picked up.
    const Platform::ShellServiceFacades& facades = Platform::ShellServiceFacades::Current();
    facades.Games->Pump();
    facades.Translation->Pump();
  }
}

}  // namespace VORN::BrackMoor
