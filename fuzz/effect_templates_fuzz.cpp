// The effect template file readers: arbitrary bytes either are refused with a SceneAssetError
// naming the place, or read into a template whose components name nodes that exist, whose
// gradients stay within their key limits and times, and which builds into what the effect
// managers load.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Animation/Effects/EffectTemplates.h"

namespace {

using namespace VORN::ZQ_AnimationSystem;

// The root is passed in at depth 1, so a chain of exactly MaxTemplateDepth nodes passes and one
// more level traps. Trapping on the way down also bounds this function's own recursion. The result
// counts the node itself: a root with two leaf children gives 3.
std::size_t CountNodes(const PropTemplateNode& node, int depth) {
  if (depth > MaxTemplateDepth || node.Name.empty()) __builtin_trap();
  std::size_t count = 1;
  for (const PropTemplateNode& child : node.Children) count += CountNodes(child, depth + 1);
  return count;
}

// The range test is written as a negated "inside" so that a NaN time, for which both comparisons
// are false, traps too.
template <class Keys>
void CheckKeys(const Keys& keys) {
  if (keys.size() > MaxGradientKeys) __builtin_trap();
  for (const auto& key : keys) {
    if (!(key.time >= 0.0f && key.time <= 1.0f)) __builtin_trap();
  }
}

// The same check for key types that spell the member Time rather than time.
template <class Keys>
void CheckParticleKeys(const Keys& keys) {
  if (keys.size() > MaxGradientKeys) __builtin_trap();
  for (const auto& key : keys) {
    if (!(key.Time >= 0.0f && key.Time <= 1.0f)) __builtin_trap();
  }
}

// Only SceneAssetError counts as a refusal, and it must carry a message; another exception type
// leaves the target and ends the run as a crash. Each reader gets its own call, so a text refused
// by one still reaches the next.
template <class Read>
void Try(Read read) {
  try {
    read();
  } catch (const SceneAssetError& e) {
    if (std::string(e.what()).empty()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const PropDrawAssets none;
  Try([&] {
    const auto effect = std::static_pointer_cast<ParticleEffectFile>(ParticleEffectFile::FromFile(text));
    const std::size_t nodes = CountNodes(effect->Root, 1);
    if (nodes > MaxTemplateNodes || effect->Systems.empty()) __builtin_trap();
    for (const ParticleSystemDescription& system : effect->Systems) {
      // Node indexes the template's nodes: with 3 nodes, 0 to 2 pass.
      if (system.Node >= nodes || !(system.Settings.Duration > 0.0f) || !(system.Settings.StartLifetime > 0.0f)) __builtin_trap();
      CheckParticleKeys(system.Settings.ColorOverLifetime.ColorKeys);
      CheckParticleKeys(system.Settings.ColorOverLifetime.AlphaKeys);
    }
    for (const ParticleEffectFile::Trail& trail : effect->Trails) {
      if (trail.Node >= nodes) __builtin_trap();
    }
    const auto built = BuildParticleEffect(*effect, none);
    // Building must neither drop nor add nodes, or the node indexes checked above would no longer
    // fit the built tree.
    if (NodesInOrder(*built->Root).size() != nodes) __builtin_trap();
  });
  Try([&] {
    const auto trail = std::static_pointer_cast<TrailTemplateFile>(TrailTemplateFile::FromFile(text));
    CheckKeys(trail->Trail.Gradient.colorKeys);
    CheckKeys(trail->Trail.Gradient.alphaKeys);
    if (!(trail->Trail.Time > 0.0f)) __builtin_trap();
    (void)BuildTrail(trail->Trail, none);
  });
  Try([&] {
    const auto marker = std::static_pointer_cast<MarkerTemplateFile>(MarkerTemplateFile::FromFile(text));
    const std::size_t nodes = CountNodes(marker->Root, 1);
    if (nodes > MaxTemplateNodes) __builtin_trap();
    // One-way rule: a Particle marker without systems is accepted.
    if (!marker->Systems.empty() && marker->Behaviour != MarkerBehaviourKind::Particle) __builtin_trap();
    for (const ParticleSystemDescription& system : marker->Systems) {
      if (system.Node >= nodes || !(system.Settings.Duration > 0.0f)) __builtin_trap();
    }
    const MiscTemplate built = BuildMarker(*marker, none);
    if (!built.Root || !built.Behaviour) __builtin_trap();
    // Particles must be present exactly when the marker has systems; either one without the other
    // traps.
    if (marker->Systems.empty() != (built.Particles == nullptr)) __builtin_trap();
  });
  return 0;
}
