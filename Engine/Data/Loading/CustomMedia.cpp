/*
 * Turns the raw bytes of images and sounds into RGBA textures and interleaved float samples, and
 * refuses data that is damaged or too large. DecodeImage picks a decoder by the leading bytes, and
 * both image paths go through CheckImageSize after the header is read and before pixels are
 * allocated. DecodeAudio lets libsndfile pull from memory through the Memory callbacks and checks
 * size twice, from the header and block by block. A MediaBudget passed in is shared by successive
 * decodes, and what a decode has taken stays taken if it fails later. The FromFile functions
 * decode without a budget.
 */
#include "Engine/Data/Loading/CustomMedia.h"

#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace VORN::Engine::QVBridge {
namespace {

// Rounds down to whole mebibytes: 1,572,864 bytes (1.5 MiB) reads "1 MiB".
std::string MiB(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Refuses an image of `width` x `height` pixels beyond `bounds`, before it is decoded, and takes
// its pixels from the level's budget.
void CheckImageSize(std::uint64_t width, std::uint64_t height, const ImageBounds& bounds) {
  if (width == 0 || height == 0) throw MediaDecodeError("the image has no pixels");
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  // The sides are tested first, so the product is formed only from two sides already within
  // MaxImageSide.
  if (width > MaxImageSide || height > MaxImageSide || width * height > MaxImagePixels) {
    throw MediaBoundError("the image is " + size + ", larger than " + std::to_string(MaxImageSide) + " pixels a side or " +
                          std::to_string(MaxImagePixels) + " pixels (MaxImageSide, MaxImagePixels)");
  }
  if (width > static_cast<std::uint64_t>(bounds.MaxSide) || height > static_cast<std::uint64_t>(bounds.MaxSide)) {
    throw MediaBoundError("the image is " + size + ", more than the " + std::to_string(bounds.MaxSide) +
                          " pixels a side a level's image may have (MaxCustomImageSide)");
  }
  // Comes last, so an image refused for its size takes nothing. Four bytes a pixel matches the
  // RGBA output of both decoders: 1000 x 500 pixels take 2,000,000 bytes.
  if (bounds.Budget != nullptr) bounds.Budget->Take(static_cast<std::size_t>(width * height * 4));
}

std::shared_ptr<Texture2D> DecodePng(std::string_view bytes, const ImageBounds& bounds) {
  png_image image;
  // libpng's simplified API requires the structure to be zeroed, with its version set, before
  // reading begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw MediaDecodeError("not a valid PNG image: " + reason);
  }
  // The open image holds libpng's read state, which has no destructor, so a refusal has to free it
  // before the exception goes on.
  try {
    CheckImageSize(image.width, image.height, bounds);
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  // Set before the resize, because PNG_IMAGE_SIZE computes the buffer size from the format as well
  // as the width and height.
  image.format = PNG_FORMAT_RGBA;
  auto texture = std::make_shared<Texture2D>();
  texture->Width = static_cast<int>(image.width);
  texture->Height = static_cast<int>(image.height);
  texture->Pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, the layout Texture2D::Pixels expects. On success
  // this call releases the read state itself, which is why the normal return has no
  // png_image_free.
  if (!png_image_finish_read(&image, nullptr, texture->Pixels.data(), 0, nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw MediaDecodeError("not a valid PNG image: " + reason);
  }
  return texture;
}

// The manager must stay the first member: libjpeg hands the callbacks a jpeg_error_mgr pointer,
// and they cast it back to the whole JpegError to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool tooManyScans;
};

// libjpeg does not allow error_exit to return, so this jumps back to the setjmp in DecodeJpegInto.
// The text is formatted first, into a buffer of the length format_message requires.
void JpegFail(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Replaces libjpeg's handler for warnings and trace messages, so none are printed and a warning
// does not end the decode; only error_exit and the scan limit do.
void JpegIgnore(j_common_ptr, int) {}

// Stops a progressive image at its scan MaxJpegScans + 1: every scan passes over the whole
// image, and a small file can hold tens of thousands of empty ones.
void JpegScanLimit(j_common_ptr info) {
  // The callback type is common to compression and decompression, and input_scan_number exists
  // only in the decompression structure, so this guards the cast.
  if (!info->is_decompressor) return;
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number <= MaxJpegScans) return;
  auto* error = reinterpret_cast<JpegError*>(info->err);
  // The flag tells this stop from a libjpeg error, as both arrive at the same setjmp.
  error->tooManyScans = true;
  std::longjmp(error->jump, 1);
}

// Why DecodeJpegInto stopped.
enum class JpegStop { Decoded, Damaged, TooManyScans, Header };

// Reads the header, then, when `fits` accepts its size, decodes into `texture`. No C++ object
// with a destructor lives across the setjmp, and nothing throws between it and the end.
JpegStop DecodeJpegInto(std::string_view bytes, bool (*fits)(std::uint64_t, std::uint64_t, void*), void* bounds,
                        Texture2D& texture, std::string& reason) {
  jpeg_decompress_struct info;
  JpegError error;
  jpeg_progress_mgr progress;
  // The error manager has to be in place before jpeg_create_decompress, which may already report
  // an error through it.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegIgnore;
  error.message[0] = '\0';
  error.tooManyScans = false;
  // Returns 0 on the direct call and goes on; a longjmp from JpegFail or JpegScanLimit comes back
  // here with 1, and the one cleanup serves both.
  if (setjmp(error.jump)) {
    reason = error.message;
    jpeg_destroy_decompress(&info);
    return error.tooManyScans ? JpegStop::TooManyScans : JpegStop::Damaged;
  }
  jpeg_create_decompress(&info);
  // Attached after jpeg_create_decompress, which clears the structure apart from a few fields such
  // as err; set earlier, the scan limit would be lost.
  progress.progress_monitor = JpegScanLimit;
  info.progress = &progress;
  // libjpeg reads straight from `bytes` without copying, so the view must stay valid until the
  // decode ends.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  texture.Width = static_cast<int>(info.image_width);
  texture.Height = static_cast<int>(info.image_height);
  if (!fits(info.image_width, info.image_height, bounds)) {
    jpeg_destroy_decompress(&info);
    return JpegStop::Header;
  }
  // jpeg_read_header fills in a default output colour space, so the choice belongs between it and
  // jpeg_start_decompress. This libjpeg-turbo format writes four bytes a pixel with an opaque
  // alpha.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  texture.Width = static_cast<int>(info.output_width);
  texture.Height = static_cast<int>(info.output_height);
  texture.Pixels.resize(std::size_t{info.output_width} * info.output_height * 4);
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline as it delivers rows, so it gives the next offset: at width
    // 10, row 3 starts at byte 120.
    JSAMPROW row = texture.Pixels.data() + std::size_t{info.output_scanline} * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return JpegStop::Decoded;
}

std::shared_ptr<Texture2D> DecodeJpeg(std::string_view bytes, const ImageBounds& bounds) {
  auto texture = std::make_shared<Texture2D>();
  std::string reason;
  // The size check runs inside the decode; its exception is kept and thrown once libjpeg is done.
  struct Check {
    const ImageBounds* bounds;
    std::exception_ptr failure;
  } check{&bounds, nullptr};
  // Captures nothing, so that it converts to the plain function pointer DecodeJpegInto takes; its
  // state travels through `user`. An exception let out here would skip jpeg_destroy_decompress.
  const auto fits = [](std::uint64_t width, std::uint64_t height, void* user) {
    auto* c = static_cast<Check*>(user);
    try {
      CheckImageSize(width, height, *c->bounds);
      return true;
    } catch (...) {
      c->failure = std::current_exception();
      return false;
    }
  };
  switch (DecodeJpegInto(bytes, fits, &check, *texture, reason)) {
    case JpegStop::Decoded: return texture;
    // Header is returned only after `fits` gave false, and it does so only after storing the
    // exception, so `failure` is set here.
    case JpegStop::Header: std::rethrow_exception(check.failure);
    case JpegStop::TooManyScans:
      throw MediaBoundError("the JPEG image has more than " + std::to_string(MaxJpegScans) + " scans (MaxJpegScans)");
    case JpegStop::Damaged: break;
  }
  throw MediaDecodeError("not a valid JPEG image: " + reason);
}

// libsndfile reads from memory through these.
struct MemoryFile {
  std::string_view bytes;
  sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
  sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? size : 0;
  sf_count_t target = base + offset;
  // The end itself is a valid target. With 100 bytes, SEEK_END with -4 gives 96, while +1 returns
  // -1 and leaves the position as it was.
  if (target < 0 || target > size) return -1;
  file->position = target;
  return target;
}
sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const sf_count_t left = static_cast<sf_count_t>(file->bytes.size()) - file->position;
  // A read near the end is shortened: at position 96 of 100, a request for 10 copies 4 bytes, and
  // the next one returns 0.
  if (count > left) count = left;
  if (count <= 0) return 0;
  std::memcpy(out, file->bytes.data() + file->position, static_cast<std::size_t>(count));
  file->position += count;
  return count;
}
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

const char* AudioTypeName(AudioType type) {
  switch (type) {
    case AudioType::Wav: return "WAV";
    case AudioType::OggVorbis: return "Ogg Vorbis";
    case AudioType::Mpeg: return "MP3";
  }
  return "?";
}

// The format packs container and encoding into one int. WAV and MPEG are accepted by container
// alone, but Ogg can carry other codecs, so Ogg Opus, for example, gives none.
std::optional<AudioType> TypeOfFormat(int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  const int minor = format & SF_FORMAT_SUBMASK;
  if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64) return AudioType::Wav;
  if (major == SF_FORMAT_OGG && minor == SF_FORMAT_VORBIS) return AudioType::OggVorbis;
  if (major == SF_FORMAT_MPEG) return AudioType::Mpeg;
  return std::nullopt;
}

}  // namespace

void MediaBudget::Take(std::size_t bytes) {
  // Throws before the subtraction, so a refused request leaves the budget unchanged and m_left
  // cannot wrap below zero.
  Check(bytes);
  m_left -= bytes;
}

void MediaBudget::Check(std::size_t bytes) const {
  // A request for exactly what is left still fits.
  if (bytes > m_left) {
    throw MediaBoundError("the level's images and sounds decode to more than " + MiB(MaxCustomMediaDecodedBytes) +
                          " in all (MaxCustomMediaDecodedBytes)");
  }
}

// Equals what CheckImageSize takes for the same image: 100 x 50 pixels give 20,000 bytes.
std::size_t DecodedBytes(const Texture2D& texture) noexcept { return texture.Pixels.size(); }
std::size_t DecodedBytes(const AudioClip& clip) noexcept { return clip.Samples.size() * sizeof(float); }

std::shared_ptr<Texture2D> DecodeImage(std::string_view bytes, ImageBounds bounds) {
  static constexpr unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) return DecodePng(bytes, bounds);
  // The casts matter where char is signed: there a 0xFF byte reads as -1 and would not equal 0xFF.
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
      static_cast<unsigned char>(bytes[2]) == 0xFF) {
    return DecodeJpeg(bytes, bounds);
  }
  throw MediaDecodeError("not a PNG or JPEG image");
}

// `texture` must not be null, and the filter is changed on the shared object itself, so other
// holders see it. A 256 x 128 texture makes a sprite of 2.56 x 1.28 world units.
std::shared_ptr<Sprite> ConvertCustomImageToSprite(std::shared_ptr<Texture2D> texture) {
  auto sprite = std::make_shared<Sprite>();
  texture->Filter = FilterMode::Trilinear;
  sprite->Rect = {0.0f, 0.0f, static_cast<float>(texture->Width), static_cast<float>(texture->Height)};
  sprite->PivotX = 0.5f;
  sprite->PivotY = 0.5f;
  sprite->PixelsPerUnit = 100.0f;
  // Moved last, since the rectangle is read through `texture` above.
  sprite->Texture = std::move(texture);
  return sprite;
}

std::optional<AudioType> AudioTypeFromExtension(std::string_view extension) {
  if (extension == ".wav") return AudioType::Wav;
  if (extension == ".ogg") return AudioType::OggVorbis;
  if (extension == ".mp3") return AudioType::Mpeg;
  return std::nullopt;
}

std::shared_ptr<AudioClip> DecodeAudio(std::string_view bytes, std::optional<AudioType> expected, MediaBudget* budget) {
  MemoryFile file{bytes};
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SF_INFO info{};
  SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
  // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
  if (!sound) throw MediaDecodeError(std::string("not a readable sound: ") + sf_strerror(nullptr));
  struct Closer {
    SNDFILE* sound;
    // Closes the sound on every return and throw. It is declared after `file`, so it runs while
    // the memory libsndfile reads from still exists.
    ~Closer() { sf_close(sound); }
  } closer{sound};
  const std::optional<AudioType> type = TypeOfFormat(info.format);
  if (!type) throw MediaDecodeError("not a WAV, Ogg Vorbis or MP3 sound");
  if (expected && *type != *expected) {
    throw MediaDecodeError(std::string("not a ") + AudioTypeName(*expected) + " sound (the data is " +
                           AudioTypeName(*type) + ")");
  }
  // Rules out a zero divisor for the frame bound below and caps the block buffer at 4096 * 64
  // floats.
  if (info.channels <= 0 || info.channels > 64 || info.samplerate <= 0) throw MediaDecodeError("bad channel count or rate");
  const std::size_t channels = static_cast<std::size_t>(info.channels);
  const std::string tooLong = "the sound is longer than " + std::to_string(MaxAudioSamples) + " samples (MaxAudioSamples)";
  // The length the header gives (an estimate for a compressed stream) is refused before decoding.
  if (info.frames > 0) {
    const auto frames = static_cast<std::uint64_t>(info.frames);
    // Dividing the bound avoids multiplying an unchecked frame count, which could overflow; the
    // product on the next line is then within MaxAudioSamples.
    if (frames > MaxAudioSamples / channels) throw MediaBoundError(tooLong);
    // Only checks, because the read loop takes the same bytes block by block; taking here too
    // would count them twice.
    if (budget != nullptr) budget->Check(static_cast<std::size_t>(frames) * channels * sizeof(float));
  }
  auto clip = std::make_shared<AudioClip>();
  clip->Type = *type;
  clip->Channels = info.channels;
  clip->Frequency = info.samplerate;
  // Frame counts of compressed streams are estimates: read in blocks up to the bound.
  std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
  for (;;) {
    const sf_count_t frames = sf_readf_float(sound, block.data(), 4096);
    if (frames <= 0) break;
    const std::size_t samples = static_cast<std::size_t>(frames) * channels;
    if (clip->Samples.size() + samples > MaxAudioSamples) throw MediaBoundError(tooLong);
    if (budget != nullptr) budget->Take(samples * sizeof(float));
    // A float stream may hold any value: the mixer takes samples in [-1, 1], and a value that is
    // no number at all is damage.
    for (std::size_t i = 0; i < samples; ++i) {
      float& sample = block[i];
      // Has to precede the clamp, which would turn an infinity into 1 or -1 and pass a NaN
      // through. The reported index counts interleaved samples: after a full stereo block of 8192,
      // i = 5 is sample 8197.
      if (!std::isfinite(sample)) {
        throw MediaDecodeError("damaged sound: sample " + std::to_string(clip->Samples.size() + i) + " is not a finite number");
      }
      sample = std::clamp(sample, -1.0f, 1.0f);
    }
    clip->Samples.insert(clip->Samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(samples));
  }
  // The loop ends alike at the end of the data and on a read error; this tells them apart, so a
  // partly decoded clip is not returned.
  if (sf_error(sound) != SF_ERR_NO_ERROR) throw MediaDecodeError(std::string("damaged sound: ") + sf_strerror(sound));
  return clip;
}

std::shared_ptr<Platform::Asset> Sprite::FromFile(std::string contents) {
  return ConvertCustomImageToSprite(DecodeImage(contents));
}

std::shared_ptr<Platform::Asset> AudioClip::FromFile(std::string contents) { return DecodeAudio(contents, std::nullopt); }

void RegisterMediaAssetTypes() {
  static std::once_flag once;
  // Concurrent callers wait until the registration is done; if it throws, the flag stays unset and
  // the next call tries again.
  std::call_once(once, [] {
    Platform::AssetTypes::Register<Sprite>();
    Platform::AssetTypes::Register<AudioClip>();
  });
}

}  // namespace VORN::Engine::QVBridge
