/*
 * Builds a signed level package from a bundle and undoes the encryption and compression of its
 * data part. MakePackage encrypts the bundle's text, has the caller's signer sign a text naming
 * the project and the data's hash, and zips data and manifest together. DecryptBundleData reverses
 * the data step alone; it looks at neither hash nor signature.
 */
#include "Shell/Levels/PackageFormat.h"

#include "vorn/engine/publish.pb.h"

#include <nlohmann/json.hpp>

#include "Engine/Simulation/Replay/Base64.h"
#include "Shell/Levels/PackageZip.h"
#include "platform/codec/Streams.h"
#include "platform/assets/ContentSignature.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"

namespace VORN::BrackMoor::Packages {

// Project 42 with a hash starting "9f" gives a text starting "vorn-package:42:9f". The hash is
// copied unchanged, so it must arrive as lowercase hex.
std::string SignedText(std::int32_t projectId, std::string_view bundleDataSha256Hex) {
  std::string text = "vorn-package:";
  text += std::to_string(projectId);
  text += ':';
  text += bundleDataSha256Hex;
  return text;
}

std::string DecryptBundleData(std::string_view data, const std::string& aesKey, const std::string& iv) {
  const std::string decrypted = Platform::Codec::AesDecrypt(Platform::Codec::AesCipher{aesKey, iv}, data, false, MaxBundleDataBytes);
  Platform::Log::Info("Data decrypted size: " + std::to_string(decrypted.size()));
  std::string text = Platform::Codec::Gunzip(decrypted, MaxBundleTextBytes);
  Platform::Log::Info("Data uncompressed size: " + std::to_string(text.size()));
  return text;
}

std::string EncodeBase64(std::string_view bytes) { return Engine::Simulation::EncodeBase64(bytes); }

std::string MakePackage(const vorn::engine::proto::PublishedBundle& bundle, std::int32_t projectId, std::string_view aesKey,
                        std::string_view iv, const PackageSigner& sign) {
  if (aesKey.size() != AesKeyBytes || iv.size() != AesIvBytes) throw PackageError("a package needs a 32-byte key and a 16-byte IV");
  const std::string data = Platform::Codec::AesEncrypt(Platform::Codec::AesCipher{std::string(aesKey), std::string(iv)}, Proto::ToJson(bundle), true);
  // The hash covers the encrypted bytes, so a signature can be checked before anything is
  // decrypted.
  nlohmann::ordered_json manifest = {
      {"key", KeyId},
      {"iv", EncodeBase64(iv)},
      {"sig", sign(SignedText(projectId, Platform::Sha256Hex(data)))},
  };
  return WriteZip({{std::string(ManifestEntry), manifest.dump()}, {std::string(BundleEntry), data}});
}

}  // namespace VORN::BrackMoor::Packages
