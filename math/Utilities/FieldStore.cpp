/*
 * Builds the error text for a value that a field's type cannot hold.
 */
#include "math/Utilities/FieldStore.h"

namespace VORN::Engine::Common::Detail {

std::string CannotStoreMessage(const std::string& valueType, const std::string& fieldType) {
  return "Object of type '" + valueType + "' cannot be converted to type '" + fieldType + "'.";
}

}  // namespace VORN::Engine::Common::Detail
