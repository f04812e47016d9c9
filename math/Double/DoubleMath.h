#pragma once
// Elementary functions of IEEE doubles that give the same bits on every machine: level Lua's
// math library and its ^ and % operators compute with these, so that a script's numbers are the
// same on every phone and desktop in a lockstep game or a replay.
//
// The contract, for every function below:
//   * Results are correctly rounded (round to nearest, ties to even) for every argument: the
//     double nearest to the exact mathematical value, subnormal results included. Each function
//     evaluates with a proven error bound and returns when that bound settles the rounding:
//     first in plain doubles with the leading terms exact (about 2^-67), then, about once in
//     2^10 calls, in double-double arithmetic (about 2^-96), and then, about once in 2^30 calls
//     and at the known hard-to-round arguments, in multiprecision arithmetic of our own at 384,
//     768 and 1536 bits, until the rounding is settled.
//   * Only IEEE additions, subtractions, multiplications, divisions, square roots and integer
//     arithmetic are used, compiled without contraction into fused multiply-adds and without
//     extended precision; nothing depends on the C library, the CPU's features or the current
//     rounding mode (which must be the default, to nearest).
//   * Special values follow C99 Annex F (infinities, signed zeros, pow's cases). An invalid
//     operation (sqrt(-1), log(-1), sin(inf), asin(2), fmod(x, 0), pow(-8, 1/3)) returns the
//     quiet NaN with bits 0x7FF8000000000000; a NaN argument is returned unchanged (for two
//     arguments, the first NaN one), since CPUs differ in which NaN their arithmetic produces.
//   * floor, ceil, fmod, frexp, ldexp and sqrt are exact operations (sqrt is IEEE's own
//     correctly rounded square root).
//   * Functions are thread-safe; the first call of a family computes its tables once.

namespace VORN::Engine::Common::DoubleMath {

// ---- Exact operations ----
double Floor(double x);
double Ceil(double x);
// x - n*y with n = trunc(x/y), computed exactly; the sign of x.
double Fmod(double x, double y);
// x = fraction * 2^exponent with |fraction| in [0.5, 1); 0, inf and NaN give exponent 0.
double Frexp(double x, int* exponent);
// x * 2^n, rounded to nearest only when the result is subnormal.
double Ldexp(double x, int n);
double Sqrt(double x);

// ---- Exponentials and logarithms ----
double Exp(double x);
double Log(double x);    // natural logarithm
double Log2(double x);   // exact for powers of two
double Log10(double x);  // exact for 1, 10, ..., 1e22
double Pow(double x, double y);

// ---- Trigonometric functions (arguments in radians, reduced exactly for every magnitude) ----
double Sin(double x);
double Cos(double x);
double Tan(double x);
double Asin(double x);
double Acos(double x);
double Atan(double x);
double Atan2(double y, double x);

// ---- Hyperbolic functions ----
double Sinh(double x);
double Cosh(double x);
double Tanh(double x);

}  // namespace VORN::Engine::Common::DoubleMath
