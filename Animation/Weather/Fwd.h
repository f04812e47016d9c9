/*
 * Lets code name the weather types through pointers, references and enum values without their full
 * definitions; the two enums state their underlying type, so they are complete types here.
 */
#pragma once
// Forward declarations of the weather library's types.

#include <cstdint>

namespace VORN::ZQ_WeatherSystem {

enum class WeatherState : std::int32_t;
enum class TimeOfTheDay : std::int32_t;
class WeatherManager;
class IWeatherScene;
class IWeatherParticleEffect;
class IWeatherParticleSystem;
class IWeatherMeshParticleSystem;
class WeatherParticleMeshGenerator;
class IWeatherBackgroundQuad;
class RecordingWeatherScene;
class RecordingWeatherParticleEffect;
class RecordingWeatherParticleSystem;
class RecordingBackgroundQuad;

}  // namespace VORN::ZQ_WeatherSystem
