#pragma once
// The content patch's signed manifest under the shell's names (Patch::ReadManifest, ...): the
// platform's reader and checker of platform/assets/PatchManifest.h, which the game server
// stand-in shares.

#include "platform/assets/PatchManifest.h"

namespace VORN::BrackMoor::Patch {

using Platform::Patch::CheckSignedPatch;
using Platform::Patch::ManifestHeader;
using Platform::Patch::ManifestOf;
using Platform::Patch::MaxManifestBytes;
using Platform::Patch::MaxPatchBytes;
using Platform::Patch::MaxPatchFileBytes;
using Platform::Patch::MaxPatchFiles;
using Platform::Patch::MaxReplyBytes;
using Platform::Patch::NormalisePatch;
using Platform::Patch::PatchManifest;
using Platform::Patch::ReadManifest;
using Platform::Patch::SignatureHeader;
using Platform::Patch::WriteManifest;

}  // namespace VORN::BrackMoor::Patch
