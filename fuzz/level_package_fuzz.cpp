// The published level package reader on arbitrary bytes, by the first byte's choice:
//   0: the whole check of a downloaded package (zip, entries, manifest, signature), which must
//      refuse it (no signature can match) and write nothing;
//   1: the zip reader alone, for the two entries, under small bounds;
//   2: "bundle.data" decrypted under a fixed key and inflated, then read as protobuf JSON;
//   3: a gzip stream inflated and read as protobuf JSON (past the cipher, which random bytes
//      rarely get through).
// Nothing may crash, leak or run past its bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "Shell/Levels/PackageFormat.h"
#include "Shell/Levels/PackageZip.h"
#include "Shell/Levels/PlatformManager.h"
#include "platform/codec/Streams.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "proto/support/Json.h"
#include "vorn/engine/publish.pb.h"

namespace {

using VORN::BrackMoor::PlatformManager;
namespace Packages = VORN::BrackMoor::Packages;

class Silent final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

void SetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  static Silent silent;
  VORN::Platform::Log::SetSink(&silent);
  const auto folder = std::filesystem::temp_directory_path() / ("vorn_package_fuzz_" + std::to_string(::getpid()));
  VORN::Platform::PersistentData::SetFolder(folder);
  VORN::Platform::DeploymentSettings settings;
  settings.PackageKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
  settings.PackagePublicKey = std::string(64, 'a');
  PlatformManager::ApplyDeployment(settings);
}

void ParseBundle(const std::string& text) {
  vorn::engine::proto::PublishedBundle bundle;
  (void)VORN::Proto::ParseJson(text, bundle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetUp();
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      PlatformManager::Project project("fuzz", 1);
      if (PlatformManager::DecodeProject(project, bytes) != -1 || project.Bundle) std::abort();
      break;
    }
    case 1:
      try {
        (void)Packages::ReadZipEntries(bytes, {Packages::ManifestEntry, Packages::BundleEntry}, Packages::ZipLimits{1 << 20, 64, 1 << 20});
      } catch (const Packages::PackageError&) {
      }
      break;
    case 2:
      try {
        ParseBundle(Packages::DecryptBundleData(bytes, PlatformManager::BrackMoor2AesKey(), std::string(16, '\0')));
      } catch (const VORN::Platform::Codec::StreamError&) {
      }
      break;
    default:
      try {
        ParseBundle(VORN::Platform::Codec::Gunzip(bytes, 1 << 22));
      } catch (const VORN::Platform::Codec::StreamError&) {
      }
      break;
  }
  return 0;
}
