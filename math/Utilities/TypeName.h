#pragma once
// Readable names of C++ types for messages: the unqualified name ("SharedData", "int",
// "string"); template arguments are kept as the compiler spells them.

#include <string>
#include <typeindex>
#include <typeinfo>

namespace VORN::Engine::Common {

std::string ReadableTypeName(std::type_index type);

template <class T>
std::string ReadableTypeName() {
  return ReadableTypeName(std::type_index(typeid(T)));
}

}  // namespace VORN::Engine::Common
