/*
 * Sends crash data to two places: the crash service, once its dependency check has passed, and a
 * process-wide map that takes entries from the start. Awake starts the check, and its completion
 * opens the gate that the setters and the exception logging test through IsReady. The map has its
 * own mutex because the completion writes to it from a worker while the main thread may be using
 * it.
 */
#include "Shell/Services/FirebaseManager.h"

#include <mutex>
#include <stdexcept>

#include "Shell/Services/Application.h"
#include "Shell/Services/SortableUtc.h"
#include "platform/services/ShellServiceFacades.h"
#include "platform/text/RichText.h"

namespace VORN::BrackMoor {

namespace {

// The mutex guards `entries`; each function that touches the map holds it for the whole access.
struct Metadata {
  std::mutex mutex;
  std::map<std::string, std::string> entries;
};

// Never destroyed: the dependency check's worker may still write its time while the process
// exits, after the statics have gone.
Metadata& SharedMetadata() {
  static Metadata* metadata = new Metadata();
  return *metadata;
}

}  // namespace

Platform::Routine FirebaseManager::Initialize(ProgressCallback progressCallback) {
  return ReportLoaded(std::move(progressCallback));
}

void FirebaseManager::Awake() {
  // The completion shares ownership of the flag and does not capture `this`, so it can still store
  // to the flag after the manager has gone.
  std::shared_ptr<std::atomic<bool>> ready = m_ready;
  // The completion runs on the worker: it uses the facade that started it (which waits for its
  // workers before it goes), never the installed set, which the main thread may change.
  Platform::CrashReporting* crash = Platform::ShellServiceFacades::Current().Crash;
  crash->CheckAndFixDependencies([ready, crash](Platform::DependencyStatus status) {
    if (status != Platform::DependencyStatus::Available) {
      Platform::Log::Error("Could not resolve all Firebase dependencies: " +
                           std::string(Platform::DependencyStatusName(status)));
      return;
    }
    // The release store pairs with the acquire load in IsReady. The flag is set before the init
    // time is written, so a true flag does not promise that the key is already there.
    ready->store(true, std::memory_order_release);
    // The clock is read once, so the service and the map get the same text.
    const std::string now = SortableUtcText(std::chrono::system_clock::now());
    crash->SetCustomKey(InitTimeKey, now);
    SetCrashReportMetadata(InitTimeKey, now);
  });
}

// Counts characters, not bytes. 600 two-byte characters are 1200 bytes and fail the first test,
// but decode to 600 characters and come back whole; 1025 ASCII letters come back as the first
// 1024. Both early returns hand the bytes back unchanged.
std::string FirebaseManager::CutCustomKeyValue(std::string_view value) {
  if (value.size() <= MaxCustomKeyLength) return std::string(value);  // no more characters than bytes
  const std::u32string characters = Platform::Text::DecodeUtf8(value);
  if (characters.size() <= MaxCustomKeyLength) return std::string(value);
  std::string cut;
  for (std::size_t i = 0; i < std::min(characters.size(), MaxCustomKeyLength); ++i) {
    Platform::Text::AppendUtf8(cut, characters[i]);
  }
  return cut;
}

void FirebaseManager::SetUserId(std::string_view uuid) {
  if (IsReady()) {
    Platform::CrashReporting& crash = *Platform::ShellServiceFacades::Current().Crash;
    crash.SetUserId(uuid);
    if (Application::Platform() == RuntimePlatform::Android) crash.ActivitySetUserId(uuid);
  }
  SetCrashReportMetadata("uuid", uuid);
}

void FirebaseManager::SetCustomKey(std::string_view key, std::string_view value) {
  const std::string cut = CutCustomKeyValue(value);
  if (IsReady()) Platform::ShellServiceFacades::Current().Crash->SetCustomKey(key, cut);
  SetCrashReportMetadata(key, cut);
}

void FirebaseManager::LogApplicationError(std::string_view message) {
  LogApplicationException(std::runtime_error(std::string(message)));
}

void FirebaseManager::LogApplicationException(const std::exception& exception) {
  // The service gets only the what() text, while the log below gets the exception object and is
  // written whether or not the service is ready.
  if (IsReady()) Platform::ShellServiceFacades::Current().Crash->RecordException(exception.what());
  Platform::Log::Exception(exception);
}

std::map<std::string, std::string> FirebaseManager::CrashReportMetadata() {
  Metadata& metadata = SharedMetadata();
  const std::lock_guard lock(metadata.mutex);
  // Returns a copy made under the lock, so the caller can walk it without holding the mutex and
  // sees no later changes.
  return metadata.entries;
}

void FirebaseManager::SetCrashReportMetadata(std::string_view key, std::string_view value) {
  Metadata& metadata = SharedMetadata();
  const std::lock_guard lock(metadata.mutex);
  metadata.entries[std::string(key)] = std::string(value);
}

void FirebaseManager::ClearCrashReportMetadataForTests() {
  Metadata& metadata = SharedMetadata();
  const std::lock_guard lock(metadata.mutex);
  metadata.entries.clear();
}

}  // namespace VORN::BrackMoor
