#pragma once
// The content patch's signed manifest and the checks a patch passes before it is used.
//
// The game server signs each patch: the manifest names the client and patch version, the
// language, the SHA-256 of the language text and, in order, every patched file's name, size and
// SHA-256. It is plain UTF-8 text, one tab-separated record a line:
//
//   client_version<TAB>1.0.0
//   patch_version<TAB>3
//   language<TAB>German
//   language_sha256<TAB><64 hex digits, or empty without a language text>
//   file<TAB><size in bytes><TAB><64 hex digits><TAB><name>      (one line per file)
//
// It travels hex-encoded in the reply header "X-Patch-Manifest", its Ed25519 signature (hex) in
// "X-Patch-Signature"; the client keeps both beside "patch.dat" and checks the stored patch again
// at every launch. Values hold no control characters; names are plain relative paths.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::brackmoor::proto {
class PatchDataResponse;
}

namespace VORN::Platform::Patch {

inline constexpr std::string_view ManifestHeader = "X-Patch-Manifest";
inline constexpr std::string_view SignatureHeader = "X-Patch-Signature";

// Bounds on what a patch may hold. The manifest's hex form must fit one response header line.
inline constexpr std::size_t MaxManifestBytes = std::size_t{48} << 10;
inline constexpr std::size_t MaxPatchFiles = 256;
inline constexpr std::size_t MaxPatchFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t MaxPatchBytes = std::size_t{64} << 20;  // all files and the language text
inline constexpr std::size_t MaxReplyBytes = std::size_t{64} << 20;  // the reply body as it travels

struct PatchManifest {
  struct File {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;  // lowercase hex
    bool operator==(const File&) const = default;
  };
  std::string clientVersion;
  std::string patchVersion;
  std::string language;
  std::string languageSha256;  // empty when the patch carries no language text
  std::vector<File> files;
  bool operator==(const PatchManifest&) const = default;
};

// True when dotted version `a` is older than `b`, comparing the dot-separated parts as numbers
// where both are numbers and as text otherwise ("1.4.2.37" < "1.10", "9" < "10"); a missing part
// counts as 0. App versions and patch versions are compared so.
bool IsOlderVersion(std::string_view a, std::string_view b);

// The manifest of a patch in normal form (files in order, the language text uncompressed).
PatchManifest ManifestOf(const vorn::brackmoor::proto::PatchDataResponse& patch);
std::string WriteManifest(const PatchManifest& manifest);
// The manifest in `text`; none with the reason in `error` when it is not one (unknown or missing
// records, a control character, a bad digest or size, a name that is no plain relative path,
// more files than MaxPatchFiles, text longer than MaxManifestBytes).
std::optional<PatchManifest> ReadManifest(std::string_view text, std::string* error = nullptr);

// Step 1.5 of the patch routine: a reply with `use_gzip` set is brought to normal form (its
// compressed files appended after the ones it holds, the language text inflated, `use_gzip`
// false, `gzip_payload` empty). Inflation is bounded by MaxPatchBytes. Raises Codec::StreamError
// for a payload or language text that is not gzip or inflates past the bound.
// Returns the sums of the uncompressed and compressed lengths (for the log line).
std::pair<std::size_t, std::size_t> NormalisePatch(vorn::brackmoor::proto::PatchDataResponse& patch);

// Checks a patch in normal form against its manifest and signature under `publicKeyHex`: the
// signature, the manifest's form, the versions and language, every file's name, size and SHA-256
// in order, the language text's SHA-256 and the size bounds. Nothing when it holds; else why not.
std::optional<std::string> CheckSignedPatch(const vorn::brackmoor::proto::PatchDataResponse& patch,
                                            std::string_view manifest, std::string_view signatureHex,
                                            std::string_view publicKeyHex);

}  // namespace VORN::Platform::Patch
