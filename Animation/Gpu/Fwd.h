#pragma once
// Forward declarations of the baked GPU-animated model types.

namespace VORN::ZQ_AnimationSystem {

struct AnimationEvent;
struct AnimationClipInfo;
struct AnimationInfo;
struct AnimationTexture;
struct AnimationBlob;
class BlobReader;
class BlobFormatError;
struct AnimationUtils;
class AnimationModelCollection;
class AnimationUnitData;
struct MeshEffect;
class MeshEffectCollection;
class AnimationAssetError;
class AnimationInfoLoadError;
struct GpuModelHooks;
class GpuAnimationModels;

}  // namespace VORN::ZQ_AnimationSystem
