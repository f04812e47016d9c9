// Published level packages. DecodeProject of a 10 MB and a 50 MB bundle (zip, signature check,
// decrypt, inflate, protobuf JSON parse, re-encode as the cache, cache write), against the same
// steps done bare on the same bytes with the same libraries; goal within 1.2x. LoadProject of the
// cache against DecodeProject of the same project; goal at least 3x faster. PlayProjectLevel of
// a level in a 200-module bundle against copying the bundle; goal within 2x.

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <fstream>
#include <random>
#include <string>
#include <nlohmann/json.hpp>

#include "Engine/Host/VORNPlayer.h"
#include "Shell/Levels/PackageFormat.h"
#include "Shell/Levels/PackageZip.h"
#include "Shell/Levels/PlatformManager.h"
#include "platform/codec/Streams.h"
#include "platform/assets/ContentSignature.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/scene/SceneWorld.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "vorn/engine/publish.pb.h"

namespace {

namespace fs = std::filesystem;
using VORN::BrackMoor::PlatformManager;
namespace Packages = VORN::BrackMoor::Packages;
namespace Codec = VORN::Platform::Codec;

// Discards each message, which keeps log output out of the timings. The log gets this sink by
// address, so SetSink(nullptr) has to run before the object dies.
class Silent final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

// An Ed25519 key pair in memory: the package signer of the benchmark.
struct Signer {
  // Has to start as null: EVP_PKEY_keygen allocates a new key only when the pointer it is given
  // holds null. The destructor frees that key.
  EVP_PKEY* key = nullptr;
  Signer() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
  }
  ~Signer() { EVP_PKEY_free(key); }
  // The length goes in as the buffer's capacity and comes back as the bytes written. An Ed25519
  // public key is 32 raw bytes, so the result has 64 hex digits.
  std::string PublicHex() const {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &length);
    return VORN::Platform::ToHex(std::string_view(reinterpret_cast<const char*>(raw), length));
  }
  std::string Sign(std::string_view text) const {
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so the digest argument stays null, and the text has to go
    // through the one-shot EVP_DigestSign instead of piecewise updates.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EVP_MD_CTX_free(context);
    return VORN::Platform::ToHex(std::string_view(reinterpret_cast<const char*>(signature), length));
  }
};

// A bundle of about `megabytes` of JSON: modules with terrain text and base64 images of mixed
// bytes (text repeats a little, images not at all), as published levels carry.
vorn::engine::proto::PublishedBundle Bundle(int megabytes) {
  vorn::engine::proto::PublishedBundle bundle;
  // The fixed seed gives the same bundle for the same size on every call, so the decode through
  // the manager and the bare one work on equal content.
  std::mt19937 random(7);
  // A module carries 128 KiB of terrain and a 96 KiB image that base64 grows by a third to 128
  // KiB, so four modules make about 1 MiB: an argument of 10 gives 40 modules. Escaping the
  // terrain's quotes in JSON adds a little more.
  const int modules = megabytes * 4;
  for (int m = 0; m < modules; ++m) {
    auto* module = bundle.add_modules();
    module->set_name("Module" + std::to_string(m));
    module->mutable_data()->mutable_settings()->set_identifier("m" + std::to_string(m));
    std::string terrain;
    while (terrain.size() < 128 * 1024) terrain += "{\"x\":" + std::to_string(random() % 1000) + ",\"h\":" + std::to_string(random() % 97) + "},";
    module->set_terrain(terrain);
    std::string image(96 * 1024, '\0');
    // Keeps the low eight bits of each draw. Such noise leaves the inflate step little to gain
    // beyond the redundancy of base64 itself.
    for (char& c : image) c = static_cast<char>(random());
    auto* picture = module->mutable_image_data()->add_images();
    picture->set_name("p.png");
    picture->set_data(Packages::EncodeBase64(image));
  }
  bundle.set_entry_point("Module0");
  return bundle;
}

// Puts a signed package of the wanted size in memory, with deployment settings that accept it. The
// benchmarks build it before their loops, so generating, packing and signing are not timed.
struct Fixture {
  explicit Fixture(int megabytes) {
    VORN::Platform::Log::SetSink(&silent);
    VORN::Platform::DeploymentSettings settings;
    settings.PackageKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    // Each fixture generates a new key pair, so its own public key has to be applied before its
    // package is decoded; with the key of another fixture the signature check would fail.
    settings.PackagePublicKey = signer.PublicHex();
    PlatformManager::ApplyDeployment(settings);
    // Read only after ApplyDeployment, so that the package is encrypted with the key that belongs
    // to the settings just applied.
    key = PlatformManager::BrackMoor2AesKey();
    package = Packages::MakePackage(Bundle(megabytes), 1, key, iv, [this](std::string_view text) { return signer.Sign(text); });
    manager = PlatformManager::Create(world);
  }
  // The body of a destructor runs before the members are destroyed, so the log lets go of the sink
  // while it still exists.
  ~Fixture() { VORN::Platform::Log::SetSink(nullptr); }

  Silent silent;
  VORN::Platform::ScopedDataFolder folder;
  Signer signer;
  std::string key;
  // Sixteen bytes, the AES block size. BM_DecodeBare builds its cipher from this same value, which
  // must match the one the package was made with.
  std::string iv = std::string(16, '\x05');
  std::string package;
  VORN::Platform::SceneWorld world;
  PlatformManager* manager = nullptr;
};

void BM_DecodeProject(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new Project in each iteration, so no bundle decoded earlier is carried over in the object.
    PlatformManager::Project project("bench", 1);
    if (PlatformManager::DecodeProject(project, fixture.package) != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(project.Bundle);
  }
  // Counts the bytes of the package, not of the larger JSON inside. BM_DecodeBare counts the same
  // way, so the two rates can be compared.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fixture.package.size()));
}
BENCHMARK(BM_DecodeProject)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void WriteFile(const fs::path& path, const std::string& bytes) {
  // Truncation makes each iteration replace the file of the one before. The stream closes on
  // return, so flushing it to the file is part of the timed work.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same steps on the same bytes, called directly.
void BM_DecodeBare(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  const fs::path folder = fixture.folder.Path() / "bare";
  // Has to come before the loop, because an ofstream does not create missing folders.
  fs::create_directories(folder);
  const std::string publicKey = fixture.signer.PublicHex();
  for (auto _ : state) {
    auto entries = Packages::ReadZipEntries(fixture.package, {Packages::ManifestEntry, Packages::BundleEntry});
    // The ordered form keeps the keys in the order they were read, so the dump below writes them
    // back in that order.
    const auto manifest = nlohmann::ordered_json::parse(entries.at("manifest.json"));
    // A reference into the entries, which have to stay alive until the decryption is done.
    const std::string& data = entries.at("bundle.data");
    // The signed text is built from the hash of the data as stored, still encrypted, so the check
    // comes before the decryption. The 1 repeats the number given to MakePackage.
    if (!VORN::Platform::VerifyEd25519(Packages::SignedText(1, VORN::Platform::Sha256Hex(data)), manifest.at("sig").get<std::string>(),
                                       publicKey)) {
      state.SkipWithError("signature");
    }
    const Codec::AesCipher cipher{fixture.key, fixture.iv};
    // Undoes the packing from the outside in: the data was compressed first and encrypted second.
    const std::string text = Codec::Gunzip(Codec::AesDecrypt(cipher, data, false));
    vorn::engine::proto::PublishedBundle bundle;
    (void)VORN::Proto::ParseJson(text, bundle);
    // The cache form is binary protobuf, encrypted but not compressed, so reading it back needs
    // neither an inflate nor a JSON parse.
    const std::string cached = Codec::AesEncrypt(cipher, VORN::Proto::ToBinary(bundle), true);
    WriteFile(folder / "bundle.data", cached);
    WriteFile(folder / "manifest.json", manifest.dump());
    benchmark::DoNotOptimize(bundle);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fixture.package.size()));
}
BENCHMARK(BM_DecodeBare)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State& state) {
  Fixture fixture(static_cast<int>(state.range(0)));
  PlatformManager::Project decoded("bench", 1);
  // Decoding once before the loop writes the cache that the timed loads read. The loop makes new
  // projects with the same name and number, so they find it without sharing the bundle in this
  // object.
  if (PlatformManager::DecodeProject(decoded, fixture.package) != 0) state.SkipWithError("decode failed");
  for (auto _ : state) {
    auto project = std::make_shared<PlatformManager::Project>("bench", 1);
    if (!project->LoadMetadata()) state.SkipWithError("no metadata");
    fixture.manager->LoadProject(project, [&state](std::int32_t code) {
      if (code != 0) state.SkipWithError("load failed");
    });
    benchmark::DoNotOptimize(project->Bundle);
  }
}
BENCHMARK(BM_LoadProject)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// A 200-module project as a level depends on its modules: each with data, a trigger script, UI
// text, two additional scripts, an image and a sound; the level "Level" depends on every other
// module, so the level source walks all of them.
vorn::engine::proto::PublishedBundle ModuleBundle() {
  vorn::engine::proto::PublishedBundle bundle;
  constexpr int Modules = 200;
  for (int m = 0; m < Modules; ++m) {
    auto* module = bundle.add_modules();
    // The last module, m = 199, is the level; the others are Module0 to Module198.
    const std::string name = m + 1 == Modules ? "Level" : "Module" + std::to_string(m);
    module->set_name(name);
    auto* settings = module->mutable_data()->mutable_settings();
    settings->set_identifier(name);
    module->set_trigger("-- " + name + "\n" + std::string(2048, 'x'));
    module->set_ui_xml("<ui name=\"" + name + "\">" + std::string(1024, ' ') + "</ui>");
    for (const char* script : {"Main.lua.txt", "tools/Helper.lua"}) {
      auto* added = module->mutable_additional_scripts_data()->add_additional_scripts();
      added->set_name(script);
      added->set_data(std::string(1024, 'y'));
    }
    auto* image = module->mutable_image_data()->add_images();
    image->set_name(name + ".png");
    image->set_data(std::string(4096, 'i'));
    auto* sound = module->mutable_audio_data()->add_audios();
    sound->set_name(name + ".ogg");
    sound->set_data(std::string(4096, 'a'));
    if (m + 1 == Modules) {
      // Runs d from 0 to 198, which gives 199 dependencies and leaves out the level itself. The
      // names have to match those set above.
      for (int d = 0; d + 1 < Modules; ++d) settings->add_dependencies("Module" + std::to_string(d));
      module->set_terrain(std::string(64 * 1024, 't'));
      module->set_waypoints(std::string(4096, 'w'));
      module->set_gameentitylist(std::string(4096, 'e'));
      // The 8,192 bytes become 10,924 characters of base64, while the image and sound above are
      // stored as plain filler.
      module->set_pathfinding(Packages::EncodeBase64(std::string(8192, 'p')));
    }
  }
  bundle.set_entry_point("Level");
  return bundle;
}

void BM_PlayProjectLevel(benchmark::State& state) {
  Silent silent;
  VORN::Platform::Log::SetSink(&silent);
  PlatformManager::Project project("bench", 1);
  // The bundle is placed in the project directly, so neither package nor cache is involved and
  // only building the level source is timed.
  project.Bundle = std::make_shared<vorn::engine::proto::PublishedBundle>(ModuleBundle());
  PlatformManager platform;
  for (auto _ : state) {
    if (!platform.PlayProjectLevel(project, "Level", std::nullopt, "")) state.SkipWithError("no level");
    benchmark::DoNotOptimize(VORN::Engine::QVBridge::VORNPlayer::OverridingLevelSource);
  }
  // What the level source holds: every module's trigger text and every module's assets.
  if (const auto& source = VORN::Engine::QVBridge::VORNPlayer::OverridingLevelSource) {
    // Read once after the loop, from the source that the last iteration left behind; these are
    // plain totals, not rates.
    state.counters["trigger_modules"] = static_cast<double>(source->ModifiedTriggerData.size());
    state.counters["assets"] = static_cast<double>(source->CustomAssetsRawData.size());
  }
  // The source is held in a static, so without the reset it would stay in memory while later
  // benchmarks run.
  VORN::Engine::QVBridge::VORNPlayer::OverridingLevelSource.reset();
  // The serialized size of the bundle, the same measure as in BM_CopyModuleBundle, so the two
  // rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(project.Bundle->ByteSizeLong()));
  VORN::Platform::Log::SetSink(nullptr);
}
BENCHMARK(BM_PlayProjectLevel)->Unit(benchmark::kMicrosecond);

// The baseline: a copy of the same bundle.
void BM_CopyModuleBundle(benchmark::State& state) {
  const vorn::engine::proto::PublishedBundle bundle = ModuleBundle();
  for (auto _ : state) {
    // Copying a protobuf message is deep, strings included. The copy dies at the end of the
    // iteration, so freeing it is timed as well.
    vorn::engine::proto::PublishedBundle copy = bundle;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bundle.ByteSizeLong()));
}
BENCHMARK(BM_CopyModuleBundle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
