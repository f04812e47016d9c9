/*
 * Turns the XML of particle effects, trails and markers into checked descriptions, and those
 * descriptions into the objects the effect managers load. Each FromFile parses its root element,
 * reads the elements below it through the shared helpers and then checks what can only be judged
 * once the whole file is known. Any Fail ends the load, so a returned asset has passed its checks.
 * The Build functions work later on such an asset and do not check its values again; they resolve
 * meshes and textures through the hooks in PropDrawAssets. A node's depth-first index ties a
 * system or trail to its place in the tree in both stages.
 */
#include "Animation/Effects/EffectTemplates.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Animation/Props/SceneXml.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using namespace SceneXml;
using Platform::Host::Color;

// The fallback serves only an absent attribute. One that is present is read as four components,
// alpha last, unlike the three-component Color of a gradient key.
Color ColorOr(const pugi::xml_node& node, const char* name, Color fallback) {
  if (!node.attribute(name)) return fallback;
  const Platform::Vector4 c = Vector4Or(node, name, {});
  return {c.x, c.y, c.z, c.w};
}

// A number that must be at least `lo` (and above it when `open`).
float BoundedFloat(const pugi::xml_node& node, const char* name, float fallback, float lo, bool open) {
  const float value = FloatOr(node, name, fallback);
  // The comparisons are negated so that NaN, which compares false with everything, is refused too.
  // With `lo` 0, a value of 0 fails when `open` is true, as for Duration, and passes when it is
  // false, as for EmissionRate.
  if (open ? !(value > lo) : !(value >= lo)) {
    Fail(node, std::string(name) + " must be " + (open ? "above " : "at least ") + std::to_string(lo));
  }
  return value;
}

float KeyTime(const pugi::xml_node& node) {
  const float time = FloatOr(node, "Time", 0.0f);
  // Both ends are allowed: 0 and 1 pass, 1.01 and NaN do not. Keys are not sorted or compared with
  // each other here, so they keep their file order.
  if (!(time >= 0.0f && time <= 1.0f)) Fail(node, "Time must lie from 0 to 1");
  return time;
}

// Refuses a second element of the same name where only one may stand.
void Once(bool& seen, const pugi::xml_node& child) {
  // The flag belongs to the caller, one for each kind of element, so a Material does not count
  // against a gradient beside it.
  if (seen) Fail(child, std::string("a second ") + child.name());
  seen = true;
}

EffectMaterialDescription ReadEffectMaterial(const pugi::xml_node& node) {
  CheckAttributes(node, {"Shader", "Texture", "Columns", "Rows"});
  ForEachElement(node, [](const pugi::xml_node& child) { Fail(child, "unknown element"); });
  EffectMaterialDescription material;
  // Shader is the one attribute that must be given. An absent Texture reads as an empty string,
  // which BuildEffectMaterial takes to mean that no texture is to be loaded.
  material.Shader = Required(node, "Shader");
  material.Texture = node.attribute("Texture").value();
  material.Columns = IntOr(node, "Columns", 1, 1, 256);
  material.Rows = IntOr(node, "Rows", 1, 1, 256);
  return material;
}

// The colour and alpha keys of a gradient element, each list at most MaxGradientKeys long.
template <class ColorKey, class AlphaKey>
void ReadGradientKeys(const pugi::xml_node& node, std::vector<ColorKey>& colors, std::vector<AlphaKey>& alphas,
                      ColorKey (*makeColor)(Color, float), AlphaKey (*makeAlpha)(float, float)) {
  ForEachElement(node, [&](const pugi::xml_node& child) {
    const std::string_view name = child.name();
    if (name == "ColorKey") {
      CheckAttributes(child, {"Color", "Time"});
      ForEachElement(child, [](const pugi::xml_node& c) { Fail(c, "unknown element"); });
      // Tested before the key is added, so the eighth key is accepted and the ninth refused.
      // Colour and alpha keys are counted apart, which allows eight of each.
      if (colors.size() == MaxGradientKeys) Fail(child, "more than " + std::to_string(MaxGradientKeys) + " colour keys");
      // Checked by hand because Vector3Or would otherwise quietly take its fallback and add a key
      // nobody wrote.
      if (!child.attribute("Color")) Fail(child, "the attribute Color is missing");
      const Platform::Vector3 c = Vector3Or(child, "Color", {});
      // The alpha is fixed at 1 since a colour key carries only three components; opacity is
      // authored through the AlphaKey list, whose times are independent of these.
      colors.push_back(makeColor({c.x, c.y, c.z, 1.0f}, KeyTime(child)));
    } else if (name == "AlphaKey") {
      CheckAttributes(child, {"Alpha", "Time"});
      ForEachElement(child, [](const pugi::xml_node& c) { Fail(c, "unknown element"); });
      if (alphas.size() == MaxGradientKeys) Fail(child, "more than " + std::to_string(MaxGradientKeys) + " alpha keys");
      if (!child.attribute("Alpha")) Fail(child, "the attribute Alpha is missing");
      alphas.push_back(makeAlpha(FloatOr(child, "Alpha", 1.0f), KeyTime(child)));
    } else {
      Fail(child, "unknown element");
    }
  });
}

// The defaults come from ParticleSystemSettings itself: each reader gets the field's current value
// as its fallback, so an absent attribute leaves that field unchanged. `index` is stored so that
// the system can be matched to its node after the XML is gone.
ParticleSystemDescription ReadParticleSystem(const pugi::xml_node& node, std::size_t index) {
  CheckAttributes(node, {"Duration", "Looping", "EmissionRate", "StartLifetime", "StartSpeed", "StartSize", "StartColor",
                         "MaxParticles", "RendererEnabled"});
  ParticleSystemDescription out;
  out.Node = index;
  ParticleSystemSettings& s = out.Settings;
  // Duration and StartLifetime must be above zero, while a rate or size of zero is accepted.
  // StartSpeed has no bound here, so it may be negative.
  s.Duration = BoundedFloat(node, "Duration", s.Duration, 0.0f, true);
  s.Looping = BoolOr(node, "Looping", s.Looping);
  s.EmissionRate = BoundedFloat(node, "EmissionRate", s.EmissionRate, 0.0f, false);
  s.StartLifetime = BoundedFloat(node, "StartLifetime", s.StartLifetime, 0.0f, true);
  s.StartSpeed = FloatOr(node, "StartSpeed", s.StartSpeed);
  s.StartSize = BoundedFloat(node, "StartSize", s.StartSize, 0.0f, false);
  s.StartColor = ColorOr(node, "StartColor", s.StartColor);
  s.MaxParticles = IntOr(node, "MaxParticles", s.MaxParticles, 0, MaxEffectParticles);
  out.RendererEnabled = BoolOr(node, "RendererEnabled", true);
  bool gradient = false, material = false;
  ForEachElement(node, [&](const pugi::xml_node& child) {
    const std::string_view name = child.name();
    if (name == "ColorOverLifetime") {
      Once(gradient, child);
      CheckAttributes(child, {"Enabled"});
      // Writing the element switches the feature on unless it says Enabled false, in which case
      // its keys are still read and checked. Without the element the flag keeps the default of the
      // settings.
      s.ColorOverLifetimeEnabled = BoolOr(child, "Enabled", true);
      // The key types are spelled out because a lambda converts to a function pointer but cannot
      // be used to deduce the template arguments.
      ReadGradientKeys<GradientColorKey, GradientAlphaKey>(
          child, s.ColorOverLifetime.ColorKeys, s.ColorOverLifetime.AlphaKeys,
          [](Color c, float t) { return GradientColorKey{c, t}; }, [](float a, float t) { return GradientAlphaKey{a, t}; });
    } else if (name == "Material") {
      Once(material, child);
      out.Material = ReadEffectMaterial(child);
    } else {
      Fail(child, "unknown element");
    }
  });
  return out;
}

// Works as ReadParticleSystem does, with the defaults of TrailDescription as fallbacks. The start
// and end colours and the gradient are read independently, and a file may give both; neither
// replaces the other here.
TrailDescription ReadTrail(const pugi::xml_node& node) {
  CheckAttributes(node, {"Time", "StartWidth", "EndWidth", "StartColor", "EndColor", "Emitting", "Enabled"});
  TrailDescription out;
  out.Time = BoundedFloat(node, "Time", out.Time, 0.0f, true);
  out.StartWidth = BoundedFloat(node, "StartWidth", out.StartWidth, 0.0f, false);
  out.EndWidth = BoundedFloat(node, "EndWidth", out.EndWidth, 0.0f, false);
  out.StartColor = ColorOr(node, "StartColor", out.StartColor);
  out.EndColor = ColorOr(node, "EndColor", out.EndColor);
  out.Emitting = BoolOr(node, "Emitting", true);
  out.Enabled = BoolOr(node, "Enabled", true);
  bool gradient = false, material = false;
  ForEachElement(node, [&](const pugi::xml_node& child) {
    const std::string_view name = child.name();
    if (name == "ColorGradient") {
      Once(gradient, child);
      CheckAttributes(child, {});
      ReadGradientKeys<TrailColorKey, TrailAlphaKey>(
          child, out.Gradient.colorKeys, out.Gradient.alphaKeys, [](Color c, float t) { return TrailColorKey{c, t}; },
          [](float a, float t) { return TrailAlphaKey{a, t}; });
    } else if (name == "Material") {
      Once(material, child);
      out.Material = ReadEffectMaterial(child);
    } else {
      Fail(child, "unknown element");
    }
  });
  return out;
}

// The single root Node of a template file's root element.
template <class ReadRoot>
void ReadRootNode(const pugi::xml_node& root, ReadRoot&& read) {
  bool haveRoot = false;
  ForEachElement(root, [&](const pugi::xml_node& child) {
    if (std::string_view(child.name()) != "Node") Fail(child, "unknown element");
    if (haveRoot) Fail(child, "a second root Node");
    read(child);
    haveRoot = true;
  });
  // Checked after the walk, since only then is it certain that no Node came. An empty root element
  // ends here.
  if (!haveRoot) Fail(root, "no Node");
}

// The asset of a file's root element, which has only its required Name.
template <class T>
std::shared_ptr<T> NamedAsset(const pugi::xml_node& root) {
  CheckAttributes(root, {"Name"});
  auto asset = std::make_shared<T>();
  asset->Name = Required(root, "Name");
  return asset;
}

// Reads a ParticleSystem element of node `index` into `systems`; one per node.
void ReadSystemElement(const pugi::xml_node& child, std::size_t index, std::size_t& lastSystemNode,
                       std::vector<ParticleSystemDescription>& systems) {
  // The caller starts lastSystemNode at the largest size_t, a value no node index reaches, so the
  // first system is never taken for a second one.
  if (lastSystemNode == index) Fail(child, "a second ParticleSystem on one node");
  lastSystemNode = index;
  systems.push_back(ReadParticleSystem(child, index));
}

// Maps the element name in a marker file to the behaviour that BuildMarker creates. A name missing
// from this table is not claimed by the marker reader.
constexpr std::pair<std::string_view, MarkerBehaviourKind> MarkerBehaviours[] = {
    {"MiscIndicator", MarkerBehaviourKind::Indicator},
    {"MiscRallyPoint", MarkerBehaviourKind::RallyPoint},
    {"MiscScaling", MarkerBehaviourKind::Scaling},
    {"MiscParticle", MarkerBehaviourKind::Particle},
};

}  // namespace

std::shared_ptr<Platform::Asset> ParticleEffectFile::FromFile(std::string contents) {
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "ParticleEffect");
  const auto asset = NamedAsset<ParticleEffectFile>(root);
  ReadRootNode(root, [&](const pugi::xml_node& node) {
    std::size_t count = 0;
    // One particle system and one trail renderer at most per node.
    std::size_t lastSystemNode = static_cast<std::size_t>(-1), lastTrailNode = static_cast<std::size_t>(-1);
    // ReadNode walks the tree and offers the callback elements together with the index of the node
    // they stand on. Returning true claims the element; false leaves it to ReadNode.
    asset->Root = ReadNode(node, 1, count, [&](const pugi::xml_node& child, std::size_t index) {
      const std::string_view name = child.name();
      if (name == "ParticleSystem") {
        ReadSystemElement(child, index, lastSystemNode, asset->Systems);
        return true;
      }
      if (name == "TrailRenderer") {
        if (lastTrailNode == index) Fail(child, "a second TrailRenderer on one node");
        lastTrailNode = index;
        asset->Trails.push_back({index, ReadTrail(child)});
        return true;
      }
      return false;
    });
  });
  // A trail alone does not make an effect: a file with TrailRenderer elements but no
  // ParticleSystem is refused here.
  if (asset->Systems.empty()) Fail(root, "an effect without a ParticleSystem");
  return asset;
}

// A trail file has no node tree, so its TrailRenderer stands directly under the root element and
// ReadNode is not used.
std::shared_ptr<Platform::Asset> TrailTemplateFile::FromFile(std::string contents) {
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "TrailTemplate");
  const auto asset = NamedAsset<TrailTemplateFile>(root);
  bool haveTrail = false;
  ForEachElement(root, [&](const pugi::xml_node& child) {
    if (std::string_view(child.name()) != "TrailRenderer") Fail(child, "unknown element");
    Once(haveTrail, child);
    asset->Trail = ReadTrail(child);
  });
  if (!haveTrail) Fail(root, "a trail without a TrailRenderer");
  return asset;
}

std::shared_ptr<Platform::Asset> MarkerTemplateFile::FromFile(std::string contents) {
  pugi::xml_document document;
  const pugi::xml_node root = ParseRoot(document, contents, "MarkerTemplate");
  const auto asset = NamedAsset<MarkerTemplateFile>(root);
  bool haveBehaviour = false;
  pugi::xml_node rootNode;
  // Kept so that the checks after the walk can name the offending element. These are light handles
  // into `document`, which must therefore stay alive until the last check.
  pugi::xml_node firstSystem;
  ReadRootNode(root, [&](const pugi::xml_node& node) {
    rootNode = node;
    std::size_t count = 0;
    std::size_t lastSystemNode = static_cast<std::size_t>(-1);
    asset->Root = ReadNode(node, 1, count, [&](const pugi::xml_node& child, std::size_t index) {
      if (std::string_view(child.name()) == "ParticleSystem") {
        if (!firstSystem) firstSystem = child;
        ReadSystemElement(child, index, lastSystemNode, asset->Systems);
        return true;
      }
      const auto found = std::find_if(std::begin(MarkerBehaviours), std::end(MarkerBehaviours),
                                      [&](const auto& b) { return b.first == child.name(); });
      if (found == std::end(MarkerBehaviours)) return false;
      // Index 0 is the root Node, the first in depth-first order, so a behaviour on any other node
      // is refused.
      if (index != 0) Fail(child, "a marker behaviour below the root Node");
      if (haveBehaviour) Fail(child, "a second marker behaviour");
      haveBehaviour = true;
      CheckAttributes(child, {"ScalingUpTime", "rotateVector", "rotateTimeEachRound", "moveTime", "delay", "TotalTime"});
      ForEachElement(child, [](const pugi::xml_node& c) { Fail(c, "unknown element"); });
      asset->Behaviour = found->second;
      asset->ScalingUpTime = BoundedFloat(child, "ScalingUpTime", asset->ScalingUpTime, 0.0f, false);
      asset->RotateVector = Vector3Or(child, "rotateVector", asset->RotateVector);
      asset->RotateTimeEachRound = BoundedFloat(child, "rotateTimeEachRound", asset->RotateTimeEachRound, 0.0f, false);
      asset->MoveTime = BoundedFloat(child, "moveTime", asset->MoveTime, 0.0f, false);
      asset->Delay = BoundedFloat(child, "delay", asset->Delay, 0.0f, false);
      asset->TotalTime = BoundedFloat(child, "TotalTime", asset->TotalTime, 0.0f, false);
      return true;
    });
  });
  if (!haveBehaviour) Fail(rootNode, "a marker without a marker behaviour");
  // Has to wait for the end of the walk, because a ParticleSystem may be read before the behaviour
  // element that decides whether it is allowed.
  if (firstSystem && asset->Behaviour != MarkerBehaviourKind::Particle)
    Fail(firstSystem, "a ParticleSystem on a marker whose behaviour is not MiscParticle");
  if (asset->Behaviour != MarkerBehaviourKind::Particle) {
    // Looks at direct children only and matches the name exactly: a mesh node nested one level
    // deeper, or one named Mesh, does not count.
    const bool hasMesh = std::any_of(asset->Root.Children.begin(), asset->Root.Children.end(),
                                     [](const PropTemplateNode& child) { return child.Name == "mesh"; });
    if (!hasMesh) Fail(rootNode, "a marker without the child Node named mesh that its behaviour animates");
  }
  return asset;
}

void RegisterEffectTemplateTypes() {
  static std::once_flag once;
  // call_once lets repeated calls return without registering again, and makes a concurrent caller
  // wait until all three types are registered.
  std::call_once(once, [] {
    Platform::AssetTypes::Register<ParticleEffectFile>();
    Platform::AssetTypes::Register<TrailTemplateFile>();
    Platform::AssetTypes::Register<MarkerTemplateFile>();
  });
}

Platform::Host::Material BuildEffectMaterial(const EffectMaterialDescription& description, const PropDrawAssets& assets) {
  Platform::Host::Material material(description.Shader);
  // With an empty address or no hook, _MainTex is not set at all; the grid values below are set
  // either way.
  if (!description.Texture.empty() && assets.LoadTexture) {
    material.SetTexture("_MainTex", assets.LoadTexture(description.Texture));
  }
  material.SetInt("_ColCount", description.Columns);
  material.SetInt("_RowCount", description.Rows);
  material.SetFloat("_Animated", 0.0f);
  return material;
}

namespace {

// Keeps the order of the descriptions. A system without a Material element keeps the default
// Material of the built system.
std::vector<ParticleEffectTemplate::System> BuildSystems(const std::vector<ParticleSystemDescription>& systems,
                                                         const PropDrawAssets& assets) {
  std::vector<ParticleEffectTemplate::System> out;
  for (const ParticleSystemDescription& system : systems) {
    ParticleEffectTemplate::System built;
    built.Node = system.Node;
    built.Settings = system.Settings;
    built.RendererEnabled = system.RendererEnabled;
    if (system.Material) built.Material = BuildEffectMaterial(*system.Material, assets);
    out.push_back(std::move(built));
  }
  return out;
}

}  // namespace

std::shared_ptr<const ParticleEffectTemplate> BuildParticleEffect(const ParticleEffectFile& file, const PropDrawAssets& assets) {
  auto out = std::make_shared<ParticleEffectTemplate>();
  out->Root = BuildSceneNode(file.Root, assets);
  out->Systems = BuildSystems(file.Systems, assets);
  // The two lists run in parallel and must grow together: with trails on nodes 2 and 5, Trails
  // holds 2 and 5, and TrailRenderers[1] is the ribbon of node 5.
  for (const ParticleEffectFile::Trail& trail : file.Trails) {
    out->Trails.push_back(trail.Node);
    out->TrailRenderers.push_back(BuildTrail(trail.Settings, assets));
  }
  return out;
}

std::unique_ptr<TrailRenderer> BuildTrail(const TrailDescription& description, const PropDrawAssets& assets) {
  auto trail = std::make_unique<TrailRenderer>();
  trail->time = description.Time;
  trail->startWidth = description.StartWidth;
  trail->endWidth = description.EndWidth;
  trail->startColor = description.StartColor;
  trail->endColor = description.EndColor;
  trail->colorGradient = description.Gradient;
  trail->emitting = description.Emitting;
  trail->enabled = description.Enabled;
  // Without a description the renderer keeps the material it was constructed with.
  if (description.Material) trail->material = BuildEffectMaterial(*description.Material, assets);
  return trail;
}

MiscTemplate BuildMarker(const MarkerTemplateFile& file, const PropDrawAssets& assets, MarkerParticleFinder findSystems) {
  MiscTemplate out;
  out.Root = BuildSceneNode(file.Root, assets);
  // The tree is built first because each behaviour is constructed on a reference to its root node.
  SceneNode& root = *out.Root;
  std::unique_ptr<GeneralMiscAnimation> behaviour;
  switch (file.Behaviour) {
    case MarkerBehaviourKind::Indicator: behaviour = std::make_unique<MiscIndicator>(root); break;
    case MarkerBehaviourKind::RallyPoint: behaviour = std::make_unique<MiscRallyPoint>(root); break;
    case MarkerBehaviourKind::Scaling: behaviour = std::make_unique<MiscScaling>(root); break;
    // Only this kind takes findSystems; the other three ignore it.
    case MarkerBehaviourKind::Particle: behaviour = std::make_unique<MiscParticle>(root, std::move(findSystems)); break;
  }
  // Assigned through the base class after construction, so each kind gets all six settings and no
  // behaviour constructor sees the file's values.
  behaviour->ScalingUpTime = file.ScalingUpTime;
  behaviour->rotateVector = file.RotateVector;
  behaviour->rotateTimeEachRound = file.RotateTimeEachRound;
  behaviour->moveTime = file.MoveTime;
  behaviour->delay = file.Delay;
  behaviour->TotalTime = file.TotalTime;
  out.Behaviour = std::move(behaviour);
  // Particles stays null when the file has no systems. The template's own Root is left unset, as
  // the marker's tree is already in out.Root, and the Node indices of the systems refer to that
  // tree.
  if (!file.Systems.empty()) {
    auto particles = std::make_shared<ParticleEffectTemplate>();
    particles->Systems = BuildSystems(file.Systems, assets);
    out.Particles = std::move(particles);
  }
  return out;
}

}  // namespace VORN::ZQ_AnimationSystem
