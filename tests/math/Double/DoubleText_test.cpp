// Number text against the C library, whose printf prints the exact binary value and whose
// strtod rounds correctly (so in the "C" locale both are oracles), and against MPFR's exact
// decimal expansions of rounding midpoints, the hardest numerals to read.

#include "math/Double/DoubleText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/math/Double/MpfrReference.h"

namespace {

namespace DM = VORN::Engine::Common::DoubleMath;
using VORN::Testing::Sweep;

// Comparing through the bit pattern tells -0.0 from 0.0, which == would not, and shows a
// difference of a single last bit.
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

// The C library's and our text of one directive and one argument.
template <class T>
std::pair<std::string, std::string> Both(const std::string& format, T argument) {
  char ours[2048], theirs[2048];
  const int ourLength = DM::Format(ours, sizeof ours, format.c_str(), argument);
  const int theirLength = std::snprintf(theirs, sizeof theirs, format.c_str(), argument);
  // Both functions return the length of the whole text, so this equals strlen only when nothing
  // was cut and no zero byte was printed.
  EXPECT_EQ(ourLength, static_cast<int>(std::strlen(ours))) << format;
  EXPECT_EQ(theirLength, static_cast<int>(std::strlen(theirs))) << format;
  return {ours, theirs};
}

// A value for a format sweep: any bit pattern (no NaN), a short decimal, an integer-valued
// double, a value near a power of ten, or a tie at a short precision.
double FormatValue(Sweep& sweep) {
  switch (sweep.Next() % 5) {
    case 0: {
      // Infinities stay in. A NaN becomes 0.5 because our text for it leaves the sign out, so it
      // has a test with fixed expectations instead.
      double x = sweep.AnyBits();
      return std::isnan(x) ? 0.5 : x;
    }
    case 1: return static_cast<double>(static_cast<int64_t>(sweep.Next() % 2000001) - 1000000) / static_cast<double>(1 + sweep.Next() % 1000);
    case 2: return std::ldexp(static_cast<double>(sweep.Next() >> 11), static_cast<int>(sweep.Next() % 200) - 100);
    // The factor is 1, 1 - 2^-52 or 1 - 2^-51, which puts the value at or just under a power of
    // ten, where rounding to a few digits can carry through all the nines into a new leading
    // digit.
    case 3: return std::pow(10.0, static_cast<double>(static_cast<int>(sweep.Next() % 600) - 300)) * (1 - 0x1p-52 * static_cast<double>(sweep.Next() % 3));
    // A whole number from 0 to 999 plus 0, 0.5 or 1. With %.0f, 2.5 is an exact tie and must go to
    // the even 2.
    default: return static_cast<double>(sweep.Next() % 1000) + 0.5 * static_cast<double>(sweep.Next() % 3);
  }
}

// What C says %#g prints, built from the C library's %#e and %#f. glibc's own %#g drops the
// zeros that a rounding carry adds ("%#.5g" of 99999.99999999997 gives "1.e+05", not
// "1.0000e+05"), so it cannot serve as the oracle there.
std::string AlternateG(const std::string& flags, const std::string& width, int precision, char conversion, double value) {
  // C reads a missing precision as 6 and a precision of 0 as 1 for %g.
  const int p = precision < 0 ? 6 : precision == 0 ? 1 : precision;
  char scientific[256];
  // The exponent must be read after rounding to p digits, since rounding can raise it:
  // 99999.99999999997 at p = 5 prints as 1.0000e+05, so x is 5 and not 4.
  std::snprintf(scientific, sizeof scientific, "%.*e", p - 1, value);
  // The value must be finite, as the text of an infinity has no 'e' and strchr would return null.
  // The caller checks this.
  const int x = std::atoi(std::strchr(scientific, 'e') + 1);
  const bool upper = conversion == 'G';
  // p counts significant digits, so the fixed form gets p - 1 - x decimals: 100 at p = 6 has x = 2
  // and prints 100.000. With x below -4, or not below p, the e form gets p - 1.
  const std::string format = "%" + flags + width + "." +
                             std::to_string(p > x && x >= -4 ? p - 1 - x : p - 1) +
                             (p > x && x >= -4 ? (upper ? "F" : "f") : (upper ? "E" : "e"));
  char text[2048];
  std::snprintf(text, sizeof text, format.c_str(), value);
  return text;
}

TEST(DoubleText, FloatingConversionsMatchTheCLibrary) {
  const char* flagSets[] = {"", "-", "+", " ", "#", "0", "-+", "+0", "# ", "0#", "- 0", "+#0"};
  const char conversions[] = "aAeEfFgG";
  Sweep sweep(0xF0F0);
  int failures = 0;
  for (int i = 0; i < 60000 && failures < 10; ++i) {
    const double value = FormatValue(sweep);
    const std::string flags = flagSets[sweep.Next() % 12];
    // One format in three has a width from 0 to 39. A width of 0 ends up among the flags, where C
    // reads it as the 0 flag.
    const std::string width = sweep.Next() % 3 == 0 ? std::to_string(sweep.Next() % 40) : "";
    const int precision = sweep.Next() % 2 == 0 ? static_cast<int>(sweep.Next() % (sweep.Next() % 10 == 0 ? 100 : 20)) : -1;
    const char conversion = conversions[sweep.Next() % 8];
    const std::string format = "%" + flags + width + (precision >= 0 ? "." + std::to_string(precision) : "") + conversion;
    auto [ours, theirs] = Both(format, value);
    if (flags.find('#') != std::string::npos && (conversion == 'g' || conversion == 'G') && std::isfinite(value)) {
      theirs = AlternateG(flags, width, precision, conversion, value);
    }
    if (ours != theirs) {
      ADD_FAILURE() << format << " of " << std::hexfloat << value << ": [" << ours << "], C [" << theirs << "]";
      ++failures;
    }
  }
  char carried[32];
  DM::Format(carried, sizeof carried, "%#.5g", 99999.99999999997);
  EXPECT_STREQ(carried, "1.0000e+05");
  // Lua's own uses: tostring's %.14g, %q's %a, and the widest %.99f.
  for (const double value : {0.1, 1e15, 1e16, 123456789012345678.0, 1e-5, 1e-4, 2.5, 1.0 / 3, 100.0, -0.0, 5e-324,
                             0x1.fffffffffffffp+1023, 3.14159265358979, 1e100}) {
    for (const char* format : {"%.14g", "%a", "%.99f", "%.99e", "%.17g", "%99.2f", "%.0f", "%#.0e"}) {
      const auto [ours, theirs] = Both(format, value);
      EXPECT_EQ(ours, theirs) << format << " of " << std::hexfloat << value;
    }
  }
}

TEST(DoubleText, IntegerStringAndPointerConversionsMatchTheCLibrary) {
  Sweep sweep(0x1A7);
  const char* intFormats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.0d", "%5.3d", "%x", "%#x", "%#o", "%o",
                              "%X", "%#X", "%u", "%i", "%+.3i", "%-+8.4d|", "\\%d", "\\%03d", "%hhd", "%hu", "%%%d%%"};
  // Every one of these reads the same long long argument, so %ld, %lu, %jd and %zu rely on a
  // platform where those types have 64 bits.
  const char* longFormats[] = {"%lld", "%llx", "0x%llx", "%+lld", "%20lld", "%-#25llo|", "%ld", "%lu", "%jd", "%zu"};
  for (int i = 0; i < 2000; ++i) {
    long long value = static_cast<long long>(sweep.Next());
    if (i % 3 == 0) value %= 1000;
    // The magnitude of this value does not fit in a long long. The int formats see only its low 32
    // bits, which are 0.
    if (i == 0) value = INT64_MIN;
    // Zero has rules of its own: %.0d prints no digits for it, and %#x prints no 0x.
    if (i == 1) value = 0;
    for (const char* format : intFormats) {
      const auto [ours, theirs] = Both(format, static_cast<int>(value));
      ASSERT_EQ(ours, theirs) << format << " of " << value;
    }
    for (const char* format : longFormats) {
      const auto [ours, theirs] = Both(format, value);
      ASSERT_EQ(ours, theirs) << format << " of " << value;
    }
    // Keeps the character within 0x20 to 0x7F for either sign: the remainder is -94 to 94, and a
    // negative value adds 95, so -1 gives 0x20 - 1 + 95 = 0x7E. A zero byte would end the text
    // early and fail the length checks in Both.
    const int character = static_cast<int>(0x20 + value % 0x5F + (value < 0 ? 0x5F : 0));
    for (const char* format : {"%c", "%-3c|", "%5c"}) {
      const auto [ours, theirs] = Both(format, character);
      ASSERT_EQ(ours, theirs) << format;
    }
    // C leaves the text of %p to the library, so this ties ours to the library the test runs with,
    // null included. The pointer is only printed, never read through.
    void* pointer = i % 5 == 0 ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(value));
    for (const char* format : {"%p", "%20p", "%-20p|"}) {
      const auto [ours, theirs] = Both(format, pointer);
      ASSERT_EQ(ours, theirs) << format;
    }
  }
  for (const char* format : {"%s", "%.2s", "%5s", "%-8s|", "%.0s", "[%10.3s]"}) {
    // The last text is three bytes of UTF-8 for one character: precision and width count bytes, so
    // %.2s cuts it after two.
    for (const char* text : {"", "hello", "a longer text than the width", "\xE2\x82\xAC"}) {
      const auto [ours, theirs] = Both(format, text);
      EXPECT_EQ(ours, theirs) << format << " of " << text;
    }
  }
}

TEST(DoubleText, NaNPrintsTheSameWhateverItsSign) {
  const double nans[] = {std::bit_cast<double>(0x7FF8000000000000ULL), std::bit_cast<double>(0xFFF8000000000000ULL),
                         std::bit_cast<double>(0xFFF0000000000001ULL)};
  struct Case {
    const char* format;
    const char* text;
  };
  // These are fixed texts because glibc prints a minus for a NaN with its sign bit set and ours
  // does not. The + and space flags still add their character, and the 0 flag pads with spaces, as
  // in C.
  const Case cases[] = {{"%f", "nan"}, {"%.14g", "nan"}, {"%a", "nan"}, {"%+F", "+NAN"},
                        {"% e", " nan"}, {"%06.2g", "   nan"}, {"%-5G|", "NAN  |"}, {"%#A", "NAN"}};
  for (const double nan : nans) {
    for (const Case& c : cases) {
      char text[32];
      DM::Format(text, sizeof text, c.format, nan);
      EXPECT_STREQ(text, c.text) << c.format << " of 0x" << std::hex << Bits(nan);
    }
  }
}

TEST(DoubleText, WritesWithinTheBufferAndReturnsTheWholeLength) {
  char text[8];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(DM::Format(text, 0, "%.3f", 3.14159), 5);
  EXPECT_EQ(text[0], 'x') << "a size of zero writes nothing";
  // Four bytes hold three characters and the terminator; the byte after them must keep its 'x'.
  // The result is still the whole length of 3.142.
  EXPECT_EQ(DM::Format(text, 4, "%.3f", 3.14159), 5);
  EXPECT_STREQ(text, "3.1");
  EXPECT_EQ(text[4], 'x');
  EXPECT_EQ(DM::Format(text, sizeof text, "%d|%s", 42, "ab"), 5);
  EXPECT_STREQ(text, "42|ab");
  // A directive that is not understood is copied as it stands; %n writes nothing anywhere.
  int untouched = 12345;
  const char* format = "a%yb%nc";
  char wide[64];
  // Both directives are copied, so all seven characters come back. The int's address is passed so
  // that a store by %n would show in the check below.
  EXPECT_EQ(DM::Format(wide, sizeof wide, format, &untouched), 7);
  EXPECT_STREQ(wide, "a%yb%nc");
  EXPECT_EQ(untouched, 12345);
  // Widths and precisions from the arguments.
  DM::Format(wide, sizeof wide, "[%*.*f]", -8, 2, 1.005);
  EXPECT_STREQ(wide, "[1.00    ]") << "1.005 is below 1.005 in binary";
  DM::Format(wide, sizeof wide, "[%.*e]", -1, 0.5);
  EXPECT_STREQ(wide, "[5.000000e-01]") << "a negative precision counts as none";
}

// Numerals for the sweep: printed doubles in several forms, long random digit strings with a
// point and an exponent somewhere, and text around them.
std::string Numeral(Sweep& sweep) {
  char text[1400];
  double value = sweep.AnyBits();
  if (!std::isfinite(value)) value = 1.5;
  switch (sweep.Next() % 6) {
    case 0: std::snprintf(text, sizeof text, "%.17g", value); break;
    case 1: std::snprintf(text, sizeof text, "%.*e", static_cast<int>(sweep.Next() % 40), value); break;
    case 2: std::snprintf(text, sizeof text, "%a", value); break;
    case 3: std::snprintf(text, sizeof text, " \t%.*g  tail", static_cast<int>(sweep.Next() % 25) + 1, value); break;
    case 4: std::snprintf(text, sizeof text, "%+.*A", static_cast<int>(sweep.Next() % 16), value); break;
    default: {
      std::string digits = sweep.Next() % 2 == 0 ? "-" : "";
      const int length = 1 + static_cast<int>(sweep.Next() % 1000);
      // When point equals length the loop ends before reaching it, and the numeral has no point.
      const int point = static_cast<int>(sweep.Next() % static_cast<uint64_t>(length + 1));
      for (int i = 0; i < length; ++i) {
        if (i == point) digits += '.';
        digits += static_cast<char>('0' + sweep.Next() % 10);
      }
      if (sweep.Next() % 2 == 0) digits += "e" + std::to_string(static_cast<int>(sweep.Next() % 700) - 350);
      return digits;
    }
  }
  return text;
}

TEST(DoubleText, ParseMatchesTheCLibraryOnSeededSweeps) {
  Sweep sweep(0x57D);
  int failures = 0;
  for (int i = 0; i < 30000 && failures < 10; ++i) {
    const std::string text = Numeral(sweep);
    char* ourEnd;
    char* theirEnd;
    const double ours = DM::ParseDouble(text.c_str(), &ourEnd);
    const double theirs = std::strtod(text.c_str(), &theirEnd);
    if (Bits(ours) != Bits(theirs) || ourEnd != theirEnd) {
      ADD_FAILURE() << "[" << text.substr(0, 120) << "]: " << std::hexfloat << ours << " after " << (ourEnd - text.c_str())
                    << ", C library " << theirs << " after " << (theirEnd - text.c_str());
      ++failures;
    }
  }
}

TEST(DoubleText, ParseReadsEveryFormAndStopsWhereStrtodStops) {
  // Many of these sit on an edge. An exponent without digits is not part of the number, so 1e+
  // ends after the 1, and 0x alone reads as the 0. 0x1p-1075 is half the smallest subnormal and
  // ties to the even 0, while 0x1.0000000000001p-1075 rounds up to 2^-1074. 9007199254740993 is
  // 2^53 + 1, a tie that gives 9007199254740992, and the digits after the point tip the next one
  // up to 9007199254740994.
  const char* texts[] = {"", "  ", "x", "1e", "1e+", "1e-x", "0x", "0x.p1", "0x1p", "0x1p+", "-0", ".5", ".e1", "-.",
                         "inf", "-infinity", "INFx", "iNfInItY1", "nan", "-nan", "nan(abc_1)", "nan(", "nan(a b)", "1.",
                         "1.e5", "0x1.8p1", "0X1P-1074", "0x1p-1075", "0x1.0000000000001p-1075", "0x1.fffffffffffff8p1023",
                         "0x1.fffffffffffff7ffffffp1023", "2.4703282292062327e-324", "2.4703282292062328e-324",
                         "1.7976931348623158e308", "1.7976931348623159e308", "4.9406564584124654e-324", "1e-400",
                         "1e400", "0.000", "00012.5e0003", "0x0000000000000000000001p0", "0x1.ffffffffffffffffffp0",
                         "\t\n\v\f\r 42", "+-1", "1e99999999999999999999", "1e-99999999999999999999", "0e99999",
                         "0x.8", "123456789012345678901234567890", "9007199254740993", "9007199254740993.0000000001",
                         "\xC2\xA0\x31", "1,5", "1_000"};
  for (const char* text : texts) {
    char* ourEnd;
    char* theirEnd;
    const double ours = DM::ParseDouble(text, &ourEnd);
    const double theirs = std::strtod(text, &theirEnd);
    // For a NaN only the sign is compared, since the payload that nan(abc_1) sets may differ.
    EXPECT_TRUE(std::isnan(ours) && std::isnan(theirs) ? std::signbit(ours) == std::signbit(theirs) : Bits(ours) == Bits(theirs))
        << "[" << text << "]: " << std::hexfloat << ours << ", C library " << theirs;
    EXPECT_EQ(ourEnd - text, theirEnd - text) << "[" << text << "]";
  }
  EXPECT_EQ(DM::ParseDouble("12", nullptr), 12.0) << "end may be null";
}

// Numerals exactly at, just above and just below the midpoint between two neighbouring doubles
// (normal, subnormal, and the overflow boundary), written out to all their digits by MPFR:
// ties go to even, a 1 in the 800th digit or later decides the other way.
TEST(DoubleText, ParseRoundsMidpointsCorrectlyWhateverTheirLength) {
  Sweep sweep(0x3D);
  mpfr_t midpoint;
  // The sum of two neighbours needs 54 bits, so at 60 no step below rounds. The midpoints also
  // need MPFR's wide default exponent range: under the emin that Mpfr53 sets, 2^-1075 would
  // underflow.
  mpfr_init2(midpoint, 60);
  // Above 0 the tie goes down to 0, above 2^-1074 it goes up to 2^-1073, above the largest double
  // it goes to infinity, and above the smallest normal it goes down.
  const double edges[] = {0.0, 0x1p-1074, 0x1.fffffffffffffp+1023, 0x1p-1022};
  for (int i = 0; i < 400; ++i) {
    double low = std::fabs(sweep.AnyBits());
    if (i < 4) low = edges[i];
    if (!std::isfinite(low)) continue;
    const double high = std::nextafter(low, INFINITY);
    mpfr_set_d(midpoint, low, MPFR_RNDN);
    // An infinite neighbour cannot be averaged. With more exponent range the next double would be
    // 2^1024, which is 2^971 above low, so the midpoint lies 2^970 above it.
    if (std::isinf(high)) {
      mpfr_set_d(midpoint, low, MPFR_RNDN);
      mpfr_t half;
      mpfr_init2(half, 60);
      mpfr_set_d(half, 0x1p970, MPFR_RNDN);  // half an ulp of the largest double
      mpfr_add(midpoint, midpoint, half, MPFR_RNDN);
      mpfr_clear(half);
    } else {
      mpfr_t next;
      mpfr_init2(next, 60);
      mpfr_set_d(next, high, MPFR_RNDN);
      mpfr_add(midpoint, midpoint, next, MPFR_RNDN);
      mpfr_div_2ui(midpoint, midpoint, 1, MPFR_RNDN);
      mpfr_clear(next);
    }
    // All the digits (a dyadic rational has a finite expansion; 1100 covers every double's).
    char* digits = nullptr;
    mpfr_asprintf(&digits, "%.1100Re", midpoint);
    std::string exact = digits;
    mpfr_free_str(digits);
    const size_t e = exact.find('e');
    std::string mantissa = exact.substr(0, e);
    while (mantissa.back() == '0') mantissa.pop_back();
    const std::string exponent = exact.substr(e);
    // Neighbours have consecutive bit patterns, so exactly one has a clear last bit. Infinity
    // counts as the even one next to the largest double.
    const double even = (Bits(low) & 1) == 0 ? low : high;
    EXPECT_EQ(Bits(DM::ParseDouble((mantissa + exponent).c_str(), nullptr)), Bits(even)) << mantissa.substr(0, 40) << exponent;
    // Zeros fill the mantissa to 900 characters before the 1, so a parser that drops late digits
    // would see a tie and round to even.
    const std::string above = mantissa + std::string(900 - std::min<size_t>(mantissa.size(), 890), '0') + "1" + exponent;
    EXPECT_EQ(Bits(DM::ParseDouble(above.c_str(), nullptr)), Bits(high)) << "just above the midpoint of " << std::hexfloat << low;
    // Just below: the digits up to the last nonzero one less one unit there, then nines.
    std::string below = mantissa;
    size_t last = below.size() - 1;
    while (below[last] == '0' || below[last] == '.') --last;
    // The digit found is 1 to 9, so this cannot run below '0'. 1.25 becomes 1.24 and then
    // 1.24999..., just under the midpoint.
    --below[last];
    below += std::string(200, '9');
    EXPECT_EQ(Bits(DM::ParseDouble((below + exponent).c_str(), nullptr)), Bits(low)) << "just below the midpoint of " << std::hexfloat << low;
  }
  mpfr_clear(midpoint);
}

TEST(DoubleText, ShortestRoundTripTextsReadBackExactly) {
  Sweep sweep(0x2070);
  for (int i = 0; i < 20000; ++i) {
    const double value = sweep.AnyBits();
    // The text of a NaN carries neither sign nor payload, so its bits cannot come back.
    if (std::isnan(value)) continue;
    char text[64];
    DM::Format(text, sizeof text, "%.17g", value);
    // Seventeen significant digits identify a double, provided that both the printing and the
    // reading round correctly. %a needs no rounding.
    ASSERT_EQ(Bits(DM::ParseDouble(text, nullptr)), Bits(value)) << text;
    DM::Format(text, sizeof text, "%a", value);
    ASSERT_EQ(Bits(DM::ParseDouble(text, nullptr)), Bits(value)) << text;
  }
}

}  // namespace
