// The number functions of the Lua interpreter. The static Lua archive that VORN links has its
// references to the C library's pow, fmod, frexp, strtod, snprintf, __snprintf_chk and
// localeconv renamed to the functions below (LuaImports.txt, CMakeLists.txt), so the ^ and %
// operators, constant folding, numerals, tonumber, tostring, string.format and the coercions
// between strings and numbers compute the same bits and the same text on every machine.

#include <clocale>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>

#include "math/Double/DoubleMath.h"
#include "math/Double/DoubleText.h"

namespace DoubleMath = VORN::Engine::Common::DoubleMath;

extern "C" {

double VornLua_pow(double x, double y) { return DoubleMath::Pow(x, y); }

double VornLua_fmod(double x, double y) { return DoubleMath::Fmod(x, y); }

double VornLua_frexp(double x, int* exponent) { return DoubleMath::Frexp(x, exponent); }

double VornLua_strtod(const char* text, char** end) { return DoubleMath::ParseDouble(text, end); }

int VornLua_snprintf(char* buffer, std::size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = DoubleMath::VFormat(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

// The fortified form: like the C library's, it stops the program when the buffer the compiler
// saw (objectSize) is smaller than the size the call claims.
int VornLua_snprintf_chk(char* buffer, std::size_t size, int flag, std::size_t objectSize, const char* format, ...) {
  (void)flag;
  if (objectSize < size) std::abort();
  va_list arguments;
  va_start(arguments, format);
  const int length = DoubleMath::VFormat(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

// The "C" locale's conventions whatever the process locale: Lua reads only the decimal point,
// which it puts after the digits of a float that looks like an integer ("1.0") and swaps for
// the point when a numeral fails to read.
struct lconv* VornLua_localeconv() {
  static struct lconv conventions = [] {
    struct lconv c{};
    char* empty = const_cast<char*>("");
    c.decimal_point = const_cast<char*>(".");
    c.thousands_sep = empty;
    c.grouping = empty;
    c.int_curr_symbol = empty;
    c.currency_symbol = empty;
    c.mon_decimal_point = empty;
    c.mon_thousands_sep = empty;
    c.mon_grouping = empty;
    c.positive_sign = empty;
    c.negative_sign = empty;
    c.int_frac_digits = CHAR_MAX;
    c.frac_digits = CHAR_MAX;
    c.p_cs_precedes = CHAR_MAX;
    c.p_sep_by_space = CHAR_MAX;
    c.n_cs_precedes = CHAR_MAX;
    c.n_sep_by_space = CHAR_MAX;
    c.p_sign_posn = CHAR_MAX;
    c.n_sign_posn = CHAR_MAX;
    return c;
  }();
  return &conventions;
}

}  // extern "C"
