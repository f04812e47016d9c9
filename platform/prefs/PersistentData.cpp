/*
 * Keeps one process-wide folder setting behind a mutex and builds file paths inside it. The folder
 * starts from environment variables and can be replaced at run time; each replacement raises a
 * counter that caches compare. A name must pass the plain-name check before it is joined to the
 * folder. The scoped helper swaps in a temporary folder and later puts back the one it found, so
 * nested helpers must end in reverse order.
 */
#include "platform/prefs/PersistentData.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace VORN::Platform {
namespace {

// An empty variable counts as unset: with the first two empty and HOME=/home/u the result is
// /home/u/.local/share/vorn.
std::filesystem::path DefaultFolder() {
  if (const char* dir = std::getenv("VORN_DATA_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "vorn";
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "vorn";
  }
  return "vorn-data";
}

struct FolderSetting {
  std::mutex mutex;
  std::filesystem::path folder = DefaultFolder();
  // Starts at 1, so a cache whose remembered number starts at 0 loads on first use.
  std::uint64_t generation = 1;  // raised by every SetFolder
};

FolderSetting& Setting() {
  static FolderSetting setting;
  return setting;
}

}  // namespace

std::filesystem::path PersistentData::Folder() {
  FolderSetting& setting = Setting();
  std::lock_guard lock(setting.mutex);
  return setting.folder;
}

void PersistentData::SetFolder(std::filesystem::path folder) {
  FolderSetting& setting = Setting();
  std::lock_guard lock(setting.mutex);
  setting.folder = std::move(folder);
  ++setting.generation;
}

// Read this before Folder(): the two calls lock separately, and a change in between then costs one
// more refresh instead of going unnoticed.
std::uint64_t PersistentData::FolderGeneration() {
  FolderSetting& setting = Setting();
  std::lock_guard lock(setting.mutex);
  return setting.generation;
}

bool PersistentData::IsPlainFileName(std::string_view name) noexcept {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

std::optional<std::filesystem::path> PersistentData::FilePath(std::string_view name) {
  if (!IsPlainFileName(name)) return std::nullopt;
  return Folder() / std::filesystem::path(std::string(name));
}

bool PersistentData::FileExists(std::string_view name) {
  std::optional<std::filesystem::path> path = FilePath(name);
  if (!path) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(*path, error);
}

ScopedDataFolder::ScopedDataFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        base / ("vorn-data-" + std::to_string(random()) + "-" + std::to_string(counter++));
    // False for a folder that already exists, so an existing one is not taken over; the next
    // attempt draws a new name.
    if (std::filesystem::create_directory(candidate, error)) {
      m_path = candidate;
      break;
    }
  }
  if (m_path.empty()) throw std::runtime_error("cannot create a temporary data folder");
  m_previous = PersistentData::Folder();
  PersistentData::SetFolder(m_path);
}

ScopedDataFolder::~ScopedDataFolder() {
  PersistentData::SetFolder(m_previous);
  std::error_code error;
  std::filesystem::remove_all(m_path, error);
}

void ScopedDataFolder::WriteFile(std::string_view name, std::string_view content) const {
  // Serves only to check the name: the file goes under m_path even if the setting has changed
  // since.
  std::optional<std::filesystem::path> path = PersistentData::FilePath(name);
  if (!path) throw std::invalid_argument("not a plain file name: " + std::string(name));
  std::ofstream out(m_path / path->filename(), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace VORN::Platform
