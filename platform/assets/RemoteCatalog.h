#pragma once
// The remote content catalogue: which files make up each label of downloadable content.
//
//   {"version": 1, "labels": {"<label>": [{"path": "<relative path>", "size": <bytes>,
//                                          "sha256": "<lowercase hex>"}, ...], ...}}
//
// Paths are plain relative paths (see IsSafeRelativePath), at most MaxPathBytes long; sizes are
// whole numbers up to MaxFileBytes. One path may appear under several labels, always with the
// same size and digest, and no path is a folder of another. Unknown members are ignored.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::Platform {

struct RemoteFile {
  std::string Path;
  std::uint64_t Size = 0;
  std::string Sha256;  // lowercase hex
  friend bool operator==(const RemoteFile&, const RemoteFile&) = default;
};

struct RemoteCatalog {
  static constexpr std::uint64_t MaxCatalogBytes = 16u << 20;
  static constexpr std::uint64_t MaxFileBytes = std::uint64_t{1} << 30;
  static constexpr std::size_t MaxFiles = 100000;
  static constexpr std::size_t MaxPathBytes = 512;
  static constexpr int FormatVersion = 1;

  int Version = FormatVersion;
  std::map<std::string, std::vector<RemoteFile>, std::less<>> Labels;

  // Reads catalogue text; throws CatalogError (AssetCatalog.h) saying what is refused.
  static RemoteCatalog Parse(std::string_view json);
  // The files of `label` (none for a label the catalogue lacks).
  const std::vector<RemoteFile>& Files(std::string_view label) const;
};

}  // namespace VORN::Platform
