/*
 * Demangles a type's name through the C++ ABI and strips its outer qualification, falling back to
 * the raw name when demangling fails.
 */
#include "math/Utilities/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>

namespace VORN::Engine::Common {

std::string ReadableTypeName(std::type_index type) {
  if (type == std::type_index(typeid(std::string))) return "string";
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  // Only the outer qualification goes; template arguments keep theirs.
  int depth = 0;
  // In "A::B<C::D>" only the first "::" lies at depth 0, so start becomes 3 and the result is
  // "B<C::D>".
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    char c = name[i];
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
    if (depth == 0 && c == ':' && name[i + 1] == ':') start = i + 2;
  }
  return name.substr(start);
}

}  // namespace VORN::Engine::Common
