#pragma once
// Number-to-text and text-to-number conversions that give the same text and the same bits on
// every machine, whatever the C library or the process locale: level Lua's tostring,
// string.format, tonumber, its numerals and its string coercions all go through these.
//
// VFormat is vsnprintf for the "C" locale, restricted to what a script's text can reach:
// flags - + space # 0, a width and a precision (digits or *), the length modifiers hh h l ll j z
// t, and the conversions d i u o x X c s p a A e E f F g G and %%. Decimal digits come from the
// exact binary value, rounded to the precision with ties to even; %a prints the exact
// hexadecimal significand (rounded the same way when a precision is given) with the leading
// digit 1 for normal numbers and 0 with exponent -1022 for subnormals; %p prints "0x" and the
// hexadecimal address, or "(nil)". A NaN prints as "nan" ("NAN"), with a + or space flag
// "+nan" or " nan", whatever its sign bit: CPUs differ in the sign of the NaN that 0/0
// produces. %n is not supported; a directive that is not understood is copied as it stands.
// Precisions above 1000 (floating point) or 128 (integers) count as those.
//
// ParseDouble is strtod for the "C" locale: leading white space, a sign, then a decimal numeral
// (digits with an optional point and e exponent), a hexadecimal one ("0x", hex digits with an
// optional point and p exponent), "inf", "infinity" or "nan" with an optional "(chars)",
// letters in either case. The result is correctly rounded (ties to even) for any length of
// numeral, with overflow to infinity and gradual underflow; errno is not set. *end (when end is
// not null) points after the numeral, or at text when there is none (and 0 is returned).

#include <cstdarg>
#include <cstddef>

namespace VORN::Engine::Common::DoubleMath {

// Writes at most size - 1 characters and a terminating zero (nothing when size is 0); returns
// the length of the whole result.
int VFormat(char* buffer, std::size_t size, const char* format, va_list arguments);
int Format(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

double ParseDouble(const char* text, char** end);

}  // namespace VORN::Engine::Common::DoubleMath
