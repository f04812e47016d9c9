#pragma once
// Errors raised by the few fixed-point functions that can fail (logarithm and power of a
// non-positive base). Everything else in the fixed-point library returns a value for every input.

#include <stdexcept>
#include <string>

namespace VORN::Engine::Common::FixedPointMath {

// An argument outside the domain of a function. what() is the message; ParamName() names the
// offending parameter.
class ArgumentOutOfRangeException : public std::out_of_range {
 public:
  ArgumentOutOfRangeException(const std::string& paramName, const std::string& message)
      : std::out_of_range(message), paramName_(paramName) {}
  const std::string& ParamName() const noexcept { return paramName_; }

 private:
  std::string paramName_;
};

// A power with a zero base and a negative exponent.
class DivideByZeroException : public std::domain_error {
 public:
  DivideByZeroException() : std::domain_error("Attempted to divide by zero.") {}
};

}  // namespace VORN::Engine::Common::FixedPointMath
