#pragma once
// Patches of effect definitions by field path, compiled once from an upgrade's modification and
// applied to a record's own copy of its definition during play.
//
// A path names schema fields from the Effect message, with one extra element after a list (the
// index, decimal) and after a map (the key). It ends on a double, int32, bool or string value.
// Applying walks the copy with the support layer's field-path walk for changes: a path through
// an absent message, a missing key or an index past the list changes nothing, and nothing is
// ever created.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "proto/support/FieldPath.h"
#include "vorn/engine/effect.pb.h"
#include "vorn/engine/upgrade.pb.h"

namespace VORN::Engine::Data {

// A view of a list of path elements, [Begin, End).
struct PathSpan {
  const std::vector<std::string>* Data = nullptr;
  int Begin = 0;
  int End = 0;

  int Count() const { return End - Begin; }
  const std::string& operator[](int i) const { return Data->at(static_cast<size_t>(Begin + i)); }
  PathSpan Slice(int offset) const { return PathSpan{Data, Begin + offset, End}; }
  static PathSpan From(const std::vector<std::string>& list) { return PathSpan{&list, 0, static_cast<int>(list.size())}; }
  std::vector<std::string> ToVector() const;
};

// A modification that does not fit the effect schema.
class EffectUpgradeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EffectUpgrade {
 public:
  using FieldModifier = std::function<Proto::ScalarValue(std::int32_t level, const Proto::ScalarValue& current)>;

  // Compiles the modification against the Effect schema; throws EffectUpgradeError.
  static EffectUpgrade Build(PathSpan path, vorn::engine::proto::Modification::ModificationType type,
                             const vorn::engine::proto::Modification::ModificationValue& value);
  // The change of one value of `field`; throws EffectUpgradeError when it does not fit.
  static FieldModifier BuildFieldModifier(const google::protobuf::FieldDescriptor& field,
                                          vorn::engine::proto::Modification::ModificationType type,
                                          const vorn::engine::proto::Modification::ModificationValue& value);

  // Patches `proto` for `level`.
  void Apply(std::int32_t level, vorn::engine::proto::Effect& proto) const;

 private:
  EffectUpgrade(std::vector<std::string> path, FieldModifier modifier)
      : m_path(std::move(path)), m_modifier(std::move(modifier)) {}

  std::vector<std::string> m_path;
  FieldModifier m_modifier;
};

}  // namespace VORN::Engine::Data
