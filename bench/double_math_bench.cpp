// The double functions and number text of level Lua (math/Double) against the C library's in
// the same run. Every benchmark walks one array of arguments in the function's ordinary range
// and passes each result through DoNotOptimize; the ratio of a function to its C library twin
// is the figure to quote (DoubleMath evaluates in double-double, so a few times slower is the
// expected price of correct rounding on every machine).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "math/Double/DoubleMath.h"
#include "math/Double/DoubleText.h"

namespace {

namespace DM = VORN::Engine::Common::DoubleMath;

// Length of every argument array and the factor in every item count. Unary and Binary index up to
// it without looking at the vectors' sizes, so an input of another length would be read out of
// bounds or partly skipped.
constexpr size_t kCount = 4096;

// The fixed seed makes an array repeat from run to run, and each function gets its own seed so
// that paired arguments are not correlated.
std::vector<double> Uniform(double low, double high, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> distribution(low, high);
  std::vector<double> values(kCount);
  for (double& v : values) v = distribution(random);
  return values;
}

// Op is a template parameter rather than a function pointer, so the compiler can inline the
// wrapper lambda and both sides of a pair carry the same loop cost. One iteration of the state is
// a whole pass over the array.
template <class Op>
void Unary(benchmark::State& state, const std::vector<double>& x, Op op) {
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(op(x[i]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

// Pairs the two arrays index by index, so x[i] always meets the same y[i] for both libraries.
template <class Op>
void Binary(benchmark::State& state, const std::vector<double>& x, const std::vector<double>& y, Op op) {
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(op(x[i], y[i]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

// The arguments of each function: where level scripts use it.
const std::vector<double>& Angles() { static const auto v = Uniform(-10, 10, 1); return v; }
// Like the other argument sets, a function-local static filled at the first call. The benchmarks
// pass it as an argument, so it is ready before the timed loop starts, and both twins read the
// same array. At 30 exp gives about 1.07e13, far from overflow.
const std::vector<double>& Exponents() { static const auto v = Uniform(-30, 30, 2); return v; }
// The lower bound keeps the logarithms away from zero and negative arguments.
const std::vector<double>& Positives() { static const auto v = Uniform(1e-3, 1e4, 3); return v; }
// Exactly the domain of asin and acos; anything outside would time the NaN path.
const std::vector<double>& Units() { static const auto v = Uniform(-1, 1, 4); return v; }
// Strictly positive for two reasons: pow with a fractional exponent stays real, and fmod, which
// takes these as divisors, never divides by zero.
const std::vector<double>& Bases() { static const auto v = Uniform(0.1, 100, 5); return v; }
// With the bases above, the largest power is about 100^8 = 1e16, so results neither overflow nor
// underflow.
const std::vector<double>& Powers() { static const auto v = Uniform(-8, 8, 6); return v; }
const std::vector<double>& Mixed() { static const auto v = Uniform(-1e3, 1e3, 7); return v; }

// Calls go through lambdas because names such as std::sin are overloaded and could not be deduced
// as Op. The last BENCHMARK has no semicolon; the line that uses the macro supplies it.
#define VORN_UNARY_PAIR(Name, Inputs, Ours, Theirs)                                              \
  void Name##_DoubleMath(benchmark::State& s) { Unary(s, Inputs(), [](double x) { return Ours(x); }); } \
  void Name##_CLibrary(benchmark::State& s) { Unary(s, Inputs(), [](double x) { return Theirs(x); }); } \
  BENCHMARK(Name##_DoubleMath);                                                                   \
  BENCHMARK(Name##_CLibrary)

VORN_UNARY_PAIR(Sin, Angles, DM::Sin, std::sin);
VORN_UNARY_PAIR(Cos, Angles, DM::Cos, std::cos);
VORN_UNARY_PAIR(Tan, Angles, DM::Tan, std::tan);
VORN_UNARY_PAIR(Asin, Units, DM::Asin, std::asin);
VORN_UNARY_PAIR(Acos, Units, DM::Acos, std::acos);
VORN_UNARY_PAIR(Atan, Mixed, DM::Atan, std::atan);
VORN_UNARY_PAIR(Exp, Exponents, DM::Exp, std::exp);
VORN_UNARY_PAIR(Log, Positives, DM::Log, std::log);
VORN_UNARY_PAIR(Log2, Positives, DM::Log2, std::log2);
VORN_UNARY_PAIR(Log10, Positives, DM::Log10, std::log10);
VORN_UNARY_PAIR(Sinh, Exponents, DM::Sinh, std::sinh);
VORN_UNARY_PAIR(Cosh, Exponents, DM::Cosh, std::cosh);
VORN_UNARY_PAIR(Tanh, Angles, DM::Tanh, std::tanh);
VORN_UNARY_PAIR(Sqrt, Positives, DM::Sqrt, std::sqrt);
VORN_UNARY_PAIR(Floor, Mixed, DM::Floor, std::floor);
VORN_UNARY_PAIR(Ceil, Mixed, DM::Ceil, std::ceil);

// Sines of huge arguments, which need the reduction by the bits of 2/pi.
const std::vector<double>& Huge() { static const auto v = Uniform(1e20, 1e300, 8); return v; }
// The distribution is uniform in value, not in exponent, so about 99 in 100 of these arguments lie
// above 1e298.
VORN_UNARY_PAIR(SinHuge, Huge, DM::Sin, std::sin);

void Pow_DoubleMath(benchmark::State& s) { Binary(s, Bases(), Powers(), [](double x, double y) { return DM::Pow(x, y); }); }
void Pow_CLibrary(benchmark::State& s) { Binary(s, Bases(), Powers(), [](double x, double y) { return std::pow(x, y); }); }
// The first argument is y, as in the C library. Both arrays span zero, so all four quadrants
// occur.
void Atan2_DoubleMath(benchmark::State& s) { Binary(s, Mixed(), Angles(), [](double y, double x) { return DM::Atan2(y, x); }); }
void Atan2_CLibrary(benchmark::State& s) { Binary(s, Mixed(), Angles(), [](double y, double x) { return std::atan2(y, x); }); }
void Fmod_DoubleMath(benchmark::State& s) { Binary(s, Mixed(), Bases(), [](double x, double y) { return DM::Fmod(x, y); }); }
void Fmod_CLibrary(benchmark::State& s) { Binary(s, Mixed(), Bases(), [](double x, double y) { return std::fmod(x, y); }); }
BENCHMARK(Pow_DoubleMath);
BENCHMARK(Pow_CLibrary);
BENCHMARK(Atan2_DoubleMath);
BENCHMARK(Atan2_CLibrary);
BENCHMARK(Fmod_DoubleMath);
BENCHMARK(Fmod_CLibrary);

// Number text as tostring writes it (%.14g) and as tonumber reads it.
void FormatG14_DoubleMath(benchmark::State& s) {
  char text[64];
  // The buffer is overwritten on each call. Fourteen significant digits with sign, point and
  // exponent fit easily in 64 characters.
  Unary(s, Mixed(), [&](double x) { return DM::Format(text, sizeof text, "%.14g", x); });
}
void FormatG14_CLibrary(benchmark::State& s) {
  char text[64];
  Unary(s, Mixed(), [&](double x) { return std::snprintf(text, sizeof text, "%.14g", x); });
}
// The texts come from the C library's snprintf for both parsers, so the two read identical input
// and the parse figures do not depend on DM::Format.
const std::vector<std::string>& Numerals() {
  static const std::vector<std::string> numerals = [] {
    std::vector<std::string> texts;
    for (const double x : Mixed()) {
      char text[64];
      std::snprintf(text, sizeof text, "%.14g", x);
      texts.emplace_back(text);
    }
    return texts;
  }();
  return numerals;
}
void Parse_DoubleMath(benchmark::State& s) {
  for (auto _ : s) {
    for (const std::string& text : Numerals()) benchmark::DoNotOptimize(DM::ParseDouble(text.c_str(), nullptr));
  }
  // Numerals holds one text for each value of Mixed, so a pass parses kCount numbers.
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * kCount));
}
void Parse_CLibrary(benchmark::State& s) {
  for (auto _ : s) {
    for (const std::string& text : Numerals()) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * kCount));
}
BENCHMARK(FormatG14_DoubleMath);
BENCHMARK(FormatG14_CLibrary);
BENCHMARK(Parse_DoubleMath);
BENCHMARK(Parse_CLibrary);

}  // namespace

BENCHMARK_MAIN();
