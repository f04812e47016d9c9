#pragma once
// The app's persistent data folder: where preferences, marker files and saved state live.
//
// The folder is a setting. By default it is $VORN_DATA_DIR, else $XDG_DATA_HOME/vorn, else
// $HOME/.local/share/vorn, else "vorn-data" in the working directory. The folder need not exist;
// files are looked up in it only by plain names (no separators, no "." or ".."), so no lookup
// leaves the folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace VORN::Platform {

class PersistentData {
 public:
  static std::filesystem::path Folder();
  static void SetFolder(std::filesystem::path folder);
  // A number that changes whenever SetFolder is called, so a cache of the folder can tell it
  // may be stale without copying the path.
  static std::uint64_t FolderGeneration();

  // True when `name` can name a file directly inside the folder.
  static bool IsPlainFileName(std::string_view name) noexcept;
  // The path of the file `name` inside the folder, or nullopt when `name` is not a plain name.
  static std::optional<std::filesystem::path> FilePath(std::string_view name);
  // True when the file `name` exists inside the folder (false for names that are not plain and
  // when the folder is missing).
  static bool FileExists(std::string_view name);
};

// Test helper: a fresh empty temporary folder made the persistent data folder for the helper's
// lifetime; the previous setting is restored and the folder removed afterwards.
class ScopedDataFolder {
 public:
  ScopedDataFolder();
  ~ScopedDataFolder();
  ScopedDataFolder(const ScopedDataFolder&) = delete;
  ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

  const std::filesystem::path& Path() const noexcept { return m_path; }
  // Creates (or truncates) a file inside the folder with the given content.
  void WriteFile(std::string_view name, std::string_view content = {}) const;

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previous;
};

}  // namespace VORN::Platform
