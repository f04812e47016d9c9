/*
 * Turns a float or double into text under an empty format, a standard one such as "F2" or a custom
 * pattern such as "#,##0.00". Format chooses the route: the value becomes a Decimal holding its
 * exact or its shortest digits, is rounded on that digit string where the format asks for it, and
 * is laid out with the symbols of a NumberFormat. Custom patterns are read twice, by ParseSection
 * to count and by RenderSection to write, so both must recognise the same tokens in the same
 * order. Examples below assume "-", ".", "," and groups of three.
 */
#include "math/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace VORN::Engine::Common::FixedPointMath {

const NumberFormat& NumberFormat::Invariant() {
  // Built on the first call and shared by every later one; the language makes this initialisation
  // thread-safe, and the returned reference stays valid until program exit.
  static const NumberFormat invariant;
  return invariant;
}

namespace {

// A decimal number: value = 0.d1d2d3... * 10^scale. digits has no leading or trailing zeros and
// is empty for zero (scale 0 then).
struct Decimal {
  std::string digits;
  // Counts the digits before the decimal point when positive: 123.45 is "12345" with scale 3, and
  // 0.00123 is "123" with scale -2.
  int scale = 0;
  // Kept apart from the digits, so it survives rounding to zero: -0.04 under "F1" gives "-0.0".
  bool negative = false;

  bool IsZero() const { return digits.empty(); }
};

// An exact expansion ends in hundreds of zeros: they are passed over eight at a time, then
// cut in one step.
void StripTrailingZeros(Decimal& d) {
  // All eight bytes are equal, so the comparison holds for either byte order.
  constexpr std::uint64_t EightZeros = 0x3030303030303030u;  // "00000000"
  const char* begin = d.digits.data();
  const char* end = begin + d.digits.size();
  while (end - begin >= 8) {
    std::uint64_t word;
    // Copying avoids an unaligned or wrongly typed read, since end - 8 can be any address in the
    // string.
    std::memcpy(&word, end - 8, 8);
    if (word != EightZeros) break;
    end -= 8;
  }
  while (end > begin && end[-1] == '0') --end;
  d.digits.resize(static_cast<std::size_t>(end - begin));
  // Zero has one form, so a value whose digits all vanish must also lose its old scale.
  if (d.digits.empty()) d.scale = 0;
}

// Reads the output of std::to_chars in scientific notation ("d.ddde+XX").
Decimal FromScientific(std::string_view text, bool negative) {
  Decimal d;
  d.negative = negative;
  const size_t e = text.find('e');
  d.digits.push_back(text[0]);
  // With a single digit there is no point and 'e' sits at index 1; otherwise the fraction starts
  // at index 2, after the point.
  if (e > 1) d.digits.append(text.substr(2, e - 2));
  std::string_view exponent = text.substr(e + 1);
  const bool negativeExponent = exponent[0] == '-';
  // std::from_chars does not accept a leading plus, so the sign is taken off first and applied
  // afterwards.
  if (exponent[0] == '+' || exponent[0] == '-') exponent.remove_prefix(1);
  int value = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), value);
  // Scientific text has its point after the first digit and Decimal before it, hence the extra
  // one: 1.2345e+02 becomes "12345" with scale 3.
  d.scale = (negativeExponent ? -value : value) + 1;
  StripTrailingZeros(d);
  return d;
}

// The exact decimal expansion of a finite double (at most 767 significant digits).
Decimal ExactDigits(double value) {
  // The sign is read before fabs removes it; signbit also sees the sign of -0.0, which a
  // comparison with zero would miss.
  const bool negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0) return Decimal{{}, 0, negative};
  char buffer[1024];
  // 780 fraction digits make 781 significant ones, more than any double needs, so nothing is
  // rounded here. The text is at most 787 characters and fits the buffer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 780);
  return FromScientific(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)), negative);
}

// The fewest digits that read back as the same value of type T.
template <class T>
Decimal ShortestDigits(T value) {
  // T must stay the caller's type: 0.1f as a float needs the single digit "1", but widened to
  // double it would need many more to read back.
  const bool negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0) return Decimal{{}, 0, negative};
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return FromScientific(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)), negative);
}

// Keeps the first `count` digits, rounding the exact value to nearest with ties to even.
void RoundDigits(Decimal& d, int count) {
  // A count of zero is valid and rounds to the position just above the first digit: 0.06 to one
  // decimal has scale -1, so count 0, and the carry makes it 0.1.
  const int length = static_cast<int>(d.digits.size());
  if (count >= length) return;
  // The value is below a tenth of the last kept place, so it can only round to zero: 0.004 to one
  // decimal has scale -2 and count -1.
  if (count < 0) {
    d.digits.clear();
    d.scale = 0;
    return;
  }
  const char next = d.digits[static_cast<size_t>(count)];
  const bool moreAfterNext = count + 1 < length;  // no trailing zeros, so anything after is non-zero
  const bool keptOdd = count > 0 && ((d.digits[static_cast<size_t>(count - 1)] - '0') & 1) != 0;
  // A 5 is a true tie only when nothing follows it; then the kept digit decides, so 2.5 becomes 2
  // and 1.5 becomes 2.
  const bool roundUp = next > '5' || (next == '5' && (moreAfterNext || keptOdd));
  d.digits.resize(static_cast<size_t>(count));
  if (roundUp) {
    // Carries through trailing nines. For 9.96 cut to two digits, "99" becomes "00", a '1' goes in
    // front and scale rises from 1 to 2, which is 10.
    int i = count - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
      d.digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.scale;
    }
  }
  // Rounding can leave zeros at the end (1.04 to two digits is "10"), and the tie test above
  // relies on there being none.
  StripTrailingZeros(d);
}

// Positions outside the stored digits read as '0', which restores stripped zeros: "12" with scale
// 4 is written 1200.
char DigitAt(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(index)] : '0';
}

// Empty for values below 1; callers supply their own "0" or padding.
std::string IntegerDigits(const Decimal& d) {
  std::string text;
  for (int i = 0; i < d.scale; ++i) text.push_back(DigitAt(d, i));
  return text;
}

std::string Group(const std::string& integer, const NumberFormat& info) {
  // Also keeps the modulo below from dividing by zero.
  if (info.NumberGroupSize <= 0) return integer;
  std::string text;
  const size_t size = static_cast<size_t>(info.NumberGroupSize);
  for (size_t i = 0; i < integer.size(); ++i) {
    // A separator goes in where the number of digits left is a multiple of the group size; i > 0
    // prevents one in front of "123456".
    if (i > 0 && (integer.size() - i) % size == 0) text += info.NumberGroupSeparator;
    text.push_back(integer[i]);
  }
  return text;
}

std::string Exponent(int exponent, int minDigits, bool alwaysSign, const NumberFormat& info) {
  std::string text;
  if (exponent < 0) {
    text += info.NegativeSign;
  } else if (alwaysSign) {
    text += info.PositiveSign;
  }
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  // minDigits only pads; a longer exponent is written in full.
  if (static_cast<int>(digits.size()) < minDigits) text.append(static_cast<size_t>(minDigits) - digits.size(), '0');
  return text + digits;
}

// ---- Standard formats ----

std::string General(const Decimal& d, int maxDigits, char exponentChar, const NumberFormat& info) {
  std::string text = d.negative ? info.NegativeSign : std::string();
  if (d.IsZero()) return text + "0";
  // The exponent form starts when the integer part needs more than maxDigits digits or the value
  // is below 0.0001. With maxDigits 7, 1234567 stays plain, 10000000 becomes "1E+07", and 0.00001
  // becomes "1E-05".
  if (d.scale > maxDigits || d.scale < -3) {
    text.push_back(d.digits[0]);
    if (d.digits.size() > 1) text += info.NumberDecimalSeparator + d.digits.substr(1);
    text.push_back(exponentChar);
    return text + Exponent(d.scale - 1, 2, true, info);
  }
  if (d.scale <= 0) {
    text += "0" + info.NumberDecimalSeparator;
    text.append(static_cast<size_t>(-d.scale), '0');
    return text + d.digits;
  }
  text += IntegerDigits(d);
  if (static_cast<int>(d.digits.size()) > d.scale) {
    text += info.NumberDecimalSeparator + d.digits.substr(static_cast<size_t>(d.scale));
  }
  return text;
}

// The magnitude with `decimals` fraction digits, optionally grouped; no sign.
std::string FixedMagnitude(Decimal d, int decimals, bool grouped, const NumberFormat& info) {
  // Integer digits plus decimals is the number of digits to keep. Rounding comes before the
  // integer part is read because a carry can lengthen it: 9.96 with one decimal is "10.0".
  RoundDigits(d, d.scale + decimals);
  std::string integer = d.scale > 0 ? IntegerDigits(d) : std::string("0");
  std::string text = grouped ? Group(integer, info) : integer;
  if (decimals > 0) {
    text += info.NumberDecimalSeparator;
    for (int j = 0; j < decimals; ++j) text.push_back(DigitAt(d, d.scale + j));
  }
  return text;
}

std::string Scientific(Decimal d, int decimals, char exponentChar, const NumberFormat& info) {
  // One digit stands before the point, so 1234.5 with two decimals keeps three digits and gives
  // "1.23E+003".
  RoundDigits(d, decimals + 1);
  std::string text = d.negative ? info.NegativeSign : std::string();
  text.push_back(d.IsZero() ? '0' : d.digits[0]);
  if (decimals > 0) {
    text += info.NumberDecimalSeparator;
    for (int j = 1; j <= decimals; ++j) text.push_back(DigitAt(d, j));
  }
  text.push_back(exponentChar);
  return text + Exponent(d.IsZero() ? 0 : d.scale - 1, 3, true, info);
}

// ---- Custom formats ("#,##0.00", "0.0E+00", "0;(0);zero", ...) ----

constexpr std::string_view PerMille = "\xE2\x80\xB0";

// The number-related layout of one section.
struct SectionLayout {
  int intPlaceholders = 0;
  int minInt = 0;  // placeholders from the first '0' to the decimal point
  int fracPlaceholders = 0;
  int minFrac = 0;  // up to the last '0' after the decimal point
  bool grouping = false;
  // Each one divides the value by 1000, whereas a comma between integer placeholders sets grouping
  // instead.
  int scaleCommas = 0;
  int percent = 0;
  int perMille = 0;
  bool scientific = false;
};

// Length of an exponent pattern ("E+00", "e0", ...) starting at i, or 0 when there is none.
size_t ExponentPatternLength(std::string_view s, size_t i) {
  if (s[i] != 'E' && s[i] != 'e') return 0;
  size_t j = i + 1;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
  // Without a '0' after it, the letter is ordinary text and is copied to the output.
  if (j >= s.size() || s[j] != '0') return 0;
  while (j < s.size() && s[j] == '0') ++j;
  return j - i;
}

// Length of a literal (escape or quoted text) starting at i, or 0.
size_t LiteralLength(std::string_view s, size_t i) {
  if (s[i] == '\\') return i + 1 < s.size() ? 2 : 1;
  if (s[i] == '\'' || s[i] == '"') {
    // An unclosed quote runs to the end of the format, so no semicolon or placeholder behind it
    // has any effect.
    const size_t close = s.find(s[i], i + 1);
    return close == std::string_view::npos ? s.size() - i : close - i + 1;
  }
  return 0;
}

// The text a literal stands for: the escaped character, or the quoted text without its quotes.
std::string_view LiteralText(std::string_view literal) {
  if (literal.size() < 2) return {};
  if (literal[0] == '\\') return literal.substr(1, 1);
  // LiteralLength stops at the first matching quote, so an unclosed literal of two or more
  // characters cannot end in one.
  const bool closed = literal.back() == literal[0];
  return literal.substr(1, literal.size() - (closed ? 2 : 1));
}

std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  for (size_t i = 0; i < format.size();) {
    if (const size_t literal = LiteralLength(format, i)) {
      i += literal;
    } else if (format[i] == ';' && sections.size() < 2) {
      sections.push_back(format.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  sections.push_back(format.substr(start));
  return sections;
}

SectionLayout ParseSection(std::string_view s) {
  SectionLayout layout;
  bool afterPoint = false;
  int firstZero = -1;
  int pendingCommas = 0;
  for (size_t i = 0; i < s.size();) {
    if (const size_t literal = LiteralLength(s, i)) {
      i += literal;
      continue;
    }
    if (!layout.scientific) {
      if (const size_t exponent = ExponentPatternLength(s, i)) {
        layout.scientific = true;
        i += exponent;
        continue;
      }
    }
    // The per mille sign takes three bytes in UTF-8, so it is matched before the single-byte step
    // that would split it.
    if (s.substr(i, PerMille.size()) == PerMille) {
      ++layout.perMille;
      i += PerMille.size();
      continue;
    }
    const char c = s[i++];
    if (c == '0' || c == '#') {
      if (afterPoint) {
        ++layout.fracPlaceholders;
        if (c == '0') layout.minFrac = layout.fracPlaceholders;
      } else {
        // A comma's meaning is known only from what follows: another integer placeholder means
        // grouping, the point or the section end means scaling. "#,##0," has one of each, so
        // 1234567 becomes "1,235".
        if (pendingCommas > 0) layout.grouping = true;
        pendingCommas = 0;
        if (c == '0' && firstZero < 0) firstZero = layout.intPlaceholders;
        ++layout.intPlaceholders;
      }
    } else if (c == '.') {
      if (!afterPoint) {
        afterPoint = true;
        layout.scaleCommas += pendingCommas;
        pendingCommas = 0;
      }
    } else if (c == ',') {
      if (!afterPoint && layout.intPlaceholders > 0) ++pendingCommas;
    } else if (c == '%') {
      ++layout.percent;
    }
  }
  layout.scaleCommas += pendingCommas;
  // Every placeholder from the first '0' on is mandatory, even a '#': "0###" needs four digits,
  // "#,##0" one.
  layout.minInt = firstZero < 0 ? 0 : layout.intPlaceholders - firstZero;
  return layout;
}

// Scales and rounds d for the layout; returns the exponent of a scientific layout.
int Prepare(Decimal& d, const SectionLayout& layout) {
  // Moving the point is exact and precedes rounding, so 0.256 under "0%" is rounded as 25.6 and
  // gives "26%". Zero is skipped to keep its scale at 0.
  if (!d.IsZero()) d.scale += 2 * layout.percent + 3 * layout.perMille - 3 * layout.scaleCommas;
  if (!layout.scientific) {
    RoundDigits(d, d.scale + layout.fracPlaceholders);
    return 0;
  }
  RoundDigits(d, layout.intPlaceholders + layout.fracPlaceholders);
  if (d.IsZero()) return 0;
  // Taken after rounding, since a carry changes the scale. Under "0.0E+00", 1234 keeps "12" with
  // scale 4, so the exponent is 3 and the text "1.2E+03".
  const int exponent = d.scale - layout.intPlaceholders;
  d.scale = layout.intPlaceholders;
  return exponent;
}

std::string RenderSection(const Decimal& d, std::string_view s, const SectionLayout& layout, int exponent,
                          const NumberFormat& info) {
  // Starts empty below 1, so without a '0' placeholder no leading zero appears: "#.##" writes 0.5
  // as ".5".
  std::string integer = d.scale > 0 ? IntegerDigits(d) : std::string();
  if (static_cast<int>(integer.size()) < layout.minInt) {
    integer.insert(0, static_cast<size_t>(layout.minInt) - integer.size(), '0');
  }
  const int intLength = static_cast<int>(integer.size());
  // Subtracting a negative scale counts the zeros after the point too: 0.05 is "5" with scale -1
  // and needs two places.
  const int fracSignificant = d.IsZero() ? 0 : std::max(0, static_cast<int>(d.digits.size()) - d.scale);
  const int fracCount = std::min(layout.fracPlaceholders, std::max(layout.minFrac, fracSignificant));

  std::string text;
  // Emits the integer digit at position q (1 = units), with its group separator.
  auto emitInteger = [&](int q) {
    text.push_back(integer[static_cast<size_t>(intLength - q)]);
    if (layout.grouping && info.NumberGroupSize > 0 && q > 1 && (q - 1) % info.NumberGroupSize == 0) {
      text += info.NumberGroupSeparator;
    }
  };
  auto emitAllIntegers = [&]() {
    for (int q = intLength; q >= 1; --q) emitInteger(q);
  };

  int intSeen = 0, fracSeen = 0;
  bool afterPoint = false, scientificDone = false, integersDone = false;
  for (size_t i = 0; i < s.size();) {
    if (const size_t literal = LiteralLength(s, i)) {
      text += LiteralText(s.substr(i, literal));
      i += literal;
      continue;
    }
    if (!scientificDone) {
      if (const size_t length = ExponentPatternLength(s, i)) {
        scientificDone = true;
        if (!integersDone && layout.intPlaceholders == 0) {
          emitAllIntegers();
          integersDone = true;
        }
        const std::string_view pattern = s.substr(i, length);
        const bool alwaysSign = pattern.size() > 1 && pattern[1] == '+';
        // The pattern length less the letter and any sign, which is its number of zeros.
        const int minDigits = static_cast<int>(pattern.size()) - 1 - (pattern[1] == '+' || pattern[1] == '-' ? 1 : 0);
        text.push_back(pattern[0]);
        text += Exponent(exponent, minDigits, alwaysSign, info);
        i += length;
        continue;
      }
    }
    if (s.substr(i, PerMille.size()) == PerMille) {
      text += info.PerMilleSymbol;
      i += PerMille.size();
      continue;
    }
    const char c = s[i++];
    if (c == '0' || c == '#') {
      if (!afterPoint) {
        const int position = layout.intPlaceholders - intSeen;  // 1 = units
        if (intSeen == 0) {
          // Digits beyond the placeholders all go out at the first one, so 1234 under "0" is
          // complete. Literals between later placeholders keep their places counted from the
          // units.
          for (int q = intLength; q > position; --q) emitInteger(q);
        }
        // A position above the integer's length is an unused '#' and writes nothing.
        if (position <= intLength) emitInteger(position);
        ++intSeen;
        if (intSeen == layout.intPlaceholders) integersDone = true;
      } else {
        ++fracSeen;
        if (fracSeen <= fracCount) text.push_back(DigitAt(d, d.scale + fracSeen - 1));
      }
    } else if (c == '.') {
      if (!afterPoint) {
        afterPoint = true;
        // Reached when no integer placeholder precedes the point: ".00" still writes 12.5 as
        // "12.50".
        if (!integersDone) {
          emitAllIntegers();
          integersDone = true;
        }
        // Without fraction digits the separator goes too, so 3 under "0.##" is "3".
        if (fracCount > 0) text += info.NumberDecimalSeparator;
      }
    } else if (c == ',') {
      // group separators and scaling commas produce no text of their own
    } else if (c == '%') {
      text += info.PercentSymbol;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::string Custom(Decimal d, std::string_view format, const NumberFormat& info) {
  const std::vector<std::string_view> sections = SplitSections(format);
  size_t section = 0;
  // An empty second or third section does not count, and such values use the first one.
  if (sections.size() >= 2 && d.negative && !d.IsZero() && !sections[1].empty()) section = 1;
  if (sections.size() >= 3 && d.IsZero() && !sections[2].empty()) section = 2;

  // The original is kept because the test below must tell a true zero from a value that became
  // zero by rounding.
  Decimal rounded = d;
  SectionLayout layout = ParseSection(sections[section]);
  int exponent = Prepare(rounded, layout);
  if (rounded.IsZero() && !d.IsZero()) {
    // A value that rounds to zero is written as zero by the zero section, or else by the first.
    const size_t zeroSection = sections.size() >= 3 && !sections[2].empty() ? 2 : (section == 1 ? 0 : section);
    if (zeroSection != section) {
      section = zeroSection;
      rounded = Decimal{};
      // Layout and exponent belong to one section, so both are worked out again after a switch.
      layout = ParseSection(sections[section]);
      exponent = Prepare(rounded, layout);
    }
  }
  std::string text = RenderSection(rounded, sections[section], layout, exponent, info);
  // The negative section supplies its own marks, so "0;(0)" writes -5 as "(5)". In the first
  // section the sign precedes even leading literals: "$0" gives "-$5".
  if (section == 0 && d.negative) text.insert(0, info.NegativeSign);
  return text;
}

// ---- Dispatch ----

template <class T>
std::string Format(T value, std::string_view format, const NumberFormat& info, int shortestMinDigits) {
  // These return before the format is examined, so even an invalid one does not throw here; the
  // digit functions below need a finite value.
  if (std::isnan(value)) return info.NaNSymbol;
  if (std::isinf(value)) return value > 0 ? info.PositiveInfinitySymbol : info.NegativeInfinitySymbol;

  // A standard format is one letter and at most two digits of precision.
  const bool standard = !format.empty() && ((format[0] >= 'A' && format[0] <= 'Z') || (format[0] >= 'a' && format[0] <= 'z')) &&
                        format.find_first_not_of("0123456789", 1) == std::string_view::npos;
  if (!standard) {
    if (format.empty()) {
      const Decimal d = ShortestDigits(value);
      return General(d, std::max(static_cast<int>(d.digits.size()), shortestMinDigits), 'E', info);
    }
    Decimal d = ExactDigits(static_cast<double>(value));
    // This first rounding can create a tie: 2.45f is slightly above 2.45, so "F1" gives 2.5, but
    // seven digits leave exactly 2.45 and "0.0" gives 2.4.
    RoundDigits(d, shortestMinDigits);  // custom formats start from 7 (float) or 15 (double) digits
    return Custom(d, format, info);
  }
  if (format.size() > 3) throw FormatException();
  // Stays -1 when no digits follow the letter, which keeps "F" (default decimals) apart from "F0"
  // (none).
  int precision = -1;
  if (format.size() > 1) std::from_chars(format.data() + 1, format.data() + format.size(), precision);
  const char kind = format[0];
  const char exponentChar = (kind >= 'a' && kind <= 'z') ? 'e' : 'E';

  switch (kind) {
    case 'G':
    case 'g':
    case 'R':
    case 'r': {
      if (precision <= 0 || kind == 'R' || kind == 'r') {
        const Decimal d = ShortestDigits(value);
        return General(d, std::max(static_cast<int>(d.digits.size()), shortestMinDigits), exponentChar, info);
      }
      // Rounds the exact value rather than the shortest digits, so 0.1f under "G9" shows
      // 0.100000001.
      Decimal d = ExactDigits(static_cast<double>(value));
      RoundDigits(d, precision);
      return General(d, precision, exponentChar, info);
    }
    case 'F':
    case 'f':
    case 'N':
    case 'n': {
      const Decimal d = ExactDigits(static_cast<double>(value));
      const bool grouped = kind == 'N' || kind == 'n';
      const std::string magnitude = FixedMagnitude(d, precision < 0 ? info.NumberDecimalDigits : precision, grouped, info);
      return (d.negative ? info.NegativeSign : std::string()) + magnitude;
    }
    case 'E':
    case 'e':
      return Scientific(ExactDigits(static_cast<double>(value)), precision < 0 ? 6 : precision, exponentChar, info);
    case 'P':
    case 'p': {
      Decimal d = ExactDigits(static_cast<double>(value));
      // Multiplies by 100 without floating-point error, before rounding: 0.125 under "P0" is an
      // exact tie at 12.5 and gives "12 %".
      if (!d.IsZero()) d.scale += 2;
      const std::string magnitude = FixedMagnitude(d, precision < 0 ? info.PercentDecimalDigits : precision, true, info);
      return (d.negative ? info.NegativeSign : std::string()) + magnitude + " " + info.PercentSymbol;
    }
    case 'C':
    case 'c': {
      const Decimal d = ExactDigits(static_cast<double>(value));
      const std::string magnitude =
          info.CurrencySymbol + FixedMagnitude(d, precision < 0 ? info.CurrencyDecimalDigits : precision, true, info);
      // Parentheses replace the negative sign and enclose the currency symbol as well.
      return d.negative ? "(" + magnitude + ")" : magnitude;
    }
    default:
      throw FormatException();
  }
}

}  // namespace

std::string FormatSingle(float value, std::string_view format, const NumberFormat& info) {
  // 7 is the number of digits a custom format starts from and the least integer length at which
  // the shortest form may switch to an exponent.
  return Format(value, format, info, 7);
}

std::string FormatDouble(double value, std::string_view format, const NumberFormat& info) {
  // The same limit is 15 here, so 10000000 stays plain as a double but turns into "1E+07" as a
  // float under an empty format.
  return Format(value, format, info, 15);
}

}  // namespace VORN::Engine::Common::FixedPointMath
