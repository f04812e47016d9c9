/*
 * Connects the asset catalogue to the effect system's managers. Each loader made here is a closure
 * that takes an address, reads the template file through ReadTemplate and passes it to the
 * matching build function with shared draw assets. CatalogEffectFactories wraps the three loaders
 * in factories that create a manager for a given parent. A template that fails to load becomes an
 * empty result, so no exception from reading it reaches the managers.
 */
#include "Engine/Host/EffectAssets.h"

#include <exception>
#include <utility>

#include "Engine/Host/GpuModelAssets.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace Fx = ZQ_AnimationSystem;

namespace {

// The template file of type T at `address`, or null after a warning naming the address.
template <class T>
std::shared_ptr<T> ReadTemplate(const Platform::AssetCatalog& catalog, const std::string& address, const char* kind) {
  // One try block covers both fetching the bytes and parsing them, so either failure ends in the
  // same warning and a null result.
  try {
    return std::static_pointer_cast<T>(T::FromFile(catalog.ReadFileNow(address)));
  } catch (const std::exception& error) {
    Platform::Log::Warning(std::string("The ") + kind + " template " + address + " cannot be loaded: " + error.what());
    return nullptr;
  }
}

}  // namespace

Fx::PropDrawAssets CatalogEffectDrawAssets(const Platform::AssetCatalog& catalog, Platform::Host::Renderer& renderer) {
  // The markers' meshes and the effects' textures are the prop models' files: the same hooks serve.
  return CatalogPropAssets(catalog, renderer);
}

Fx::ParticleTemplateLoader CatalogParticleTemplates(const Platform::AssetCatalog& catalog, Fx::PropDrawAssets assets) {
  // The catalogue is captured by address and must outlive the loader, while the draw assets are
  // owned by the closure.
  return [files = &catalog, assets = std::move(assets)](const std::string& address) -> std::shared_ptr<const Fx::ParticleEffectTemplate> {
    const auto file = ReadTemplate<Fx::ParticleEffectFile>(*files, address, "particle effect");
    return file ? Fx::BuildParticleEffect(*file, assets) : nullptr;
  };
}

Fx::TrailTemplateLoader CatalogTrailTemplates(const Platform::AssetCatalog& catalog, Fx::PropDrawAssets assets) {
  return [files = &catalog, assets = std::move(assets)](const std::string& address) -> std::optional<std::unique_ptr<Fx::TrailRenderer>> {
    const auto file = ReadTemplate<Fx::TrailTemplateFile>(*files, address, "trail");
    // An empty optional marks a template that could not be read, which keeps that case apart from
    // the pointer BuildTrail returns.
    if (!file) return std::nullopt;
    return Fx::BuildTrail(file->Trail, assets);
  };
}

Fx::MiscTemplateLoader CatalogMarkerTemplates(const Platform::AssetCatalog& catalog, Fx::PropDrawAssets assets) {
  return [files = &catalog, assets = std::move(assets)](const std::string& address) -> std::optional<Fx::MiscTemplate> {
    const auto file = ReadTemplate<Fx::MarkerTemplateFile>(*files, address, "marker");
    if (!file) return std::nullopt;
    return Fx::BuildMarker(*file, assets);
  };
}

Fx::EffectManagerFactories CatalogEffectFactories(const Platform::AssetCatalog& catalog, Platform::Host::Renderer& renderer,
                                                  const Platform::Host::FrameTime* time) {
  // Registered before the loaders are handed out, since reading a template depends on its type
  // being known.
  Fx::RegisterEffectTemplateTypes();
  // One set of draw assets is made and copied into the three loaders.
  const Fx::PropDrawAssets assets = CatalogEffectDrawAssets(catalog, renderer);
  Platform::Host::Renderer* target = &renderer;
  Fx::EffectManagerFactories factories;
  factories.ParticleSystems = [target, time, load = CatalogParticleTemplates(catalog, assets)](Fx::ParticleManager& parent) {
    return std::make_unique<Fx::ParticleSystemManager>(parent, target, time, load, Fx::NestedTrailsOf(parent));
  };
  factories.Trails = [target, time, load = CatalogTrailTemplates(catalog, assets)](Fx::ParticleManager&) {
    return std::make_unique<Fx::TrailManager>(load, time, target);
  };
  factories.Markers = [target, time, load = CatalogMarkerTemplates(catalog, assets)](Fx::ParticleManager& parent) {
    return std::make_unique<Fx::MiscManager>(load, time, Fx::MarkerParticlesOf(parent), target);
  };
  return factories;
}

}  // namespace VORN::Engine::QVBridge
