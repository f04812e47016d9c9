#include "platform/host/Material.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace VORN::Platform::Host {

namespace {
// Assigns a block's values, growing the storage geometrically: a block refilled every frame with
// counts that creep upwards (a draw record of a particle system) reallocates a few times, not
// at every new largest count.
void AssignValuesGrowing(std::vector<float>& values, std::span<const float> from) {
  if (values.capacity() < from.size()) values.reserve(std::max(from.size(), 2 * values.capacity()));
  values.assign(from.begin(), from.end());
}
}  // namespace

bool Material::IsValidKeyword(std::string_view keyword) noexcept {
  if (keyword.empty() || keyword.size() > 64) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(keyword[0])) return false;
  return std::all_of(keyword.begin(), keyword.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

bool Material::EnableKeyword(std::string_view keyword) {
  if (!IsValidKeyword(keyword)) return false;
  if (!IsKeywordEnabled(keyword)) m_keywords.emplace(keyword);
  return true;
}

void Material::DisableKeyword(std::string_view keyword) {
  const auto it = m_keywords.find(keyword);
  if (it != m_keywords.end()) m_keywords.erase(it);
}

const MaterialValue* Material::Find(std::string_view name) const {
  for (const Property& property : m_properties) {
    if (property.Name == name) return &property.Value;
  }
  return nullptr;
}

void Material::Set(std::string_view name, const MaterialValue& value) {
  for (Property& property : m_properties) {
    if (property.Name == name) {
      property.Value = value;
      return;
    }
  }
  m_properties.push_back({std::string(name), value});
}

void ShaderVariantKey(std::string_view shader, const Material::KeywordSet& keywords, bool instanced, std::string& key) {
  // Keywords are identifiers, so a newline cannot occur inside one; a shader name (which may come
  // from an asset file) has its newlines and backslashes escaped, so that no name can pass for
  // another name with keywords. The set is sorted, so any enabling order gives the same text.
  key.clear();
  for (const char c : shader) {
    if (c == '\n') {
      key.append("\\n");
    } else {
      if (c == '\\') key.push_back('\\');
      key.push_back(c);
    }
  }
  bool instancingWritten = false;
  for (const std::string& keyword : keywords) {
    if (keyword == InstancingKeyword) continue;
    if (instanced && !instancingWritten && keyword > InstancingKeyword) {
      key.append("\n").append(InstancingKeyword);
      instancingWritten = true;
    }
    key.append("\n").append(keyword);
  }
  if (instanced && !instancingWritten) key.append("\n").append(InstancingKeyword);
}

PropertyBlock& PropertyBlock::operator=(const PropertyBlock& other) {
  if (this == &other) return *this;
  if (m_entries.size() < other.m_count) m_entries.resize(other.m_count);
  for (std::size_t i = 0; i < other.m_count; ++i) {
    Entry& entry = m_entries[i];
    const Entry& source = other.m_entries[i];
    entry.Name.assign(source.Name);
    entry.Type = source.Type;
    entry.IsArray = source.IsArray;
    AssignValuesGrowing(entry.Values, source.Values);
  }
  m_count = other.m_count;
  return *this;
}

void PropertyBlock::SetInt(std::string_view name, std::int32_t value) {
  const float stored = static_cast<float>(value);
  Put(name, Kind::Int, false, {&stored, 1});
}

void PropertyBlock::SetVectorArray(std::string_view name, std::span<const Vector4> values) {
  Put(name, Kind::Vector, true, {values.empty() ? nullptr : &values[0].x, values.size() * 4});
}

void PropertyBlock::SetMatrixArray(std::string_view name, std::span<const Matrix4> values) {
  Put(name, Kind::Matrix, true, {values.empty() ? nullptr : values[0].m, values.size() * 16});
}

void PropertyBlock::TrimArrays(std::size_t count) {
  for (std::size_t i = 0; i < m_count; ++i) {
    Entry& entry = m_entries[i];
    const std::size_t length = count * static_cast<std::size_t>(entry.Components());
    if (entry.IsArray && entry.Values.size() > length) entry.Values.resize(length);
  }
}

const PropertyBlock::Entry* PropertyBlock::Find(std::string_view name) const {
  for (std::size_t i = 0; i < m_count; ++i) {
    if (m_entries[i].Name == name) return &m_entries[i];
  }
  return nullptr;
}

void PropertyBlock::Put(std::string_view name, Kind type, bool isArray, std::span<const float> values) {
  Entry* entry = nullptr;
  for (std::size_t i = 0; i < m_count && !entry; ++i) {
    if (m_entries[i].Name == name) entry = &m_entries[i];
  }
  if (!entry) {
    if (m_count == m_entries.size()) m_entries.emplace_back();
    entry = &m_entries[m_count++];
    entry->Name.assign(name);
  }
  entry->Type = type;
  entry->IsArray = isArray;
  // The values may be the entry's own (a block fed from its own array): move them down in place.
  // (std::less orders pointers into unrelated arrays too, where < would not be defined.)
  const std::less<const float*> before;
  const float* own = entry->Values.data();
  if (!values.empty() && !before(values.data(), own) && before(values.data(), own + entry->Values.size())) {
    const std::size_t offset = static_cast<std::size_t>(values.data() - entry->Values.data());
    const std::size_t length = values.size();
    std::memmove(entry->Values.data(), entry->Values.data() + offset, length * sizeof(float));
    entry->Values.resize(length);
    return;
  }
  AssignValuesGrowing(entry->Values, values);
}

}  // namespace VORN::Platform::Host
