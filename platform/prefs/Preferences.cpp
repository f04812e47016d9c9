#include "platform/prefs/Preferences.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/files/FileRead.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {
namespace {

// `text` as well-formed UTF-8: each ill-formed sequence becomes U+FFFD. The JSON file can hold
// nothing else, and keys and values are repaired the same way on every operation, so what is
// read back before and after a reload is the same. The JSON writer's own repair does the work.
std::string RepairedUtf8(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(text);
  const std::string quoted =
      nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  nlohmann::json repaired = nlohmann::json::parse(quoted, nullptr, /*allow_exceptions=*/false);
  return repaired.is_string() ? repaired.get<std::string>() : std::string();
}

// The stored entry of a key, found as RepairedUtf8 would name it; an ASCII key (every key the
// engine reads) is looked up as it stands, without a copy.
template <class Map>
auto FindRepaired(Map& values, std::string_view key) {
  for (char c : key)
    if (static_cast<unsigned char>(c) >= 0x80) return values.find(RepairedUtf8(key));
  return values.find(key);
}

}  // namespace

Preferences::Preferences(std::filesystem::path file) : m_file(std::move(file)) { Load(); }

Preferences& Preferences::Shared() {
  static std::mutex mutex;
  static std::unique_ptr<Preferences> store;
  static std::filesystem::path folder;
  static std::uint64_t folderGeneration = 0;
  std::lock_guard lock(mutex);
  // The folder is compared only after it was set again: the usual call copies no path.
  const std::uint64_t generation = PersistentData::FolderGeneration();
  if (!store || generation != folderGeneration) {
    folderGeneration = generation;
    std::filesystem::path current = PersistentData::Folder();
    if (!store || current != folder) {
      folder = current;
      store = std::make_unique<Preferences>(current / std::string(FileName));
    }
  }
  return *store;
}

void Preferences::Load() {
  m_values.clear();
  std::string text;
  const FileReadError read = ReadWholeFile(m_file, MaxFileBytes, text).error;
  if (read == FileReadError::NotARegularFile) return;  // nothing saved yet
  if (read == FileReadError::SizeUnknown || read == FileReadError::TooLarge) {
    Log::Warning("Preferences file " + m_file.string() + " is too large or unreadable; starting empty.");
    return;
  }
  // A file that could not be opened or read leaves the text empty, which is reported below.
  nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) {
    Log::Warning("Preferences file " + m_file.string() + " is not a JSON object; starting empty.");
    return;
  }
  for (const auto& [key, value] : root.items()) {
    if (value.is_number_unsigned()) {
      // Read unsigned: a number beyond the signed 64-bit range must not wrap to a negative one.
      auto number = value.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        m_values[key] = static_cast<std::int32_t>(number);
      }
    } else if (value.is_number_integer()) {
      auto number = value.get<std::int64_t>();
      if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
        m_values[key] = static_cast<std::int32_t>(number);
      }
    } else if (value.is_number_float()) {
      // Beyond the float range the conversion is undefined: such a number is out of range too.
      const double number = value.get<double>();
      if (std::abs(number) <= static_cast<double>(std::numeric_limits<float>::max())) {
        m_values[key] = static_cast<float>(number);
      }
    } else if (value.is_string()) {
      m_values[key] = value.get<std::string>();
    }
    // Anything else was not written by this store; it is skipped.
  }
}

void Preferences::SaveLocked() const {
  nlohmann::json root = nlohmann::json::object();
  for (const auto& entry : m_values) {
    std::visit([&](const auto& v) { root[entry.first] = v; }, entry.second);
  }
  std::error_code error;
  if (m_file.has_parent_path()) std::filesystem::create_directories(m_file.parent_path(), error);
  std::filesystem::path temporary = m_file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // Keys and texts are repaired on the way in; the writer's repair only guards that no write
    // can ever fail on a text.
    out << root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (!out) {
      Log::Warning("Cannot write preferences file " + temporary.string() + ".");
      return;
    }
  }
  std::filesystem::rename(temporary, m_file, error);
  if (error) Log::Warning("Cannot replace preferences file " + m_file.string() + ": " + error.message());
}

void Preferences::Store(std::string_view key, Value value) {
  std::lock_guard lock(m_mutex);
  std::string repairedKey = RepairedUtf8(key);
  auto it = m_values.find(repairedKey);
  if (it == m_values.end()) {
    m_values.emplace(std::move(repairedKey), std::move(value));
  } else {
    it->second = std::move(value);
  }
  SaveLocked();
}

std::int32_t Preferences::GetInt(std::string_view key, std::int32_t defaultValue) const {
  std::lock_guard lock(m_mutex);
  auto it = FindRepaired(m_values, key);
  if (it == m_values.end()) return defaultValue;
  const auto* value = std::get_if<std::int32_t>(&it->second);
  return value ? *value : defaultValue;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) const {
  std::lock_guard lock(m_mutex);
  auto it = FindRepaired(m_values, key);
  if (it == m_values.end()) return defaultValue;
  const auto* value = std::get_if<float>(&it->second);
  return value ? *value : defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
  std::lock_guard lock(m_mutex);
  auto it = FindRepaired(m_values, key);
  if (it != m_values.end()) {
    if (const auto* value = std::get_if<std::string>(&it->second)) return *value;
  }
  return std::string(defaultValue);
}

bool Preferences::HasKey(std::string_view key) const {
  std::lock_guard lock(m_mutex);
  return FindRepaired(m_values, key) != m_values.end();
}

void Preferences::SetInt(std::string_view key, std::int32_t value) { Store(key, value); }
void Preferences::SetFloat(std::string_view key, float value) { Store(key, value); }
void Preferences::SetString(std::string_view key, std::string_view value) { Store(key, RepairedUtf8(value)); }

void Preferences::DeleteKey(std::string_view key) {
  std::lock_guard lock(m_mutex);
  auto it = FindRepaired(m_values, key);
  if (it == m_values.end()) return;
  m_values.erase(it);
  SaveLocked();
}

void Preferences::DeleteAll() {
  std::lock_guard lock(m_mutex);
  m_values.clear();
  SaveLocked();
}

}  // namespace VORN::Platform
