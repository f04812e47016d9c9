#pragma once
// The number formats of UI bindings, invariant on every device ("." as decimal point, "," as
// group separator) and independent of the C locale: "K[n]" abbreviations, "D[n]" integers, the
// standard letters F, N, E, G and P with a precision, simple digit pictures, and the default
// formatter. Halves round away from zero. A format the formatter does not accept raises
// std::runtime_error.

#include <cstdint>
#include <string>
#include <string_view>

namespace VORN::Engine::Ui::NumberFormat {

// The general format with at most 15 significant digits: trailing zeros dropped, exponent form
// for decimal exponents of 15 and more or below -4 ("1E+15", "1E-05"), "NaN", "Infinity" and
// "-Infinity" for the special values.
std::string FormatDefault(double value);

// A value part's format applied to a number: "K..." to FormatKMB, "D..." to an integer, anything
// else to FormatNumeric. An empty format is the caller's to handle (the expression's own
// formatter).
std::string FormatNumber(double value, std::string_view format);

// Thresholds from the largest: B, M, K, each "at least", then the value rounded to a whole number.
std::string FormatKMB(double value, std::int32_t decimals);
// Exactly `decimals` digits after the point, no grouping.
std::string FormatFixedPoint(double value, std::int32_t decimals);
// A standard or custom numeric format ("F2", "N0", "E3", "G4", "P1", "0.00", "#,##0").
std::string FormatNumeric(double value, std::string_view format);

}  // namespace VORN::Engine::Ui::NumberFormat
