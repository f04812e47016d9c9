// Custom images and sounds of a module, and the media records of a published project.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <png.h>
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include <jpeglib.h>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "tests/Engine/Data/LoadingTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Test::RunToEnd;
using Test::TempTree;

// Builds small PNG, JPEG and sound files on the fly and feeds them to the media decoders and
// module loaders, checking what they return, refuse and log. Images are encoded straight into
// strings, while sounds go through a temporary tree because they are written to a path and read
// back. The loader tests lay out module folders or catalogue lists, run the load to its end and
// compare the names in the resulting map. The last tests use protobuf bundles instead, collecting
// base64 media across module dependencies and writing one module out as plain files.
std::string Png(int width, int height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 0x7f);
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out how many bytes are needed and stores that in `size`.
  // The string must be allocated from that answer before the second call, which does the writing.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  // The second call sets `size` to the bytes it really wrote, so the string is cut to that length
  // and carries no trailing zeros.
  out.resize(size);
  return out;
}

std::string Jpeg(int width, int height, bool progressive = false) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error handler has to be in place before the compressor is created, because creation itself
  // reports problems through `info.err`.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // A null buffer of size 0 tells jpeg_mem_dest to allocate and grow its own memory. The caller
  // then owns that memory.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults are derived from `in_color_space`, so it must be set first. They also reset the
  // scan settings, so the progressive script can only be chosen afterwards.
  jpeg_set_defaults(&info);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // One grey row serves for the whole image: the loop passes it again until libjpeg has advanced
  // `next_scanline` to the height.
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 200);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // `buffer` and `size` are final only after jpeg_finish_compress. Destroying the compressor does
  // not release the buffer, hence the separate free after the copy.
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// A short sound written by libsndfile to `path` in `format`.
void WriteSound(const std::string& path, int format) {
  // libsndfile does not create missing folders, and callers pass nested paths such as
  // M/Assets/Sounds/both.wav.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // 800 frames at 8000 Hz make a tenth of a second; the tests rely on this count when they check
  // FrameCount().
  std::vector<float> samples(800, 0.25f);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  // Closing completes the header and flushes the data, so the file may be read back only after
  // this call.
  sf_close(file);
}

TEST(CustomMedia, ImagesDecodeToSpritesOfTheRuleSize) {
  for (const std::string& bytes : {Png(256, 128), Jpeg(256, 128)}) {
    const std::shared_ptr<Sprite> sprite = ConvertCustomImageToSprite(DecodeImage(bytes));
    // The rule is 100 pixels to a world unit: 256 x 128 pixels become 2.56 x 1.28.
    EXPECT_FLOAT_EQ(sprite->WorldWidth(), 2.56f);
    EXPECT_FLOAT_EQ(sprite->WorldHeight(), 1.28f);
    EXPECT_FLOAT_EQ(sprite->PivotX, 0.5f);
    EXPECT_FLOAT_EQ(sprite->PivotY, 0.5f);
    EXPECT_EQ(sprite->Texture->Filter, FilterMode::Trilinear);
    // Pixels are held as four bytes each, also for the JPEG, which has no alpha channel of its
    // own.
    EXPECT_EQ(sprite->Texture->Pixels.size(), 256u * 128u * 4u);
  }
  const std::string png = Png(4, 4);
  const std::string jpeg = Jpeg(8, 8);
  // Covers no data at all, the signature of another format, a PNG cut in half and a JPEG cut after
  // 40 bytes. Each must throw rather than give a partial sprite.
  for (const std::string& bad : {std::string(), std::string("GIF89a"), png.substr(0, png.size() / 2), jpeg.substr(0, 40)}) {
    EXPECT_THROW(DecodeImage(bad), MediaDecodeError);
  }
  // A header that claims a huge image is refused before any pixel memory is taken.
  std::string huge = Png(1, 1);
  // A PNG has 8 signature bytes, then a 4-byte length and a 4-byte chunk type, so the width starts
  // at byte 16 and the height at 20, both big-endian. Setting the two high bytes turns 1 into
  // 0x7F7F0001, over two billion pixels a side.
  huge[16] = huge[17] = huge[20] = huge[21] = '\x7f';  // IHDR width and height
  EXPECT_THROW(DecodeImage(huge), MediaDecodeError);
}

TEST(CustomMedia, SoundsDecodeByTypeAndExtensionsMatchExactly) {
  TempTree tree;
  WriteSound(tree.Path("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  WriteSound(tree.Path("b.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  const std::shared_ptr<AudioClip> wav = DecodeAudio(tree.Read("a.wav"), AudioType::Wav);
  EXPECT_EQ(wav->Channels, 1);
  EXPECT_EQ(wav->Frequency, 8000);
  EXPECT_EQ(wav->FrameCount(), 800u);
  EXPECT_EQ(DecodeAudio(tree.Read("b.ogg"), AudioType::OggVorbis)->Type, AudioType::OggVorbis);
  // The given type is binding: good WAV bytes are refused when the caller says they are MPEG, with
  // no fallback to what the data looks like.
  EXPECT_THROW(DecodeAudio(tree.Read("a.wav"), AudioType::Mpeg), MediaDecodeError);
  EXPECT_THROW(DecodeAudio("RIFF1234WAVEjunk", std::nullopt), MediaDecodeError);

  for (const char* ext : {".WAV", ".Ogg", ".mp4", ""}) EXPECT_FALSE(AudioTypeFromExtension(ext)) << ext;
  CapturingLogSink log;
  // The content is a valid WAV, so nothing but the upper-case extension can cause the refusal. The
  // callback is then not called at all, not even with a null clip.
  tree.Write("UPPER.WAV", tree.Read("a.wav"));
  bool called = false;
  EXPECT_FALSE(RunToEnd(SharedDataLoader::GetAudioClip(tree.Path("UPPER.WAV"), [&](std::shared_ptr<AudioClip>) { called = true; })));
  EXPECT_FALSE(called);
  EXPECT_THAT(log.Messages(LogLevel::Error), ::testing::ElementsAre("Unsupported audio file extension for '" + tree.Path("UPPER.WAV") + "'."));
}

// A progressive JPEG whose last scan is repeated until it has `scans` scans: libjpeg reads each
// repeat as one more pass over the image (a few bytes of file each).
std::string ProgressiveJpeg(int side, int scans) {
  std::string out = Jpeg(side, side, true);
  int written = 0;
  // Counts the start-of-scan markers (FF DA). Compressed scan data cannot imitate one, since JPEG
  // puts a zero byte after each FF data byte.
  for (std::size_t at = out.find("\xFF\xDA"); at != std::string::npos; at = out.find("\xFF\xDA", at + 2)) ++written;
  const std::size_t lastScan = out.rfind("\xFF\xDA");
  const std::size_t end = out.rfind("\xFF\xD9");
  // Takes the last scan whole, from its start marker up to the end-of-image marker (FF D9).
  const std::string scan = out.substr(lastScan, end - lastScan);
  std::string repeated;
  // Adds just the difference: an image with 10 scans and `scans` 12 gets two copies. When `scans`
  // is no larger than what the encoder wrote, as with 0, the image stays unchanged.
  for (int i = written; i < scans; ++i) repeated += scan;
  // Inserting before the end marker keeps that marker last, so the decoder meets the copies as
  // part of the image.
  out.insert(end, repeated);
  return out;
}

// A float WAV of `samples` (one channel).
std::string FloatWav(const TempTree& tree, const std::vector<float>& samples) {
  // The name is fixed, so each call on the same tree overwrites the previous file; the returned
  // bytes are what the caller keeps.
  const std::string path = tree.Path("float.wav");
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  // Float storage keeps values outside -1..1 and non-finite ones as they are, which the clamping
  // test needs.
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
  // return a string.
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return tree.Read("float.wav");
}

// What a decode throws, "" when it decodes.
template <class Decode>
std::string Refusal(Decode&& decode) {
  // The prefix separates a crossed bound from undecodable data, and keeps an exception with an
  // empty message apart from success. Exceptions of other types pass through and fail the calling
  // test.
  try {
    decode();
    return "";
  } catch (const MediaBoundError& e) {
    return std::string("bound: ") + e.what();
  } catch (const MediaDecodeError& e) {
    return std::string("decode: ") + e.what();
  }
}

TEST(CustomMedia, LevelMediaAreBoundedPerFileAndInAll) {
  // An 8192 x 8192 image of one colour is a few hundred KB: its header refuses it as a level's.
  const std::string large = Png(8192, 8192);
  // Decoded, the same image would take 8192 * 8192 * 4 bytes, 256 MiB, against less than 1 MiB of
  // file. The file size therefore says nothing about the memory needed.
  EXPECT_LT(large.size(), 1u << 20);
  MediaBudget budget;
  EXPECT_THAT(Refusal([&] { DecodeImage(large, LevelImageBounds(budget)); }),
              ::testing::AllOf(::testing::StartsWith("bound: "), ::testing::HasSubstr("MaxCustomImageSide")));
  EXPECT_EQ(budget.Left(), MaxCustomMediaDecodedBytes) << "nothing is taken for a refused image";
  // The budget: each image takes its pixels; the one that no longer fits is refused before it
  // is decoded, whatever kind it is.
  MediaBudget small(3 * 16 * 16 * 4);
  EXPECT_EQ(Refusal([&] { DecodeImage(Png(16, 16), LevelImageBounds(small)); }), "");
  EXPECT_EQ(Refusal([&] { DecodeImage(Jpeg(16, 16), LevelImageBounds(small)); }), "");
  EXPECT_EQ(small.Left(), 16u * 16u * 4u);
  EXPECT_THAT(Refusal([&] { DecodeImage(Png(16, 17), LevelImageBounds(small)); }), ::testing::HasSubstr("MaxCustomMediaDecodedBytes"));
  TempTree tree;
  const std::string wav = FloatWav(tree, std::vector<float>(800, 0.5f));
  // Sounds draw on the same budget as images, at four bytes a sample: 800 samples need 3200 bytes
  // and are refused, 10 samples need 40 and pass.
  EXPECT_THAT(Refusal([&] { DecodeAudio(wav, AudioType::Wav, &small); }), ::testing::HasSubstr("MaxCustomMediaDecodedBytes"));
  const std::string shortWav = FloatWav(tree, std::vector<float>(10, 0.5f));
  EXPECT_EQ(Refusal([&] { DecodeAudio(shortWav, AudioType::Wav, &small); }), "");
  // The exact remainder, 984 bytes, also shows that the refused image and the refused sound took
  // nothing.
  EXPECT_EQ(small.Left(), 16u * 16u * 4u - 40u);
  // Without a budget, a catalogue image keeps the decoders' own bounds only.
  EXPECT_EQ(Refusal([] { DecodeImage(Png(4097, 1)); }), "");
}

TEST(CustomMedia, AJpegWithEndlessScansIsRefusedAtTheBound) {
  const std::string normal = ProgressiveJpeg(64, 0);
  EXPECT_EQ(Refusal([&] { DecodeImage(normal); }), "");
  // The bound is inclusive: an image with exactly MaxJpegScans scans still decodes.
  EXPECT_EQ(Refusal([&] { DecodeImage(ProgressiveJpeg(64, MaxJpegScans)); }), "");
  const std::string endless = ProgressiveJpeg(64, 20000);
  EXPECT_THAT(Refusal([&] { DecodeImage(endless); }), ::testing::HasSubstr("MaxJpegScans"));
}

TEST(CustomMedia, FloatSamplesAreClampedAndNonFiniteOnesRefused) {
  TempTree tree;
  // Finite samples outside the range are pulled to the nearest end, so -2 becomes -1, while 0.5
  // and both kinds of full-scale value come out exact.
  const std::shared_ptr<AudioClip> clip = DecodeAudio(FloatWav(tree, {0.5f, 1e30f, -1e30f, -2.0f, 1.0f}), AudioType::Wav);
  EXPECT_EQ(clip->Samples, (std::vector<float>{0.5f, 1.0f, -1.0f, -1.0f, 1.0f}));
  // Infinity is refused like NaN and not clamped to 1. The message counts samples from zero, so
  // the bad one after 0.0 is sample 1.
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
    EXPECT_THAT(Refusal([&] { DecodeAudio(FloatWav(tree, {0.0f, bad}), AudioType::Wav); }),
                ::testing::HasSubstr("sample 1 is not a finite number"))
        << bad;
  }
}

TEST(CustomMedia, AFolderImageOverItsSideOrALinkIsRefusedWithAnError) {
  TempTree tree;
  tree.Write("M/Assets/Images/large.png", Png(8192, 8192));
  tree.Write("M/Assets/Images/ok.png", Png(2, 2));
  tree.Write("secret.png", Png(2, 2));
  // The target is a valid 2 x 2 image outside the module folder, so being a link is the one thing
  // that can keep it out of the result.
  std::filesystem::create_symlink(tree.Root() / "secret.png", tree.Root() / "M/Assets/Images/linked.png");
  SharedDataLoader::Builder builder("M");
  builder.LoadFromDisk(tree.Path(), std::nullopt);
  auto loader = builder.Build();
  CapturingLogSink log;
  std::optional<CustomAssetMap> assets;
  EXPECT_FALSE(RunToEnd(loader->LoadCustomAssets({{ModuleLocationType::DiskPath, tree.Path("M")}},
                                                 [&](CustomAssetMap a) { assets = std::move(a); })));
  // The map must arrive even though files were refused: one bad file costs its own entry and not
  // the whole load.
  ASSERT_TRUE(assets);
  std::vector<std::string> names;
  for (const auto& [name, asset] : *assets) names.push_back(name);
  EXPECT_THAT(names, ::testing::ElementsAre("ok"));
  EXPECT_EQ(VORN::Test::CountStartingWith(log.Messages(LogLevel::Error),
                                          tree.Path("M") + "/Assets/Images/large.png: the image is 8192 x 8192 pixels"),
            1);
}

TEST(CustomMedia, ModuleAssetsLoadDiskFilesFirstLaterNamesWinning) {
  TempTree tree;
  // The two images differ in width, 2 against 3, so the width checked below tells which file ended
  // up under the name "a".
  tree.Write("M/Assets/Images/a.png", Png(2, 2));
  tree.Write("M/Assets/Images/a.jpg", Jpeg(3, 3));  // listed before a.png: a.png wins
  tree.Write("M/Assets/Images/sub/both.png", Png(2, 2));
  tree.Write("M/Assets/Images/broken.png", "not an image");
  WriteSound(tree.Path("M/Assets/Sounds/both.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  tree.Write("M/Assets/Sounds/Loud.WAV", tree.Read("M/Assets/Sounds/both.wav"));
  tree.Write("M/Assets/Audios/old.wav", tree.Read("M/Assets/Sounds/both.wav"));
  tree.Write("Second/Assets/Images/second.png", Png(2, 2));

  SharedDataLoader::Builder builder("M");
  builder.LoadFromDisk(tree.Path(), std::nullopt);
  auto loader = builder.Build();
  CapturingLogSink log;
  std::optional<CustomAssetMap> assets;
  // Neither the fetchable location, listed first, nor the second disk location adds a name:
  // "second" is missing from the result below.
  const ModuleLocations locations = {{ModuleLocationType::Fetchable, "Assets/Bundles/Levels/None"},
                                     {ModuleLocationType::DiskPath, tree.Path("M")},
                                     {ModuleLocationType::DiskPath, tree.Path("Second")}};
  Platform::Log::SetEnabled(true);
  EXPECT_FALSE(RunToEnd(loader->LoadCustomAssets(locations, [&](CustomAssetMap a) { assets = std::move(a); })));
  ASSERT_TRUE(assets);
  std::vector<std::string> names;
  for (const auto& [name, asset] : *assets) names.push_back(name);
  EXPECT_THAT(names, ::testing::ElementsAre("a", "both"));
  EXPECT_EQ(std::get<std::shared_ptr<Sprite>>(assets->at("a"))->Texture->Width, 2);
  // An image in a subfolder and a sound share the name "both". Names are keyed without folder or
  // extension, whatever the kind, and the sound holds the entry.
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<AudioClip>>(assets->at("both")));
  // The file in Assets/Audios gives no entry named "old", and loading leaves it where it was.
  EXPECT_TRUE(tree.Exists("M/Assets/Audios/old.wav"));
  EXPECT_EQ(VORN::Test::CountStartingWith(log.Messages(LogLevel::Info), tree.Path("M") + "/Assets/Images/broken.png: not a PNG or JPEG image"), 1);
  // The listing matches case exactly: Loud.WAV is not listed at all.
  EXPECT_FALSE(VORN::Test::Contains(log.Messages(LogLevel::Error),
                                   "Unsupported audio file extension for '" + tree.Path("M/Assets/Sounds/Loud.WAV") + "'."));
  EXPECT_GT(loader->CustomAssetsLoadingTime().count(), 0.0);
}

TEST(CustomMedia, ListedAssetsReplaceDiskFilesOfTheSameName) {
  TempTree tree;
  tree.Write("disk/Assets/Images/hero.png", Png(2, 2));
  tree.Write("disk/Assets/Images/only_disk.png", Png(2, 2));
  // Eight pixels wide against two for the disk file of the same name, so the width shows which
  // source won.
  tree.Write("assets/hero.png", Png(8, 4));
  WriteSound(tree.Path("assets/horn.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  tree.Write("assets/broken.png", "not an image");
  RegisterMediaAssetTypes();
  Platform::AssetCatalog catalog(tree.Root() / "assets");
  catalog.AddFromJson(R"({"assets": [
      {"address": "Images/hero.png", "type": "Sprite", "file": "hero.png"},
      {"address": "Images/broken.png", "type": "Sprite", "file": "broken.png"},
      {"address": "Sounds/horn.wav", "type": "AudioClip", "file": "horn.wav"}]})");
  Platform::ScopedAssetCatalog scoped(catalog);
  SharedDataLoader::Builder builder("L");
  // The lists map an asset name to a catalogue address. "b" points at an entry whose file is no
  // image and "bad" has a number where an address belongs; both are left out and the other members
  // still load.
  builder.PatchFiles = std::map<std::string, std::string>{
      {"Assets/Bundles/Levels/L/Assets/Images/AssetList.json", R"({"a": "Images/hero.png", "b": "Images/broken.png"})"},
      {"Assets/Bundles/Levels/L/Assets/Sounds/AssetList.json", R"({"horn": "Sounds/horn.wav", "bad": 7})"}};
  auto loader = builder.Build();
  CapturingLogSink log;
  std::optional<CustomAssetMap> assets;
  // The asset location comes first in the list, but the disk location is read first.
  const ModuleLocations locations = {loader->LevelLocations()[0], {ModuleLocationType::DiskPath, tree.Path("disk")}};
  EXPECT_FALSE(RunToEnd(loader->LoadCustomAssets(locations, [&](CustomAssetMap a) { assets = std::move(a); })));
  ASSERT_TRUE(assets);
  std::vector<std::string> names;
  for (const auto& [name, asset] : *assets) names.push_back(name);
  EXPECT_THAT(names, ::testing::ElementsAre("hero", "horn", "only_disk"));
  EXPECT_EQ(std::get<std::shared_ptr<Sprite>>(assets->at("hero"))->Texture->Width, 8);
  EXPECT_EQ(std::get<std::shared_ptr<AudioClip>>(assets->at("horn"))->FrameCount(), 800u);
  EXPECT_EQ(VORN::Test::CountStartingWith(log.Messages(LogLevel::Error), "Asset list Assets/Bundles/Levels/L/Assets/Sounds/AssetList.json: member bad"), 1);
}

// ---- Published media ----

vorn::engine::proto::PublishedBundle Bundle() {
  // Level depends on Dep, on a module that does not exist and, through the registry, on package
  // "pack", whose entry is Core. Dep points back to Level, so collecting has to stop at modules it
  // has already met.
  vorn::engine::proto::PublishedBundle bundle;
  auto* level = bundle.add_modules();
  level->set_name("Level");
  level->mutable_data()->mutable_settings()->add_dependencies("Dep");
  level->mutable_data()->mutable_settings()->add_dependencies("Missing");
  level->mutable_data()->mutable_settings()->add_registry_dependencies()->set_identifier("pack");
  auto* image = level->mutable_image_data()->add_images();
  image->set_name("icon.png");
  image->set_data("AQI=");
  level->mutable_additional_scripts_data()->add_additional_scripts()->set_name("Intro.lua.txt");
  level->mutable_additional_scripts_data()->add_additional_scripts()->set_name("Keep.lua");
  auto* dep = bundle.add_modules();
  dep->set_name("Dep");
  dep->mutable_data()->mutable_settings()->add_dependencies("Level");  // a cycle back
  // Same image name as Level's but without data, so the value found under icon.png shows whose
  // image was kept.
  dep->mutable_image_data()->add_images()->set_name("icon.png");
  dep->mutable_audio_data()->add_audios()->set_name("icon.wav");
  auto* core = bundle.add_modules();
  core->set_name("Core");
  core->set_module("pack@1");
  core->mutable_image_data()->add_images()->set_name("pack.png");
  auto* info = bundle.add_packages();
  info->set_identifier("pack");
  info->set_version("1");
  info->set_entry("Core");
  return bundle;
}

TEST(PublishedMedia, DependenciesFirstModuleOwnWins) {
  CapturingLogSink log;
  const PublishedMedia media = CollectPublishedMedia(Bundle(), "Level");
  // Keyed by the whole file name: the host decodes a sound by its extension.
  ASSERT_EQ(media.CustomAssetsRawData.size(), 3u);
  EXPECT_EQ(media.CustomAssetsRawData.at({"icon.png", CustomAssetType::Image}), "AQI=");
  EXPECT_EQ(media.CustomAssetsRawData.at({"icon.wav", CustomAssetType::Audio}), "");
  EXPECT_EQ(media.CustomAssetsRawData.count({"pack.png", CustomAssetType::Image}), 1u);
  ASSERT_EQ(media.AdditionalScripts.size(), 1u);
  const ScriptList& scripts = media.AdditionalScripts.at("Level");
  // The ending .lua.txt is removed as a whole, whereas a name ending in plain .lua is kept in
  // full.
  EXPECT_EQ(scripts[0].first, "Intro");
  EXPECT_EQ(scripts[1].first, "Keep.lua");
  // The missing module is reported once and the rest is still collected; the cycle causes no
  // message.
  EXPECT_THAT(log.Messages(LogLevel::Error), ::testing::ElementsAre("Module Missing is not in the published package."));

  // Empty data is valid and gives an empty entry, while text that is not base64 drops its entry
  // altogether.
  const auto decoded = DecodeCustomAssetsRawData({{{"ok", CustomAssetType::Image}, "AQI="},
                                                  {{"empty", CustomAssetType::Image}, ""},
                                                  {{"bad", CustomAssetType::Audio}, "**not base64**"}});
  EXPECT_EQ(decoded.at({"ok", CustomAssetType::Image}), "\x01\x02");
  EXPECT_EQ(decoded.at({"empty", CustomAssetType::Image}), "");
  EXPECT_EQ(decoded.count({"bad", CustomAssetType::Audio}), 0u);
  EXPECT_EQ(DecodeBase64("TWFu"), "Man");
  // Padding may be left out: three characters carry 18 bits, enough for two bytes. A single
  // character carries 6 bits, less than one byte, and is refused.
  EXPECT_EQ(DecodeBase64("TWE"), "Ma");
  EXPECT_FALSE(DecodeBase64("T"));
}

TEST(PublishedMedia, DumpWritesPlainNamesOnly) {
  TempTree tree;
  vorn::engine::proto::PublishedModule module;
  module.set_name("M");
  // The first name is plain. The others climb out of the folder, are absolute, carry a drive
  // prefix, hold a backslash, or have nothing before the extension.
  for (const char* name : {"icon.jpg", "../escape.png", "/abs.png", "C:evil.png", "a\\b.png", ".png"}) {
    auto* image = module.mutable_image_data()->add_images();
    image->set_name(name);
    image->set_data("AQI=");
  }
  auto* bad = module.mutable_image_data()->add_images();
  bad->set_name("bad.png");
  bad->set_data("%%%");
  for (const char* name : {"hit.wav", ".."}) module.mutable_audio_data()->add_audios()->set_name(name);
  auto* script = module.mutable_additional_scripts_data()->add_additional_scripts();
  script->set_name("Intro.lua.txt");
  script->set_data("return 1");
  module.mutable_additional_scripts_data()->add_additional_scripts()->set_name("sub/x.lua.txt");
  CapturingLogSink log;
  // The three files are the icon, hit.wav and the Intro script. The eight errors are five image
  // names, the image with bad base64, the sound named ".." and the script with a folder in its
  // name.
  EXPECT_EQ(WritePublishedModuleFiles(module, tree.Root() / "out"), 3);
  // The image named icon.jpg is written as icon.png; the extension changes and the decoded bytes
  // do not.
  EXPECT_EQ(tree.Read("out/Assets/Images/icon.png"), "\x01\x02");
  EXPECT_EQ(tree.Read("out/Assets/Sounds/hit.wav"), "");
  EXPECT_EQ(tree.Read("out/Assets/Scripts/Intro.lua.txt"), "return 1");
  EXPECT_FALSE(tree.Exists("escape.png"));
  // Joined to out/Assets/Images, "../escape.png" would land exactly here.
  EXPECT_FALSE(tree.Exists("out/Assets/escape.png"));
  EXPECT_EQ(log.Messages(LogLevel::Error).size(), 8u);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
