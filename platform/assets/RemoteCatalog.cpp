/*
 * Turns untrusted-size JSON text into a RemoteCatalog and looks up a label's files in it. Parse
 * works in two passes: the first checks each entry's shape and limits while filling the label
 * lists, the second compares paths across all labels through a sorted index. The first broken rule
 * throws a CatalogError naming the place, so a caller gets a complete catalogue or none.
 */
#include "platform/assets/RemoteCatalog.h"

#include <nlohmann/json.hpp>

#include "platform/assets/AssetCatalog.h"
#include "platform/assets/ContentSignature.h"
#include "platform/assets/SafePath.h"

namespace VORN::Platform {

RemoteCatalog RemoteCatalog::Parse(std::string_view json) {
  const std::string where = "remote catalogue: ";
  if (json.size() > MaxCatalogBytes) throw CatalogError(where + "larger than " + std::to_string(MaxCatalogBytes) + " bytes");
  // With exceptions off, malformed text yields a discarded value, so it is refused as a
  // CatalogError like the other faults.
  const nlohmann::json root = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) throw CatalogError(where + "not valid JSON");
  if (!root.is_object()) throw CatalogError(where + "the root must be an object");
  RemoteCatalog catalog;
  auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer() || version->get<std::int64_t>() != FormatVersion) {
    throw CatalogError(where + "\"version\" must be " + std::to_string(FormatVersion));
  }
  auto labels = root.find("labels");
  if (labels == root.end() || !labels->is_object()) throw CatalogError(where + "\"labels\" must be an object");
  std::map<std::string, const RemoteFile*, std::less<>> byPath;
  std::size_t count = 0;
  for (const auto& [label, files] : labels->items()) {
    const std::string at = where + "label \"" + label + "\": ";
    if (!files.is_array()) throw CatalogError(at + "must be an array");
    std::vector<RemoteFile>& list = catalog.Labels[label];
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string entry = at + "file " + std::to_string(i) + ": ";
      const nlohmann::json& item = files[i];
      if (!item.is_object()) throw CatalogError(entry + "must be an object");
      // The count runs across labels, so a path listed under two labels counts twice.
      if (++count > MaxFiles) throw CatalogError(where + "more than " + std::to_string(MaxFiles) + " files");
      RemoteFile file;
      auto path = item.find("path");
      if (path == item.end() || !path->is_string()) throw CatalogError(entry + "\"path\" must be a string");
      file.Path = path->get<std::string>();
      if (file.Path.size() > MaxPathBytes || !IsSafeRelativePath(file.Path)) {
        throw CatalogError(entry + "\"path\" must be a plain relative path");
      }
      auto size = item.find("size");
      // The unsigned test comes before the conversion and refuses -1 and 5.0; a size of 0 passes.
      if (size == item.end() || !size->is_number_unsigned() || size->get<std::uint64_t>() > MaxFileBytes) {
        throw CatalogError(entry + "\"size\" must be a whole number of bytes up to " + std::to_string(MaxFileBytes));
      }
      file.Size = size->get<std::uint64_t>();
      auto sha = item.find("sha256");
      if (sha == item.end() || !sha->is_string() || !IsSha256Hex(sha->get<std::string>())) {
        throw CatalogError(entry + "\"sha256\" must be 64 lowercase hex digits");
      }
      file.Sha256 = sha->get<std::string>();
      list.push_back(std::move(file));
    }
  }
  // Every path names one file: the same size and digest wherever it appears, and never a folder
  // that another path lies in (the cache could not hold both).
  for (const auto& [label, files] : catalog.Labels) {
    for (const RemoteFile& file : files) {
      // The index points into the label lists, so it is filled only once they are complete: a
      // later push_back could move the elements. For a repeated path, emplace keeps the first
      // entry, and the next line compares against it.
      auto [at, added] = byPath.emplace(file.Path, &file);
      if (!added && !(*at->second == file)) {
        throw CatalogError(where + "\"" + file.Path + "\" appears with different sizes or digests");
      }
    }
  }
  for (const auto& entry : byPath) {
    const std::string& path = entry.first;
    const std::string folder = path + "/";
    // Searching for the path plus "/" matters because the next key may be unrelated: "a/b.txt"
    // sorts between "a/b" and "a/b/c". The first key not less than "a/b/" is "a/b/c", which
    // reveals the clash.
    auto below = byPath.lower_bound(folder);
    if (below != byPath.end() && below->first.compare(0, folder.size(), folder) == 0) {
      throw CatalogError(where + "\"" + path + "\" is both a file and a folder");
    }
  }
  return catalog;
}

const std::vector<RemoteFile>& RemoteCatalog::Files(std::string_view label) const {
  // Static, so the reference returned for an unknown label stays valid after the call.
  static const std::vector<RemoteFile> none;
  auto found = Labels.find(label);
  return found == Labels.end() ? none : found->second;
}

}  // namespace VORN::Platform
