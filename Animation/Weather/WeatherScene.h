#pragma once
// What the weather manager drives in the scene: the ambient light, the level camera's background
// colour, the instantiated weather effects and the blurred-background quad. The host implements
// it over its scene; RecordingWeatherScene records the calls for tests and tools.
//
// The effect objects are shared with the scene that made them: the manager keeps them for its
// own life (or until it destroys a cloud or star effect) and the scene keeps drawing them until
// it is told otherwise, so neither side holds a dangling reference. Main thread only.

#include <memory>

#include "platform/assets/Asset.h"
#include "platform/host/HostMath.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_WeatherSystem {

using Platform::Host::Color;

// A rain, ripple or snow effect: the particle mesh generator on the root of its instance.
class IWeatherParticleEffect {
 public:
  virtual ~IWeatherParticleEffect() = default;
  // Seconds of the fade-in used when one weather replaces the other.
  virtual float GradulTime() const = 0;
  // Activates or deactivates the effect's scene object.
  virtual void SetActive(bool active) = 0;
  virtual bool IsActive() const = 0;
  // Routines that ramp the emission up over `time` seconds, or down over `time` seconds and then
  // deactivate the object after `waitTimeToDeactive` more. The caller runs them on its own runner.
  virtual Platform::Routine GraduallyStart(float time) = 0;
  virtual Platform::Routine GraduallyStop(float time, float waitTimeToDeactive) = 0;
};

// A cloud or star effect: the first particle system of its instance, with a colour-over-lifetime
// gradient.
class IWeatherParticleSystem {
 public:
  virtual ~IWeatherParticleSystem() = default;
  // Activates the particle system's own scene object.
  virtual void SetActive(bool active) = 0;
  // Restarts the system (its children included) and advances it by `seconds` at once.
  virtual void Simulate(float seconds) = 0;
  virtual void Play() = 0;
  // The colour of the gradient's first colour key (alpha keys are not colour keys).
  virtual Color FirstColorKey() const = 0;
  // Gives every colour key of the gradient `color`, keeping the key times and the alpha keys,
  // and writes the gradient back to the particle system.
  virtual void SetAllColorKeys(Color color) = 0;
  // Destroys the scene object that holds the particle system; the manager forgets the effect.
  virtual void DestroyObject() = 0;
};

// The quad behind the scene that shows a blurred capture of the screen.
class IWeatherBackgroundQuad {
 public:
  virtual ~IWeatherBackgroundQuad() = default;
  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // The mix between the capture and its blurred copy, 0..1.
  virtual void SetBlend(float blendValue) = 0;
  // Captures the screen now and shows it with its blurred copy.
  virtual void SetBlurScreenAsTexture() = 0;
};

class IWeatherScene {
 public:
  virtual ~IWeatherScene() = default;

  // ---- Ambient light ----
  virtual Color AmbientColor() const = 0;
  virtual void SetAmbientColor(Color color) = 0;

  // ---- The level camera (the manager's Cam) ----
  virtual bool HasCamera() const = 0;
  virtual bool IsCameraActiveAndEnabled() const = 0;
  // Makes the scene's main camera the manager's camera (none when the scene has none).
  virtual void UseMainCamera() = 0;
  virtual Color CameraBackgroundColor() const = 0;
  // Does nothing without a camera.
  virtual void SetCameraBackgroundColor(Color color) = 0;

  // ---- Effects ----
  // Instantiates a rain, ripple or snow template under the manager's scene object, keeping its
  // world placement, and returns the generator on the instance's root; nullptr when it has none.
  virtual std::shared_ptr<IWeatherParticleEffect> InstantiateParticleEffect(
      const Platform::ObjectTemplate& effectTemplate) = 0;
  // Instantiates a cloud or star template, puts the parent object of its first particle system
  // under the manager's scene object keeping its world placement, and returns that particle
  // system; nullptr when the template holds none.
  virtual std::shared_ptr<IWeatherParticleSystem> InstantiateParticleSystem(
      const Platform::ObjectTemplate& effectTemplate) = 0;

  // ---- Blurred background ----
  // The quad on the manager's scene object; nullptr while there is none.
  virtual IWeatherBackgroundQuad* BackgroundQuad() = 0;
  // Adds a disabled quad to the manager's scene object.
  virtual void AddBackgroundQuad() = 0;
};

}  // namespace VORN::ZQ_WeatherSystem
