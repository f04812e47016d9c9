/*
 * Pins the exact text that FormatSingle and FormatDouble return for standard format letters,
 * custom digit patterns and replaced number symbols. A format made of one letter and an optional
 * precision is a standard format, an empty one gives the shortest text that reads back as the same
 * value, and the patterns are built from placeholders, literals and sections. The tests walk
 * through tables of value, format and expected text, and a format that is not supported must throw
 * FormatException.
 */
#include "math/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using VORN::Engine::Common::FixedPointMath::FormatDouble;
using VORN::Engine::Common::FixedPointMath::FormatException;
using VORN::Engine::Common::FixedPointMath::FormatSingle;
using VORN::Engine::Common::FixedPointMath::NumberFormat;

// Row type of the two float tables. The double table has its own, because storing 0.1 as a float
// would already change the digits that F20 prints.
struct SingleCase {
  float value;
  const char* format;
  const char* text;
};

TEST(NumberText, StandardFormatsOfFloats) {
  const float inf = std::numeric_limits<float>::infinity();
  // A missing precision falls back to a default, two decimals for F, P and C and six for E.
  // General format turns scientific when the exponent reaches the precision, so 123456 with G2
  // gives 1.2E+05, and for small values below 1E-04. Without a precision 12345678 stays plain,
  // since all eight digits are needed, but 1e7 becomes 1E+07.
  const SingleCase cases[] = {
      // Fixed point, from the exact binary value.
      {1.5f, "f1", "1.5"},
      {-3.0f, "f1", "-3.0"},
      {0.05f, "F1", "0.1"},  // 0.0500000007... is above the half
      {0.125f, "F2", "0.12"},  // an exact tie goes to the even digit
      {0.375f, "F2", "0.38"},
      {-0.04f, "F1", "-0.0"},  // the sign of a negative value stays
      {2.5f, "F0", "2"},
      {3.5f, "F0", "4"},
      {0.0f, "F", "0.00"},
      {123456.0f, "F3", "123456.000"},
      // Grouped, percent, currency.
      {1234.56f, "N1", "1,234.6"},
      {1234567.0f, "N0", "1,234,567"},
      {-999.999f, "N2", "-1,000.00"},
      {0.5f, "P0", "50 %"},
      {0.1234f, "P1", "12.3 %"},
      {-0.5f, "p", "-50.00 %"},
      {1234.5f, "C", "\xC2\xA4" "1,234.50"},
      {-1234.5f, "C", "(\xC2\xA4" "1,234.50)"},
      // Scientific.
      {1234.5678f, "E3", "1.235E+003"},
      {0.0f, "E2", "0.00E+000"},
      {-1.5f, "e1", "-1.5e+000"},
      {1e-10f, "E", "1.000000E-010"},
      // General with a precision, and the shortest round trip.
      {12345678.0f, "G7", "1.234568E+07"},
      {123.456f, "G4", "123.5"},
      {123456.0f, "G2", "1.2E+05"},
      {0.00001f, "G7", "1E-05"},
      {0.0001f, "G7", "0.0001"},
      {-2.5f, "g3", "-2.5"},
      {12345678.0f, "G", "12345678"},
      {1e7f, "G", "1E+07"},
      {0.1f, "R", "0.1"},
      {3.4028235e38f, "R", "3.4028235E+38"},
      {1.5f, "", "1.5"},
      {-60.0f, "", "-60"},
      {1e-7f, "", "1E-07"},
      // Special values, whatever the format.
      {std::nanf(""), "F2", "NaN"},
      {inf, "G", "Infinity"},
      {-inf, "0.00", "-Infinity"},
  };
  for (const SingleCase& c : cases) EXPECT_EQ(FormatSingle(c.value, c.format), c.text) << c.value << " " << c.format;
}

TEST(NumberText, CustomFormatsOfFloats) {
  // Semicolons separate the positive, negative and zero sections, and a negative section prints no
  // minus sign of its own: -5 with 0;(0) gives (5). Each comma after the last integer placeholder
  // divides by 1000, so 1234567 with #,##0, becomes 1234.567 and prints 1,235. Digits fill the
  // placeholders from the right and the surplus goes to the front, which turns 123456 with 00-00
  // into 1234-56. Quotes and backslashes make the next characters literal, even a semicolon.
  const SingleCase cases[] = {
      {1234.5678f, "#,##0.00", "1,234.57"},
      {0.5f, "0.00", "0.50"},
      {12.5f, "#.##", "12.5"},
      {0.0f, "#.##", ""},
      {0.0f, "0.##", "0"},
      {5.0f, "00.0", "05.0"},
      {0.5f, ".00", ".50"},
      {5.0f, ".00", "5.00"},
      {1234.0f, "00-00", "12-34"},
      {123456.0f, "00-00", "1234-56"},
      {-5.0f, "0.0", "-5.0"},
      {-5.0f, "0;(0)", "(5)"},
      {5.0f, "0;(0)", "5"},
      {0.0f, "0;(0);zero", "zero"},
      {-0.001f, "0.0;(0.0);zero", "zero"},  // rounds to zero: the zero section
      {-5.0f, "0;;zero", "-5"},              // an empty negative section uses the first
      {0.256f, "0%", "26%"},
      {0.0256f, "0.0\xE2\x80\xB0", "25.6\xE2\x80\xB0"},
      {1234567.0f, "0,,", "1"},
      {1234567.0f, "#,##0,", "1,235"},
      {1234.5f, "0.00E+00", "1.23E+03"},
      {0.00012f, "0.0e0", "1.2e-4"},
      {12345.0f, "00.0E0", "12.3E3"},
      {12.0f, "'#'0", "#12"},
      {12.0f, "\\#0", "#12"},
      {12.0f, "\"x;y\"0", "x;y12"},
      {0.1f, "0.0000000000", "0.1000000000"},  // custom formats start from 7 significant digits
      {7.0f, "abc", "abc"},
  };
  for (const SingleCase& c : cases) EXPECT_EQ(FormatSingle(c.value, c.format), c.text) << c.value << " " << c.format;
}

TEST(NumberText, DoublesUseFifteenDigitsByDefault) {
  struct Case {
    double value;
    const char* format;
    const char* text;
  };
  // One third prints sixteen digits with an empty format and fifteen with G15. F20 shows the exact
  // binary value of 0.1, while the custom pattern pads with zeros and hides the binary error.
  // Plain notation ends between 1e14 and 1e15.
  const Case cases[] = {
      {0.1, "", "0.1"},
      {1e15, "", "1E+15"},
      {1e14, "", "100000000000000"},
      {1.0 / 3.0, "", "0.3333333333333333"},
      {1.0 / 3.0, "G15", "0.333333333333333"},
      {123.456, "G15", "123.456"},
      {0.00001, "G15", "1E-05"},
      {1234567.5, "G15", "1234567.5"},
      {0.1, "F20", "0.10000000000000000555"},
      {0.1, "0.0000000000000000", "0.1000000000000000"},
      {-1e300, "E2", "-1.00E+300"},
      {5e-324, "G3", "4.94E-324"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDouble(c.value, c.format), c.text) << c.value << " " << c.format;
}

TEST(NumberText, SymbolsComeFromTheNumberFormat) {
  NumberFormat format;
  format.NumberDecimalSeparator = ",";
  format.NumberGroupSeparator = ".";
  format.NegativeSign = "~";
  EXPECT_EQ(FormatSingle(-1234.5f, "N1", format), "~1.234,5");
  EXPECT_EQ(FormatSingle(-2.5f, "G7", format), "~2,5");
  // In the pattern, comma and point keep their fixed meaning as group and decimal marks; only the
  // output uses the replaced symbols.
  EXPECT_EQ(FormatSingle(1234.5f, "#,##0.0", format), "1.234,5");
  // Comparing addresses shows that Invariant returns a reference to one shared object, not a new
  // one on each call.
  EXPECT_EQ(&NumberFormat::Invariant(), &NumberFormat::Invariant());
}

TEST(NumberText, InvalidFormatsAreRejected) {
  // F100 and G1234 have a supported letter and fail on their precision; the other formats fail on
  // the letter. The pattern abc in the custom table is accepted because it is not one letter
  // followed by digits.
  for (const char* format : {"X", "D2", "x4", "B", "F100", "G1234", "Z"}) {
    EXPECT_THROW(FormatSingle(1.0f, format), FormatException) << format;
    EXPECT_THROW(FormatDouble(1.0, format), FormatException) << format;
  }
}

}  // namespace
