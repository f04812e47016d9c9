/*
 * Gathers the images, sounds and scripts of a published bundle and turns them into bytes or files.
 * CollectPublishedMedia walks the dependencies of one level and fills its maps in that order,
 * leaving images and sounds as Base64 text for DecodeCustomAssetsRawData to decode.
 * WritePublishedModuleFiles works on a single module without the walk, and checks each name before
 * it builds a path from it. A bad entry is logged and skipped, and the work goes on with the next.
 */
#include "Engine/Data/Loading/PublishedMedia.h"

#include <fstream>
#include <set>
#include <system_error>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "platform/log/Log.h"
#include "vorn/engine/publish.pb.h"

namespace VORN::Engine::QVBridge {

namespace {

using vorn::engine::proto::PublishedBundle;
using vorn::engine::proto::PublishedModule;

const char* KindName(CustomAssetType type) { return type == CustomAssetType::Image ? "image" : "sound"; }

// Package and name must both match, and the first match wins. The pointer refers into the bundle,
// which must outlive it unchanged.
const PublishedModule* FindModule(const PublishedBundle& bundle, const std::string& package, const std::string& name) {
  for (const PublishedModule& module : bundle.modules()) {
    if (module.module() == package && module.name() == name) return &module;
  }
  return nullptr;
}

// A walk that appends a module after its dependencies. A key is marked before the recursion, which
// ends cycles: if A needs B and B needs A, starting at A gives the order B, A.
void Collect(const PublishedBundle& bundle, const std::string& package, const std::string& name, std::set<std::string>& seen,
             std::vector<const PublishedModule*>& order, int depth) {
  const std::string key = SharedDataExtensions::GetModuleKey(package, name);
  if (!seen.insert(key).second) return;
  // The level itself has depth 0, so a module MaxModuleDepth steps below it is still taken. This
  // bounds the recursion on long dependency chains.
  if (depth > MaxModuleDepth) {
    Platform::Log::Error("Module " + key + " is skipped: dependencies nest deeper than " + std::to_string(MaxModuleDepth) + " modules.");
    return;
  }
  const PublishedModule* module = FindModule(bundle, package, name);
  if (!module) {
    Platform::Log::Error("Module " + key + " is not in the published package.");
    return;
  }
  if (module->data().has_settings()) {
    const auto& settings = module->data().settings();
    for (const auto& dependency : settings.registry_dependencies()) {
      for (const auto& info : bundle.packages()) {
        if (info.identifier() != dependency.identifier()) continue;
        Collect(bundle, info.identifier() + "@" + info.version(), info.entry(), seen, order, depth + 1);
        break;
      }
    }
    // These dependencies belong to the same package as the module naming them. They come after the
    // registry ones, so on an equal file name their media replace those first reached through the
    // registry.
    for (const std::string& dependency : settings.dependencies()) Collect(bundle, package, dependency, seen, order, depth + 1);
  }
  order.push_back(module);
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A plain file name: no separator, not "." or "..", not absolute, no drive.
bool IsPlainFileName(std::string_view name) { return SharedDataExtensions::IsSafeName(name); }

// A failure to create the folders is not tested here; it shows when the stream cannot open the
// file. The stream is closed before it is tested, so that a failed flush of buffered bytes counts
// as well.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    Platform::Log::Error("Cannot write " + path.generic_string());
    return false;
  }
  return true;
}

}  // namespace

// The order from Collect decides who wins: if a dependency and the level both bring "a.png", the
// level's text is stored last and stays.
PublishedMedia CollectPublishedMedia(const PublishedBundle& bundle, const std::string& level) {
  std::set<std::string> seen;
  std::vector<const PublishedModule*> order;
  Collect(bundle, "", level, seen, order, 0);
  PublishedMedia media;
  for (const PublishedModule* module : order) {
    // Keyed by the file name as the package gives it: the level host names the sprite or clip
    // after its stem and decodes a sound by its extension.
    for (const auto& image : module->image_data().images()) {
      media.CustomAssetsRawData[{image.name(), CustomAssetType::Image}] = image.data();
    }
    for (const auto& audio : module->audio_data().audios()) {
      media.CustomAssetsRawData[{audio.name(), CustomAssetType::Audio}] = audio.data();
    }
    // Without this test, operator[] below would create an empty list for a module that has no
    // scripts.
    if (module->additional_scripts_data().additional_scripts_size() == 0) continue;
    ScriptList& scripts = media.AdditionalScripts[module->name()];
    for (const auto& script : module->additional_scripts_data().additional_scripts()) {
      std::string name = script.name();
      // 8 is the length of ".lua.txt": "init.lua.txt" becomes "init", while "init.lua" is kept
      // whole.
      if (EndsWith(name, ".lua.txt")) name.resize(name.size() - 8);
      scripts.emplace_back(std::move(name), script.data());
    }
  }
  return media;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Four characters carry three bytes. A rest of two gives one byte and a rest of three gives two,
  // but a single character has just 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value(c);
    // Spaces and line breaks have no value either, so text containing them is refused.
    if (v < 0) return std::nullopt;
    // Old bits need no clearing, because at most 12 low bits are in use and the rest shift out of
    // the unsigned value. For "TQ": 19 * 64 + 16 = 1232 with 12 bits, and 1232 >> 4 = 77, the byte
    // "M"; the 4 bits left are dropped.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::map<CustomAssetKey, std::string> DecodeCustomAssetsRawData(const std::map<CustomAssetKey, std::string>& raw) {
  std::map<CustomAssetKey, std::string> decoded;
  for (const auto& [key, text] : raw) {
    std::optional<std::string> bytes = DecodeBase64(text);
    if (!bytes) {
      Platform::Log::Error(std::string("Custom ") + KindName(key.Type) + " " + key.Name + " is skipped: its data is not valid Base64.");
      continue;
    }
    // Empty text decodes to no bytes and still gets an entry.
    decoded[key] = std::move(*bytes);
  }
  return decoded;
}

int WritePublishedModuleFiles(const PublishedModule& module, const std::filesystem::path& moduleFolder) {
  int written = 0;
  auto refuse = [&](const char* kind, const std::string& name) {
    Platform::Log::Error(std::string("Refused to write the ") + kind + " '" + name + "' of module " + module.name() +
                         ": not a plain file name.");
  };
  for (const auto& image : module.image_data().images()) {
    std::string name = image.name();
    // Cut so that ".png" can be added once: "a.png" and "a.jpg" both become "a". The bytes are
    // written as decoded, with no image conversion. Case matters, so "a.PNG" is not cut.
    if (EndsWith(name, ".png") || EndsWith(name, ".jpg")) name.resize(name.size() - 4);
    // The cut name is checked too, because cutting can spoil a good one: ".png" becomes empty and
    // "...png" becomes "..".
    if (!IsPlainFileName(image.name()) || !IsPlainFileName(name)) {
      refuse("image", image.name());
      continue;
    }
    std::optional<std::string> bytes = DecodeBase64(image.data());
    if (!bytes) {
      Platform::Log::Error("Refused to write the image '" + image.name() + "' of module " + module.name() + ": its data is not valid Base64.");
      continue;
    }
    if (WriteFile(moduleFolder / "Assets" / "Images" / (name + ".png"), *bytes)) ++written;
  }
  for (const auto& audio : module.audio_data().audios()) {
    if (!IsPlainFileName(audio.name())) {
      refuse("sound", audio.name());
      continue;
    }
    std::optional<std::string> bytes = DecodeBase64(audio.data());
    if (!bytes) {
      Platform::Log::Error("Refused to write the sound '" + audio.name() + "' of module " + module.name() + ": its data is not valid Base64.");
      continue;
    }
    if (WriteFile(moduleFolder / "Assets" / "Sounds" / audio.name(), *bytes)) ++written;
  }
  for (const auto& script : module.additional_scripts_data().additional_scripts()) {
    if (!IsPlainFileName(script.name())) {
      refuse("script", script.name());
      continue;
    }
    // Scripts are plain data, not Base64, and keep their full name here, including a ".lua.txt"
    // that CollectPublishedMedia would remove.
    if (WriteFile(moduleFolder / "Assets" / "Scripts" / script.name(), script.data())) ++written;
  }
  return written;
}

}  // namespace VORN::Engine::QVBridge
