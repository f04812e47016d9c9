#pragma once
// The published level package: a zip archive holding "manifest.json" and "bundle.data".
//
//   manifest.json  {"key": "brackmoor2", "iv": "<16 bytes, base64>", "sig": "<128 hex digits>"}
//   bundle.data    AES-256-CBC (PKCS7) under the package key and the manifest's IV of a gzip
//                  stream of the protobuf JSON text of one PublishedBundle
//
// "sig" is an Ed25519 signature, under the deployment's package key pair, of SignedText(project
// id, SHA-256 of "bundle.data"): a package is believed only for the project it was signed for.
// Both the publishing side (MakePackage) and the reader use these definitions.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>


// The published bundle holds the level's data schema, which is large: only the sources that read
// a bundle include publish.pb.h.
namespace vorn::engine::proto {
class PublishedBundle;
}  // namespace vorn::engine::proto

namespace VORN::BrackMoor::Packages {

inline constexpr std::string_view ManifestEntry = "manifest.json";
inline constexpr std::string_view BundleEntry = "bundle.data";
inline constexpr std::string_view KeyId = "brackmoor2";
inline constexpr std::size_t AesKeyBytes = 32;
inline constexpr std::size_t AesIvBytes = 16;

// Bounds of the reader: the download, the entries, the manifest, and what decrypting and
// inflating "bundle.data" may give.
inline constexpr std::size_t MaxPackageBytes = std::size_t{256} << 20;
inline constexpr std::uint64_t MaxPackageEntries = 4096;
inline constexpr std::size_t MaxManifestBytes = 64u << 10;
inline constexpr std::size_t MaxBundleDataBytes = std::size_t{192} << 20;
inline constexpr std::size_t MaxBundleTextBytes = std::size_t{512} << 20;

// The text the signature covers: "vorn-package:" + decimal project id + ":" + the lowercase hex
// SHA-256 of "bundle.data".
std::string SignedText(std::int32_t projectId, std::string_view bundleDataSha256Hex);

// Signs a text: lowercase hex of the 64-byte Ed25519 signature.
using PackageSigner = std::function<std::string(std::string_view text)>;

// The package bytes of `bundle` for project `projectId`: protobuf JSON, gzip, AES-256-CBC under
// `aesKey` (32 bytes) and `iv` (16 bytes), zipped with its signed manifest. Throws
// std::runtime_error (a PackageError or a stream error) on a wrong key or IV size.
std::string MakePackage(const vorn::engine::proto::PublishedBundle& bundle, std::int32_t projectId, std::string_view aesKey,
                        std::string_view iv, const PackageSigner& sign);

// "bundle.data" (or its cached form) decrypted under `aesKey` and `iv` and inflated, each step
// bounded (MaxBundleDataBytes, MaxBundleTextBytes); logs both sizes. Throws Platform::Codec::StreamError.
std::string DecryptBundleData(std::string_view data, const std::string& aesKey, const std::string& iv);

// Standard base64 with padding.
std::string EncodeBase64(std::string_view bytes);

}  // namespace VORN::BrackMoor::Packages
