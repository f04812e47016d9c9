/*
 * Draws GPU-animated units in batches. When a model is loaded, hooks given to the model tables
 * build its draw data: one cache per mesh effect, with prototype materials and the packages made
 * from them. Each frame, Update copies the state of the visible units into the instance arrays of
 * their model and variant, then draws the filled packages pass by pass and empties them. Init has
 * to run before draw data is built, since it settles the shaders, the instancing choice and the
 * package size. Playback calls are passed on to GpuUnitPlayback.
 */
#include "Animation/Gpu/GpuAnimationManager.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

#include "Animation/Gpu/GpuUnitPlayback.h"
#include "math/Utilities/PerfettoHelper.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"

namespace VORN::ZQ_AnimationSystem {

namespace Host = Platform::Host;
using Host::DrawPass;
using Host::Material;
using Host::MeshId;
using Host::PropertyBlock;
using Host::TextureId;

namespace {

// Read with a default of 1 in UpdateShadowType; a stored 0 asks for the simple shadow.
constexpr std::string_view DynamicShadowPreference = "settings_dynamic_shadow";
constexpr std::string_view InstancingOnKeyword = "INSTANCING_ON";
constexpr std::string_view AnimBlendingKeyword = "ANIM_BLENDING";
// The engine's blend-factor codes: source alpha, one minus source alpha.
constexpr std::int32_t BlendSrcAlpha = 5;
constexpr std::int32_t BlendOneMinusSrcAlpha = 10;
// The model's RenderQueueOffset is added to this, so an offset of 5 gives queue 2475.
constexpr std::int32_t TransparentRenderQueue = 2470;
constexpr std::int32_t AlphaTestCompare = 6;
constexpr std::int32_t MaxMeshEffectBit = GpuAnimationModels::MaxMeshEffectId;

Vector4 ToVector(Color c) { return {c.r, c.g, c.b, c.a}; }

// The off case is written out too, because a material copied from an asset or a prototype may
// arrive with the keyword already on.
void SetKeyword(Material& material, std::string_view keyword, bool on) {
  if (on) {
    material.EnableKeyword(keyword);
  } else {
    material.DisableKeyword(keyword);
  }
}

DrawPass ToDrawPass(GpuPassKind kind) {
  switch (kind) {
    case GpuPassKind::Shadow: return DrawPass::Shadow;
    case GpuPassKind::Outline: return DrawPass::Outline;
    // Leaves the switch instead of returning, so that a value outside the three kinds also ends in
    // the return below.
    case GpuPassKind::Main: break;
  }
  return DrawPass::Main;
}

// A presentation-track slice that opens with the frame key and the engine's frame count.
class FrameSlice {
 public:
  // The engine frame count is given as 0 when the manager was built without a FrameTime.
  FrameSlice(std::int32_t name, const Host::FrameTime* time) {
    PerfettoHelper::PerfettoPresentationEventBeginWithInteger(name, PerfettoHelper::Frame(), time ? time->FrameCount : 0);
  }
  // Ending the slice here closes it on every way out of the scope, such as the continue statements
  // in RenderPackage.
  ~FrameSlice() { PerfettoHelper::PerfettoPresentationEventEnd(); }
  // A copy would end the same slice a second time.
  FrameSlice(const FrameSlice&) = delete;
  FrameSlice& operator=(const FrameSlice&) = delete;
};

// The drawn variant of a mask: the position of its highest set bit + 1, or 0 when empty.
std::int32_t VariantOfMask(std::int32_t mask) {
  // Counted on the unsigned value so that bit 31, which makes the mask negative, works like the
  // others. Mask 5 (bits 0 and 2) has 29 leading zeros, so the variant is 32 - 29 = 3.
  const auto bits = static_cast<std::uint32_t>(mask);
  return bits == 0 ? 0 : 32 - std::countl_zero(bits);
}

std::int32_t BitOf(std::int32_t effectId) {
  // The inverse of VariantOfMask for a single effect: effect 3 sets bit 2, value 4, which maps
  // back to variant 3. Effect 0 is the plain variant and has no bit, so callers have to keep it
  // out.
  return static_cast<std::int32_t>(1u << static_cast<unsigned>((effectId - 1) % 32));
}

// Arguments left out stay empty optionals, which keeps "not given" apart from a given value. The
// team colour comes before the tint colour here, whatever the order in the calling overload.
GpuUnitPlayback::SpawnExtras Extras(std::optional<Vector3> scale, std::optional<bool> hideShadow = {},
                                    std::optional<Vector3> initialScale = {}, std::optional<Color> teamColor = {},
                                    std::optional<Color> tintColor = {}) {
  GpuUnitPlayback::SpawnExtras extras;
  extras.Scale = scale;
  extras.HideShadow = hideShadow;
  extras.InitialScale = initialScale;
  extras.TeamColor = teamColor;
  extras.TintColor = tintColor;
  return extras;
}

}  // namespace

// Grows all arrays by one package of `size` slots at once, so that one pair [package][slot]
// addresses the same instance in each of them. It must run once for each package added to the
// cache's PackageList, or the two fall out of step. The next frame starts at -1 and keeps that
// until CollectUnit writes the slot.
void InstanceData::AppendPackage(std::size_t size) {
  WorldMatrix.emplace_back(size);
  FrameIndex.emplace_back(size, 0.0f);
  NextFrameIndex.emplace_back(size, -1.0f);
  TransitionProgress.emplace_back(size, 0.0f);
  TintColor.emplace_back(size);
  TeamColor.emplace_back(size);
  SecondTeamColor.emplace_back(size);
  ShadowHeight.emplace_back(size, 0.0f);
  HideShadow.emplace_back(size, 0);
  RenderOutline.emplace_back(size, 0);
  OutlineWidth.emplace_back(size, 0.0f);
  OutlineColor.emplace_back(size);
}

// ---- Set-up ----

GpuAnimationManager::GpuAnimationManager(Host::Renderer& renderer, const Host::FrameTime* time, GpuDrawAssets assets,
                                         Platform::Preferences* preferences)
    : m_renderer(&renderer), m_time(time), m_assets(std::move(assets)), m_preferences(preferences) {
  // The names are registered once here, so that the slices opened each frame pass only an integer.
  m_traceRender = PerfettoHelper::PerfettoRegisterName("GpuAnimationManager.Render");
  m_traceDrawCall = PerfettoHelper::PerfettoRegisterName("GpuAnimationManager.Render.DrawCall");
  m_tracePrepareDrawCall = PerfettoHelper::PerfettoRegisterName("GpuAnimationManager.Render.PrepareDrawCall");
  m_traceUnusedMeshEffect = PerfettoHelper::PerfettoRegisterName("GpuAnimationManager.Render.UnusedMeshEffect");
  m_traceApplyBoneMatrix = PerfettoHelper::PerfettoRegisterName("GpuAnimationManager.ApplyBoneMatrix");

  // The hooks capture this manager by address, so it has to stay where it is for as long as the
  // model tables may call them. The texture hooks also go through the renderer, which the manager
  // points to but does not own, so the renderer has to live longer.
  GpuModelHooks hooks;
  hooks.UploadBoneTexture = [this](const AnimationTexture& texture) {
    return m_renderer->CreateHalfFloatTexture(texture.Width, texture.Height, texture.Texels);
  };
  hooks.DestroyBoneTexture = [this](TextureId texture) { m_renderer->DestroyTexture(texture); };
  // A static model has no blob, so the name is empty and no bone texture gets bound.
  hooks.BuildStaticDrawData = [this](const std::string& model) { BuildDrawData(model, {}, true); };
  hooks.BuildAnimatedDrawData = [this](const std::string& model, const std::string& blob) {
    BuildDrawData(model, blob, false);
  };
  // Passing false lets a shadow setting that changed since the last look reach the materials
  // already built.
  hooks.LoadCompleted = [this] { UpdateShadowType(false); };
  m_models.SetHooks(std::move(hooks));
}

GpuAnimationManager::~GpuAnimationManager() {
  // Bone textures go with the model tables; units and draw data with the members.
  DestoryAllAnimator();
}

void GpuAnimationManager::Init() {
  BaseAnimationManager::Init();
  m_useInstancing = Platform::Device::Facts().SupportsInstancing;
  m_preLoadPackage = !VivideUtil::IsLowMemoryMachine();
  // With true the existing caches are not switched over, which is enough because the pool is
  // emptied further down.
  UpdateShadowType(true);
  // Without instancing each package holds one unit, and RenderPackage relies on that by reading
  // only slot 0.
  m_instancingPackageSize = m_useInstancing ? InstancePerPackage : 1;

  // Turns a shader the renderer lacks into an empty name, which the checks below can test.
  auto lookUp = [this](std::string_view name) { return m_renderer->HasShader(name) ? std::string(name) : std::string(); };
  ShaderNames shaders{lookUp(GpuShaders::StaticShader),   lookUp(GpuShaders::AnimatedShader),
                      lookUp(GpuShaders::StaticShadow),   lookUp(GpuShaders::SimpleShadow),
                      lookUp(GpuShaders::AnimatedShadow), lookUp(GpuShaders::AnimatedOutline),
                      lookUp(GpuShaders::StaticOutline)};
  // Only the static and the animated shader are required. Both checks come before m_shaders is
  // replaced, so a failed Init leaves the earlier names in place.
  if (shaders.Static.empty()) throw std::invalid_argument("static Shader not find!");
  if (shaders.Animated.empty()) throw std::invalid_argument("gpu animation Shader not find!");
  m_shaders = std::move(shaders);
  m_animatedOutlineMaterial = Material(m_shaders.AnimatedOutline);
  m_staticOutlineMaterial = Material(m_shaders.StaticOutline);

  m_models.Init();
  m_vertexCachePool.clear();
  // Makes the tracker pointers remembered by units stale. Without it TrackerOf could follow a
  // pointer into the records just dropped.
  ++m_vertexCachePoolGeneration;
  m_materialCache.clear();
  m_textureCache.clear();

  // One slot per instance of a full package, so filtering the instances of a pass cannot need more
  // room than the buffers have.
  const auto size = static_cast<std::size_t>(m_instancingPackageSize);
  m_indexBuffer.assign(size, 0);
  m_animationFrameBuffer.assign(size, 0.0f);
  m_nextAnimationFrameBuffer.assign(size, 0.0f);
  m_animationTransitionBuffer.assign(size, 0.0f);
  m_shadowHeightBuffer.assign(size, 0.0f);
  m_outlineWidthBuffer.assign(size, 0.0f);
  m_outlineColorBuffer.assign(size, Vector4{});
  m_matrixBuffer.assign(size, Matrix4{});
}

void GpuAnimationManager::Clear() { DestoryAllAnimator(); }

// ---- Resources ----

Material GpuAnimationManager::ResolveMaterial(const std::string& address, std::string_view fallbackShader) {
  // A failed lookup is cached as an empty optional, so the loader is asked and the warning logged
  // once per address. The fallback itself is not cached, because one address may be asked for with
  // different shaders. The result is a copy, so BuildDrawData can set values for one model without
  // touching the cached material.
  auto it = m_materialCache.find(address);
  if (it == m_materialCache.end()) {
    std::optional<Material> material = m_assets.LoadMaterial ? m_assets.LoadMaterial(address) : std::nullopt;
    if (!material) Platform::Log::Warning("GPU animation: the material \"" + address + "\" is not known");
    it = m_materialCache.emplace(address, std::move(material)).first;
  }
  // An unknown material draws with the manager's shader for the pass it stands in.
  return it->second ? *it->second : Material(std::string(fallbackShader));
}

TextureId GpuAnimationManager::ResolveTexture(const std::string& address) {
  if (address.empty()) return 0;
  if (auto it = m_textureCache.find(address); it != m_textureCache.end()) return it->second;
  // A 0 is cached as well, so a texture that failed to load is not tried again until Init clears
  // the cache.
  const TextureId texture = m_assets.LoadTexture ? m_assets.LoadTexture(address) : 0;
  m_textureCache.emplace(address, texture);
  return texture;
}

MeshId GpuAnimationManager::EmptyMesh() {
  // Made on first need and then kept, so all static models without a mesh share it. No geometry is
  // put in before the upload.
  if (!m_emptyMesh) {
    m_emptyMesh = std::make_unique<Host::Mesh>(*m_renderer);
    m_emptyMesh->Upload(true);
  }
  return m_emptyMesh->Id();
}

MeshId GpuAnimationManager::ShadowQuad() {
  if (!m_shadowQuad) {
    m_shadowQuad = std::make_unique<Host::Mesh>(*m_renderer);
    Host::MeshData& data = m_shadowQuad->Data();
    // A square of side 1 on the ground plane, centred on the origin, so that the unit's world
    // matrix places and scales it. Both triangles, 0-2-1 and 2-3-1, run clockwise when seen from
    // above with x to the right and z up the page.
    data.Positions = {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {-0.5f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.5f}};
    data.Uv0 = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    data.Indices = {0, 2, 1, 2, 3, 1};
    m_shadowQuad->Upload(true);
  }
  return m_shadowQuad->Id();
}

const std::string& GpuAnimationManager::ShadowShaderFor(bool isStatic) const {
  // The simple shader goes with the flat quad that RenderPackage puts in place of the mesh, so
  // static and animated models share it.
  if (m_useSimpleShadow) return m_shaders.SimpleShadow;
  return isStatic ? m_shaders.StaticShadow : m_shaders.AnimatedShadow;
}

// ---- Draw data ----

void GpuAnimationManager::BuildDrawData(const std::string& modelName, const std::string& blobName, bool isStatic) {
  const AnimationUnitData* data = m_models.FindUnitData(modelName);
  if (!data) return;
  MeshId mesh = data->SourceMesh.empty() || !m_assets.LoadMesh ? 0 : m_assets.LoadMesh(data->SourceMesh);
  // A static model without a mesh still gets draw data, so it can be spawned. An animated one gets
  // none here, and Spawn throws for it unless an earlier build left some.
  if (mesh == 0) {
    if (!isStatic) {
      Platform::Log::Warning("GPU animation: the model " + modelName + " has no mesh and cannot be spawned");
      return;
    }
    mesh = EmptyMesh();
  }

  // A rebuild moves the old record out of the pool and puts it back under the same key at the end.
  // The record keeps its place, so the pointers that units remember in TrackerOf stay good. In
  // between the pool holds a moved-from record, so an early return must not be added there.
  const auto found = m_vertexCachePool.find(modelName);
  const bool newTracker = found == m_vertexCachePool.end();
  MeshEffectTracker tracker = newTracker ? MeshEffectTracker{} : std::move(found->second);
  const std::vector<MeshEffect>& effects = m_models.DynamicMeshEffects();
  const TextureId mainTexture = ResolveTexture(data->Texture);
  // A UnitRadius of 2 gives a height of 3.
  const float modelHeight = data->UnitRadius * 1.5f;
  // Left empty when the tables hold no texture for the blob; PreparePackageMaterial then binds
  // nothing.
  const std::string boneTextureName = !isStatic && m_models.FindAnimationTexture(blobName) ? blobName : std::string();
  const std::string& mainShader = isStatic ? m_shaders.Static : m_shaders.Animated;

  // The effect's position in this list is also its variant number: variant 0 is the plain look,
  // and AllMeshEffects[i] belongs to effect i.
  for (std::size_t i = 0; i < effects.size(); ++i) {
    const MeshEffect& effect = effects[i];
    const std::vector<std::string>& addresses = isStatic ? effect.StaticMatList : effect.MatList;
    // Passes beyond the end of the flag list count as not being shadows.
    auto isShadowMat = [&effect](std::size_t j) { return j < effect.IsShadowMat.size() && effect.IsShadowMat[j]; };
    std::size_t passes = static_cast<std::size_t>(std::max(effect.PassCount, 0));
    // Only a shadow in the last pass is dropped: a PassCount of 2 with the flags false, true
    // leaves 1 pass, and HaveShadowPass stays false.
    if (data->HideShadow && passes > 0 && isShadowMat(passes - 1)) --passes;

    std::vector<Material> materials;
    std::vector<GpuPassKind> kinds;
    bool haveShadowPass = false;
    for (std::size_t j = 0; j < passes; ++j) {
      // The first pass counts as a main pass even when it is flagged as a shadow.
      const bool shadow = j >= 1 && isShadowMat(j);
      // A pass without an address gets a bare material with the shader for its kind, so that
      // materials and kinds still have one entry per pass.
      Material material = j < addresses.size() ? ResolveMaterial(addresses[j], shadow ? ShadowShaderFor(isStatic) : mainShader)
                                               : Material(shadow ? ShadowShaderFor(isStatic) : mainShader);
      if (j == 0) {
        material.SetTexture("_MainTex", mainTexture);
        // Blending, recolouring and script drawing are set on the plain variant only; the other
        // effects keep what their own materials say.
        if (i == 0) {
          if (data->Transparent) {
            material.SetInt("_Src", BlendSrcAlpha);
            material.SetInt("_Dst", BlendOneMinusSrcAlpha);
            // Depth writes are off so that a see-through model does not block what is drawn behind
            // it afterwards.
            material.SetInt("_ZWrite", 0);
            material.SetRenderQueue(TransparentRenderQueue + data->RenderQueueOffset);
            if (isStatic) {
              material.SetInt("_AlphaTest", AlphaTestCompare);
              material.DisableKeyword("CUT_OUT");
            }
          }
          SetKeyword(material, "TEAM_RECOLOR", data->UseTeamColor);
          if (isStatic) material.EnableKeyword("SCRIPTDRAW");
        }
      }
      if (shadow) {
        // Set even on a material that came with its own shader, so that the shadow type in force
        // decides, as it does in UpdateVertexCacheShadows.
        material.SetShader(ShadowShaderFor(isStatic));
        material.SetFloat("_shadowHeightOffset", data->ShadowHeight);
        material.SetFloat("_shadowLightOffset", data->ShadowLightOffset);
        haveShadowPass = true;
      }
      material.SetFloat("_modelHeight", modelHeight);
      material.SetInstancingEnabled(m_useInstancing);
      if (!isStatic) SetKeyword(material, AnimBlendingKeyword, m_useInstancing);
      materials.push_back(std::move(material));
      kinds.push_back(shadow ? GpuPassKind::Shadow : GpuPassKind::Main);
    }
    std::int32_t outlinePassIndex = -1;
    if (!data->Transparent) {
      // A copy for each model and effect, since the height set on it differs from model to model.
      Material outline = isStatic ? m_staticOutlineMaterial : m_animatedOutlineMaterial;
      outline.SetFloat("_modelHeight", modelHeight);
      outline.SetInstancingEnabled(m_useInstancing);
      if (!isStatic) SetKeyword(outline, AnimBlendingKeyword, m_useInstancing);
      // The loop added one material per pass, so the outline lands at index `passes`: after a main
      // and a shadow pass that is 2. Transparent models keep -1 and have no outline pass, whatever
      // SetOutlineRender asks for.
      outlinePassIndex = static_cast<std::int32_t>(passes);
      materials.push_back(std::move(outline));
      kinds.push_back(GpuPassKind::Outline);
    }

    if (newTracker) {
      // Mesh and bone texture name are set on the first build only; a rebuild keeps them and
      // replaces the materials, passes and packages.
      VertexCache cache;
      cache.Prototype.Mesh = mesh;
      cache.Prototype.BoneTextureName = boneTextureName;
      tracker.AllMeshEffects.push_back(std::move(cache));
    }
    if (i >= tracker.AllMeshEffects.size()) break;  // the collection grew since this tracker was made
    VertexCache& cache = tracker.AllMeshEffects[i];
    // Cleared together, because package p of the list uses the arrays at index p. The old packages
    // cannot be kept either: they hold copies of the former materials.
    cache.InstanceData = {};
    cache.PackageList.clear();
    cache.Prototype.Materials = std::move(materials);
    cache.Prototype.PassKinds = std::move(kinds);
    cache.HaveShadowPass = haveShadowPass;
    cache.OutlinePassIndex = outlinePassIndex;
    cache.IsStatic = isStatic;
    if (m_preLoadPackage) {
      // Comes after the prototype is filled, because the package copies its materials. The count
      // of 0 marks the package as empty, so that the first unit collected takes slot 0.
      CreatePackage(cache);
      cache.PackageList.back().InstancingCount = 0;
    }
    cache.RuntimePackageIndex = 0;
  }
  // One flag per variant, since CollectUnit and Render index both lists with the same number.
  tracker.UsedMeshEffects.assign(tracker.AllMeshEffects.size(), 0);
  m_vertexCachePool.insert_or_assign(modelName, std::move(tracker));
}

// Appends one package made from the cache's prototype. The package has its own copies of the
// materials, so a later change to the prototype does not reach it; a change that should, such as a
// new shadow shader, has to be made in both.
void GpuAnimationManager::CreatePackage(VertexCache& cache) {
  InstancingPackage package;
  package.Material.reserve(cache.Prototype.Materials.size());
  for (const Material& source : cache.Prototype.Materials) {
    Material material = source;
    material.SetInstancingEnabled(m_useInstancing);
    SetKeyword(material, InstancingOnKeyword, m_useInstancing);
    SetKeyword(material, AnimBlendingKeyword, m_useInstancing);
    package.Material.push_back(std::move(material));
  }
  package.SubMeshCount = m_renderer->HasMesh(cache.Prototype.Mesh) ? 1 : 0;
  package.Size = m_instancingPackageSize;
  // The arrays and the package are appended in the same call, which keeps their indexes equal.
  cache.InstanceData.AppendPackage(static_cast<std::size_t>(package.Size));
  PreparePackageMaterial(cache, package);
  cache.PackageList.push_back(std::move(package));
}

void GpuAnimationManager::PreparePackageMaterial(VertexCache& cache, InstancingPackage& package) const {
  // The name is empty for static models and for animated ones whose blob has no texture.
  if (cache.Prototype.BoneTextureName.empty()) return;
  const AnimationTexture* texture = m_models.FindAnimationTexture(cache.Prototype.BoneTextureName);
  if (!texture) return;
  // The materials of all passes get the texture, shadow and outline included, because those passes
  // can draw the animated mesh too. The sizes are read at this moment, so a later change to them
  // reaches only packages made afterwards.
  for (Material& material : package.Material) {
    material.SetTexture("_boneTexture", texture->BoneTexture);
    material.SetInt("_boneTextureWidth", texture->Width);
    material.SetInt("_boneTextureHeight", texture->Height);
    material.SetInt("_boneTextureBlockWidth", texture->BlockWidth);
    material.SetInt("_boneTextureBlockHeight", texture->BlockHeight);
  }
}

// ---- Shadows ----

void GpuAnimationManager::UpdateShadowType(bool init) {
  Platform::Preferences& preferences = m_preferences ? *m_preferences : Platform::Preferences::Shared();
  const Platform::DeviceFacts& facts = Platform::Device::Facts();
  // Any one condition is enough. A missing setting counts as 1 and does not ask for the simple
  // shadow. A handheld at shader level 35 gets it whatever the setting says, while one at level 45
  // gets it only through one of the other conditions.
  const bool simple = preferences.GetInt(DynamicShadowPreference, 1) == 0 || VivideUtil::IsLowMemoryMachine() ||
                      IsSimpleShadowDevice || (facts.IsHandheld && facts.GraphicsShaderLevel < 41);
  m_useSimpleShadow = simple;
  // m_useSimpleShadow must already hold the new value here, since ShadowShaderFor reads it while
  // the caches are switched.
  if (!init && simple != m_previousUseSimpleShadow) UpdateVertexCacheShadows();
  m_previousUseSimpleShadow = simple;
}

void GpuAnimationManager::UpdateVertexCacheShadows() {
  for (auto& [name, tracker] : m_vertexCachePool) {
    for (VertexCache& cache : tracker.AllMeshEffects) {
      if (!cache.HaveShadowPass) continue;
      const std::string& shader = ShadowShaderFor(cache.IsStatic);
      // PassKinds, the prototype's materials and each package's materials run in parallel, so one
      // j addresses the same pass in all three. Changing the prototype alone would leave the
      // existing packages on the old shader.
      for (std::size_t j = 0; j < cache.Prototype.PassKinds.size(); ++j) {
        if (cache.Prototype.PassKinds[j] != GpuPassKind::Shadow) continue;
        cache.Prototype.Materials[j].SetShader(shader);
        for (InstancingPackage& package : cache.PackageList) package.Material[j].SetShader(shader);
      }
    }
  }
}

// ---- Spawning ----

const std::string& GpuAnimationManager::ModelNameOf(std::int32_t typeId) const {
  return GpuUnitPlayback::ModelNameOfType(m_models.PrototypeNames(), typeId);
}

std::unique_ptr<GpuAnimator> GpuAnimationManager::CreateAnimator(const std::string& unitType, std::int32_t id) {
  // The shared pointer held here ends with the call, while the animator is handed the bare one, so
  // the model tables have to keep the information alive.
  const std::shared_ptr<const AnimationInfo> info = m_models.FindAnimationInfo(unitType);
  return GpuUnitPlayback::CreateAnimator(unitType, id, info.get(), m_time);
}

std::int32_t GpuAnimationManager::Spawn(const std::string& modelName, Vector3 position, Quaternion rotation,
                                        const GpuUnitPlayback::SpawnExtras& extras) {
  // Checked before the unit is added, so a spawn refused here leaves no unit in the table.
  const auto tracker = m_vertexCachePool.find(modelName);
  if (tracker == m_vertexCachePool.end() || tracker->second.AllMeshEffects.empty()) {
    throw std::runtime_error("GPU animation: the model " + modelName + " has no draw data and cannot be spawned");
  }
  // Becomes the list 0, 1, 2 and so on, with one entry per mesh effect of the model.
  std::vector<std::int32_t> variations(tracker->second.AllMeshEffects.size());
  for (std::size_t i = 0; i < variations.size(); ++i) variations[i] = static_cast<std::int32_t>(i);
  const std::int32_t unitId = AddAnimator(modelName);
  GpuUnitPlayback::PrepareSpawnedUnit(Require(unitId), modelName, std::move(variations), position, rotation, extras);
  return unitId;
}

std::int32_t GpuAnimationManager::SpawnNewUnit(const std::string& modelName, std::int32_t, Vector3 position,
                                               Quaternion rotation) {
  // The integer that follows the model name or type id is ignored in all of these overloads.
  return Spawn(modelName, position, rotation, {});
}
std::int32_t GpuAnimationManager::SpawnNewUnit(std::int32_t typeId, std::int32_t, Vector3 position, Quaternion rotation) {
  return Spawn(ModelNameOf(typeId), position, rotation, {});
}
std::int32_t GpuAnimationManager::SpawnNewUnit(std::int32_t typeId, std::int32_t, Vector3 position, Quaternion rotation,
                                               Color teamColor, Color tintColor) {
  // The team colour comes first in this overload, but the one that also takes a scale has the tint
  // first. Both have the same type, so the compiler does not catch a swap.
  return Spawn(ModelNameOf(typeId), position, rotation, Extras({}, {}, {}, teamColor, tintColor));
}
std::int32_t GpuAnimationManager::SpawnNewUnit(std::int32_t typeId, std::int32_t, Vector3 position, Quaternion rotation,
                                               Vector3 scale) {
  return Spawn(ModelNameOf(typeId), position, rotation, Extras(scale));
}
std::int32_t GpuAnimationManager::SpawnNewUnit(std::int32_t typeId, std::int32_t, Vector3 position, Quaternion rotation,
                                               Vector3 scale, bool hideShadow, Vector3 scaleMultiplier) {
  // scaleMultiplier is passed on as the InitialScale, separate from scale.
  return Spawn(ModelNameOf(typeId), position, rotation,
               Extras(scale, hideShadow, scaleMultiplier));
}
std::int32_t GpuAnimationManager::SpawnNewUnit(const std::string& modelName, std::int32_t, Vector3 position,
                                               Quaternion rotation, Vector3 scale) {
  return Spawn(modelName, position, rotation, Extras(scale));
}
std::int32_t GpuAnimationManager::SpawnNewUnit(std::int32_t typeId, std::int32_t, Vector3 position, Quaternion rotation,
                                               Vector3 scale, Color tintColor, Color teamColor) {
  return Spawn(ModelNameOf(typeId), position, rotation, Extras(scale, {}, {}, teamColor, tintColor));
}

// ---- The unit table ----

void GpuAnimationManager::RemoveAnimator(std::int32_t id) {
  // Without a table there is nothing to remove; an id that is not found is ignored as well.
  if (!m_animators) return;
  // The animator is destroyed before its entry goes, since the pointer leads into the entry that
  // Remove takes away.
  if (std::unique_ptr<GpuAnimator>* animator = m_animators->Find(id)) {
    (*animator)->Destroy();
    m_animators->Remove(id);
  }
}

void GpuAnimationManager::UpdateAllAnimator() { GpuUnitPlayback::UpdateAllAnimator(m_animators.get()); }

const std::map<std::string, std::int32_t>& GpuAnimationManager::GetAllClipNames(std::int32_t unitId) {
  const GpuAnimator& animator = Require(unitId);
  // Goes from the unit's model name to the type id and from there to the clip names. The reference
  // comes from the model tables, so callers do not own the map.
  return m_models.GetAllClipNames(m_models.GetAnimationTypeId(animator.Name));
}

// ---- Per-unit playback ----

void GpuAnimationManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation) {
  // This method and the playback methods below hand the unit table to GpuUnitPlayback, which does
  // the work. What they change shows at the next Update, when CollectUnit asks the unit for its
  // matrix and frames.
  GpuUnitPlayback::UpdateUnitTransform(m_animators.get(), unitId, position, rotation);
}
void GpuAnimationManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale) {
  GpuUnitPlayback::UpdateUnitTransform(m_animators.get(), unitId, position, rotation, scale);
}
void GpuAnimationManager::UpdateUnitTransform(std::int32_t unitId, Vector3 position, Quaternion rotation, Vector3 scale,
                                              bool hideShadow, Vector3 scaleMultiplier) {
  GpuUnitPlayback::UpdateUnitTransform(m_animators.get(), unitId, position, rotation, scale, hideShadow, scaleMultiplier);
}
void GpuAnimationManager::SetUnitInitialScale(std::int32_t unitId, Vector3 scale) {
  GpuUnitPlayback::SetUnitInitialScale(m_animators.get(), unitId, scale);
}
void GpuAnimationManager::PlayClip(std::int32_t unitId, std::int32_t clipId) {
  GpuUnitPlayback::PlayClip(m_animators.get(), unitId, clipId);
}
void GpuAnimationManager::PlayClipUseRealTimer(std::int32_t unitId, std::int32_t clipId) {
  GpuUnitPlayback::PlayClipUseRealTimer(m_animators.get(), unitId, clipId);
}
void GpuAnimationManager::PlayClip(std::int32_t unitId, std::int32_t clipId, float start, float end, bool isLooping) {
  GpuUnitPlayback::PlayClip(m_animators.get(), unitId, clipId, start, end, isLooping);
}
void GpuAnimationManager::PlayClip(std::int32_t unitId, const std::string& clipName) {
  GpuUnitPlayback::PlayClip(m_animators.get(), unitId, clipName);
}
void GpuAnimationManager::Stop(std::int32_t unitId) { GpuUnitPlayback::Stop(m_animators.get(), unitId); }
void GpuAnimationManager::Pause(std::int32_t unitId) { GpuUnitPlayback::Pause(m_animators.get(), unitId); }
void GpuAnimationManager::Resume(std::int32_t unitId) { GpuUnitPlayback::Resume(m_animators.get(), unitId); }
void GpuAnimationManager::SetUnitAnimationSpeed(std::int32_t unitId, float speed) {
  GpuUnitPlayback::SetUnitAnimationSpeed(m_animators.get(), unitId, speed);
}
bool GpuAnimationManager::IsFinishPlaying(std::int32_t unitId) {
  return GpuUnitPlayback::IsFinishPlaying(m_animators.get(), unitId);
}
void GpuAnimationManager::SetWalkAnimationClipId(std::int32_t unitId, std::int32_t clipId) {
  GpuUnitPlayback::SetWalkAnimationClipId(m_animators.get(), unitId, clipId);
}
void GpuAnimationManager::SetIdleAnimationClipId(std::int32_t unitId, std::int32_t clipId) {
  GpuUnitPlayback::SetIdleAnimationClipId(m_animators.get(), unitId, clipId);
}
const std::vector<std::int32_t>& GpuAnimationManager::GetActiveTriggers(std::int32_t unitId) {
  return GpuUnitPlayback::GetActiveTriggers(m_animators.get(), unitId);
}
void GpuAnimationManager::GetAttachmentPositionAndRotation(std::int32_t unitId, std::int32_t attachmentId,
                                                           Vector3& position, Quaternion& rotation) {
  GpuUnitPlayback::GetAttachmentPositionAndRotation(m_animators.get(), unitId, attachmentId, position, rotation);
}
void GpuAnimationManager::GetAttachmentPositionAndRotation(std::int32_t unitId, const std::string& attachmentName,
                                                           Vector3& position, Quaternion& rotation) {
  GpuUnitPlayback::GetAttachmentPositionAndRotation(m_animators.get(), unitId, attachmentName, position, rotation);
}
Matrix4 GpuAnimationManager::GetAttachmentMatrix(std::int32_t unitId, std::int32_t attachmentId) {
  return GpuUnitPlayback::GetAttachmentMatrix(m_animators.get(), unitId, attachmentId);
}
Matrix4 GpuAnimationManager::GetAttachmentMatrix(std::int32_t unitId, const std::string& attachmentName) {
  return GpuUnitPlayback::GetAttachmentMatrix(m_animators.get(), unitId, attachmentName);
}

// ---- Per-unit drawing ----

void GpuAnimationManager::SetUnitTeamColor(std::int32_t unitId, Color teamColor, Color secondColor) {
  // The colours are only stored on the unit here; CollectUnit copies them into the instance arrays
  // on the next Update.
  GpuAnimator& animator = Require(unitId);
  animator.TeamColor = teamColor;
  animator.SecondTeamColor = secondColor;
}

void GpuAnimationManager::SetOutlineRender(std::int32_t unitId, bool renderOutline, float outlineWidth,
                                           Color outlineColor) {
  GpuAnimator& animator = Require(unitId);
  animator.OutlineWidth = outlineWidth;
  // This flag decides whether the unit is taken into the outline pass; width and colour are stored
  // even when it is false.
  animator.RenderOutline = renderOutline;
  // The alpha passed in is dropped: a colour of (0.2, 0.4, 0.6, 0.3) is stored with alpha 1.
  animator.OutlineColor = {outlineColor.r, outlineColor.g, outlineColor.b, 1.0f};
}

void GpuAnimationManager::SetUnitShadowHeight(std::int32_t unitId, float height) { Require(unitId).SetShadowHeight(height); }

void GpuAnimationManager::SetVisible(std::int32_t unitId, bool visible) { Require(unitId).SetIsVisibale(visible); }

void GpuAnimationManager::SetUnitVariant(GpuAnimator& animator) const {
  // The mask holds all applied effects, but one variant is drawn, that of the highest id. With
  // effects 2 and 5 the mask is 2 + 16 = 18 and variant 5 is drawn; once 5 is removed the mask is
  // 2 and variant 2 comes back.
  animator.CurrentCacheVariationId = VariantOfMask(animator.CurrentVariationMask);
}

void GpuAnimationManager::SetMeshEffect(std::int32_t unitId, std::int32_t effectId) {
  GpuAnimator& animator = Require(unitId);
  // An effect for which the unit has no variant leaves the current look as it is.
  if (effectId < 0 || effectId > MaxMeshEffectBit || static_cast<std::size_t>(effectId) >= animator.CacheVariations.size()) {
    return;
  }
  // Replaces all applied effects with this one. Variant and mask are set together, because a later
  // ApplyMeshEffect or RemoveMeshEffect works the variant out from the mask again.
  animator.CurrentCacheVariationId = effectId;
  animator.CurrentVariationMask = effectId == 0 ? 0 : BitOf(effectId);
}

void GpuAnimationManager::ApplyMeshEffect(std::int32_t unitId, std::int32_t effectId) {
  GpuAnimator& animator = Require(unitId);
  // An id out of range, 0 included, sets no bit, and the variant is then worked out again from the
  // unchanged mask.
  if (effectId >= 1 && effectId <= MaxMeshEffectBit && static_cast<std::size_t>(effectId) < animator.CacheVariations.size()) {
    animator.CurrentVariationMask |= BitOf(effectId);
  }
  SetUnitVariant(animator);
}

void GpuAnimationManager::RemoveMeshEffect(std::int32_t unitId, std::int32_t effectId) {
  GpuAnimator& animator = Require(unitId);
  if (effectId >= 1 && effectId <= MaxMeshEffectBit && static_cast<std::size_t>(effectId) < animator.CacheVariations.size()) {
    // Removing an effect that is not applied changes nothing in the mask, as its bit is already
    // clear.
    animator.CurrentVariationMask &= ~BitOf(effectId);
  }
  SetUnitVariant(animator);
}

void GpuAnimationManager::RemoveAllMeshEffect(std::int32_t unitId) {
  GpuAnimator& animator = Require(unitId);
  animator.CurrentCacheVariationId = 0;
  animator.CurrentVariationMask = 0;
}

// ---- Per frame ----

void GpuAnimationManager::Update() {
  m_models.PumpRoutines();
  // Nothing is collected or drawn until loading is finished. Collecting and Render belong together
  // in this order: Render resets the counts, so collecting twice in between would add each unit
  // twice.
  if (!m_models.FinishLoading()) return;
  ApplyBoneMatrix();
  Render();
}

void GpuAnimationManager::ApplyBoneMatrix() {
  const FrameSlice slice(m_traceApplyBoneMatrix, m_time);
  if (!m_animators) return;
  m_animators->ForEach([this](std::int32_t, std::unique_ptr<GpuAnimator>& animator) { CollectUnit(*animator); });
}

MeshEffectTracker* GpuAnimationManager::TrackerOf(GpuAnimator& animator) {
  // The pool's records never move and are only dropped all at once, which changes the generation.
  GpuAnimator::DrawTrackerMemo& memo = animator.DrawTracker;
  // The generation is compared first, because after Init the remembered pointers lead to dropped
  // records and must not be followed. The name is compared as well, so a unit whose Name has
  // changed looks up the tracker of its new model.
  if (memo.Generation == m_vertexCachePoolGeneration && memo.Tracker != nullptr && *memo.ModelName == animator.Name) return memo.Tracker;
  const auto found = m_vertexCachePool.find(animator.Name);
  if (found == m_vertexCachePool.end()) return nullptr;  // not remembered: the model may be loaded later
  memo = {&found->second, &found->first, m_vertexCachePoolGeneration};
  return memo.Tracker;
}

void GpuAnimationManager::CollectUnit(GpuAnimator& animator) {
  // Hidden units and those with a negative clip id take no slot, so Render does no work for them.
  if (!animator.IsVisibale() || animator.CurrentAnimationClipId < 0) return;
  MeshEffectTracker* const found = TrackerOf(animator);
  if (found == nullptr) return;
  MeshEffectTracker& tracker = *found;
  const std::int32_t variant = animator.CurrentCacheVariationId;
  // The variant indexes two lists below, so it is checked against the tracker first. The warning
  // comes each time such a unit is collected.
  if (variant < 0 || static_cast<std::size_t>(variant) >= tracker.AllMeshEffects.size()) {
    Platform::Log::Warning("GPU animation: the unit " + animator.Name + " has no draw variant " + std::to_string(variant) +
                 "; not drawn");
    return;
  }
  VertexCache& cache = tracker.AllMeshEffects[static_cast<std::size_t>(variant)];
  // Without this flag Render passes over the variant, and its packages would be neither drawn nor
  // emptied.
  tracker.UsedMeshEffects[static_cast<std::size_t>(variant)] = 1;

  // The number of instances in the package once this unit is in it. It stays 1 whenever the unit
  // opens a package, whether new or left from an earlier frame.
  std::int32_t count = 1;
  if (cache.PackageList.empty()) {
    CreatePackage(cache);
    cache.RuntimePackageIndex = 0;
  } else {
    InstancingPackage& current = cache.PackageList[static_cast<std::size_t>(cache.RuntimePackageIndex)];
    // With a Size of 3, the fourth unit finds 3 + 1 > 3, moves to the next package and takes slot
    // 0 there. Packages left from busier frames are used again before a new one is made. With a
    // Size of 1 each unit gets a package to itself.
    if (current.InstancingCount + 1 > current.Size) {
      ++cache.RuntimePackageIndex;
      if (cache.PackageList.size() <= static_cast<std::size_t>(cache.RuntimePackageIndex)) CreatePackage(cache);
    } else {
      count = current.InstancingCount + 1;
    }
  }
  // Read only now, because the step above may have moved the index. The package is looked up again
  // too, since CreatePackage adds to the list and may move its entries.
  const auto p = static_cast<std::size_t>(cache.RuntimePackageIndex);
  cache.PackageList[p].InstancingCount = count;

  const auto k = static_cast<std::size_t>(count - 1);
  InstanceData& data = cache.InstanceData;
  data.WorldMatrix[p][k] = animator.LocalToWorldMatrix();
  // Static slots keep their initial frame values, which RenderPackage does not read for them.
  if (!cache.IsStatic) {
    const GpuInstanceFrames frames = animator.InstanceFrames();
    data.FrameIndex[p][k] = frames.FrameIndex;
    data.NextFrameIndex[p][k] = frames.NextFrameIndex;
    data.TransitionProgress[p][k] = frames.TransitionProgress;
  }
  data.TintColor[p][k] = ToVector(animator.TintColor);
  data.TeamColor[p][k] = ToVector(animator.TeamColor);
  data.SecondTeamColor[p][k] = ToVector(animator.SecondTeamColor);
  data.ShadowHeight[p][k] = animator.ShadowHeight();
  data.HideShadow[p][k] = animator.HideShadow() ? 1 : 0;
  data.RenderOutline[p][k] = animator.RenderOutline ? 1 : 0;
  data.OutlineWidth[p][k] = animator.OutlineWidth;
  data.OutlineColor[p][k] = ToVector(animator.OutlineColor);
}

void GpuAnimationManager::Render() {
  const FrameSlice slice(m_traceRender, m_time);
  for (auto& [name, tracker] : m_vertexCachePool) {
    for (std::size_t v = 0; v < tracker.AllMeshEffects.size(); ++v) {
      // An unused variant needs no reset: its counts were set to 0 when it was last drawn or
      // built.
      if (!tracker.UsedMeshEffects[v]) continue;
      VertexCache& cache = tracker.AllMeshEffects[v];
      for (std::size_t i = 0; i < cache.PackageList.size(); ++i) {
        if (cache.PackageList[i].InstancingCount > 0) RenderPackage(cache, i);
        // The package and its arrays stay for the next frame; their slots are overwritten as units
        // are collected.
        cache.PackageList[i].InstancingCount = 0;
      }
      // Sends the next frame's collecting back to the first package.
      cache.RuntimePackageIndex = 0;
    }
    std::fill(tracker.UsedMeshEffects.begin(), tracker.UsedMeshEffects.end(), 0);
  }
}

void GpuAnimationManager::RenderPackage(VertexCache& cache, std::size_t p) {
  InstancingPackage& package = cache.PackageList[p];
  InstanceData& data = cache.InstanceData;
  const auto count = static_cast<std::size_t>(package.InstancingCount);
  const bool animated = !cache.IsStatic;
  PropertyBlock& block = package.PropertyBlock;

  for (std::size_t j = 0; j < package.Material.size(); ++j) {
    const GpuPassKind kind = cache.Prototype.PassKinds[j];
    // A local copy, so that the shadow quad replaces the mesh for a single pass.
    MeshId mesh = cache.Prototype.Mesh;
    std::span<const Matrix4> matrices;
    {
      // The enclosing braces end this slice before the draw slice opens. A continue inside them
      // ends it too and skips the draw of this pass.
      const FrameSlice prepare(m_tracePrepareDrawCall, m_time);
      // The package has one block for all its passes, so values of the previous pass, such as the
      // outline width, have to go first.
      block.Clear();
      if (kind == GpuPassKind::Shadow) {
        if (!cache.HaveShadowPass) continue;
        if (m_useSimpleShadow) mesh = ShadowQuad();
      }
      if (m_useInstancing) {
        // The instances this pass draws.
        std::size_t selected = 0;
        // Lists the slots that take part in the pass, in rising order. With 4 units of which slot
        // 1 hides its shadow, the shadow pass gets 0, 2, 3 and `selected` is 3.
        for (std::size_t k = 0; k < count; ++k) {
          const bool take = kind == GpuPassKind::Outline  ? data.RenderOutline[p][k] != 0
                            : kind == GpuPassKind::Shadow ? data.HideShadow[p][k] == 0
                                                          : true;
          if (take) m_indexBuffer[selected++] = static_cast<std::int32_t>(k);
        }
        // Avoids an empty draw, for example when no unit in the package has its outline on.
        if (selected == 0) continue;
        // Every instance selected: the package's own arrays (their first `count` entries).
        const std::span<const std::int32_t> indices(m_indexBuffer.data(), selected);
        auto filter = [&](const auto& arr, auto& buffer) {
          using T = typename std::decay_t<decltype(buffer)>::value_type;
          // `count` cuts off the slots past the filled part, which may still hold values of
          // earlier frames. The buffers serve all passes and packages, so a filtered result is
          // good only until the next pass fills them.
          return GetFilteredSubArray<T>(std::span<const T>(arr.data(), count), indices, selected, std::span<T>(buffer));
        };
        // The matrices and the other filtered arrays go through the same index list, so entry n of
        // each belongs to the same unit.
        matrices = filter(data.WorldMatrix[p], m_matrixBuffer);
        if (animated) {
          block.SetFloatArray("frameIndex", filter(data.FrameIndex[p], m_animationFrameBuffer));
          block.SetFloatArray("nextFrameIndex", filter(data.NextFrameIndex[p], m_nextAnimationFrameBuffer));
          block.SetFloatArray("transitionProgress", filter(data.TransitionProgress[p], m_animationTransitionBuffer));
        }
        if (kind == GpuPassKind::Outline) {
          block.SetFloatArray("outlineWidth", filter(data.OutlineWidth[p], m_outlineWidthBuffer));
          block.SetVectorArray("outlineColor", filter(data.OutlineColor[p], m_outlineColorBuffer));
        } else if (kind == GpuPassKind::Shadow) {
          block.SetFloatArray("shadowHeight", filter(data.ShadowHeight[p], m_shadowHeightBuffer));
        } else if (j == 0) {
          // No filter is needed, since a main pass takes all instances and these arrays line up
          // with the matrices as they are. Later main passes get no colours.
          block.SetVectorArray("tintColor", std::span<const Vector4>(data.TintColor[p].data(), count));
          block.SetVectorArray("teamColor", std::span<const Vector4>(data.TeamColor[p].data(), count));
          block.SetVectorArray("secondTeamColor", std::span<const Vector4>(data.SecondTeamColor[p].data(), count));
        }
      } else {
        // One instance, single values.
        if (kind == GpuPassKind::Shadow && data.HideShadow[p][0]) continue;
        if (kind == GpuPassKind::Outline && !data.RenderOutline[p][0]) continue;
        if (kind == GpuPassKind::Main && j == 0) {
          block.SetVector("tintColor", data.TintColor[p][0]);
          block.SetVector("teamColor", data.TeamColor[p][0]);
          block.SetVector("secondTeamColor", data.SecondTeamColor[p][0]);
        } else if (kind == GpuPassKind::Shadow) {
          block.SetFloat("shadowHeight", data.ShadowHeight[p][0]);
        } else if (kind == GpuPassKind::Outline) {
          block.SetFloat("outlineWidth", data.OutlineWidth[p][0]);
          block.SetVector("outlineColor", data.OutlineColor[p][0]);
        }
        if (animated) {
          block.SetFloat("frameIndex", data.FrameIndex[p][0]);
          block.SetFloat("nextFrameIndex", data.NextFrameIndex[p][0]);
          block.SetFloat("transitionProgress", data.TransitionProgress[p][0]);
        }
        // A span of one, so that both branches leave their result in `matrices` and the draw below
        // takes its first entry.
        matrices = std::span<const Matrix4>(data.WorldMatrix[p].data(), 1);
      }
    }
    const FrameSlice draw(m_traceDrawCall, m_time);
    if (m_useInstancing) {
      // No separate count is passed: `matrices` has one entry per selected instance, so its length
      // gives the number.
      m_renderer->DrawMeshInstanced(mesh, package.Material[j], ToDrawPass(kind), matrices, block);
    } else {
      m_renderer->DrawMesh(mesh, package.Material[j], ToDrawPass(kind), matrices[0], block);
    }
  }
}

}  // namespace VORN::ZQ_AnimationSystem
