// Level resource loading: the sounds, atlases, sprites and fonts the triggers name, the custom
// images and sounds a level brings, the actors' resources in six stages, font overrides and the
// build pipeline's checks of talking heads and music.
//
// Custom media are outside input, bounded as a level folder's are (Engine/Data/Loading/MediaLimits.h):
// an image is refused beyond MaxCustomImageBytes or MaxCustomImageSide pixels a side, a sound
// beyond MaxCustomSoundBytes or without one of the extensions ".wav", ".ogg" and ".mp3", and all
// of them together with the level's folder media beyond MaxCustomMediaDecodedBytes decoded;
// sounds are decoded from memory (no file is written).
// Asset keys built from level text are looked up in the catalogue by exact address or label
// only, never mapped onto the file system.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Animation/Beams/LineAnimationManager.h"
#include "Animation/Effects/ParticleManager.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Animation/Props/PropModelManager.h"
#include "Animation/Sprites/SpriteManager.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Presentation/Textures/TextureUpload.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/Asset.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Simulation;

namespace {

std::string FileStem(std::string_view name) { return std::filesystem::path(std::string(name)).stem().string(); }

std::string Extension(std::string_view name) { return std::filesystem::path(std::string(name)).extension().string(); }

// The sprite images of the level's own images among `names`, uploaded to `renderer`: sized by
// the image's pixels per unit (1 x 1 without one), showing the image's rectangle of its texture.
// An image the renderer refuses is left out (the catalogue's sprite of the name, if any, shows).
std::map<std::string, ZQ_AnimationSystem::SpriteImage> LevelSpriteImages(
    const std::map<std::string, std::shared_ptr<Sprite>>& loaded, const std::vector<std::string>& names,
    Platform::Host::Renderer& renderer) {
  std::map<std::string, ZQ_AnimationSystem::SpriteImage> images;
  for (const std::string& name : names) {
    const auto found = loaded.find(name);
    if (found == loaded.end() || !found->second || !found->second->Texture) continue;
    const Sprite& sprite = *found->second;
    const Texture2D& texture = *sprite.Texture;
    ZQ_AnimationSystem::SpriteImage image;
    image.Name = name;
    image.Texture = Presentation::UploadTexture(renderer, texture);
    if (image.Texture == 0) {
      Platform::Log::Error("Custom image with name \"" + name + " (Sprite)\" cannot be loaded.");
      continue;
    }
    const SpriteRect& rect = sprite.Rect;
    const bool hasRect = rect.Width > 0.0f && rect.Height > 0.0f && std::isfinite(rect.Width) && std::isfinite(rect.Height);
    if (hasRect && sprite.PixelsPerUnit > 0.0f && std::isfinite(sprite.PixelsPerUnit))
      image.Size = {rect.Width / sprite.PixelsPerUnit, rect.Height / sprite.PixelsPerUnit};
    if (hasRect && texture.Width > 0 && texture.Height > 0) {
      const float width = static_cast<float>(texture.Width), height = static_cast<float>(texture.Height);
      image.UvRect = {rect.X / width, rect.Y / height, rect.Width / width, rect.Height / height};
    }
    images.emplace(name, image);
  }
  return images;
}

const NamedAddresses& Empty() {
  static const NamedAddresses none;
  return none;
}

std::vector<std::string> ToVector(const google::protobuf::RepeatedPtrField<std::string>& list) {
  return {list.begin(), list.end()};
}

}  // namespace

Platform::Routine VORNPlayer::LoadResourcesUsedByTriggers(const Sim::SharedData& sharedData) {
  if (sharedData.TriggerSettings == nullptr) co_return;
  const auto& settings = *sharedData.TriggerSettings;
  // Sounds: one batch; each clip that loads is kept under its address.
  if (settings.used_sound_assets_size() > 0) {
    std::vector<std::string> addresses = ToVector(settings.used_sound_assets());
    if (m_scene.Sound != nullptr) addresses = m_scene.Sound->ResolveSoundPath(addresses);
    co_await VivideUtil::LoadAssetAsync<AudioClip>(
        addresses, [this](const Platform::LocationList& locations, const std::vector<std::shared_ptr<AudioClip>>& clips) {
          for (std::size_t i = 0; i < locations.size() && i < clips.size(); ++i)
            if (clips[i]) m_resources.UsedSoundClips[locations[i].InternalId] = clips[i];
        });
  }
  // Atlases: the same.
  if (settings.used_atlas_assets_size() > 0) {
    co_await VivideUtil::LoadAssetAsync<Platform::Asset>(
        ToVector(settings.used_atlas_assets()),
        [this](const Platform::LocationList& locations, const std::vector<std::shared_ptr<Platform::Asset>>& atlases) {
          for (std::size_t i = 0; i < locations.size() && i < atlases.size(); ++i)
            if (atlases[i]) m_resources.UsedAtlases[locations[i].InternalId] = atlases[i];
        });
  }
  const ResourceCollection* collection = Resources;
  // Sprites: those of the used units first (in the order first met), then the listed ones.
  if (settings.used_sprite_assets_size() > 0) {
    std::vector<std::string> names;
    std::set<std::string, std::less<>> seen;
    const std::set<std::string, std::less<>> usedUnits(settings.used_units().begin(), settings.used_units().end());
    if (sharedData.ProtoData)
      for (const auto& entry : sharedData.ProtoData->units()) {
        if (!usedUnits.contains(entry.key())) continue;
        for (const std::string& sprite : entry.value().dependent_sprite_assets())
          if (!sprite.empty() && seen.insert(sprite).second) names.push_back(sprite);
      }
    for (const std::string& sprite : settings.used_sprite_assets()) names.push_back(sprite);
    for (const std::string& name : names) {
      const std::optional<std::string> address = (collection ? collection->Sprites : Empty()).Find(name);
      if (!address) {
        Platform::Log::Error("Failed to load used sprite asset <" + name + ">. Asset does not exist.");
        continue;
      }
      // Built outside the co_await expression: g++ 12 destroys a temporary that holds a string
      // there twice.
      VivideUtil::AssetCallback<Sprite> keep = [this, name](std::shared_ptr<Sprite> sprite) {
        if (sprite) m_resources.LoadedSprites[name] = std::move(sprite);
      };
      co_await VivideUtil::LoadAsset<Sprite>(*address, std::move(keep));
    }
  }
  // Fonts: a name the catalogue lacks is skipped silently.
  for (const std::string& font : settings.used_font_assets()) {
    const std::optional<std::string> address = (collection ? collection->Fonts : Empty()).Find(font);
    if (!address) continue;
    // The callbacks are built outside the co_await expressions (see the sprites above).
    VivideUtil::AssetCallback<Platform::Asset> keepFont = [this, font](std::shared_ptr<Platform::Asset> asset) {
      if (!asset) return;
      m_resources.UsedFontMaterials[font + " Material"] = asset;
      m_resources.UsedFontAssets[font] = std::move(asset);
    };
    co_await VivideUtil::LoadAsset<Platform::Asset>(*address, std::move(keepFont));
    std::string outline = *address;
    if (outline.ends_with(".asset")) outline.resize(outline.size() - 6);
    outline += " Outline.mat";
    VivideUtil::AssetCallback<Platform::Asset> keepOutline = [this, font](std::shared_ptr<Platform::Asset> material) {
      if (material) m_resources.UsedFontMaterials[font + " Outline"] = std::move(material);
    };
    co_await VivideUtil::LoadAsset<Platform::Asset>(std::move(outline), std::move(keepOutline));
  }
}

void VORNPlayer::LoadCustomImageSprites(const Sim::SharedData& sharedData) {
  // One budget for the level: what its folder's media decoded to is taken first.
  MediaBudget budget;
  for (const auto& [name, asset] : sharedData.CustomAssets) {
    if (const auto* sprite = std::get_if<std::shared_ptr<Sprite>>(&asset); sprite && *sprite && (*sprite)->Texture)
      budget.TakeDecoded(DecodedBytes(*(*sprite)->Texture));
    else if (const auto* clip = std::get_if<std::shared_ptr<AudioClip>>(&asset); clip && *clip)
      budget.TakeDecoded(DecodedBytes(**clip));
  }
  for (const auto& [key, bytes] : sharedData.CustomAssetsRawData) {
    const std::string shown = key.Name + (key.Type == CustomAssetType::Image ? " (Sprite)" : " (AudioClip)");
    if (key.Type == CustomAssetType::Image) {
      try {
        if (bytes.size() > MaxCustomImageBytes)
          throw MediaBoundError("the file is larger than " + std::to_string(MaxCustomImageBytes >> 20) + " MiB (MaxCustomImageBytes)");
        std::shared_ptr<Texture2D> texture = DecodeImage(bytes, LevelImageBounds(budget));
        m_resources.LoadedSprites[FileStem(key.Name)] = ConvertCustomImageToSprite(std::move(texture));
      } catch (const MediaBoundError& error) {
        Platform::Log::Error("Custom image with name \"" + shown + "\" cannot be loaded: " + error.what());
      } catch (const MediaDecodeError&) {
        Platform::Log::Error("Custom image with name \"" + shown + "\" cannot be loaded.");
      }
      continue;
    }
    // A sound: decoded from memory, of an allowed kind and within the bound.
    const std::optional<AudioType> type = AudioTypeFromExtension(Extension(key.Name));
    try {
      if (!type) throw MediaDecodeError("not a .wav, .ogg or .mp3 sound");
      if (bytes.size() > MaxCustomSoundBytes)
        throw MediaBoundError("the file is larger than " + std::to_string(MaxCustomSoundBytes >> 20) + " MiB (MaxCustomSoundBytes)");
      m_resources.UsedSoundClips[FileStem(key.Name)] = DecodeAudio(bytes, type, &budget);
    } catch (const MediaDecodeError& error) {
      Platform::Log::Error("Custom sound with name \"" + shown + "\" cannot be loaded: " + error.what());
    }
  }
}

void VORNPlayer::LoadSpritesFromFetchable(const Sim::SharedData& sharedData) {
  for (const auto& [name, asset] : sharedData.CustomAssets) {
    if (const auto* sprite = std::get_if<std::shared_ptr<Sprite>>(&asset); sprite && *sprite) {
      m_resources.LoadedSprites[name] = *sprite;
    } else if (const auto* clip = std::get_if<std::shared_ptr<AudioClip>>(&asset); clip && *clip) {
      m_resources.UsedSoundClips[name] = *clip;
    } else {
      Platform::Log::Error("Unhandled custom asset type \"null\" for \"" + name + "\".");
    }
  }
}

Platform::Routine VORNPlayer::LoadUsedResources(Sim::SharedData& sharedData, Clock::time_point& stopwatch) {
  using Type = Sim::ActorResourceType;
  const ResourceCollection collection = Resources ? *Resources : ResourceCollection{};
  Sim::SharedData::AvailableData available;
  available.GpuAnimationNames.insert(collection.GpuAnimations.Names.begin(), collection.GpuAnimations.Names.end());
  available.ParticleAnimationNames.insert(collection.Particles.Names.begin(), collection.Particles.Names.end());
  available.BeamAnimationNames.insert(collection.Beams.Names.begin(), collection.Beams.Names.end());
  available.PropModelNames.insert(collection.Props.Names.begin(), collection.Props.Names.end());
  available.SoundNames.insert(collection.Sounds.Names.begin(), collection.Sounds.Names.end());
  for (const NamedAddresses* sprites : {&collection.Sprites, &collection.AtlasSprites, &collection.AnimatedSprites})
    available.WorldSpaceSpriteNames.insert(sprites->Names.begin(), sprites->Names.end());
  sharedData.Available = available;

  const auto& used = sharedData.UsedResources();
  const auto namesToLoad = [&](Type type, const Sim::NameSet& names, bool orLoadedSprite = false) {
    std::vector<std::string> list;
    const auto found = used.find(type);
    if (found == used.end()) return list;
    for (const std::string& name : found->second)
      if (names.contains(name) || (orLoadedSprite && m_resources.LoadedSprites.contains(name))) list.push_back(name);
    return list;
  };
  const auto stage = [&](std::string_view doneLine, TimeSpan* field) {
    VivideUtil::LogTiming(doneLine);
    AddProgress(LOADING_ART_STAGE);
    if (field != nullptr) *field = Record(stopwatch);
  };

  // 1. Unit models (the GPU animation manager loads them once it exists).
  LoadingStatus = "Loading animations";
  stopwatch = Clock::now();
  const std::vector<std::string> units = namesToLoad(Type::GpuAnimation, available.GpuAnimationNames);
  VivideUtil::LogTiming("====> Loading gpu animations {0}/{1}", units.size(), collection.GpuAnimations.Names.size());
  if (m_scene.GpuAnimation != nullptr && m_scene.Time != nullptr && !units.empty())
    co_await m_scene.GpuAnimation->ASyncLoadUnits(units);
  stage("Finish loading gpu animtions", &m_loadTimeData.GpuAnimation);
  // 2. Particles.
  LoadingStatus = "Loading particles";
  stopwatch = Clock::now();
  const std::vector<std::string> particles = namesToLoad(Type::ParticleAnimation, available.ParticleAnimationNames);
  VivideUtil::LogTiming("====> Loading particle animations {0}/{1}", particles.size(), collection.Particles.Names.size());
  if (m_scene.Particles != nullptr && !particles.empty()) co_await m_scene.Particles->ASyncLoadUnits(particles);
  stage("Finish loading particle animations", &m_loadTimeData.Particle);
  // 3. Beams.
  stopwatch = Clock::now();
  const std::vector<std::string> beams = namesToLoad(Type::BeamAnimation, available.BeamAnimationNames);
  VivideUtil::LogTiming("====> Loading beam animations {0}/{1}", beams.size(), collection.Beams.Names.size());
  if (m_scene.Beams != nullptr && !beams.empty()) co_await m_scene.Beams->ASyncLoadUnits(beams);
  stage("Finish loading  beam animations", &m_loadTimeData.Beam);
  // 4. and 5. Prop models and world-space sprites, timed together.
  LoadingStatus = "Loading Prop used as unit models";
  stopwatch = Clock::now();
  const std::vector<std::string> props = namesToLoad(Type::PropModel, available.PropModelNames);
  VivideUtil::LogTiming("====> Loading prop model {0}/{1}", props.size(), collection.Props.Names.size());
  if (m_scene.Props != nullptr && !props.empty()) co_await m_scene.Props->ASyncLoadUnits(props);
  VivideUtil::LogTiming("Finish loading prop model");
  const std::vector<std::string> sprites = namesToLoad(Type::Sprite, available.WorldSpaceSpriteNames, true);
  if (m_scene.Sprites != nullptr && !sprites.empty()) {
    // The level's own images first: they win over the catalogue's sprites of their names.
    if (m_scene.Renderer != nullptr)
      m_scene.Sprites->GetCustomSprites(LevelSpriteImages(m_resources.LoadedSprites, sprites, *m_scene.Renderer));
    co_await m_scene.Sprites->AsyncLoadUnits(sprites);
  }
  stage("Finish loading world space sprites", &m_loadTimeData.PropModel);
  // 6. Sound effects.
  LoadingStatus = "Loading sound effects";
  stopwatch = Clock::now();
  const std::vector<std::string> sounds = namesToLoad(Type::Sound, available.SoundNames);
  VivideUtil::LogTiming("====> Loading sound assets {0}/{1}", sounds.size(), collection.Sounds.Names.size());
  if (m_scene.Sound != nullptr) co_await m_scene.Sound->AsyncLoadAssets(sounds, m_resources.UsedSoundClips);
  stage("Finish loading sound assets", &m_loadTimeData.Sound);
}

Platform::Routine VORNPlayer::LoadOverrideFontSettings() {
  const LevelSource* source = OverridingLevelSource ? &*OverridingLevelSource : nullptr;
  if (source == nullptr || !source->OverrideFontData || Resources == nullptr) co_return;
  using Platform::LocalizationManager;
  const std::string language = LocalizationManager::CurrentLanguage();
  // The source to patch sits at the current language's position in the package's languages.
  std::shared_ptr<Platform::LanguageSource> patched;
  {
    const std::vector<std::string> languages = LocalizationManager::GetAllLanguages();
    const auto at = std::find(languages.begin(), languages.end(), language);
    const std::vector<std::shared_ptr<Platform::LanguageSource>> sources = LocalizationManager::Sources();
    const auto index = static_cast<std::size_t>(at - languages.begin());
    if (at != languages.end() && index < sources.size()) patched = sources[index];
  }
  for (const auto& [fontLanguage, font] : *source->OverrideFontData) {
    if (fontLanguage != language) continue;
    const std::optional<std::string> address = Resources->Fonts.Find(font);
    if (!address) continue;
    // The font, which is its own material: the speech-bubble term names it.
    std::shared_ptr<Platform::Asset> fontAsset;
    co_await VivideUtil::LoadAsset<Platform::Asset>(*address, [&fontAsset](std::shared_ptr<Platform::Asset> asset) { fontAsset = std::move(asset); });
    if (patched && fontAsset) {
      if (auto name = patched->Translate("SpeechBubbleFont", language)) fontAsset->Name = std::move(*name);
      patched->AddAsset(fontAsset);
    }
    // Its outline material: the default-font term names it.
    std::string outline = *address;
    if (outline.ends_with(".asset")) outline.resize(outline.size() - 6);
    std::shared_ptr<Platform::Asset> material;
    co_await VivideUtil::LoadAsset<Platform::Asset>(outline + " Outline.mat",
                                                    [&material](std::shared_ptr<Platform::Asset> asset) { material = std::move(asset); });
    if (patched && material) {
      if (auto name = patched->Translate("DefaultFont", language)) material->Name = std::move(*name);
      patched->AddAsset(material);
      LocalizationManager::UpdateSources();
    }
  }
}

Platform::Routine VORNPlayer::PreloadBigheadAssetsForBuildPipeline(const Sim::SharedData& sharedData) {
  if (!PreloadBigheadAssets) co_return;
  // The names in quotes that start "bighead_" and go on with letters, digits and underscores,
  // scanned by hand (no pattern engine recursing over outside text).
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  constexpr std::string_view prefix = "\"bighead_";
  for (const auto& [key, text] : sharedData.ScriptData) {
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
      std::size_t end = at + prefix.size();
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      if (end >= text.size() || text[end] != '"') continue;
      std::string name = text.substr(at + 1, end - at - 1);
      if (seen.insert(name).second) names.push_back(std::move(name));
    }
  }
  for (const std::string& name : names) {
    Platform::Log::Info("Preload bighead " + name + ".");
    std::shared_ptr<Platform::ObjectTemplate> loaded;
    co_await VivideUtil::LoadAsset<Platform::ObjectTemplate>(
        "Assets/Bundles/UI/Images/TalkingHeads/" + name + std::string(Platform::ObjectTemplate::FileExtension),
        [&loaded](std::shared_ptr<Platform::ObjectTemplate> asset) { loaded = std::move(asset); });
    if (!loaded) throw std::runtime_error("Failed to load the talking-head asset \"" + name + "\".");
  }
}

Platform::Routine VORNPlayer::PreloadMusicAssetsForBuildPipeline(const Sim::SharedData& sharedData) {
  if (!PreloadMusicAssets || Resources == nullptr) co_return;
  std::set<std::string, std::less<>> music{std::string(DefaultMusic)};
  if (sharedData.MusicSettings != nullptr) music.insert(sharedData.MusicSettings->music_names().begin(), sharedData.MusicSettings->music_names().end());
  const NamedAddresses& sounds = Resources->Sounds;
  for (std::size_t i = 0; i < sounds.Names.size() && i < sounds.Addresses.size(); ++i) {
    if (!music.contains(sounds.Names[i])) continue;
    const std::string& address = sounds.Addresses[i];
    Platform::Log::Info("Preload music " + address + ".");
    std::shared_ptr<AudioClip> clip;
    co_await VivideUtil::LoadAsset<AudioClip>(address, [&clip](std::shared_ptr<AudioClip> loaded) { clip = std::move(loaded); });
    if (!clip) throw std::runtime_error("Failed to load music \"" + address + "\".");
  }
}

}  // namespace VORN::Engine::QVBridge
