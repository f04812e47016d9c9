#pragma once
// Text forms of float and double values for display: numeric format strings in the engine's
// usual notation ("G7", "F1", "N2", "E3", "P0", "R", and custom patterns such as "0.00" or
// "#,##0.0;(#,##0.0)"). Digits come from the exact binary value, rounded to the requested
// precision with exact ties to even, so results do not depend on the C library or the locale.

#include <stdexcept>
#include <string>
#include <string_view>

namespace VORN::Engine::Common::FixedPointMath {

// The symbols a format uses. The engine formats with the invariant conventions (full stop as
// decimal separator, comma as group separator); a caller may pass others.
struct NumberFormat {
  std::string NegativeSign = "-";
  std::string PositiveSign = "+";
  std::string NumberDecimalSeparator = ".";
  std::string NumberGroupSeparator = ",";
  int NumberGroupSize = 3;
  int NumberDecimalDigits = 2;
  std::string PercentSymbol = "%";
  std::string PerMilleSymbol = "\xE2\x80\xB0";
  int PercentDecimalDigits = 2;
  std::string CurrencySymbol = "\xC2\xA4";
  int CurrencyDecimalDigits = 2;
  std::string NaNSymbol = "NaN";
  std::string PositiveInfinitySymbol = "Infinity";
  std::string NegativeInfinitySymbol = "-Infinity";

  static const NumberFormat& Invariant();
};

// A format string that is not valid for a floating-point value.
class FormatException : public std::invalid_argument {
 public:
  FormatException() : std::invalid_argument("Format specifier was invalid.") {}
};

// Formats value with a numeric format string. An empty format is "G": the shortest text that
// reads back as the same value, in fixed notation for decimal exponents from -5 up to (but not
// including) the larger of 7 (float) / 15 (double) and the digit count. Throws FormatException.
std::string FormatSingle(float value, std::string_view format, const NumberFormat& info = NumberFormat::Invariant());
std::string FormatDouble(double value, std::string_view format, const NumberFormat& info = NumberFormat::Invariant());

}  // namespace VORN::Engine::Common::FixedPointMath
