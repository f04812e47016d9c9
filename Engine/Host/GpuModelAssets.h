#pragma once
// The files drawn models name, read out of the asset catalogue for the GPU animation
// manager's draw hooks: a model's mesh (a glTF binary model: its mesh with each vertex's joint in
// the x of the second texture coordinates, where the animated shaders read it), its colour
// texture (an image the media decoders read) and the mesh effects' materials (a small JSON file
// of the shader name, keywords and properties, as a glTF material's extras hold them; format in
// Animation/Gpu/README.md).
//
// The hooks read at once (the manager builds a model's draw data when its blob is in) and log a
// warning naming the address for a file that is missing or damaged, which then resolves to
// nothing. A mesh is made once per address and kept on the renderer (the manager loading the
// model again gets the same one). The catalogue and the renderer are borrowed and must outlive
// the hooks.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Animation/Gltf/GltfModel.h"
#include "Animation/Effects/QuadBatch.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Animation/Props/PropModelManager.h"
#include "Animation/Sprites/SpriteManager.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::QVBridge {

// The host mesh of a glTF mesh: positions, normals, colours and indices as they are, the first
// joint of each vertex in Uv1.x (the models are skinned rigidly, one joint a vertex).
Platform::Host::MeshData HostMeshOf(const ZQ_AnimationSystem::Gltf::GltfMesh& mesh);

// Resolves a texture address a material file names; 0 for none.
using MaterialTextureResolver = std::function<Platform::Host::TextureId(const std::string& address)>;

// A material file's material named `address`: {"shader": name, "keywords": [..], "properties":
// {name: number or list of 4 numbers}, "textures": {name: address}}. Throws std::runtime_error
// naming the address and the fault (not JSON, no shader, a bad keyword, property or texture). A
// texture is bound through `resolveTexture`; without one, or for an address it does not know,
// the property stays unset.
Platform::Host::Material ParseMaterialFile(std::string_view address, std::string_view text,
                                           const MaterialTextureResolver& resolveTexture = {});

// The hooks over `catalog` drawing on `renderer`.
ZQ_AnimationSystem::GpuDrawAssets CatalogDrawAssets(const Platform::AssetCatalog& catalog, Platform::Host::Renderer& renderer);

// The catalogue's mesh-effect collection (the prop models' looks), or null with a warning naming
// its address when it is missing or damaged.
std::shared_ptr<const ZQ_AnimationSystem::MeshEffectCollection> CatalogMeshEffects(const Platform::AssetCatalog& catalog);

// The same files for the other drawing managers: prop meshes (with their boxes), textures and
// materials for prop models, textures for sprites, material files for flipbooks and beams. Each
// set keeps its own mesh cache; the catalogue and the renderer must outlive the hooks.
ZQ_AnimationSystem::PropDrawAssets CatalogPropAssets(const Platform::AssetCatalog& catalog, Platform::Host::Renderer& renderer);
ZQ_AnimationSystem::SpriteDrawAssets CatalogSpriteAssets(const Platform::AssetCatalog& catalog, Platform::Host::Renderer& renderer);
ZQ_AnimationSystem::EffectMaterialLoader CatalogEffectMaterials(const Platform::AssetCatalog& catalog,
                                                                Platform::Host::Renderer& renderer);

}  // namespace VORN::Engine::QVBridge
