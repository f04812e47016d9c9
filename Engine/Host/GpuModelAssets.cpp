/*
 * Turns asset catalogue files into meshes, textures and materials, and packs the loaders into
 * callback sets for the drawing managers. A mesh request goes through a cache shared by all copies
 * of its hook: the file is read, parsed as glTF, converted and created on the renderer. Texture
 * and material requests read their file anew on each call, and a material resolves its textures
 * through the texture loader. Parsing and decoding report faults by throwing; the loaders catch at
 * the file boundary, log, and return an empty result, so one bad file does not stop its caller.
 */
#include "Engine/Host/GpuModelAssets.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Presentation/Textures/TextureUpload.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace Host = Platform::Host;

// Colours and joints are rebuilt element by element because the host mesh stores them in other
// types; the other arrays are assigned whole. A vertex with joints {3, 0, 0, 0} gets Uv1 {3.0,
// 0.0}, and entries after the first are not read. A mesh without joints or colours leaves the
// matching host array empty.
Host::MeshData HostMeshOf(const ZQ_AnimationSystem::Gltf::GltfMesh& mesh) {
  Host::MeshData data;
  data.Positions = mesh.Positions;
  data.Normals = mesh.Normals;
  data.Uv0 = mesh.Uvs;
  data.Colors.reserve(mesh.Colors.size());
  for (const Platform::Vector4& c : mesh.Colors) data.Colors.push_back({c.x, c.y, c.z, c.w});
  data.Uv1.reserve(mesh.Joints.size());
  for (const auto& joints : mesh.Joints) data.Uv1.push_back({static_cast<float>(joints[0]), 0.0f});
  data.Indices = mesh.Indices;
  return data;
}

// Reads the shader first, then the optional keywords, properties and textures. The first fault
// throws, so a caller never receives a half-filled material.
Host::Material ParseMaterialFile(std::string_view address, std::string_view text, const MaterialTextureResolver& resolveTexture) {
  const auto fail = [address](const std::string& why) {
    return std::runtime_error("the material " + std::string(address) + " " + why);
  };
  // With exceptions turned off, malformed text comes back as a discarded value, so the error
  // thrown below can name the address.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw fail("is not a JSON object");
  const auto shader = json.find("shader");
  if (shader == json.end() || !shader->is_string() || shader->get_ref<const std::string&>().empty())
    throw fail("names no shader");
  Host::Material material(shader->get<std::string>());
  material.SetName(address);
  if (const auto keywords = json.find("keywords"); keywords != json.end()) {
    if (!keywords->is_array()) throw fail("has keywords that are not a list");
    for (const nlohmann::json& keyword : *keywords) {
      // The keyword's type is tested first, because get_ref throws the JSON library's own error on
      // anything but a string. A false from EnableKeyword counts as a bad name.
      if (!keyword.is_string() || !material.EnableKeyword(keyword.get_ref<const std::string&>()))
        throw fail("has a keyword that is not a name of letters, digits and underscores");
    }
  }
  if (const auto properties = json.find("properties"); properties != json.end()) {
    if (!properties->is_object()) throw fail("has properties that are not an object");
    for (const auto& [name, value] : properties->items()) {
      // is_number must come before get<double>, which throws on a string or an object.
      const auto finite = [](const nlohmann::json& v) { return v.is_number() && std::isfinite(v.get<double>()); };
      // The value's shape picks the setter: 0.5 becomes a float, [1, 0, 0, 1] a vector, while [1,
      // 0, 0] or "red" falls through to the throw.
      if (finite(value)) {
        material.SetFloat(name, value.get<float>());
      } else if (value.is_array() && value.size() == 4 && finite(value[0]) && finite(value[1]) && finite(value[2]) &&
                 finite(value[3])) {
        material.SetVector(name, {value[0].get<float>(), value[1].get<float>(), value[2].get<float>(), value[3].get<float>()});
      } else {
        throw fail("has the property " + name + " that is neither a number nor a list of four numbers");
      }
    }
  }
  if (const auto textures = json.find("textures"); textures != json.end()) {
    if (!textures->is_object()) throw fail("has textures that are not an object");
    for (const auto& [name, value] : textures->items()) {
      if (!value.is_string()) throw fail("has the texture " + name + " whose address is not a string");
      // The address type is checked before this skip, so a malformed texture entry is reported
      // even when no resolver was given.
      if (!resolveTexture) continue;
      if (const Host::TextureId texture = resolveTexture(value.get<std::string>()); texture != 0) material.SetTexture(name, texture);
    }
  }
  return material;
}

namespace {

// The meshes made from a catalogue's glTF files, one per address, with their boxes.
struct MeshCache {
  // The box is kept beside the id so that a cache hit needs neither the file nor the vertex
  // positions again.
  struct Entry {
    Host::MeshId Mesh = 0;
    Host::Bounds Box;
  };
  const Platform::AssetCatalog* Files;
  Host::Renderer* Target;
  std::map<std::string, Entry, std::less<>> Made;

  // Empty result for an empty address, a failed read or parse, or a mesh the renderer did not
  // make. None of these is stored, so the next request for that address tries again.
  std::optional<Entry> Load(const std::string& address) {
    if (address.empty()) return std::nullopt;
    // A remembered id counts only while the renderer still has the mesh. Otherwise the file is
    // loaded again and the new entry replaces the stale one.
    if (const auto found = Made.find(address); found != Made.end() && Target->HasMesh(found->second.Mesh)) return found->second;
    try {
      const std::string bytes = Files->ReadFileNow(address);
      // The span only views `bytes`, which therefore has to stay alive while the reader works on
      // it.
      const ZQ_AnimationSystem::Gltf::GltfModel model =
          ZQ_AnimationSystem::Gltf::ReadGltfModel(address, std::as_bytes(std::span(bytes.data(), bytes.size())));
      const Entry entry{Target->CreateMesh(HostMeshOf(model.Mesh)), Host::ComputeBounds(model.Mesh.Positions)};
      if (entry.Mesh == 0) return std::nullopt;
      Made[address] = entry;
      return entry;
    } catch (const std::exception& error) {
      Platform::Log::Warning("The model mesh " + address + " cannot be loaded: " + error.what());
      return std::nullopt;
    }
  }
};

// Keeps no cache: each call of the returned function reads, decodes and uploads again. The
// function outlives this call, so it holds plain pointers to the catalogue and the renderer.
std::function<Host::TextureId(const std::string&)> TextureLoader(const Platform::AssetCatalog& catalog, Host::Renderer& renderer) {
  const Platform::AssetCatalog* files = &catalog;
  Host::Renderer* target = &renderer;
  return [files, target](const std::string& address) -> Host::TextureId {
    if (address.empty()) return 0;
    try {
      const std::shared_ptr<Texture2D> texture = DecodeImage(files->ReadFileNow(address));
      // A null image is turned into an exception so that it shares the warning and the 0 result
      // with a failed read.
      if (!texture) throw std::runtime_error("it is not an image the decoders read");
      return Presentation::UploadTexture(*target, *texture);
    } catch (const std::exception& error) {
      Platform::Log::Warning("The model texture " + address + " cannot be loaded: " + error.what());
      return 0;
    }
  };
}

// A texture that resolves to 0 does not fail the material, which is returned with that property
// unset. Only a fault in the material file itself gives an empty result.
std::function<std::optional<Host::Material>(const std::string&)> MaterialLoader(const Platform::AssetCatalog& catalog,
                                                                                 MaterialTextureResolver textures) {
  const Platform::AssetCatalog* files = &catalog;
  return [files, textures = std::move(textures)](const std::string& address) -> std::optional<Host::Material> {
    try {
      return ParseMaterialFile(address, files->ReadFileNow(address), textures);
    } catch (const std::exception& error) {
      Platform::Log::Warning("The material " + address + " cannot be loaded: " + error.what());
      return std::nullopt;
    }
  };
}

}  // namespace

ZQ_AnimationSystem::GpuDrawAssets CatalogDrawAssets(const Platform::AssetCatalog& catalog, Host::Renderer& renderer) {
  ZQ_AnimationSystem::GpuDrawAssets assets;
  // A model's mesh is made once per address, however often the manager loads the model again.
  auto meshes = std::make_shared<MeshCache>(MeshCache{&catalog, &renderer, {}});
  // The lambda owns the cache through the shared pointer, so copies of the hook use the same
  // entries and the cache lives as long as the last copy.
  assets.LoadMesh = [meshes](const std::string& address) -> Host::MeshId {
    const std::optional<MeshCache::Entry> entry = meshes->Load(address);
    return entry ? entry->Mesh : 0;
  };
  assets.LoadTexture = TextureLoader(catalog, renderer);
  // LoadTexture has to be assigned before this line, because the material loader takes a copy of
  // it. Replacing assets.LoadTexture later would not change how materials find their textures.
  assets.LoadMaterial = MaterialLoader(catalog, assets.LoadTexture);
  return assets;
}

std::shared_ptr<const ZQ_AnimationSystem::MeshEffectCollection> CatalogMeshEffects(const Platform::AssetCatalog& catalog) {
  using Collection = ZQ_AnimationSystem::MeshEffectCollection;
  const std::string address(Collection::AssetPath);
  try {
    // The cast gives null when the file holds another kind of object, and the check below sends
    // that down the same warning path as a failed read.
    auto collection = std::dynamic_pointer_cast<const Collection>(Collection::FromFile(catalog.ReadFileNow(address)));
    if (!collection) throw std::runtime_error("it is not a mesh-effect collection");
    return collection;
  } catch (const std::exception& error) {
    Platform::Log::Warning("The mesh effects " + address + " cannot be loaded: " + error.what());
    return nullptr;
  }
}

ZQ_AnimationSystem::PropDrawAssets CatalogPropAssets(const Platform::AssetCatalog& catalog, Host::Renderer& renderer) {
  ZQ_AnimationSystem::PropDrawAssets assets;
  auto meshes = std::make_shared<MeshCache>(MeshCache{&catalog, &renderer, {}});
  // Unlike the model hook, which answers 0, this one reports failure as an empty optional and
  // passes the box along with the mesh.
  assets.LoadMesh = [meshes](const std::string& address) -> std::optional<ZQ_AnimationSystem::PropMesh> {
    const std::optional<MeshCache::Entry> entry = meshes->Load(address);
    if (!entry) return std::nullopt;
    return ZQ_AnimationSystem::PropMesh{entry->Mesh, entry->Box};
  };
  assets.LoadTexture = TextureLoader(catalog, renderer);
  assets.LoadMaterial = MaterialLoader(catalog, assets.LoadTexture);
  return assets;
}

ZQ_AnimationSystem::SpriteDrawAssets CatalogSpriteAssets(const Platform::AssetCatalog& catalog, Host::Renderer& renderer) {
  ZQ_AnimationSystem::SpriteDrawAssets assets;
  assets.LoadTexture = TextureLoader(catalog, renderer);
  return assets;
}

ZQ_AnimationSystem::EffectMaterialLoader CatalogEffectMaterials(const Platform::AssetCatalog& catalog, Host::Renderer& renderer) {
  return MaterialLoader(catalog, TextureLoader(catalog, renderer));
}

}  // namespace VORN::Engine::QVBridge
