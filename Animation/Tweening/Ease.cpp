#include "Animation/Tweening/Ease.h"

#include <cmath>
#include <numbers>

namespace VORN::Animation::Tweening {

namespace {

constexpr double BackOvershoot = 1.70158;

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

}  // namespace

float Evaluate(Ease ease, float t) {
  // NaN fails the first comparison and lands on 0, so a broken time never reaches a setter.
  // The ends are exact for every curve, so a tween starts and lands where it should.
  if (!(t > 0.0f)) return 0.0f;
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
  }
  return static_cast<float>(x);
}

}  // namespace VORN::Animation::Tweening
