/*
 * Reads single pixels of an RGBA image and turns whole images into PNG data through libpng. The
 * encoder gathers libpng's output in a string by way of two callbacks, and the file writer then
 * stores that string, so encoding is finished before a file is touched. Failures to encode or
 * write surface as HostError.
 */
#include <png.h>

#include <csetjmp>
#include <fstream>

#include "platform/host/HostError.h"
#include "platform/host/Image.h"

namespace VORN::Platform::Host {

Rgba8 Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return {};
  // The widening to size_t comes before the multiplication, so a large image cannot overflow int;
  // with Width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)) * 4;
  if (i + 3 >= Pixels.size()) return {};
  return {Pixels[i], Pixels[i + 1], Pixels[i + 2], Pixels[i + 3]};
}

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Output goes to memory, so there is nothing to flush; without this callback libpng would treat
// the string pointer as a FILE.
void NoFlush(png_structp) {}

}  // namespace

std::string EncodePng(const ImageView& image) {
  if (!image.IsValid()) throw HostError("Cannot encode an image without pixels as PNG");
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw HostError("Cannot encode PNG: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw HostError("Cannot encode PNG: out of memory");
  }
  // libpng reports failures by long jump; nothing with a destructor is created past this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw HostError("Cannot encode PNG");
  }
  png_set_write_fn(png, &out, &AppendBytes, &NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(image.Width) * 4;
  for (int y = 0; y < image.Height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.Pixels.data() + static_cast<std::size_t>(y) * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void WritePng(const std::filesystem::path& file, const ImageView& image) {
  // Encoding first means a HostError from it leaves an existing file untruncated.
  const std::string bytes = EncodePng(image);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw HostError("Cannot write \"" + file.string() + "\": the file cannot be opened");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a late write error shows in the check below.
  out.close();
  if (!out) throw HostError("Cannot write \"" + file.string() + "\": the write failed");
}

}  // namespace VORN::Platform::Host
