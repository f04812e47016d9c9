/*
 * Turns weather effect templates into CPU particle systems, draws them as instanced meshes, and
 * connects the level host and its scripts to the weather manager. The manager asks the scene for
 * effects through the two Instantiate methods; the scene keeps shared references to them in its
 * own lists, so it can advance and draw them while the manager switches and fades them. Each frame
 * LevelWeather::Update pumps the manager before the scene, and both kinds of particles end in
 * DrawParticlesInstanced. GPU meshes are made on first draw and released by the object that made
 * them. At the end of a level the manager is destroyed before the scene's lists are cleared.
 */
#include "Engine/Host/HostWeatherScene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/HostSeams.h"
#include "Engine/Host/VORNPlayer.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::QVBridge {

namespace Weather = ZQ_WeatherSystem;
namespace Anim = ZQ_AnimationSystem;
using Weather::Color;
using Json = nlohmann::ordered_json;

namespace {

// The most steps of a prewarm (a minute of particles at 30 steps a second).
constexpr float MaxSimulateSteps = 1800.0f;

// The weather's particles draw after the opaque scene (a translucent render queue).
constexpr int WeatherRenderQueue = 3000;

// A gradient keeps at most this many colour keys of a template.
constexpr std::size_t MaxColorKeys = 64;

// The result points into the template itself, so it is usable only while the template lives and
// its components are unchanged. A component that is present but not a JSON object counts as
// missing.
const Json* Component(const Platform::ObjectTemplate& effectTemplate, const char* name) {
  const auto found = effectTemplate.Components.find(name);
  return found != effectTemplate.Components.end() && found->is_object() ? &*found : nullptr;
}

// The member as a number (kept when absent, of another kind or out of the type's range).
template <class T>
void ReadNumber(const Json& object, const char* name, T& into) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number()) return;
  const double value = found->get<double>();
  // The range is tested before the cast because converting an out-of-range double is undefined
  // behaviour. NaN fails both comparisons and so keeps the default too. For an integer type the
  // fraction is cut off: 2.7 becomes 2.
  if (value >= static_cast<double>(std::numeric_limits<T>::lowest()) && value <= static_cast<double>(std::numeric_limits<T>::max()))
    into = static_cast<T>(value);
}

// A count of `what`, capped at `limit` (logged) and at least 0.
void ReadCount(const Json& object, const char* name, std::int32_t limit, const std::string& effect, std::int32_t& into) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number()) return;
  const double value = found->get<double>();
  // Written as a negated test so that NaN lands here along with the negatives. With a limit of
  // 100000, -5 gives 0, 12.9 gives 12, and 250000 gives 100000 with a warning.
  if (!(value >= 0.0)) {
    into = 0;
  } else if (value > limit) {
    Platform::Log::Warning(fmt::format("The weather effect \"{0}\" asks for {1} {2}: {3} are made", effect, value, name, limit));
    into = limit;
  } else {
    into = static_cast<std::int32_t>(value);
  }
}

// Channels fall back one by one: a missing, non-numeric or out-of-range entry stays at 1, so [1,
// 0, 0] reads as opaque red. Values above 1 are kept, not clamped to the displayable range.
Color ReadColor(const Json& value) {
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  if (!value.is_array()) return color;
  float* channels[] = {&color.r, &color.g, &color.b, &color.a};
  for (std::size_t i = 0; i < 4 && i < value.size(); ++i) {
    if (!value[i].is_number()) continue;
    const double channel = value[i].get<double>();
    if (channel >= -1e6 && channel <= 1e6) *channels[i] = static_cast<float>(channel);
  }
  return color;
}

// The particle system of a template's "ParticleSystem" component (defaults without one); its
// colour over lifetime is on, with one white key when the component names none.
Anim::ParticleSystemSettings ReadParticleSettings(const Platform::ObjectTemplate& effectTemplate) {
  Anim::ParticleSystemSettings settings;
  settings.ColorOverLifetimeEnabled = true;
  if (const Json* component = Component(effectTemplate, "ParticleSystem")) {
    ReadNumber(*component, "emissionRate", settings.EmissionRate);
    ReadNumber(*component, "startLifetime", settings.StartLifetime);
    ReadNumber(*component, "startSize", settings.StartSize);
    ReadNumber(*component, "startSpeed", settings.StartSpeed);
    if (const auto start = component->find("startColor"); start != component->end()) settings.StartColor = ReadColor(*start);
    ReadCount(*component, "maxParticles", HostWeatherScene::MaxParticles, effectTemplate.Name, settings.MaxParticles);
    const auto keys = component->find("colorKeys");
    if (keys != component->end() && keys->is_array()) {
      const std::size_t count = std::min<std::size_t>(keys->size(), MaxColorKeys);
      for (std::size_t i = 0; i < count; ++i) {
        // Spreads the keys evenly over the life: three keys fall at 0, 0.5 and 1. A single key
        // sits at 0, which also avoids dividing by zero. When a template names more than
        // MaxColorKeys, the keys that are kept still span the whole life, since `count` is the
        // capped number.
        const float time = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        settings.ColorOverLifetime.ColorKeys.push_back({ReadColor((*keys)[i]), time});
      }
    }
  }
  // SetAllColorKeys only recolours keys that exist, so an empty gradient would leave a fade with
  // nothing to change.
  if (settings.ColorOverLifetime.ColorKeys.empty()) settings.ColorOverLifetime.ColorKeys.push_back({});
  return settings;
}

// The camera-space point of a cloud or star template's backdrop ("Background" "offset"); the
// default for a missing, short or non-numeric one, or one out of reach of a float.
Platform::Vector3 ReadBackgroundOffset(const Platform::ObjectTemplate& effectTemplate) {
  const Json* component = Component(effectTemplate, "Background");
  if (component == nullptr) return HostWeatherParticles::DefaultBackgroundOffset;
  const auto offset = component->find("offset");
  if (offset == component->end() || !offset->is_array() || offset->size() < 3) return HostWeatherParticles::DefaultBackgroundOffset;
  float values[3];
  for (std::size_t i = 0; i < 3; ++i) {
    // All or nothing, unlike ReadColor: one bad number discards the whole offset, so a backdrop
    // never mixes template and default coordinates. Entries after the third are ignored.
    if (!(*offset)[i].is_number()) return HostWeatherParticles::DefaultBackgroundOffset;
    const double value = (*offset)[i].get<double>();
    if (!(value >= -1e6 && value <= 1e6)) return HostWeatherParticles::DefaultBackgroundOffset;
    values[i] = static_cast<float>(value);
  }
  return {values[0], values[1], values[2]};
}

// What the weather's particles are drawn with: alpha blended, leaving the depth buffer alone.
Platform::Host::Material BlendedParticleMaterial(int renderQueue) {
  Platform::Host::Material material{std::string(Platform::Host::WeatherParticleShader)};
  material.SetRenderQueue(renderQueue);
  material.SetFloat("_Src", 5.0f);
  material.SetFloat("_Dst", 10.0f);
  material.SetFloat("_ZWrite", 0.0f);
  return material;
}

// Draws every live particle as an instance of `mesh`, in packages of the most instances one draw
// takes; `matrixOf(index, matrix)` fills a particle's matrix, its colour is its tint.
template <typename MatrixOf>
void DrawParticlesInstanced(Platform::Host::Renderer& renderer, Platform::Host::MeshId mesh,
                            const Platform::Host::Material& material, const Anim::ParticleArrays& live,
                            std::vector<Platform::Host::Matrix4>& matrices, std::vector<Platform::Vector4>& tints,
                            Platform::Host::PropertyBlock& block, std::int32_t maxParticles, MatrixOf matrixOf) {
  const std::size_t package = static_cast<std::size_t>(Platform::Host::MaxInstancesPerDraw);
  // The buffers take the largest package the system can fill at once, so that a particle count
  // that creeps upwards does not reallocate them frame after frame.
  const std::size_t most = std::min(package, static_cast<std::size_t>(std::max(maxParticles, 0)));
  // The capacity of `tints` stands for both buffers, which are grown together here. Once they are
  // large enough this branch is skipped, and a lower maximum later does not shrink them.
  if (tints.capacity() < most) {
    matrices.reserve(most);
    tints.resize(most);
    block.SetVectorArray("tintColor", tints);
  }
  // If one draw took 1000 instances, 2500 live particles would go out as 1000, 1000 and 500.
  // `first + i` indexes the live arrays, while `i` indexes the buffers of the current package.
  for (std::size_t first = 0; first < live.Size(); first += package) {
    const std::size_t count = std::min(package, live.Size() - first);
    matrices.resize(count);
    tints.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      matrixOf(first + i, matrices[i]);
      const Anim::ParticleColor& color = live.Color[first + i];
      tints[i] = {color.r, color.g, color.b, color.a};
    }
    block.SetVectorArray("tintColor", tints);
    renderer.DrawMeshInstanced(mesh, material, Platform::Host::DrawPass::Main, matrices, block);
  }
}

}  // namespace

// ---- Rain, ripple and snow

HostWeatherEffect::HostWeatherEffect(std::string name, const Platform::Host::FrameTime& time)
    : Generator(this), m_name(std::move(name)), m_material(BlendedParticleMaterial(WeatherRenderQueue)) {
  // The lambda holds a reference to the frame time, not a copy, so the generator reads the current
  // delta at each call. The FrameTime object must therefore outlive this effect.
  Generator.FrameTime = [&time] { return time.DeltaTime; };
}

// m_renderer is set only when Draw first tries to make the mesh, so an effect that was never drawn
// has nothing to release. The renderer must still exist here.
HostWeatherEffect::~HostWeatherEffect() {
  if (m_renderer != nullptr) m_renderer->DestroyMesh(m_gpuMesh);
}

// An inactive effect is frozen rather than emptied: its particles do not age, and they carry on
// from the same state when it is activated again.
void HostWeatherEffect::Update(float deltaTime, float unscaledDeltaTime, Platform::Vector3 origin) {
  if (m_active) Particles.Advance(deltaTime, unscaledDeltaTime, origin);
}

void HostWeatherEffect::Draw(Platform::Host::Renderer& renderer) {
  const Anim::ParticleArrays& live = Particles.Particles();
  if (!m_active || m_mesh == nullptr || live.Size() == 0 || m_mesh->Indices.empty()) return;
  // Zero means that no GPU copy exists yet. If creation fails the id stays zero, this frame draws
  // nothing, and the next Draw tries again; after a success the same copy is reused.
  if (m_gpuMesh == 0) {
    Platform::Host::MeshData data;
    data.Positions.reserve(m_mesh->Vertices.size());
    for (const Platform::Vector3& vertex : m_mesh->Vertices) data.Positions.push_back({vertex.x, vertex.y, vertex.z});
    for (const Platform::Vector2& uv : m_mesh->Uv) data.Uv0.push_back({uv.x, uv.y});
    data.Indices = m_mesh->Indices;
    m_renderer = &renderer;
    m_gpuMesh = renderer.CreateMesh(data);
    if (m_gpuMesh == 0) return;
  }
  // Set at each draw and not in the constructor, because InstantiateParticleEffect reads the mesh
  // type from the template after the effect has been constructed.
  m_material.SetFloat("_MeshType", static_cast<float>(static_cast<std::int32_t>(Generator.MeshType)));
  DrawParticlesInstanced(renderer, m_gpuMesh, m_material, live, m_matrices, m_tints, m_block, Particles.Main.MaxParticles,
                         [&live](std::size_t index, Platform::Host::Matrix4& matrix) {
                           const Platform::Vector3& at = live.Position[index];
                           // The matrices are reused from frame to frame, so each is reset before
                           // its translation is written. Only the position goes in: a particle at
                           // (2, 5, -3) puts those values in the last column, and the system's
                           // start size has no influence on these meshes.
                           matrix = Platform::Host::Matrix4{};
                           matrix.At(0, 3) = at.x;
                           matrix.At(1, 3) = at.y;
                           matrix.At(2, 3) = at.z;
                         });
}

// ---- Cloud and stars

HostWeatherParticles::HostWeatherParticles(std::string name, Anim::ParticleSystemSettings settings,
                                           Platform::Vector3 backgroundOffset)
    : Particles(std::move(settings)),
      m_name(std::move(name)),
      m_offset(backgroundOffset),
      m_material(BlendedParticleMaterial(SkyRenderQueue)) {
  // The snow flake's look: a round disc, soft at its edge.
  m_material.SetFloat("_MeshType", static_cast<float>(static_cast<std::int32_t>(Weather::MeshType::Snow)));
}

HostWeatherParticles::~HostWeatherParticles() {
  if (m_renderer != nullptr) m_renderer->DestroyMesh(m_gpuMesh);
}

// The particle's own z is dropped. With the default offset (0, 0, 50) and an unrotated camera at
// (10, 0, 0), a particle at (3, -2, 7) is drawn at (13, -2, 50).
Platform::Vector3 HostWeatherParticles::SkyPoint(const Platform::Host::Camera& camera, Platform::Vector3 position) const {
  const Platform::Vector3 local{m_offset.x + position.x, m_offset.y + position.y, m_offset.z};
  return camera.Position + camera.Rotation * local;
}

void HostWeatherParticles::Draw(Platform::Host::Renderer& renderer, const Platform::Host::Camera& camera) {
  const Anim::ParticleArrays& live = Particles.Particles();
  if (!m_active || m_destroyed || live.Size() == 0) return;
  const float size = Particles.Main.StartSize;
  // The size is the system's, shared by all its discs. The negated test also stops on NaN, which
  // would otherwise spoil every matrix.
  if (!(size > 0.0f)) return;
  if (m_gpuMesh == 0) {
    // A unit quad facing the camera, with the flake's texture coordinates and triangles.
    Platform::Host::MeshData disc;
    // Texture coordinates are the corner position plus 0.5. The two triangles share the edge
    // between vertices 1 and 2 and wind the same way, so a change to the vertex order must keep
    // the indices in step.
    disc.Positions = {{0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}};
    disc.Uv0 = {{1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    disc.Indices = {0, 2, 1, 3, 1, 2};
    m_renderer = &renderer;
    m_gpuMesh = renderer.CreateMesh(disc);
    if (m_gpuMesh == 0) return;
  }
  // The camera's axes, scaled to the disc's size: every disc faces the camera.
  const Platform::Vector3 right = camera.Rotation * Platform::Vector3{size, 0.0f, 0.0f};
  const Platform::Vector3 up = camera.Rotation * Platform::Vector3{0.0f, size, 0.0f};
  const Platform::Vector3 ahead = camera.Rotation * Platform::Vector3{0.0f, 0.0f, size};
  DrawParticlesInstanced(renderer, m_gpuMesh, m_material, live, m_matrices, m_tints, m_block, Particles.Main.MaxParticles,
                         [&](std::size_t index, Platform::Host::Matrix4& matrix) {
                           const Platform::Vector3 at = SkyPoint(camera, live.Position[index]);
                           // Columns 0 to 2 hold the scaled camera axes and column 3 the position,
                           // so the quad corner (0.5, 0.5, 0) lands half of `right` and half of
                           // `up` away from the particle. With a size of 2 that is one unit each
                           // way.
                           const Platform::Vector3 columns[] = {right, up, ahead, at};
                           for (int c = 0; c < 4; ++c) {
                             matrix.At(0, c) = columns[c].x;
                             matrix.At(1, c) = columns[c].y;
                             matrix.At(2, c) = columns[c].z;
                             matrix.At(3, c) = c == 3 ? 1.0f : 0.0f;
                           }
                         });
}

// Prewarms the system from a fresh start and leaves it playing. It does not look at m_active, so
// an effect can be filled before it is shown.
void HostWeatherParticles::Simulate(float seconds) {
  Particles.Stop(true);
  Particles.Play();
  // In frame-sized steps: one long step would emit at most a cycle more, all of one age.
  constexpr float Step = 1.0f / 30.0f;
  // 0.05 seconds gives two steps, one of 1/30 and one of 1/60; 90 seconds stops at the cap, after
  // 60 simulated seconds. The cap is applied before the cast, so a huge or infinite duration
  // cannot overflow the int, and NaN or a negative duration gives no steps.
  const int steps = seconds > 0.0f ? static_cast<int>(std::min(std::ceil(seconds / Step), MaxSimulateSteps)) : 0;
  for (int i = 0; i < steps; ++i) {
    // The last step takes only what remains. Rounding can make the step count one too high; the
    // remainder is then zero or less and the check below skips it.
    const float dt = std::min(Step, seconds - static_cast<float>(i) * Step);
    if (dt > 0.0f) Particles.Advance(dt, dt, {});
  }
}

Color HostWeatherParticles::FirstColorKey() const {
  const auto& keys = Particles.Main.ColorOverLifetime.ColorKeys;
  return keys.empty() ? Color{1.0f, 1.0f, 1.0f, 1.0f} : keys.front().Color;
}

// Overwrites the gradient with one flat colour, alpha included; the key times stay. Differences
// between the template's keys are lost after the first call.
void HostWeatherParticles::SetAllColorKeys(Color color) {
  for (Anim::GradientColorKey& key : Particles.Main.ColorOverLifetime.ColorKeys) key.Color = color;
}

// Only marks the object; the scene drops it from its list at its next Update. Holders of the
// shared pointer can keep using it, but a later SetActive(true) brings nothing back, as Update and
// Draw also test m_destroyed.
void HostWeatherParticles::DestroyObject() {
  m_destroyed = true;
  m_active = false;
  Particles.Stop(true);
}

// Particles start around the system's own origin, not the scene's emission point; SkyPoint moves
// them in front of the camera when they are drawn.
void HostWeatherParticles::Update(float deltaTime, float unscaledDeltaTime) {
  if (m_active && !m_destroyed) Particles.Advance(deltaTime, unscaledDeltaTime, {});
}

// ---- The scene

HostWeatherScene::HostWeatherScene(Platform::Host::FrameLoop& loop) : m_loop(loop), m_pool(loop.Backend().GetRenderer()) {}

Color HostWeatherScene::AmbientColor() const { return m_loop.Backend().GetRenderer().AmbientColor(); }

void HostWeatherScene::SetAmbientColor(Color color) { m_loop.Backend().GetRenderer().SetAmbientColor(color); }

Color HostWeatherScene::CameraBackgroundColor() const { return m_loop.ClearColor(); }

// Ignored until UseMainCamera has been called, so the loop's clear colour stays as it was while
// the scene has no camera. Reading the colour has no such condition.
void HostWeatherScene::SetCameraBackgroundColor(Color color) {
  if (m_hasCamera) m_loop.SetClearColor(color);
}

std::shared_ptr<Weather::IWeatherParticleEffect> HostWeatherScene::InstantiateParticleEffect(
    const Platform::ObjectTemplate& effectTemplate) {
  // This component is the one a rain, ripple or snow template must have; without it the caller
  // gets null. A missing "ParticleSystem" component is accepted and gives default particle
  // settings.
  const Json* component = Component(effectTemplate, "WeatherParticleMeshGenerator");
  if (component == nullptr) {
    Platform::Log::Warning(fmt::format("The weather effect \"{0}\" has no WeatherParticleMeshGenerator", effectTemplate.Name));
    return nullptr;
  }
  auto effect = std::make_shared<HostWeatherEffect>(effectTemplate.Name, m_loop.Time());
  Weather::WeatherParticleMeshGenerator& generator = effect->Generator;
  // ReadNumber works on numeric types, so the enum passes through an integer. Starting from the
  // generator's present value keeps its default when the template names none.
  std::int32_t meshType = static_cast<std::int32_t>(generator.MeshType);
  ReadNumber(*component, "MeshType", meshType);
  generator.MeshType = static_cast<Weather::MeshType>(meshType);
  ReadNumber(*component, "MaxParticleRate", generator.MaxParticleRate);
  ReadNumber(*component, "RegionSize", generator.RegionSize);
  ReadNumber(*component, "RainDropHight", generator.RainDropHight);
  ReadNumber(*component, "RainDropWidth", generator.RainDropWidth);
  ReadCount(*component, "RainDropCount", MaxDrops, effectTemplate.Name, generator.RainDropCount);
  ReadNumber(*component, "GradulTime", generator.GradulTime);
  // Replaces the particle system as a whole, so the emission reset and Play have to come after it
  // or they would be lost.
  effect->Particles = Anim::ParticleSystem(ReadParticleSettings(effectTemplate));
  // The emission is the generator's to ramp: none until the first fade-in.
  effect->Particles.Main.EmissionRate = 0.0f;
  effect->Particles.Play();
  // The scene's reference keeps the effect alive until Clear, even if the manager has let go of
  // it.
  m_effects.push_back(effect);
  return effect;
}

std::shared_ptr<Weather::IWeatherParticleSystem> HostWeatherScene::InstantiateParticleSystem(
    const Platform::ObjectTemplate& effectTemplate) {
  if (Component(effectTemplate, "ParticleSystem") == nullptr) {
    Platform::Log::Warning(fmt::format("The weather effect \"{0}\" has no ParticleSystem", effectTemplate.Name));
    return nullptr;
  }
  auto system = std::make_shared<HostWeatherParticles>(effectTemplate.Name, ReadParticleSettings(effectTemplate),
                                                       ReadBackgroundOffset(effectTemplate));
  // A new system is inactive, so Update and Draw pass over it until SetActive(true).
  m_systems.push_back(system);
  return system;
}

// The callbacks look things up when they are called, so FindPostEffects and the camera may be set
// after the quad is made. Calling this again replaces the quad and invalidates pointers handed out
// by BackgroundQuad(). The quad borrows m_pool, which is declared earlier and therefore destroyed
// later.
void HostWeatherScene::AddBackgroundQuad() {
  ZQ_AnimationSystem::BlurServices services;
  services.Renderer = &m_loop.Backend().GetRenderer();
  services.Pool = &m_pool;
  // Calling an empty std::function throws, so an unset FindPostEffects is answered with null here.
  services.FindPostEffects = [this]() -> ZQ_AnimationSystem::PostEffects* { return FindPostEffects ? FindPostEffects() : nullptr; };
  services.ScreenSize = [this] { return m_loop.Backend().Size(); };
  services.MainCamera = [this]() -> const Platform::Host::Camera* { return m_hasCamera ? &m_loop.MainCamera() : nullptr; };
  m_quad = std::make_unique<HostBackgroundQuad>(std::move(services));
}

Platform::Vector3 HostWeatherScene::EmissionOrigin() const {
  const Platform::Host::Camera& camera = m_loop.MainCamera();
  const Platform::Vector3 from = camera.Position;
  const Platform::Vector3 forward = camera.Forward();
  // The threshold keeps an almost level view from dividing by nearly zero and putting the weather
  // far beyond what is visible.
  if (forward.y < -1e-4f && std::isfinite(from.y)) {
    // The distance along the view at which y reaches 0. A camera at (0, 10, 0) looking along (0,
    // -0.5, 0.866) gives 20, so the ground point is about (0, 0, 17.3).
    const float along = -from.y / forward.y;
    const Platform::Vector3 ground{from.x + forward.x * along, 0.0f, from.z + forward.z * along};
    if (std::isfinite(ground.x) && std::isfinite(ground.z)) return ground;
  }
  return {from.x, 0.0f, from.z};
}

void HostWeatherScene::Update() {
  const Platform::Host::FrameTime& time = m_loop.Time();
  const Platform::Vector3 origin = EmissionOrigin();
  Platform::Host::Renderer& renderer = m_loop.Backend().GetRenderer();
  for (const auto& effect : m_effects) {
    effect->Update(time.DeltaTime, time.UnscaledDeltaTime, origin);
    effect->Draw(renderer);
  }
  if (m_quad) m_quad->Quad().Draw();
  // Done before the systems are advanced and sorted, so a destroyed one takes no part in this
  // frame.
  std::erase_if(m_systems, [](const auto& system) { return system->IsDestroyed(); });
  for (const auto& system : m_systems) system->Update(time.DeltaTime, time.UnscaledDeltaTime);
  // The sky, farthest backdrop first (the draws of one render queue keep their order).
  // An insertion sort: stable like std::stable_sort without its temporary buffer, and the
  // systems are few.
  m_skyOrder.assign(m_systems.begin(), m_systems.end());
  for (std::size_t i = 1; i < m_skyOrder.size(); ++i) {
    std::shared_ptr<HostWeatherParticles> system = std::move(m_skyOrder[i]);
    const float depth = system->BackgroundOffset().z;
    std::size_t at = i;
    // The strict comparison keeps systems of equal depth in creation order: depths 50, 80, 50
    // become 80, 50, 50 with the two 50s unswapped. `system` was moved out first, which leaves a
    // free slot for the shifting.
    for (; at > 0 && depth > m_skyOrder[at - 1]->BackgroundOffset().z; --at) m_skyOrder[at] = std::move(m_skyOrder[at - 1]);
    m_skyOrder[at] = std::move(system);
  }
  for (const auto& system : m_skyOrder) system->Draw(renderer, m_loop.MainCamera());
  // Drops the extra references, so this list does not keep a destroyed system alive between
  // frames. The vector keeps its capacity for the next frame.
  m_skyOrder.clear();
}

// The camera flag and FindPostEffects survive as well, so the next manager finds the camera
// already set. Call it only after the manager is gone, because the manager may have been given a
// raw pointer to the quad.
void HostWeatherScene::Clear() {
  m_effects.clear();
  m_systems.clear();
  m_quad.reset();
}

// ---- The level host's weather

LevelWeather::LevelWeather(const HostScene& scene) : m_scene(scene.WeatherScene) {
  // A manager supplied by the scene is borrowed and never started or destroyed here. Without one,
  // both the weather scene and the frame time are needed to make one; otherwise m_manager stays
  // null and Script() returns null.
  if (scene.WeatherManager != nullptr) {
    m_manager = scene.WeatherManager;
  } else if (scene.WeatherScene != nullptr && scene.Time != nullptr) {
    m_own = std::make_unique<Weather::WeatherManager>(*scene.WeatherScene, *scene.Time);
    m_own->Start();
    m_manager = m_own.get();
  }
  // A manager without a camera gets the level camera.
  if (m_own && !scene.WeatherScene->HasCamera()) scene.WeatherScene->UseMainCamera();
}

LevelWeather::~LevelWeather() {
  // The host's own manager goes with the host; the next one starts from an empty scene.
  if (m_own) {
    // m_own exists only when there was a weather scene, so m_scene is not null in this branch.
    // With a borrowed manager the scene is left untouched.
    m_own.reset();
    m_scene->Clear();
  }
}

// As a coroutine it keeps `data` as a reference and `setup` as a pointer, so both must stay alive
// until the routine has read them. Without weather settings it passes zeros and false for
// everything.
Platform::Routine LevelWeather::Load(const Simulation::SharedData& data, WeatherSetup* setup) {
  std::int32_t time = 0, weather = 0;
  bool rain = false, snow = false, cloud = false, stars = false;
  if (data.WeatherSettings != nullptr) {
    const auto& settings = *data.WeatherSettings;
    time = settings.time();
    weather = settings.weather();
    rain = settings.has_rain();
    snow = settings.has_snow();
    cloud = settings.has_cloud();
    stars = settings.has_void_star();
  } else {
    Platform::Log::Info("Not find weather setting, use default");
  }
  // The setup call finishes before the manager's routine begins. With no manager the routine ends
  // without waiting.
  if (setup != nullptr) setup->LoadDataAndInit(time, weather, rain, snow, cloud, stars);
  if (m_manager != nullptr) co_await m_manager->LoadDataAndInit(time, weather, rain, snow, cloud, stars);
}

// The manager goes first so that this frame's changes to emission, colours and active flags
// already show in the particles drawn below.
void LevelWeather::Update() {
  if (m_manager != nullptr) m_manager->PumpRoutines();
  if (m_scene != nullptr) m_scene->Update();
}

// Like the other script functions here, this uses m_manager without a null check, so scripts must
// reach it through Script(), which gives null when there is no manager.
Scripting::ScriptWeather::Color LevelWeather::GetCurrentAmbientColor() const {
  const Weather::Color color = m_manager->GetCurrentAmbientColor();
  return {color.r, color.g, color.b, color.a};
}

// The script and weather colours are separate types, so the channels are passed one by one; the r,
// g, b, a order in the braces matters.
void LevelWeather::SetOverrideLightColor(Scripting::ScriptWeather::Color ambientColor, float duration) {
  m_manager->SetOverrideLightColor({ambientColor.r, ambientColor.g, ambientColor.b, ambientColor.a}, duration);
}

void LevelWeather::SetOverrideBackgroundColor(Scripting::ScriptWeather::Color destColor, float totalTime) {
  m_manager->SetOverrideBackgroundColor({destColor.r, destColor.g, destColor.b, destColor.a}, totalTime);
}

}  // namespace VORN::Engine::QVBridge
