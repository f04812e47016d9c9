/*
 * Turns a tween's share of elapsed time into its eased share of the change, with one switch
 * holding a formula per curve. Evaluate settles NaN and both ends first, so the formulas and the
 * helpers they call see only times strictly between 0 and 1. The helpers keep no state and work in
 * double. Several curves are built from others by mirroring or by joining two half-size copies at
 * 0.5.
 */
#include "Animation/Tweening/Ease.h"

#include <cmath>
#include <numbers>

namespace VORN::Animation::Tweening {

namespace {

constexpr double BackOvershoot = 1.70158;

// Pieces of parabolas with the same steepness, cut at 1, 2 and 2.5 over d and meeting at height 1.
// Shifting x puts the low point of a piece at 0, and the added constant is its height there: x =
// 0.5 falls in the second piece, becomes about -0.045 and gives 0.0156 + 0.75 = 0.766.
double OutBounce(double x) {
  constexpr double n = 7.5625;
  constexpr double d = 2.75;
  if (x < 1.0 / d) return n * x * x;
  if (x < 2.0 / d) {
    x -= 1.5 / d;
    return n * x * x + 0.75;
  }
  if (x < 2.5 / d) {
    x -= 2.25 / d;
    return n * x * x + 0.9375;
  }
  x -= 2.625 / d;
  return n * x * x + 0.984375;
}

// The power curves of degree n.
double In(double x, int n) { return std::pow(x, n); }
double Out(double x, int n) { return 1.0 - std::pow(1.0 - x, n); }
// The factor 2^(n-1) brings the first half to 0.5 at x = 0.5, where the mirrored second half takes
// over: with n = 2, x = 0.25 gives 0.125 and x = 0.75 gives 0.875.
double InOut(double x, int n) { return x < 0.5 ? std::pow(2.0, n - 1) * std::pow(x, n) : 1.0 - std::pow(-2.0 * x + 2.0, n) / 2.0; }

// A flash curve: the time is cut into FlashCount flashes; each runs its share of the flash
// through `shape` (0 to 1), rising in the odd flashes and falling in the even ones.
template <class Shape>
double FlashOf(double x, Shape shape) {
  const double scaled = x * FlashCount;
  const double index = std::floor(scaled);
  const double within = shape(scaled - index);
  // index counts from 0, so an even index is an odd flash. At x = 0.4, scaled is 1.2: 0.2 into the
  // second flash, where a linear shape gives 1 - 0.2 = 0.8.
  return static_cast<long long>(index) % 2 == 0 ? within : 1.0 - within;
}

// The elastic curves swing with a period of 0.3 of the tween.
constexpr double ElasticTurn = 2.0 * std::numbers::pi / 3.0;

}  // namespace

float Evaluate(Ease ease, float t) {
  // NaN fails the first comparison and lands on 0, so a broken time never reaches a setter.
  // The ends are exact for every curve, so a tween starts and lands where it should.
  if (!(t > 0.0f)) return 0.0f;
  // The formulas alone can miss an end: OutExpo would give 1 - 2^-10, about 0.999, at t = 1.
  if (t >= 1.0f) return 1.0f;
  const double x = t;
  constexpr double halfPi = std::numbers::pi / 2.0;
  switch (ease) {
    case Ease::Linear:
      return static_cast<float>(x);
    case Ease::InSine:
      return static_cast<float>(1.0 - std::cos(x * halfPi));
    case Ease::OutSine:
      return static_cast<float>(std::sin(x * halfPi));
    case Ease::InOutSine:
      return static_cast<float>(-(std::cos(std::numbers::pi * x) - 1.0) / 2.0);
    case Ease::InExpo:
      return static_cast<float>(std::pow(2.0, 10.0 * x - 10.0));
    case Ease::OutExpo:
      return static_cast<float>(1.0 - std::pow(2.0, -10.0 * x));
    case Ease::InBack:
      return static_cast<float>(x * x * ((BackOvershoot + 1.0) * x - BackOvershoot));
    case Ease::OutBack: {
      const double u = x - 1.0;
      return static_cast<float>(u * u * ((BackOvershoot + 1.0) * u + BackOvershoot) + 1.0);
    }
    case Ease::OutBounce:
      return static_cast<float>(OutBounce(x));
    case Ease::InQuad: return static_cast<float>(In(x, 2));
    case Ease::OutQuad: return static_cast<float>(Out(x, 2));
    case Ease::InOutQuad: return static_cast<float>(InOut(x, 2));
    case Ease::InCubic: return static_cast<float>(In(x, 3));
    case Ease::OutCubic: return static_cast<float>(Out(x, 3));
    case Ease::InOutCubic: return static_cast<float>(InOut(x, 3));
    case Ease::InQuart: return static_cast<float>(In(x, 4));
    case Ease::OutQuart: return static_cast<float>(Out(x, 4));
    case Ease::InOutQuart: return static_cast<float>(InOut(x, 4));
    case Ease::InQuint: return static_cast<float>(In(x, 5));
    case Ease::OutQuint: return static_cast<float>(Out(x, 5));
    case Ease::InOutQuint: return static_cast<float>(InOut(x, 5));
    case Ease::InOutExpo:
      return static_cast<float>(x < 0.5 ? std::pow(2.0, 20.0 * x - 10.0) / 2.0 : (2.0 - std::pow(2.0, -20.0 * x + 10.0)) / 2.0);
    case Ease::InCirc: return static_cast<float>(1.0 - std::sqrt(1.0 - x * x));
    case Ease::OutCirc: return static_cast<float>(std::sqrt(1.0 - (x - 1.0) * (x - 1.0)));
    case Ease::InOutCirc:
      return static_cast<float>(x < 0.5 ? (1.0 - std::sqrt(1.0 - 4.0 * x * x)) / 2.0
                                        : (std::sqrt(1.0 - (-2.0 * x + 2.0) * (-2.0 * x + 2.0)) + 1.0) / 2.0);
    case Ease::InElastic:
      // The offset 10.75 puts the sine at -1 when x = 1, so the growing swing arrives at 1.
      return static_cast<float>(-std::pow(2.0, 10.0 * x - 10.0) * std::sin((x * 10.0 - 10.75) * ElasticTurn));
    case Ease::OutElastic:
      return static_cast<float>(std::pow(2.0, -10.0 * x) * std::sin((x * 10.0 - 0.75) * ElasticTurn) + 1.0);
    case Ease::InOutElastic: {
      constexpr double turn = 2.0 * std::numbers::pi / 4.5;
      return static_cast<float>(x < 0.5 ? -(std::pow(2.0, 20.0 * x - 10.0) * std::sin((20.0 * x - 11.125) * turn)) / 2.0
                                        : std::pow(2.0, -20.0 * x + 10.0) * std::sin((20.0 * x - 11.125) * turn) / 2.0 + 1.0);
    }
    case Ease::InOutBack: {
      // Each half is drawn at half height, so the constant must be larger for the dip to stay near
      // 10% of the change.
      constexpr double c = BackOvershoot * 1.525;
      return static_cast<float>(x < 0.5 ? (std::pow(2.0 * x, 2.0) * ((c + 1.0) * 2.0 * x - c)) / 2.0
                                        : (std::pow(2.0 * x - 2.0, 2.0) * ((c + 1.0) * (x * 2.0 - 2.0) + c) + 2.0) / 2.0);
    }
    case Ease::InBounce: return static_cast<float>(1.0 - OutBounce(1.0 - x));
    case Ease::InOutBounce:
      return static_cast<float>(x < 0.5 ? (1.0 - OutBounce(1.0 - 2.0 * x)) / 2.0 : (1.0 + OutBounce(2.0 * x - 1.0)) / 2.0);
    case Ease::Flash: return static_cast<float>(FlashOf(x, [](double s) { return s; }));
    case Ease::InFlash: return static_cast<float>(FlashOf(x, [](double s) { return In(s, 2); }));
    case Ease::OutFlash: return static_cast<float>(FlashOf(x, [](double s) { return Out(s, 2); }));
    case Ease::InOutFlash: return static_cast<float>(FlashOf(x, [](double s) { return InOut(s, 2); }));
  }
  // A value that is no enumerator ends up here and moves linearly.
  return static_cast<float>(x);
}

}  // namespace VORN::Animation::Tweening
