// vorn-bake: bakes glTF binary unit models into the GPU animator's data blobs.
//
// usage: vorn-bake <model.glb> <blob> [<model.glb> <blob> ...]
// Each model's name (for messages) is its file name without the extension. Exit code 0 when every
// blob was written, 1 with a one-line reason on the first failure.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Animation/Gltf/GltfBake.h"
#include "Animation/Gltf/GltfModel.h"

namespace G = VORN::ZQ_AnimationSystem::Gltf;

namespace {

// The stream decides the exit code: help that was asked for goes to stdout and succeeds, while
// wrong arguments go to stderr and return 1.
int Usage(std::FILE* to) {
  std::fputs("usage: vorn-bake <model.glb> <blob> [<model.glb> <blob> ...]\n"
             "Bakes each glTF binary unit model into an animation data blob: its clips sampled at 30 frames\n"
             "per second into a half-float bone texture, its clip table, events and attachment matrices.\n",
             to);
  return to == stdout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Usage(stdout);
  // Paths come in pairs, so the count without the program name must be even. The first test is
  // needed as well, since zero arguments are even too.
  if (argc < 3 || (argc - 1) % 2 != 0) return Usage(stderr);
  const G::GltfReadOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::filesystem::path input = argv[i];
    const std::filesystem::path output = argv[i + 1];
    const std::string name = input.stem().string();
    // Pairs are handled one at a time, and the first failure ends the run. Blobs written for
    // earlier pairs stay on disk.
    try {
      std::error_code error;
      // The overload with an error code does not throw, so the message can start with the model's
      // name like the others.
      const auto size = std::filesystem::file_size(input, error);
      if (error) throw G::GltfError(name + ": cannot read " + input.string() + ": " + error.message());
      // Checked before reading, so an oversized file is never loaded into memory.
      if (size > options.MaxFileBytes) {
        throw G::GltfError(name + ": the file is " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(options.MaxFileBytes) + " allowed");
      }
      std::ifstream in(input, std::ios::binary);
      std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A failed open leaves the fail bit set without the end-of-file bit, and chars empty; this
      // reports it as a read error instead of parsing zero bytes.
      if (!in.eof() && in.fail()) throw G::GltfError(name + ": cannot read " + input.string());
      const G::GltfModel model =
          G::ReadGltfModel(name, std::span(reinterpret_cast<const std::byte*>(chars.data()), chars.size()), options);
      // Baking finishes before the output is opened. Opening truncates the file, so a model that
      // cannot be read or baked leaves an existing blob untouched.
      const std::vector<std::byte> blob = G::BakeAnimationBlob(model);
      std::ofstream out(output, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
      // Closing flushes the buffer, so the check after it also catches writes that fail late, such
      // as on a full disk.
      out.close();
      if (!out) throw G::GltfError(name + ": cannot write " + output.string());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vorn-bake: %s\n", e.what());
      return 1;
    }
  }
  return 0;
}
