#pragma once
// What the host layer throws when a device, a context or a file cannot be had: the text says
// what failed and why.

#include <stdexcept>

namespace VORN::Platform::Host {

class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace VORN::Platform::Host
