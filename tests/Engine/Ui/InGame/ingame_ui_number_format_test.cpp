// The number formats of UI bindings: "K" abbreviations, "D" integers, the standard letters,
// digit pictures and the default formatter, their rounding of halves and their errors. Python
// checks the same formatter over many more values (number_format_python_test.py).
#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Engine/Ui/InGame/NumberFormat.h"

namespace {

using namespace VORN::Engine::Ui;

struct Case {
  double value;
  const char* format;
  const char* text;
};

void ExpectFormats(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(c->format) + " of " + std::to_string(c->value));
    EXPECT_EQ(NumberFormat::FormatNumber(c->value, c->format), c->text);
  }
}

TEST(NumberFormat, TheWorkedExamplesOfValueParts) {
  const Case cases[] = {
      {1234, "K", "1.23K"},         {1234, "K1", "1.2K"},       {1500, "K0", "2K"},         {2500, "K0", "3K"},
      {1000, "K", "1.00K"},         {999, "K", "999"},          {999.6, "K", "1000"},       {2500000, "K", "2.50M"},
      {3e9, "K3", "3.000B"},        {-5000, "K", "-5000"},      {1234, "Kx", "1.23K"},      {999999, "K", "1000.00K"},
      {1000000, "K", "1.00M"},      {42, "D", "42"},            {42, "D5", "00042"},        {3.99, "D", "3"},
      {-3.99, "D2", "-03"},         {0.5, "F2", "0.50"},        {1234.5, "N1", "1,234.5"},  {1234.5, "", "1234.5"},
      {0.1, "", "0.1"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
}

TEST(NumberFormat, TheDefaultFormatterWritesFifteenSignificantDigits) {
  const Case cases[] = {
      {0.5, "", "0.5"},
      {1.0 / 3, "", "0.333333333333333"},
      {2.0 / 3, "", "0.666666666666667"},
      {1234567.5, "", "1234567.5"},
      {1e15, "", "1E+15"},
      {999999999999999, "", "999999999999999"},
      {0.00001, "", "1E-05"},
      {0.0001, "", "0.0001"},
      {0.1 + 0.2, "", "0.3"},
      {-2.5e-7, "", "-2.5E-07"},
      {1.7976931348623157e308, "", "1.79769313486232E+308"},
      {5e-324, "", "4.94065645841247E-324"},
      {0, "", "0"},
      {-0.0, "", "0"},
      {std::numeric_limits<double>::quiet_NaN(), "", "NaN"},
      {std::numeric_limits<double>::infinity(), "", "Infinity"},
      {-std::numeric_limits<double>::infinity(), "", "-Infinity"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
  EXPECT_EQ(NumberFormat::FormatDefault(1e15), "1E+15");
}

// Halves are decided on the exact value of the double and go away from zero; values a double
// holds only approximately round as what they are.
TEST(NumberFormat, HalvesRoundAwayFromZeroOnTheExactValue) {
  const Case cases[] = {
      {2.5, "F0", "3"},      {-2.5, "F0", "-3"},    {0.5, "F0", "1"},         {0.125, "F2", "0.13"},
      {-0.125, "F2", "-0.13"}, {1.005, "F2", "1.00"}, {2.675, "F2", "2.67"},   {0.375, "N2", "0.38"},
      {2500, "K0", "3K"},    {2250, "K1", "2.3K"},  {1250, "E0", "1E+003"},   {0.000125, "G2", "0.00013"},
      {0.125, "P0", "13 %"}, {-0.001, "F2", "0.00"}, {-0.4, "K", "0"},        {9.995, "F2", "9.99"},
      {9.9951, "F2", "10.00"}, {999.96, "G4", "1000"}, {0.999999999999999944, "", "1"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
}

TEST(NumberFormat, StandardLettersAndDigitPictures) {
  const Case cases[] = {
      {1234.5, "F", "1234.50"},       {1234.5, "f1", "1234.5"},         {1e21, "F2", "1000000000000000000000.00"},
      {-1234567.891, "N0", "-1,234,568"}, {999.5, "N0", "1,000"},      {1234.5, "E", "1.234500E+003"},
      {1234.5, "E2", "1.23E+003"},    {0.000123456, "e3", "1.235e-004"}, {0, "E2", "0.00E+000"},
      {1e-300, "E1", "1.0E-300"},     {12345, "G4", "1.235E+04"},       {0.25, "g2", "0.25"},
      {0.00001234, "g2", "1.2e-05"},  {1234.5, "G", "1234.5"},          {1234.5, "G0", "1234.5"},
      {0.125, "P1", "12.5 %"},        {12.345, "P0", "1,235 %"},         {0.5, "P", "50.00 %"},
      {1234.5, "0.00", "1234.50"},    {1234567.5, "#,##0", "1,234,568"}, {1234.5, "#,##0.00", "1,234.50"},
      {1.5, "0.##", "1.5"},           {2, "0.##", "2"},                 {7, "000", "007"},
      {-7, "000", "-007"},            {0.5, "#.##", ".5"},              {0, "#", ""},
      {-0.4, "#,##0", "0"},           {std::nan(""), "N2", "NaN"},       {-INFINITY, "0.00", "-Infinity"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
}

TEST(NumberFormat, KAndDTakeTheirNumberAsTheyCan) {
  const Case cases[] = {
      // K's decimals: an integer with blanks and a sign, 2 when the rest is no integer, none
      // when it is negative.
      {1234, "K 3 ", "1.234K"},
      {1234, "K+1", "1.2K"},
      {1234, "K\t0", "1K"},
      {1234, "K-1", "1K"},
      {1234, "K1.5", "1.23K"},
      {1234, "K99999999999", "1.23K"},
      {1234, "K", "1.23K"},
      // Below the thresholds, the rounded whole number, NaN and negative infinity included.
      {-1e12, "K", "-1000000000000"},
      {std::nan(""), "K", "NaN"},
      {-INFINITY, "K1", "-Infinity"},
      {INFINITY, "K", "InfinityB"},
      // D truncates toward zero and pads after the sign; NaN is 0, the 64-bit range saturates.
      {-0.9, "D", "0"},
      {-42, "D5", "-00042"},
      {123456, "D2", "123456"},
      {std::nan(""), "D3", "000"},
      {1e30, "D", "9223372036854775807"},
      {-1e30, "D", "-9223372036854775808"},
      {-9223372036854775808.0, "D", "-9223372036854775808"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
}

TEST(NumberFormat, FormatsItDoesNotAcceptAreClearErrors) {
  for (const char* format : {"d", "Dx", "D-2", "D1.5", "X2", "F2x", "C", "R", "F100", "D100", "E999999999999", "0.0.0",
                             "abc", "0%", "#,", ",0", "0.00 %", "{0}", "\xff\xfe"}) {
    SCOPED_TRACE(format);
    try {
      NumberFormat::FormatNumber(12.5, format);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "Unsupported number format \"" + std::string(format) + "\".");
    }
  }
  EXPECT_THROW(NumberFormat::FormatNumber(1234, "K100"), std::runtime_error);
  EXPECT_EQ(NumberFormat::FormatNumber(1234, "F99").size(), 4u + 1 + 99);
  EXPECT_EQ(NumberFormat::FormatKMB(999999, 2), "1000.00K");
  EXPECT_EQ(NumberFormat::FormatFixedPoint(2.5, -3), "3");
}

// Writing into a caller's text gives the same text as the returning form, whatever the text held
// before, and leaves it empty on an error.
TEST(NumberFormat, FormattingIntoATextReplacesItsContent) {
  const double values[] = {0, -0.0, 12.5, -1234.5678, 999999, 3e9, 0.000123, 1e300, -1e-300,
                           std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()};
  const char* formats[] = {"", "K", "K1", "K0", "D", "D5", "F2", "f0", "N1", "E2", "e", "G4", "g3", "G", "P1",
                           "0.00", "#,##0.##", "000", "#.#"};
  std::string text = "a stale text longer than any short one";
  for (const double value : values) {
    for (const char* format : formats) {
      SCOPED_TRACE(std::string(format) + " of " + std::to_string(value));
      NumberFormat::FormatNumber(value, format, text);
      EXPECT_EQ(text, NumberFormat::FormatNumber(value, format));
    }
  }
  for (const char* format : {"X2", "K100", "0.0.0"}) {
    SCOPED_TRACE(format);
    text = "stale";
    EXPECT_THROW(NumberFormat::FormatNumber(1234, format, text), std::runtime_error);
    EXPECT_EQ(text, "");
  }
}

// A locale with a decimal comma and digit groups changes nothing.
TEST(NumberFormat, TheCLocaleChangesNothing) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      switched = true;
      break;
    }
  }
  EXPECT_EQ(NumberFormat::FormatNumber(1234.5, "N1"), "1,234.5");
  EXPECT_EQ(NumberFormat::FormatNumber(0.5, "F2"), "0.50");
  EXPECT_EQ(NumberFormat::FormatDefault(0.1), "0.1");
  std::setlocale(LC_ALL, before.c_str());
  if (!switched) GTEST_SKIP() << "no other locale installed";
}

}  // namespace
