#pragma once
// The effect facade's particle-system, trail and marker managers over template loaders that read
// the template files (Animation/Effects/EffectTemplates.h) out of the asset catalogue by address.
// The managers refuse a name that could leave its folder before any address is made; a template
// the catalogue lacks or that does not read is logged as a warning naming its address, and the
// rest of the batch loads. Meshes and textures the templates name are read from the catalogue too.
// The catalogue, the renderer and the frame time are borrowed and must outlive the managers.

#include <memory>
#include <optional>
#include <string>

#include "Animation/Effects/EffectTemplates.h"
#include "Animation/Effects/ParticleManager.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::QVBridge {

// Meshes (glTF binary models, made once per address), textures (images) and materials read from
// `catalog` onto `renderer`, as the prop models read them.
ZQ_AnimationSystem::PropDrawAssets CatalogEffectDrawAssets(const Platform::AssetCatalog& catalog,
                                                           Platform::Host::Renderer& renderer);

// The loaders: the built template at an address, or nothing (logged) when the catalogue has no
// such file or it does not read.
ZQ_AnimationSystem::ParticleTemplateLoader CatalogParticleTemplates(const Platform::AssetCatalog& catalog,
                                                                    ZQ_AnimationSystem::PropDrawAssets assets);
ZQ_AnimationSystem::TrailTemplateLoader CatalogTrailTemplates(const Platform::AssetCatalog& catalog,
                                                              ZQ_AnimationSystem::PropDrawAssets assets);
ZQ_AnimationSystem::MiscTemplateLoader CatalogMarkerTemplates(const Platform::AssetCatalog& catalog,
                                                              ZQ_AnimationSystem::PropDrawAssets assets);

// The facade's factories of the three managers over those loaders, drawing on `renderer` and
// advancing by `time` (none: nothing advances). Makes the asset system know the template types.
ZQ_AnimationSystem::EffectManagerFactories CatalogEffectFactories(const Platform::AssetCatalog& catalog,
                                                                  Platform::Host::Renderer& renderer,
                                                                  const Platform::Host::FrameTime* time);

}  // namespace VORN::Engine::QVBridge
