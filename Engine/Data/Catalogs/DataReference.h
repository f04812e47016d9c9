#pragma once
// A reference from one record to another by name, resolved to a catalog id once the target
// catalog is loaded. Id 0 means not resolved, or no target.

#include <cstdint>
#include <string>

namespace VORN::Engine::Data {

class DataReference {
 public:
  DataReference() = default;
  // The name is copied or moved straight into the reference, never through a temporary.
  DataReference(const std::string& name, std::int32_t id) : m_name(name), m_id(id) {}
  DataReference(std::string&& name, std::int32_t id) : m_name(std::move(name)), m_id(id) {}
  DataReference(std::int32_t id, std::string name) : m_name(std::move(name)), m_id(id) {}

  const std::string& Name() const { return m_name; }
  std::int32_t Id() const { return m_id; }

  // Only the catalogs change a reference, while they resolve it.
  void SetId(std::int32_t newId) { m_id = newId; }
  void SetName(std::string newName) { m_name = std::move(newName); }

  friend bool operator==(const DataReference&, const DataReference&) = default;

 private:
  std::string m_name;
  std::int32_t m_id = 0;
};

// What a record says of itself in reference-resolution errors.
class DataReferenceErrorContext {
 public:
  virtual ~DataReferenceErrorContext() = default;
  virtual std::string DebugName() const = 0;
};

}  // namespace VORN::Engine::Data
