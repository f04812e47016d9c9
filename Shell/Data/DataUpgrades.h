#pragma once
// Data upgrades: a level module's `data_upgrades` applied to its DataFile in place, in fixed
// point, and the small readers of map and list fields that the app-level scripts use with it.
//
// A field upgrade names its field by a path of segments through the message's schema:
//   * a segment that reads as a 32-bit decimal integer (optional sign, blanks around allowed)
//     is an index into a list (a repeated field), and only into a list;
//   * on a message, a segment is a field's schema name ("max_health"); an absent message field
//     on the way is created empty and entered;
//   * on a map, a segment is a string key (a map with numeric keys cannot be reached).
// A path that cannot be followed logs "Can not data upgrade path: a.b.c" and changes nothing
// beyond the empty messages created on the way. Errors the caller must see (a path ending on a
// message, list or map; a value that is not a 32-bit integer, single or double; a write that
// does not fit the field) are thrown as DataUpgradeError.
//
// Nothing is cached between calls: each path is resolved by name through the schema. The
// DataFile belongs to the caller; nothing here keeps a reference to it.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "math/FP.h"
#include "platform/routines/Routine.h"

namespace google::protobuf {
class Message;
class FieldDescriptor;
}  // namespace google::protobuf

// The level's data schema is large: only the sources that read the data include it.
namespace vorn::engine::proto {
class DataFile;
class DataFieldUpgrade;
}  // namespace vorn::engine::proto

namespace VORN::BrackMoor::Data {

using FP = Engine::Common::FixedPointMath::FP;

// A field value of some other type than the ones an upgrade computes with; names its type
// ("int64", "bool", "enum vorn.engine.proto.X", "bytes"...).
struct OtherValue {
  std::string typeName;
};

// A dynamically typed field value: none (an absent map entry), a 32-bit integer, a single, a
// double, a string, a message (viewed in its holder) or a value of another type.
using DynamicValue =
    std::variant<std::monostate, std::int32_t, float, double, std::string, const google::protobuf::Message*, OtherValue>;

// The type name of a dynamic value ("null" for none).
std::string DynamicTypeName(const DynamicValue& value);

class DataUpgradeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How deep a path may enter messages (a map value counts twice: its entry and the value), as
// deep as the binary form may nest them.
inline constexpr int MaxUpgradeNesting = 100;

// `func` applied to `value` in fixed point, the result in the type of `value`:
//   * int32: x has raw value * 2^32; the result is the raw of func(x) shifted right by 32 (floor);
//   * float: x = FP(value); the result is raw * 2^-32 in single precision;
//   * double: x has raw value * 2^32 (double, truncated); the result is raw * 2^-32 as a double.
// Anything else (none included) throws DataUpgradeError "Unhandled type: <type>".
DynamicValue OperateAsDouble(const DynamicValue& value, const std::function<FP(FP)>& func);

// Applies one field upgrade at `level` to `gameData`. Below level 1 it does nothing.
void ApplyOneDataFieldUpgradeToMessage(std::int32_t level, const vorn::engine::proto::DataFieldUpgrade& fieldUpgrade,
                                       google::protobuf::Message& gameData);

// Applies every field upgrade of `data.data_upgrades` to `data`: the upgrades in the map's order,
// each one's field upgrades in list order, at the upgrade's level as it stands when its field
// upgrade runs (a path may reach `data_upgrades` itself). Map keys found during the pass are
// indexed for the pass. A thrown error ends the pass; what was applied before it stays.
void ApplyAllDataUpgrades(vorn::engine::proto::DataFile& data);

// ApplyAllDataUpgrades on a thread-pool task; the routine waits frame by frame until the task has
// ended, logs the error it ended with, if any, and ends normally. `data` must stay untouched
// (and alive) until then.
Platform::Routine ApplyAllDataUpgradesInBackground(vorn::engine::proto::DataFile& data);

// ---- Readers of map and list fields ----

// The value under the string `key` in the map field `mapField` of `holder`, or none when the map
// has no such key (or `mapField` is no map of string keys). A message value is viewed in place.
std::optional<DynamicValue> GetFromDictionary(const google::protobuf::Message& holder,
                                              const google::protobuf::FieldDescriptor* mapField, std::string_view key);

// The items of the list field `listField` of `holder`, in order (messages viewed in place).
std::vector<DynamicValue> ToList(const google::protobuf::Message& holder, const google::protobuf::FieldDescriptor* listField);

}  // namespace VORN::BrackMoor::Data
