#pragma once
// FirebaseManager: the kernel's crash-reporting service. It feeds the crash-reporting service
// (user id, custom keys, non-fatal exceptions) and mirrors the same data into the engine's
// crash-report metadata.
//
// When its component starts it begins the service's dependency check, which completes on a
// worker thread; until that check reports every dependency available, each operation reaches
// only the crash-report metadata and the engine log. Readiness is an atomic flag shared with the
// worker (the check may complete after a soft restart destroyed this service: it then only
// writes the class-wide metadata). Everything else runs on the main thread.

#include <atomic>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Shell/Services/TamsoSingleton.h"

namespace VORN::BrackMoor {

class FirebaseManager final : public TamsoSingleton<FirebaseManager> {
 public:
  static constexpr std::string_view Name = "FirebaseManager";
  // Custom-key values are cut to this many characters.
  static constexpr std::size_t MaxCustomKeyLength = 1024;
  static constexpr std::string_view InitTimeKey = "Firebase Init Time";

  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 1.0f; }

  // Whether the dependency check has completed with every dependency available.
  bool IsReady() const noexcept { return m_ready->load(std::memory_order_acquire); }

  void SetUserId(std::string_view uuid);
  void SetCustomKey(std::string_view key, std::string_view value);
  void LogApplicationError(std::string_view message);
  void LogApplicationException(const std::exception& exception);

  // `value` cut to its first MaxCustomKeyLength characters (UTF-8 code points, never in the middle
  // of one). A value that needs cutting has its bytes that are not UTF-8 replaced
  // by U+FFFD.
  static std::string CutCustomKeyValue(std::string_view value);

  // The engine's crash-report metadata (class-wide; outlives the service).
  static std::map<std::string, std::string> CrashReportMetadata();
  static void SetCrashReportMetadata(std::string_view key, std::string_view value);
  static void ClearCrashReportMetadataForTests();

 protected:
  void Awake() override;

 private:
  std::shared_ptr<std::atomic<bool>> m_ready = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace VORN::BrackMoor
