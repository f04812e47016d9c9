// The content patch's signed manifest and the patch reply's normal form: any bytes give a
// manifest or a reason, a normal form or a stream error, and a check result, never a crash. A
// manifest that reads writes back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codec/Streams.h"
#include "platform/assets/PatchManifest.h"
#include "vorn/brackmoor/patch_data.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Platform;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The manifest text, then after the first NUL the reply's wire form.
  const std::size_t split = input.find('\0');
  const std::string_view manifest = input.substr(0, split);
  const std::string_view reply = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  std::string error;
  if (const auto read = Patch::ReadManifest(manifest, &error)) {
    if (Patch::WriteManifest(*read) != manifest) __builtin_trap();
    if (read->files.size() > Patch::MaxPatchFiles) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }

  vorn::brackmoor::proto::PatchDataResponse patch;
  if (!patch.ParseFromArray(reply.data(), static_cast<int>(reply.size()))) return 0;
  const bool compressed = patch.use_gzip();
  try {
    Patch::NormalisePatch(patch);
  } catch (const Codec::StreamError&) {
    return 0;
  }
  // A compressed reply comes out in normal form; an uncompressed one is left as it came (a stray
  // payload beside it makes the check below refuse it as not in normal form).
  if (compressed && (patch.use_gzip() || !patch.gzip_payload().empty())) __builtin_trap();
  // No key signed this: the check must refuse, whatever the manifest says.
  if (!Patch::CheckSignedPatch(patch, manifest, std::string(128, '0'), std::string(64, '1'))) __builtin_trap();
  return 0;
}
