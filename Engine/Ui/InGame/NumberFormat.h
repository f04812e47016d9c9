#pragma once
// The number formats of UI bindings, invariant on every device ("." as decimal point, "," as
// group separator) and independent of the C locale: "K[n]" abbreviations, "D[n]" integers, the
// standard letters F, N, E, G and P with a precision, simple digit pictures, and the default
// formatter. A format the formatter does not accept raises std::runtime_error.
//
// Rounding: halves round away from zero, and whether a value is a half is decided on the exact
// decimal expansion of the double, not on its shortest text. 0.125 with "F2" is exactly a half
// and gives 0.13; 1.005 is stored as 1.00499999999999989... and gives 1.00 with "F2", as 2.675
// gives 2.67. A result whose digits are all zero carries no minus sign (-0.001 with "F2" gives
// 0.00, negative zero gives 0).
//
// The standard letters (capital or small; the small e and g write a small exponent letter):
//   F[p]  fixed point, p decimals (2 without p): 0.5 F2 -> 0.50
//   N[p]  as F with "," every three integer digits: 1234.5 N1 -> 1,234.5
//   E[p]  one digit, p decimals (6 without p), the exponent with its sign and at least three
//         digits, like the engine's other numeric texts: 1234.5 E2 -> 1.23E+003
//   G[p]  p significant digits (without p, or p = 0: the default formatter), trailing zeros
//         dropped, exponent form (at least two digits) for decimal exponents of p and more or
//         below -4: 12345 G4 -> 1.235E+04
//   P[p]  the value times 100 as N[p] (2 without p), then a blank and "%": 0.125 P1 -> 12.5 %
// The precision is at most MaxPrecision.
//
// Digit pictures are made of "0" (a digit always written), "#" (a digit written when it is
// significant), "," between integer placeholders (group by three) and one "." (the decimal
// point): "0.00", "#,##0", "#,##0.##", "000". Any other character in a picture is refused.

#include <cstdint>
#include <string>
#include <string_view>

namespace VORN::Engine::Ui::NumberFormat {

// The largest precision (decimals, significant digits or padded digits) a format may ask for.
inline constexpr std::int32_t MaxPrecision = 99;

// The general format with at most 15 significant digits: trailing zeros dropped, exponent form
// for decimal exponents of 15 and more or below -4 ("1E+15", "1E-05"), "NaN", "Infinity" and
// "-Infinity" for the special values.
std::string FormatDefault(double value);

// A value part's format applied to a number: "K..." to FormatKMB (the rest read as an integer
// with blanks and a sign allowed, 2 when it is not one), "D..." to an integer truncated toward
// zero and padded with zeros to the number after the D (NaN gives 0, values beyond the 64-bit
// range the nearest 64-bit integer), anything else to FormatNumeric. An empty format is the
// default formatter.
std::string FormatNumber(double value, std::string_view format);
// The same text written into `text`, which keeps its buffer, so a text of a similar length
// allocates nothing; on an error `text` is left empty.
void FormatNumber(double value, std::string_view format, std::string& text);

// Thresholds from the largest: B, M, K, each "at least", then the value rounded to a whole number.
// The scaled value is not compared again, so 999,999 gives "1000.00K".
std::string FormatKMB(double value, std::int32_t decimals);
// Exactly `decimals` digits after the point, no grouping; a negative count writes no decimals.
std::string FormatFixedPoint(double value, std::int32_t decimals);
// A standard or custom numeric format ("F2", "N0", "E3", "G4", "P1", "0.00", "#,##0").
std::string FormatNumeric(double value, std::string_view format);

}  // namespace VORN::Engine::Ui::NumberFormat
