#pragma once
// Materials and per-draw property sets of model draws.
//
// A Material names its shader, holds the keywords compiled into it as `#define`s, named
// properties (float, int, vector, colour, matrix, texture) and the render queue it is drawn in.
// It is a plain value: copying one makes an independent material, and a renderer reads it only
// while a draw is submitted. A PropertyBlock holds the values of one draw: per-instance arrays
// (entry k belongs to the k-th instance drawn) and single values; a value in the block wins
// over a material property of the same name. Both keep their storage when cleared or assigned
// over, so a set reused every frame stops allocating once it has grown.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host/HostMath.h"

namespace VORN::Platform::Host {

using TextureId = std::uint32_t;  // 0: no texture

// The render queue of a material that sets none (opaque geometry). Lower queues draw first.
inline constexpr int DefaultRenderQueue = 2000;

// The keyword a renderer adds to the variant of every instanced draw (and removes from every
// single draw), so that a shader reads its per-instance values as vertex attributes there and
// as uniforms otherwise, whatever the material's own keywords say.
inline constexpr std::string_view InstancingKeyword = "INSTANCING_ON";

// The matrix array of an instanced draw and the matrix of a single draw reach the shader under
// this name.
inline constexpr std::string_view WorldMatrixName = "worldMatrix";

using MaterialValue = std::variant<float, std::int32_t, Vector4, Color, Matrix4, TextureId>;

class Material {
 public:
  using KeywordSet = std::set<std::string, std::less<>>;

  Material() = default;
  explicit Material(std::string shader) : m_shader(std::move(shader)) {}

  const std::string& Shader() const noexcept { return m_shader; }
  void SetShader(std::string_view shader) { m_shader.assign(shader); }
  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string_view name) { m_name.assign(name); }

  // ---- Keywords ----
  // A keyword is a GLSL identifier (a letter or '_', then letters, digits and '_', at most 64
  // characters); anything else is refused with false and changes nothing, since keywords are
  // compiled into shader text and may come from asset files.
  static bool IsValidKeyword(std::string_view keyword) noexcept;
  bool EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const { return m_keywords.find(keyword) != m_keywords.end(); }
  // Sorted by name: the order keywords were enabled in does not matter.
  const KeywordSet& Keywords() const noexcept { return m_keywords; }

  // ---- Properties ----
  void SetFloat(std::string_view name, float value) { Set(name, value); }
  void SetInt(std::string_view name, std::int32_t value) { Set(name, value); }
  void SetVector(std::string_view name, Vector4 value) { Set(name, value); }
  void SetColor(std::string_view name, Color value) { Set(name, value); }
  void SetMatrix(std::string_view name, const Matrix4& value) { Set(name, value); }
  void SetTexture(std::string_view name, TextureId value) { Set(name, value); }
  // The property of that name, or null.
  const MaterialValue* Find(std::string_view name) const;
  // Properties in the order they were first set.
  struct Property {
    std::string Name;
    MaterialValue Value;
  };
  std::span<const Property> Properties() const noexcept { return m_properties; }

  // ---- Drawing ----
  int RenderQueue() const noexcept { return m_renderQueue; }
  void SetRenderQueue(int queue) noexcept { m_renderQueue = queue; }
  bool InstancingEnabled() const noexcept { return m_instancing; }
  void SetInstancingEnabled(bool enabled) noexcept { m_instancing = enabled; }

 private:
  void Set(std::string_view name, const MaterialValue& value);

  std::string m_shader;
  std::string m_name;
  KeywordSet m_keywords;
  std::vector<Property> m_properties;
  int m_renderQueue = DefaultRenderQueue;
  bool m_instancing = false;
};

// The key of the compiled form of `shader` with `keywords` (and the instancing keyword when
// `instanced`, never otherwise): the shader name (newlines and backslashes escaped), then each
// keyword in name order after a newline. The same set of keywords gives the same key in any
// order, and different shaders or sets never share one. Written into `key`, whose storage is
// reused.
void ShaderVariantKey(std::string_view shader, const Material::KeywordSet& keywords, bool instanced, std::string& key);

class PropertyBlock {
 public:
  enum class Kind : std::uint8_t { Float, Int, Vector, Matrix };
  struct Entry {
    std::string Name;
    Kind Type = Kind::Float;
    bool IsArray = false;
    std::vector<float> Values;  // 1, 4 or 16 floats an element (ints stored as floats)

    int Components() const noexcept { return Type == Kind::Vector ? 4 : Type == Kind::Matrix ? 16 : 1; }
    std::size_t Count() const noexcept { return Values.size() / static_cast<std::size_t>(Components()); }
  };

  PropertyBlock() = default;
  PropertyBlock(const PropertyBlock& other) { *this = other; }
  // Assigning over a block reuses its storage.
  PropertyBlock& operator=(const PropertyBlock& other);

  // Empties the block, keeping its storage.
  void Clear() noexcept { m_count = 0; }
  bool IsEmpty() const noexcept { return m_count == 0; }

  void SetFloat(std::string_view name, float value) { Put(name, Kind::Float, false, {&value, 1}); }
  void SetInt(std::string_view name, std::int32_t value);
  void SetVector(std::string_view name, Vector4 value) { Put(name, Kind::Vector, false, {&value.x, 4}); }
  void SetMatrix(std::string_view name, const Matrix4& value) { Put(name, Kind::Matrix, false, {value.m, 16}); }
  void SetFloatArray(std::string_view name, std::span<const float> values) { Put(name, Kind::Float, true, values); }
  void SetVectorArray(std::string_view name, std::span<const Vector4> values);
  void SetMatrixArray(std::string_view name, std::span<const Matrix4> values);

  // Cuts every array to its first `count` elements (shorter ones stay as they are).
  void TrimArrays(std::size_t count);

  // The entry of that name, or null. Setting a name again replaces its entry.
  const Entry* Find(std::string_view name) const;
  std::span<const Entry> Entries() const noexcept { return {m_entries.data(), m_count}; }

 private:
  void Put(std::string_view name, Kind type, bool isArray, std::span<const float> values);

  std::vector<Entry> m_entries;  // the first m_count are live; the rest keep their storage
  std::size_t m_count = 0;
};

static_assert(sizeof(Vector4) == 4 * sizeof(float) && sizeof(Matrix4) == 16 * sizeof(float),
              "vectors and matrices are stored as packed floats");

}  // namespace VORN::Platform::Host
