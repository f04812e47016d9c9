/*
 * Keeps the descriptions of component types in one process-wide list guarded by a mutex, where a
 * type's index is its position; entries are only appended, so an index stays valid.
 */
#include "platform/ecs/TypeManager.h"

#include <cxxabi.h>

#include <cstdlib>
#include <deque>
#include <mutex>

namespace VORN::Platform::Ecs {
namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// A deque keeps references stable while later types register.
std::deque<TypeInfo>& Registry() {
  static std::deque<TypeInfo> registry;
  return registry;
}

std::string Demangle(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  // __cxa_demangle allocates with malloc, so the text needs free, which accepts the null of a
  // failed call.
  std::free(demangled);
  return name;
}

}  // namespace

TypeIndex TypeManager::Register(TypeInfo info, const std::type_info& type) {
  info.Name = Demangle(type);
  std::lock_guard lock(RegistryMutex());
  Registry().push_back(std::move(info));
  return static_cast<TypeIndex>(Registry().size() - 1);
}

const TypeInfo& TypeManager::GetInfo(TypeIndex index) {
  std::lock_guard lock(RegistryMutex());
  // at() throws std::out_of_range for an unregistered index; -1 converts to a huge size_t and
  // throws too.
  return Registry().at(static_cast<std::size_t>(index));
}

std::int32_t TypeManager::TypeCount() {
  std::lock_guard lock(RegistryMutex());
  return static_cast<std::int32_t>(Registry().size());
}

}  // namespace VORN::Platform::Ecs
