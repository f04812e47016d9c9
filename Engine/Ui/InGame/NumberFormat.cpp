#include "Engine/Ui/InGame/NumberFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace VORN::Engine::Ui::NumberFormat {

namespace {

// The magnitude of a number in decimal: 0.d1d2d3... × 10^scale. `digits` has no leading or
// trailing zeros and is empty for zero (scale 0 then).
struct Decimal {
  std::string digits;
  std::int32_t scale = 0;

  bool IsZero() const { return digits.empty(); }
  char At(std::int32_t index) const {
    if (index < 0 || index >= static_cast<std::int32_t>(digits.size())) return '0';
    return digits[static_cast<std::size_t>(index)];
  }
};

[[noreturn]] void Unsupported(std::string_view format) {
  throw std::runtime_error("Unsupported number format \"" + std::string(format) + "\".");
}

void StripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.scale = 0;
}

// Reads std::to_chars' fixed output ("123.4500", "0.0012").
Decimal FromFixed(std::string_view text) {
  Decimal d;
  const std::size_t point = text.find('.');
  const std::string_view integer = text.substr(0, point);
  d.digits.reserve(text.size());
  d.digits.append(integer);
  if (point != std::string_view::npos) d.digits.append(text.substr(point + 1));
  d.scale = static_cast<std::int32_t>(integer.size());
  std::size_t leading = 0;
  while (leading < d.digits.size() && d.digits[leading] == '0') ++leading;
  d.digits.erase(0, leading);
  d.scale -= static_cast<std::int32_t>(leading);
  StripTrailingZeros(d);
  return d;
}

// Reads std::to_chars' scientific output ("1.2345e+03").
Decimal FromScientific(std::string_view text) {
  Decimal d;
  const std::size_t e = text.find('e');
  d.digits.push_back(text[0]);
  if (e > 1) d.digits.append(text.substr(2, e - 2));
  std::string_view exponent = text.substr(e + 1);
  const bool negative = exponent[0] == '-';
  if (exponent[0] == '+' || exponent[0] == '-') exponent.remove_prefix(1);
  std::int32_t value = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), value);
  d.scale = (negative ? -value : value) + 1;
  StripTrailingZeros(d);
  return d;
}

// The number of binary digits after the point of a finite magnitude: its decimal expansion has
// exactly as many digits after the point, the last of them a 5 when there are any.
std::int32_t FractionBits(double magnitude) {
  if (magnitude == 0) return 0;
  int exponent = 0;
  const double mantissa = std::frexp(magnitude, &exponent);  // magnitude = mantissa × 2^exponent
  std::uint64_t bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  const int zeros = std::countr_zero(bits);
  bits >>= zeros;
  const int lowest = exponent - 53 + zeros;  // magnitude = bits × 2^lowest, bits odd
  return lowest < 0 ? -lowest : 0;
}

// The exact decimal expansion of a finite magnitude with `fractionBits` binary digits after the
// point (at most 309 integer digits and the fraction digits asked for).
Decimal Exact(double magnitude, std::int32_t fractionBits) {
  char buffer[768];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, fractionBits);
  if (result.ec != std::errc()) throw std::runtime_error("Number too long to format.");
  return FromFixed(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// Keeps the first `count` digits, rounding the half away from zero (the digits are exact).
void RoundAwayFromZero(Decimal& d, std::int32_t count) {
  const auto length = static_cast<std::int32_t>(d.digits.size());
  if (count >= length) return;
  if (count < 0) {
    d.digits.clear();
    d.scale = 0;
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(count)] >= '5';
  d.digits.resize(static_cast<std::size_t>(count));
  if (up) {
    std::int32_t i = count - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<std::size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.scale;
    }
  }
  StripTrailingZeros(d);
}

// A finite magnitude rounded to `decimals` digits after the point. A half needs the exact
// expansion, which is short exactly when the value has at most decimals + 1 fraction digits;
// any other value is no half, and to_chars' correctly rounded digits are the answer.
Decimal RoundedToDecimals(double magnitude, std::int32_t decimals) {
  const std::int32_t fractionBits = FractionBits(magnitude);
  if (fractionBits <= decimals + 1) {
    Decimal d = Exact(magnitude, fractionBits);
    RoundAwayFromZero(d, d.scale + decimals);
    return d;
  }
  char buffer[768];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) throw std::runtime_error("Number too long to format.");
  return FromFixed(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// A finite magnitude rounded to `count` (1 to MaxPrecision + 1) significant digits. With more
// than 150 fraction bits the exact expansion has more than 104 significant digits, so it is no
// half at `count` digits and to_chars' digits are the answer.
Decimal RoundedToSignificant(double magnitude, std::int32_t count) {
  const std::int32_t fractionBits = FractionBits(magnitude);
  if (magnitude == 0) return {};
  if (fractionBits <= 150) {
    Decimal d = Exact(magnitude, fractionBits);
    RoundAwayFromZero(d, count);
    return d;
  }
  char buffer[160];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, count - 1);
  if (result.ec != std::errc()) throw std::runtime_error("Number too long to format.");
  return FromScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

const char* SpecialText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return nullptr;
}

void AppendExponent(std::string& text, char letter, std::int32_t exponent, std::int32_t minDigits) {
  text.push_back(letter);
  text.push_back(exponent < 0 ? '-' : '+');
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, exponent < 0 ? -exponent : exponent);
  const auto length = static_cast<std::int32_t>(result.ptr - buffer);
  if (length < minDigits) text.append(static_cast<std::size_t>(minDigits - length), '0');
  text.append(buffer, result.ptr);
}

// Appends the rounded magnitude in fixed point: at least `minIntegerDigits` integer digits
// (zeros in front), `decimals` digits after the point, and a minus sign unless every digit is zero.
void Fixed(bool negative, const Decimal& d, std::int32_t minIntegerDigits, std::int32_t decimals, bool grouped,
           std::string& text) {
  const std::int32_t integerDigits = std::max(d.scale, 0);
  const std::int32_t padding = std::max(minIntegerDigits - integerDigits, 0);
  const std::int32_t total = padding + integerDigits;
  if (negative && !d.IsZero()) text.push_back('-');
  for (std::int32_t i = 0; i < total; ++i) {
    if (grouped && i > 0 && (total - i) % 3 == 0) text.push_back(',');
    text.push_back(i < padding ? '0' : d.At(i - padding));
  }
  if (decimals > 0) {
    text.push_back('.');
    for (std::int32_t j = 0; j < decimals; ++j) text.push_back(d.At(d.scale + j));
  }
}

void FixedFormat(double value, std::int32_t decimals, bool grouped, std::string& text) {
  if (const char* special = SpecialText(value)) {
    text += special;
    return;
  }
  const double magnitude = std::fabs(value);
  if (!grouped && FractionBits(magnitude) > decimals + 1) {
    // No half: to_chars' correctly rounded digits are the text as they stand, written straight
    // into `text`, with the sign unless every digit is zero.
    char buffer[768];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) throw std::runtime_error("Number too long to format.");
    const std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (std::signbit(value) && digits.find_first_not_of("0.") != std::string_view::npos) text.push_back('-');
    text += digits;
    return;
  }
  Fixed(std::signbit(value), RoundedToDecimals(magnitude, decimals), 1, decimals, grouped, text);
}

void Scientific(double value, std::int32_t decimals, char letter, std::string& text) {
  if (const char* special = SpecialText(value)) {
    text += special;
    return;
  }
  const Decimal d = RoundedToSignificant(std::fabs(value), decimals + 1);
  if (std::signbit(value) && !d.IsZero()) text.push_back('-');
  text.push_back(d.IsZero() ? '0' : d.digits[0]);
  if (decimals > 0) {
    text.push_back('.');
    for (std::int32_t j = 1; j <= decimals; ++j) text.push_back(d.At(j));
  }
  AppendExponent(text, letter, d.IsZero() ? 0 : d.scale - 1, 3);
}

void General(double value, std::int32_t digits, char letter, std::string& text) {
  if (const char* special = SpecialText(value)) {
    text += special;
    return;
  }
  const Decimal d = RoundedToSignificant(std::fabs(value), digits);
  if (d.IsZero()) {
    text.push_back('0');
    return;
  }
  if (std::signbit(value)) text.push_back('-');
  const std::int32_t exponent = d.scale - 1;
  if (exponent >= digits || exponent < -4) {
    text.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
      text.push_back('.');
      text.append(d.digits, 1);
    }
    AppendExponent(text, letter, exponent, 2);
    return;
  }
  if (d.scale <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-d.scale), '0');
    text += d.digits;
    return;
  }
  for (std::int32_t i = 0; i < d.scale; ++i) text.push_back(d.At(i));
  if (static_cast<std::int32_t>(d.digits.size()) > d.scale) {
    text.push_back('.');
    text.append(d.digits, static_cast<std::size_t>(d.scale));
  }
}

void Percent(double value, std::int32_t decimals, std::string& text) {
  if (const char* special = SpecialText(value)) {
    text += special;
    return;
  }
  Decimal d = RoundedToDecimals(std::fabs(value), decimals + 2);  // the exact value shifted, so no second rounding
  if (!d.IsZero()) d.scale += 2;
  Fixed(std::signbit(value), d, 1, decimals, true, text);
  text += " %";
}

// A digit picture of "0", "#", "," and one ".".
void Picture(double value, std::string_view format, std::string& text) {
  std::int32_t integerZeros = 0;  // "0" placeholders from the first "0" to the point
  bool seenZero = false;
  bool grouped = false;
  bool seenPlaceholder = false;
  std::int32_t fractionPlaces = 0;
  std::int32_t fractionZeros = 0;  // up to the last "0" after the point
  bool afterPoint = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '.') {
      if (afterPoint) Unsupported(format);
      afterPoint = true;
    } else if (c == '0' || c == '#') {
      seenPlaceholder = true;
      if (afterPoint) {
        ++fractionPlaces;
        if (c == '0') fractionZeros = fractionPlaces;
      } else if (c == '0' || seenZero) {
        seenZero = true;
        ++integerZeros;
      }
    } else if (c == ',' && !afterPoint && seenPlaceholder && i + 1 < format.size() &&
               (format[i + 1] == '0' || format[i + 1] == '#')) {
      grouped = true;
    } else {
      Unsupported(format);
    }
  }
  if (!seenPlaceholder || integerZeros > MaxPrecision || fractionPlaces > MaxPrecision) Unsupported(format);
  if (const char* special = SpecialText(value)) {
    text += special;
    return;
  }
  const Decimal d = RoundedToDecimals(std::fabs(value), fractionPlaces);
  std::int32_t fraction = fractionPlaces;
  while (fraction > fractionZeros && d.At(d.scale + fraction - 1) == '0') --fraction;
  Fixed(std::signbit(value), d, integerZeros, fraction, grouped, text);
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigits(std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; }

// The precision after a format letter: -1 when there is none, an error above MaxPrecision.
std::int32_t Precision(std::string_view format) {
  const std::string_view digits = format.substr(1);
  if (digits.empty()) return -1;
  std::int32_t precision = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), precision);
  if (result.ec != std::errc() || precision > MaxPrecision) Unsupported(format);
  return precision;
}

// An integer in the usual syntax: blanks (tab to carriage return, space) around it and one
// leading sign allowed; false when the text is no 32-bit integer.
bool ParseInteger(std::string_view text, std::int32_t& value) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !IsDigits(text)) return false;
  std::int64_t magnitude = 0;
  for (const char c : text) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(signedValue);
  return true;
}

std::int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; everything below it in magnitude converts after truncation.
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

void FormatInteger(double value, std::string_view format, std::string& text) {
  std::int32_t width = 0;
  if (format.size() > 1) {
    if (!IsDigits(format.substr(1))) Unsupported(format);
    width = Precision(format);
  }
  const std::int64_t integer = TruncateToInt64(value);
  // The magnitude in unsigned arithmetic, so that the smallest 64-bit integer has one too.
  const std::uint64_t magnitude = integer < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(integer)
                                              : static_cast<std::uint64_t>(integer);
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  const auto length = static_cast<std::int32_t>(result.ptr - buffer);
  if (integer < 0) text.push_back('-');
  if (length < width) text.append(static_cast<std::size_t>(width - length), '0');
  text.append(buffer, result.ptr);
}

// The formats appended to `text`; each raises its error before writing anything.
void AppendKMB(double value, std::int32_t decimals, std::string& text);
void AppendFixedPoint(double value, std::int32_t decimals, std::string& text);
void AppendNumeric(double value, std::string_view format, std::string& text);

void AppendNumber(double value, std::string_view format, std::string& text) {
  if (format.empty()) {
    General(value, 15, 'E', text);
    return;
  }
  if (format[0] == 'K') {
    std::int32_t decimals = 2;
    if (format.size() > 1 && !ParseInteger(format.substr(1), decimals)) decimals = 2;
    AppendKMB(value, decimals, text);
    return;
  }
  if (format[0] == 'D') {
    FormatInteger(value, format, text);
    return;
  }
  AppendNumeric(value, format, text);
}

void AppendKMB(double value, std::int32_t decimals, std::string& text) {
  if (value >= 1e9) {
    AppendFixedPoint(value / 1e9, decimals, text);
    text.push_back('B');
  } else if (value >= 1e6) {
    AppendFixedPoint(value / 1e6, decimals, text);
    text.push_back('M');
  } else if (value >= 1e3) {
    AppendFixedPoint(value / 1e3, decimals, text);
    text.push_back('K');
  } else {
    AppendFixedPoint(value, 0, text);
  }
}

void AppendFixedPoint(double value, std::int32_t decimals, std::string& text) {
  if (decimals > MaxPrecision) {
    throw std::runtime_error("A number format cannot ask for " + std::to_string(decimals) + " decimals (at most " +
                             std::to_string(MaxPrecision) + ").");
  }
  FixedFormat(value, std::max(decimals, 0), false, text);
}

void AppendNumeric(double value, std::string_view format, std::string& text) {
  if (format.empty()) {
    General(value, 15, 'E', text);
    return;
  }
  if (!IsAsciiLetter(format[0])) {
    Picture(value, format, text);
    return;
  }
  if (!IsDigits(format.substr(1))) Unsupported(format);
  const std::int32_t precision = Precision(format);
  switch (format[0]) {
    case 'F':
    case 'f':
      return FixedFormat(value, precision < 0 ? 2 : precision, false, text);
    case 'N':
    case 'n':
      return FixedFormat(value, precision < 0 ? 2 : precision, true, text);
    case 'E':
    case 'e':
      return Scientific(value, precision < 0 ? 6 : precision, format[0], text);
    case 'G':
    case 'g':
      return General(value, precision <= 0 ? 15 : precision, precision <= 0 || format[0] != 'g' ? 'E' : 'e', text);
    case 'P':
    case 'p':
      return Percent(value, precision < 0 ? 2 : precision, text);
    default:
      Unsupported(format);
  }
}

// Runs an appending format into a new text.
template <class Format, class... Arguments>
std::string Formatted(Format format, double value, Arguments... arguments) {
  std::string text;
  format(value, arguments..., text);
  return text;
}

}  // namespace

std::string FormatDefault(double value) {
  std::string text;
  General(value, 15, 'E', text);
  return text;
}

std::string FormatNumber(double value, std::string_view format) { return Formatted(AppendNumber, value, format); }

void FormatNumber(double value, std::string_view format, std::string& text) {
  text.clear();
  AppendNumber(value, format, text);
}

std::string FormatKMB(double value, std::int32_t decimals) { return Formatted(AppendKMB, value, decimals); }

std::string FormatFixedPoint(double value, std::int32_t decimals) {
  return Formatted(AppendFixedPoint, value, decimals);
}

std::string FormatNumeric(double value, std::string_view format) { return Formatted(AppendNumeric, value, format); }

}  // namespace VORN::Engine::Ui::NumberFormat
