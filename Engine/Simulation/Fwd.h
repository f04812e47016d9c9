#pragma once
// Forward declarations of the simulation library's main types.

namespace VORN::Engine::Simulation {

namespace Bootstrap {
class GameWorld;
}  // namespace Bootstrap

struct Action;
class ActionQueue;
class ActionSystem;
class ActionSystemBarrier;
struct EffectCaster;
struct EffectSource;
struct Target;
class ScriptingSystem;
struct FrameInput;
class FixedStepPlatform;
class InputProxy;
class InputSystem;
class LocalInputProxy;
struct HostServices;
class SharedDataSystem;

}  // namespace VORN::Engine::Simulation
