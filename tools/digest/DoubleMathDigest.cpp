// Digest sections of the double functions and the number text of level Lua (math/Double):
// every function over any bit pattern, over its ordinary range and at its edges, and the text
// of formatting and reading numbers. Results are hashed by their bits, NaNs included, so the
// NaN rules are covered too.

#include <bit>
#include <cstdint>
#include <string>

#include "math/Double/DoubleMath.h"
#include "math/Double/DoubleText.h"
#include "tools/digest/Digest.h"

using VORN::Tools::Digest::Hasher;
using VORN::Tools::Digest::Inputs;
namespace DM = VORN::Engine::Common::DoubleMath;

namespace {

// Uniform in [low, high].
double Between(Inputs& inputs, double low, double high) {
  const double unit = static_cast<double>(inputs.Next() >> 11) * 0x1p-53;
  return low + (high - low) * unit;
}

void Unary(Hasher& hasher, double x) {
  hasher.Double(DM::Exp(x));
  hasher.Double(DM::Log(x));
  hasher.Double(DM::Log2(x));
  hasher.Double(DM::Log10(x));
  hasher.Double(DM::Sin(x));
  hasher.Double(DM::Cos(x));
  hasher.Double(DM::Tan(x));
  hasher.Double(DM::Asin(x));
  hasher.Double(DM::Acos(x));
  hasher.Double(DM::Atan(x));
  hasher.Double(DM::Sinh(x));
  hasher.Double(DM::Cosh(x));
  hasher.Double(DM::Tanh(x));
  hasher.Double(DM::Sqrt(x));
  hasher.Double(DM::Floor(x));
  hasher.Double(DM::Ceil(x));
  int exponent;
  hasher.Double(DM::Frexp(x, &exponent));
  hasher.I32(exponent);
}

void Binary(Hasher& hasher, double x, double y, int n) {
  hasher.Double(DM::Pow(x, y));
  hasher.Double(DM::Atan2(x, y));
  hasher.Double(DM::Fmod(x, y));
  hasher.Double(DM::Ldexp(x, n));
}

}  // namespace

VORN_DIGEST_SECTION(DoubleMath) {
  Inputs inputs(0xD0B1E);
  // NaNs by their bits: compilers fold 0.0 / 0.0 into NaNs of different signs.
  const double edges[] = {0.0, -0.0, 1, -1, 0.5, 2, 0x1p-1074, -0x1p-1022, 0x1.fffffffffffffp+1023, 1.0 / 0.0,
                          -1.0 / 0.0, std::bit_cast<double>(UINT64_C(0x7FF8000000000000)),
                          std::bit_cast<double>(UINT64_C(0xFFF8000000000001)), 709.782712893384, -745.1332191019412, 1 + 0x1p-52, 1 - 0x1p-53,
                          3.141592653589793, 1.5707963267948966, 1e22, 6381956970095103.0 * 0x1p797, 0x1p-26, 20};
  for (const double x : edges) {
    Unary(hasher, x);
    for (const double y : edges) Binary(hasher, x, y, 3);
  }
  for (int i = 0; i < 20000; ++i) {
    const double any = inputs.Double();
    const double other = inputs.Double();
    Unary(hasher, any);
    Binary(hasher, any, other, static_cast<int>(inputs.Below(4400)) - 2200);
    // Each function over the range where its results are ordinary numbers.
    const double wide = Between(inputs, -750, 750);
    const double unit = Between(inputs, -1, 1);
    const double angle = Between(inputs, -1000, 1000);
    Unary(hasher, wide);
    Unary(hasher, unit);
    Unary(hasher, angle);
    const double base = Between(inputs, 0, 100);
    const double power = Between(inputs, -40, 40);
    Binary(hasher, base, power, 0);
    Binary(hasher, -base, static_cast<double>(static_cast<int>(power)), 0);
    Binary(hasher, 1 + Between(inputs, -0x1p-20, 0x1p-20), power * 0x1p30, 0);
  }
}

VORN_DIGEST_SECTION(DoubleText) {
  Inputs inputs(0x7E27);
  const char* formats[] = {"%.14g", "%.17g", "%a", "%e", "%.3f", "%g", "%#.5g", "%+08.2E", "%.0f", "%-12.4A|", "%.99f"};
  for (int i = 0; i < 5000; ++i) {
    const double x = i % 2 == 0 ? inputs.Double() : Between(inputs, -1e6, 1e6);
    for (const char* format : formats) {
      char text[1200];
      DM::Format(text, sizeof text, format, x);
      hasher.Text(text);
      char* end;
      hasher.Double(DM::ParseDouble(text, &end));
      hasher.I64(end - text);
    }
    // A long numeral of random digits read back.
    std::string digits;
    const int length = 1 + static_cast<int>(inputs.Below(900));
    for (int k = 0; k < length; ++k) {
      if (k == length / 3) digits += '.';
      digits += static_cast<char>('0' + inputs.Below(10));
    }
    digits += "e" + std::to_string(static_cast<int>(inputs.Below(700)) - 350);
    hasher.Double(DM::ParseDouble(digits.c_str(), nullptr));
  }
}
