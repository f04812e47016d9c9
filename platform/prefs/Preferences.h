#pragma once
// The key-value preferences store: integers, floats and texts by key, kept in the JSON file
// "preferences.json" of the persistent data folder.
//
// A key holds one value of one kind; reading it as another kind gives the caller's default, and
// writing another kind replaces it. Every write is saved to the file at once (written to a
// temporary file, then renamed over the old one), so nothing is lost when the app ends abruptly.
// A missing, oversized or unreadable file gives an empty store and a warning in the engine log;
// the file is rewritten at the next write. Keys and texts that are not well-formed UTF-8 are
// repaired on every operation (each ill-formed sequence becomes U+FFFD), so they are saved like
// any other and read back the same before and after a reload. No operation throws on its input.
// Thread-safe.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace VORN::Platform {

class Preferences {
 public:
  static constexpr std::string_view FileName = "preferences.json";
  static constexpr std::uintmax_t MaxFileBytes = 4u << 20;

  // A store backed by `file`; loads it when it exists.
  explicit Preferences(std::filesystem::path file);

  // The store in the current persistent data folder. When the folder setting has changed since
  // the store was loaded, the store of the new folder is loaded in its place; the reference
  // returned stays valid until then.
  static Preferences& Shared();

  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  bool HasKey(std::string_view key) const;

  void SetInt(std::string_view key, std::int32_t value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);
  void DeleteKey(std::string_view key);
  void DeleteAll();

  const std::filesystem::path& File() const noexcept { return m_file; }

 private:
  using Value = std::variant<std::int32_t, float, std::string>;

  void Load();
  void SaveLocked() const;
  void Store(std::string_view key, Value value);

  std::filesystem::path m_file;
  mutable std::mutex m_mutex;
  std::map<std::string, Value, std::less<>> m_values;  // sorted: the file's member order
};

}  // namespace VORN::Platform
