// The kernel's content patch: the stored patch applied at launch, the "patch" request, the
// reply checked against its signed manifest, stored in "patch.dat" (with the manifest and its
// signature beside it in "patch.dat.sig") and put in force.

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/codec/Streams.h"
#include "platform/assets/PatchManifest.h"
#include "Shell/Patch/PatchStore.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/ContentSignature.h"
#include "platform/http/WebClient.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN::BrackMoor {
namespace {

using vorn::brackmoor::proto::PatchDataRequest;
using vorn::brackmoor::proto::PatchDataResponse;

constexpr std::string_view CurrentPatchVersionKey = "CurrentPatchVersion";

void LogPatchFail(std::string_view patchVersion) {
  Platform::EventLogger::LogEvent("Application Error", {{"type", std::string("DownloadPatchFail")},
                                                        {"stringValue", std::string(patchVersion)}});
}

std::string CurrentLanguage() {
  const std::string language =
      Platform::Preferences::Shared().GetString(Platform::LocalizationManager::LanguagePreferenceKey);
  return language.empty() ? std::string("English") : language;
}

// Disposes the request when the routine ends on any path, the kernel's end included.
struct RequestRelease {
  std::shared_ptr<Platform::Http::WebRequest> request;
  ~RequestRelease() {
    if (request) request->Dispose();
  }
};

}  // namespace

std::optional<std::string>& GameKernel::PatchPublicKey() {
  static std::optional<std::string> key;
  return key;
}

void GameKernel::TryToPatchData(std::function<void(std::string_view)> callback) {
  StartRoutine(DoPatchData(std::move(callback)));
}

Platform::Routine GameKernel::DoPatchData(std::function<void(std::string_view)> callback) {
  SetIsWaitingPatching(true);
  const Patch::PatchStore store(Platform::PersistentData::Folder());
  const std::optional<std::string> key = PatchPublicKey();
  if (!key) {
    Platform::Log::Warning("No patch signing key in the deployment: the content patch is off");
    SetIsWaitingPatching(false);
    co_return;
  }

  // The stored patch, checked again against its signed manifest.
  std::optional<PatchDataResponse> stored;
  if (store.Exists()) {
    const Patch::PatchStore::Stored file = store.Read();
    PatchDataResponse patch = SafeParseFrom<PatchDataResponse>(QuarneManager::MaybeDecode(file.data));
    if (patch.client_version() != PatchSource.AppVersion) {
      store.Remove();
    } else if (const auto refused = Platform::Patch::CheckSignedPatch(patch, file.manifest, file.signature, *key)) {
      Platform::Log::Warning("Stored patch refused: " + *refused);
      store.Remove();
    } else {
      UpdatePatchData(patch);
      if (callback) callback(patch.patch_version());
      stored = std::move(patch);
    }
  }

  PatchDataRequest ask;
  ask.set_client_version(PatchSource.AppVersion);
  ask.set_language(CurrentLanguage());
  if (stored) {
    ask.set_patch_version(stored->patch_version());
    if (!stored->patch_language().empty() && stored->patch_language() != ask.language()) {
      Platform::Log::Info("Changed lang from " + stored->patch_language() + " to " + ask.language());
      ask.set_patch_version(std::string());
    }
  }
  ask.set_use_gzip(true);

  RequestRelease release;
  const std::string url = GetServerAddress("patch");
  if (PatchSource.Web != nullptr && !url.empty()) {
    Platform::Http::WebRequestOptions options;
    options.method = Platform::Http::HttpMethod::Post;
    options.url = url;
    options.body = ask.SerializeAsString();
    options.contentType = "application/x-protobuf";
    options.maxBodyBytes = Platform::Patch::MaxReplyBytes;
    options.keepHeaders = {std::string(Platform::Patch::ManifestHeader), std::string(Platform::Patch::SignatureHeader)};
    release.request = PatchSource.Web->Send(std::move(options));
    co_await *release.request;
  }
  Platform::Http::WebResponse response;
  response.state = Platform::Http::WebRequestState::NetworkError;
  if (release.request) response = release.request->Response();
  if (response.state != Platform::Http::WebRequestState::Succeeded) {
    Platform::Log::Error("Download patch network error!");
    LogPatchFail(ask.patch_version());
    SetIsWaitingPatching(false);
    co_return;
  }

  PatchDataResponse reply = SafeParseFrom<PatchDataResponse>(response.body);
  try {
    const bool gzipped = reply.use_gzip();
    const auto [inflated, compressed] = Platform::Patch::NormalisePatch(reply);
    if (gzipped) Platform::Log::Info("Received gzip patch " + std::to_string(inflated) + " => " + std::to_string(compressed));
  } catch (const Platform::Codec::StreamError& error) {
    // The stored patch stays in force; the wait ends now instead of at the Lua host's limit.
    Platform::Log::Error(std::string("Patch payload unreadable: ") + error.what());
    LogPatchFail(ask.patch_version());
    SetIsWaitingPatching(false);
    co_return;
  }

  if (reply.files_size() > 0 || !reply.patch_language().empty()) {
    auto header = [&response](std::string_view name) {
      const auto found = response.headers.find(std::string(name));
      return found != response.headers.end() ? found->second : std::string();
    };
    const std::optional<std::string> manifest = Platform::FromLowercaseHex(header(Platform::Patch::ManifestHeader));
    std::optional<std::string> refused;
    if (!manifest) {
      refused = "the manifest header is missing or not hex";
    } else if (reply.client_version() != PatchSource.AppVersion) {
      refused = "the patch is for app version \"" + Platform::LogText(reply.client_version(), 64) + "\"";
    } else {
      refused = Platform::Patch::CheckSignedPatch(reply, *manifest, header(Platform::Patch::SignatureHeader), *key);
    }
    // A genuine patch older than the one in force (an old signed reply sent again) would take
    // back what the newer one fixed.
    if (!refused && stored && Platform::Patch::IsOlderVersion(reply.patch_version(), stored->patch_version())) {
      refused = "its version " + Platform::LogText(reply.patch_version(), 64) + " is older than the patch in force (" +
                Platform::LogText(stored->patch_version(), 64) + ")";
    }
    if (refused) {
      Platform::Log::Error("Patch refused: " + *refused);
      LogPatchFail(ask.patch_version());
      SetIsWaitingPatching(false);
      co_return;
    }
    // Stored encrypted under the file key; a build without one (a release build whose deployment
    // names no "file_key") uses the patch for this run and asks again at the next launch.
    std::optional<std::string> sealed;
    try {
      sealed = QuarneManager::Encode(reply.SerializeAsString());
    } catch (const Platform::Codec::StreamError& error) {
      Platform::Log::Warning(std::string("The patch is used for this run only: it cannot be stored (") + error.what() + ")");
    }
    if (sealed) {
      if (const auto failed = store.Write(*sealed, *manifest, header(Platform::Patch::SignatureHeader))) {
        Platform::Log::Error("Cannot save the patch file: " + *failed);
      }
    }
    QuarneManager::SyncFileSystem();
    Platform::Log::Info("Save patch file. Patched files: " + std::to_string(reply.files_size()) +
                        ". Patch version: " + reply.patch_version() + ". Download Size: " + std::to_string(response.body.size()));
    UpdatePatchData(reply);
    if (callback) callback(reply.patch_version());
  }
  SetIsWaitingPatching(false);
}

namespace {

// The patch's texts of the current language replace that language's texts in the loaded language
// source `source`. A language the source lacks, or texts it cannot read, leave the texts as loaded.
void ImportPatchLanguage(const std::shared_ptr<Platform::LanguageSource>& source, const PatchDataResponse& patchData) {
  const std::string& language = patchData.patch_language();
  if (!source || language.empty() || language != Platform::LocalizationManager::CurrentLanguage()) return;
  const std::optional<std::size_t> index = source->LanguageIndex(language);
  if (!index) {
    Platform::Log::Warning("The patch's language " + language + " is not in the language source");
    return;
  }
  Platform::Log::Info("Load " + language + " from patch");
  try {
    source->ImportCachedTexts(*index, patchData.patch_language_file());
  } catch (const std::exception& error) {
    Platform::Log::Error("The patch's " + language + " texts cannot be read: " + error.what());
  }
}

}  // namespace

void GameKernel::UpdatePatchData(const PatchDataResponse& patchData) {
  PatchFiles.clear();
  for (const auto& file : patchData.files()) {
    PatchFiles[file.name()] = std::vector<std::uint8_t>(file.data().begin(), file.data().end());
  }
  ImportPatchLanguage(LoadedLanguageSource, patchData);
  SetPatchVersion(patchData.patch_version());
  Platform::Preferences::Shared().SetString(CurrentPatchVersionKey, patchData.patch_version());
}

}  // namespace VORN::BrackMoor
