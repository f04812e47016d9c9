// The template files of particle effects, trails and markers: every authored value read and
// built into what the managers load, and every refusal naming the element at fault.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Effects/EffectTemplates.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Platform::Host::Color;

// Parses template texts with FromFile, builds the result with BuildParticleEffect, BuildTrail or
// BuildMarker, and checks both stages value by value. The build functions fetch meshes and
// textures through hooks that record every address and hand out numbers in the order of asking. A
// long table then feeds faulty texts to the three readers and looks for the element path and
// reason in the error. The last test loads the same three full texts from files through the asset
// catalogue, so a change to one of them touches two tests.
constexpr const char* FullEffect = R"(<?xml version="1.0"?>
<!-- a comment is fine anywhere -->
<ParticleEffect Name="sparks">
  <Node Name="sparks" Position="1 2 3" Rotation="0 0 0 2" Scale="2 2 2" Layer="5">
    <Node Name="delay" Active="false">
      <ParticleSystem Duration="1.5" Looping="false" EmissionRate="0" StartLifetime="0.5" StartSpeed="-2"
          StartSize="0" StartColor="0.1 0.2 0.3 0.4" MaxParticles="0" RendererEnabled="false"/>
    </Node>
    <Node Name="core">
      <ParticleSystem Duration="0.25" Looping="true" EmissionRate="120" StartLifetime="0.75" StartSpeed="3"
          StartSize="0.2" StartColor="1 0.9 0.5 1" MaxParticles="64">
        <ColorOverLifetime Enabled="true">
          <ColorKey Color="1 1 0.8" Time="0"/>
          <ColorKey Color="1 0.5 0" Time="1"/>
          <AlphaKey Alpha="1" Time="0"/>
          <AlphaKey Alpha="0" Time="0.9"/>
        </ColorOverLifetime>
        <Material Shader="Effects/QuadSprite" Texture="Assets/Fx/spark.png" Columns="2" Rows="3"/>
      </ParticleSystem>
      <TrailRenderer Time="0.4" StartWidth="0.3" EndWidth="0.1" StartColor="1 1 1 1" EndColor="0 0 0 0"
          Emitting="false" Enabled="true"/>
    </Node>
  </Node>
</ParticleEffect>
)";

// The colours of the renderer have four numbers, while a ColorKey has three and is read with an
// alpha of 1. Transparency over the length comes from the AlphaKeys, whose number and times are
// independent of the colour keys.
constexpr const char* FullTrail = R"(<TrailTemplate Name="smoke">
  <TrailRenderer Time="0.6" StartWidth="0.25" EndWidth="0.05" StartColor="0.8 0.8 0.8 0.9" EndColor="0.4 0.4 0.4 0"
      Emitting="false" Enabled="false">
    <ColorGradient>
      <ColorKey Color="1 0.5 0.25" Time="0"/>
      <AlphaKey Alpha="0.5" Time="0.2"/>
      <AlphaKey Alpha="0" Time="1"/>
    </ColorGradient>
    <Material Shader="Effects/Trail" Texture="Assets/Fx/smoke.png"/>
  </TrailRenderer>
</TrailTemplate>
)";

// The behaviour sits on the root node and the mesh on a child named "mesh". Both places matter:
// the table of refusals below has a case for a behaviour further down and one for a child of
// another name.
constexpr const char* FullMarker = R"(<MarkerTemplate Name="rally">
  <Node Name="rally">
    <MiscRallyPoint ScalingUpTime="0.4" rotateVector="0 180 0" rotateTimeEachRound="2" moveTime="0.6" delay="0.1"
        TotalTime="1.2"/>
    <Node Name="mesh" Position="0 0.2 0">
      <MeshRenderer Mesh="Assets/Fx/flag.glb">
        <Material Shader="Props/MobileDiffuse" Texture="Assets/Fx/flag.png" Tint="1 0 0 1"/>
      </MeshRenderer>
    </Node>
  </Node>
</MarkerTemplate>
)";

// Meshes and textures by address, numbered in the order they are asked for.
struct Assets {
  // Meshes and textures share this one list, so the number of an asset is its place in the common
  // order.
  std::vector<std::string> Asked;
  // The hooks hold the address of this object, so it must stay in place for as long as they may be
  // called.
  PropDrawAssets Hooks() {
    PropDrawAssets hooks;
    hooks.LoadMesh = [this](const std::string& address) -> std::optional<PropMesh> {
      Asked.push_back(address);
      // The size is read after the address is added, so the first asset gets 1 and 0 is never
      // handed out.
      return PropMesh{static_cast<Platform::Host::MeshId>(Asked.size()), {}};
    };
    hooks.LoadTexture = [this](const std::string& address) {
      Asked.push_back(address);
      return static_cast<Platform::Host::TextureId>(Asked.size());
    };
    return hooks;
  }
};

// FromFile returns a pointer of a more general type. The cast shares ownership and checks nothing
// at run time, which holds because each T is given to its own FromFile.
template <class T>
std::shared_ptr<T> Read(const std::string& text) {
  return std::static_pointer_cast<T>(T::FromFile(text));
}

// Gives -1 for a missing property, a value that no sheet here uses. A property stored with another
// type makes std::get throw, which fails the test instead of passing for a number.
std::int32_t IntOf(const Platform::Host::Material& material, std::string_view name) {
  const auto* value = material.Find(name);
  return value ? std::get<std::int32_t>(*value) : -1;
}

// Follows one text through both stages: first the description as read, then the template built
// from it.
TEST(ParticleEffectFile, ReadsEveryNodeSystemGradientMaterialAndTrailAndBuildsTheTemplate) {
  const auto file = Read<ParticleEffectFile>(FullEffect);
  EXPECT_EQ(file->Name, "sparks");
  EXPECT_EQ(file->Root.Position.y, 2.0f);
  EXPECT_EQ(file->Root.Layer, 5);
  ASSERT_EQ(file->Root.Children.size(), 2u);
  // An inactive node is still read and still takes an index, so the nodes after it keep their
  // numbers.
  EXPECT_FALSE(file->Root.Children[0].Active);

  // Components name their node by its depth-first index: root 0, "delay" 1, "core" 2.
  ASSERT_EQ(file->Systems.size(), 2u);
  const ParticleSystemDescription& delay = file->Systems[0];
  EXPECT_EQ(delay.Node, 1u);
  EXPECT_EQ(delay.Settings.Duration, 1.5f);
  EXPECT_FALSE(delay.Settings.Looping);
  // The zeros and the negative speed in this system are authored values. They must come through as
  // written and not be taken for missing ones.
  EXPECT_EQ(delay.Settings.EmissionRate, 0.0f);
  EXPECT_EQ(delay.Settings.StartLifetime, 0.5f);
  EXPECT_EQ(delay.Settings.StartSpeed, -2.0f);
  EXPECT_EQ(delay.Settings.StartSize, 0.0f);
  EXPECT_EQ(delay.Settings.StartColor, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(delay.Settings.MaxParticles, 0);
  // No ColorOverLifetime element was given, so the gradient is off.
  EXPECT_FALSE(delay.Settings.ColorOverLifetimeEnabled);
  EXPECT_FALSE(delay.RendererEnabled);
  EXPECT_FALSE(delay.Material.has_value());

  const ParticleSystemDescription& core = file->Systems[1];
  EXPECT_EQ(core.Node, 2u);
  EXPECT_EQ(core.Settings.Duration, 0.25f);
  EXPECT_TRUE(core.Settings.Looping);
  EXPECT_EQ(core.Settings.EmissionRate, 120.0f);
  EXPECT_EQ(core.Settings.StartLifetime, 0.75f);
  EXPECT_EQ(core.Settings.StartSpeed, 3.0f);
  EXPECT_EQ(core.Settings.StartSize, 0.2f);
  EXPECT_EQ(core.Settings.StartColor, (Color{1.0f, 0.9f, 0.5f, 1.0f}));
  EXPECT_EQ(core.Settings.MaxParticles, 64);
  // The attribute is left out on this system, and the renderer is on by default.
  EXPECT_TRUE(core.RendererEnabled);
  ASSERT_TRUE(core.Settings.ColorOverLifetimeEnabled);
  const ParticleGradient& gradient = core.Settings.ColorOverLifetime;
  ASSERT_EQ(gradient.ColorKeys.size(), 2u);
  // The key was written with three numbers, and the alpha is filled in as 1.
  EXPECT_EQ(gradient.ColorKeys[1].Color, (Color{1.0f, 0.5f, 0.0f, 1.0f}));
  EXPECT_EQ(gradient.ColorKeys[1].Time, 1.0f);
  // Alpha keys are kept apart from colour keys; the last one here lies at 0.9 while the last
  // colour key lies at 1.
  ASSERT_EQ(gradient.AlphaKeys.size(), 2u);
  EXPECT_EQ(gradient.AlphaKeys[1].Alpha, 0.0f);
  EXPECT_EQ(gradient.AlphaKeys[1].Time, 0.9f);
  ASSERT_TRUE(core.Material.has_value());
  EXPECT_EQ(core.Material->Shader, "Effects/QuadSprite");
  EXPECT_EQ(core.Material->Texture, "Assets/Fx/spark.png");
  EXPECT_EQ(core.Material->Columns, 2);
  EXPECT_EQ(core.Material->Rows, 3);

  ASSERT_EQ(file->Trails.size(), 1u);
  // The same node carries a particle system and a ribbon; only a second component of the same kind
  // is refused.
  EXPECT_EQ(file->Trails[0].Node, 2u);
  EXPECT_EQ(file->Trails[0].Settings.Time, 0.4f);
  EXPECT_FALSE(file->Trails[0].Settings.Emitting);

  Assets assets;
  const auto built = BuildParticleEffect(*file, assets.Hooks());
  ASSERT_NE(built->Root, nullptr);
  // The file gives 0 0 0 2, a quaternion of length 2, and dividing by the length leaves w = 1.
  EXPECT_EQ(built->Root->LocalRotation.w, 1.0f) << "rotations are normalised";
  // The order of this list has to match the depth-first indices in the components, since those
  // indices are how a system finds its node.
  const std::vector<SceneNode*> nodes = NodesInOrder(*built->Root);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1]->Name, "delay");
  EXPECT_EQ(nodes[2]->Name, "core");
  ASSERT_EQ(built->Systems.size(), 2u);
  EXPECT_EQ(built->Systems[1].Node, 2u);
  EXPECT_EQ(built->Systems[1].Settings.EmissionRate, 120.0f);
  EXPECT_FALSE(built->Systems[0].RendererEnabled);
  EXPECT_FALSE(built->Systems[0].Material.has_value());
  ASSERT_TRUE(built->Systems[1].Material.has_value());
  const Platform::Host::Material& material = *built->Systems[1].Material;
  EXPECT_EQ(material.Shader(), "Effects/QuadSprite");
  EXPECT_EQ(IntOf(material, "_ColCount"), 2);
  EXPECT_EQ(IntOf(material, "_RowCount"), 3);
  ASSERT_NE(material.Find("_MainTex"), nullptr);
  // The first address asked for gets number 1, so this ties the material to the spark texture.
  EXPECT_EQ(std::get<Platform::Host::TextureId>(*material.Find("_MainTex")), 1u);
  // The first system and the ribbon have no material, so a single texture is fetched for the whole
  // effect.
  EXPECT_EQ(assets.Asked, std::vector<std::string>{"Assets/Fx/spark.png"});
  // Holds node indices, not ribbons: the ribbon sits on node 2. Its settings are in the separate
  // list checked below.
  EXPECT_EQ(built->Trails, std::vector<std::size_t>{2});
  // The nested ribbon keeps its authored settings for the copies' trails.
  ASSERT_EQ(built->TrailRenderers.size(), 1u);
  EXPECT_EQ(built->TrailRenderers[0]->time, 0.4f);
  EXPECT_EQ(built->TrailRenderers[0]->endWidth, 0.1f);
  EXPECT_FALSE(built->TrailRenderers[0]->emitting);
}

TEST(TrailTemplateFile, ReadsEveryRibbonSettingAndBuildsTheAuthoredRibbon) {
  const auto file = Read<TrailTemplateFile>(FullTrail);
  EXPECT_EQ(file->Name, "smoke");
  Assets assets;
  // The ribbon is built from the description alone, without a scene node.
  const std::unique_ptr<TrailRenderer> trail = BuildTrail(file->Trail, assets.Hooks());
  EXPECT_EQ(trail->time, 0.6f);
  EXPECT_EQ(trail->startWidth, 0.25f);
  EXPECT_EQ(trail->endWidth, 0.05f);
  EXPECT_EQ(trail->startColor, (Color{0.8f, 0.8f, 0.8f, 0.9f}));
  EXPECT_EQ(trail->endColor, (Color{0.4f, 0.4f, 0.4f, 0.0f}));
  EXPECT_FALSE(trail->emitting);
  EXPECT_FALSE(trail->enabled);
  // One colour key with its alpha filled in as 1, then the two alpha keys in file order as value
  // and time.
  const TrailGradient expected{{{Color{1.0f, 0.5f, 0.25f, 1.0f}, 0.0f}}, {{0.5f, 0.2f}, {0.0f, 1.0f}}};
  EXPECT_EQ(trail->colorGradient, expected);
  ASSERT_TRUE(trail->material.has_value());
  EXPECT_EQ(trail->material->Shader(), "Effects/Trail");
  EXPECT_EQ(assets.Asked, std::vector<std::string>{"Assets/Fx/smoke.png"});

  // Unset values are the ribbon's defaults.
  const auto plain = BuildTrail(Read<TrailTemplateFile>(R"(<TrailTemplate Name="t"><TrailRenderer/></TrailTemplate>)")->Trail,
                                assets.Hooks());
  // Compared with a default ribbon instead of fixed numbers, so the check stays right when a
  // default changes.
  const TrailRenderer defaults;
  EXPECT_EQ(plain->time, defaults.time);
  EXPECT_EQ(plain->startWidth, defaults.startWidth);
  EXPECT_EQ(plain->endWidth, defaults.endWidth);
  EXPECT_TRUE(plain->emitting);
  EXPECT_FALSE(plain->material.has_value());
}

// Reads a rally marker, builds it and plays it, then reads the other three behaviours from minimal
// texts.
TEST(MarkerTemplateFile, ReadsTheBehaviourAndItsMeshChildAndBuildsAPlayableMarker) {
  const auto file = Read<MarkerTemplateFile>(FullMarker);
  EXPECT_EQ(file->Behaviour, MarkerBehaviourKind::RallyPoint);
  EXPECT_EQ(file->ScalingUpTime, 0.4f);
  EXPECT_EQ(file->RotateVector.y, 180.0f);
  EXPECT_EQ(file->RotateTimeEachRound, 2.0f);
  EXPECT_EQ(file->MoveTime, 0.6f);
  EXPECT_EQ(file->Delay, 0.1f);
  EXPECT_EQ(file->TotalTime, 1.2f);
  ASSERT_EQ(file->Root.Children.size(), 1u);
  ASSERT_TRUE(file->Root.Children[0].MeshRenderer.has_value());

  Assets assets;
  MiscTemplate marker = BuildMarker(*file, assets.Hooks());
  // The behaviour is held by its base type, and the cast gives null for any other kind, which the
  // assertion below stops before it is used.
  auto* rally = dynamic_cast<MiscRallyPoint*>(marker.Behaviour.get());
  ASSERT_NE(rally, nullptr);
  // The behaviour must act on the root of this very template, not on a copy or another node.
  EXPECT_EQ(rally->Node(), marker.Root.get());
  EXPECT_EQ(rally->moveTime, 0.6f);
  EXPECT_EQ(rally->delay, 0.1f);
  EXPECT_EQ(rally->TotalTime, 1.2f);
  const SceneNode& mesh = *marker.Root->Children()[0];
  ASSERT_TRUE(mesh.MeshRenderer.has_value());
  // The mesh is asked for before the texture of its material, so it gets number 1 and the texture
  // 2. Swapping the two calls in the build would break this check.
  EXPECT_EQ(mesh.MeshRenderer->Mesh, 1u);
  EXPECT_EQ(assets.Asked, (std::vector<std::string>{"Assets/Fx/flag.glb", "Assets/Fx/flag.png"}));
  // The rally point grows its mesh child from nothing.
  rally->Play();
  // Play sets the mesh to size zero at once, before any time has passed.
  EXPECT_EQ(mesh.LocalScale.x, 0.0f);
  // 0.25 s is past the authored delay of 0.1 s and short of the 0.4 s given for scaling up, so the
  // test asks only that growth has begun and not for an exact size.
  rally->Advance(0.25f);
  EXPECT_GT(mesh.LocalScale.x, 0.0f);

  const struct {
    const char* element;
    MarkerBehaviourKind kind;
  } kinds[] = {{"MiscIndicator", MarkerBehaviourKind::Indicator},
               {"MiscScaling", MarkerBehaviourKind::Scaling},
               {"MiscParticle", MarkerBehaviourKind::Particle}};
  for (const auto& k : kinds) {
    // Each text has a child named "mesh", which all but MiscParticle require, so the same frame
    // serves every kind.
    const std::string text = std::string(R"(<MarkerTemplate Name="m"><Node Name="m"><)") + k.element +
                             R"(/><Node Name="mesh"/></Node></MarkerTemplate>)";
    EXPECT_EQ(Read<MarkerTemplateFile>(text)->Behaviour, k.kind) << k.element;
  }
  // Only the particle restart animates no mesh child.
  EXPECT_NO_THROW(Read<MarkerTemplateFile>(R"(<MarkerTemplate Name="m"><Node Name="m"><MiscParticle/></Node></MarkerTemplate>)"));
}

// A particle marker carries particle systems on its nodes, read as in a particle effect: each
// keeps its node's depth-first index, and the built marker holds them as its Particles.
TEST(MarkerTemplateFile, AParticleMarkerCarriesTheParticleSystemsOfItsNodes) {
  // The root is node 0, "a" is 1 and "b" is 2. The system of "b" is written before the one of the
  // root, so the order of the systems differs from the order of the nodes.
  const auto file = Read<MarkerTemplateFile>(R"(<MarkerTemplate Name="sparkle"><Node Name="sparkle">
      <MiscParticle/>
      <Node Name="a"/>
      <Node Name="b">
        <ParticleSystem Duration="0.8" EmissionRate="40"><Material Shader="Effects/QuadSprite" Texture="Assets/Fx/dot.png"/></ParticleSystem>
      </Node>
      <ParticleSystem Duration="2" RendererEnabled="false"/>
    </Node></MarkerTemplate>)");
  ASSERT_EQ(file->Systems.size(), 2u);
  EXPECT_EQ(file->Systems[0].Node, 2u);
  EXPECT_EQ(file->Systems[0].Settings.Duration, 0.8f);
  EXPECT_EQ(file->Systems[0].Settings.EmissionRate, 40.0f);
  // Systems stay in document order: the root's system comes second although its node has the
  // lowest index.
  EXPECT_EQ(file->Systems[1].Node, 0u);
  EXPECT_FALSE(file->Systems[1].RendererEnabled);

  Assets assets;
  const MiscTemplate marker = BuildMarker(*file, assets.Hooks());
  ASSERT_NE(marker.Particles, nullptr);
  ASSERT_EQ(marker.Particles->Systems.size(), 2u);
  EXPECT_EQ(marker.Particles->Systems[0].Node, 2u);
  ASSERT_TRUE(marker.Particles->Systems[0].Material.has_value());
  EXPECT_EQ(marker.Particles->Systems[0].Material->Shader(), "Effects/QuadSprite");
  // Without a Material element the built system has none either, so just one texture is fetched
  // for this marker.
  EXPECT_FALSE(marker.Particles->Systems[1].Material.has_value());
  EXPECT_EQ(assets.Asked, (std::vector<std::string>{"Assets/Fx/dot.png"}));
  // A marker without systems has none to carry.
  EXPECT_EQ(BuildMarker(*Read<MarkerTemplateFile>(FullMarker), assets.Hooks()).Particles, nullptr);
}

// Nests the given number of nodes and puts a particle system in the innermost one. Without it the
// text would be refused for having no system, whatever its depth.
std::string Nested(int depth) {
  std::string text = R"(<ParticleEffect Name="deep">)";
  for (int i = 0; i < depth; ++i) text += R"(<Node Name="n">)";
  text += "<ParticleSystem/>";
  for (int i = 0; i < depth; ++i) text += "</Node>";
  return text + "</ParticleEffect>";
}

// The root counts as one node, so the loop starts at 1 and the text holds exactly the given
// number. For 4097 that is the root and 4096 children.
std::string Wide(std::size_t nodes) {
  std::string text = R"(<ParticleEffect Name="wide"><Node Name="root"><ParticleSystem/>)";
  for (std::size_t i = 1; i < nodes; ++i) text += R"(<Node Name="n"/>)";
  return text + "</Node></ParticleEffect>";
}

TEST(EffectTemplateFiles, RefuseBadFilesNamingTheElementAtFault) {
  using Reader = std::function<void(const std::string&)>;
  // The readers drop the result, because these cases are only about whether reading throws.
  const Reader effect = [](const std::string& t) { ParticleEffectFile::FromFile(t); };
  const Reader trail = [](const std::string& t) { TrailTemplateFile::FromFile(t); };
  const Reader marker = [](const std::string& t) { MarkerTemplateFile::FromFile(t); };
  const std::string system = "<ParticleSystem/>";
  // Wraps the body in a root node, so the paths of most effect cases start with
  // ParticleEffect/Node[0]. A trail has no nodes, and its wrapper puts the body directly under the
  // root element.
  const auto inEffect = [](const std::string& body) {
    return R"(<ParticleEffect Name="e"><Node Name="e">)" + body + "</Node></ParticleEffect>";
  };
  const auto inTrail = [](const std::string& body) { return R"(<TrailTemplate Name="t">)" + body + "</TrailTemplate>"; };
  const auto inMarker = [](const std::string& body) {
    return R"(<MarkerTemplate Name="m"><Node Name="m">)" + body + "</Node></MarkerTemplate>";
  };
  const struct {
    const char* what;
    Reader read;
    std::string text;
    // Part of the expected message. The number in brackets counts siblings of the same element
    // name from 0: in the case of two behaviours the MiscIndicator is [0] although it follows a
    // MiscScaling, while a second Material is [1].
    std::string says;
  } cases[] = {
      {"unknown element", effect, inEffect(system + "<Sparkle/>"), "ParticleEffect/Node[0]/Sparkle[0]: unknown element"},
      {"unknown element in a system", effect, inEffect("<ParticleSystem><Noise/></ParticleSystem>"),
       "ParticleEffect/Node[0]/ParticleSystem[0]/Noise[0]: unknown element"},
      {"unknown element in a gradient", trail,
       inTrail("<TrailRenderer><ColorGradient><Key/></ColorGradient></TrailRenderer>"),
       "TrailTemplate/TrailRenderer[0]/ColorGradient[0]/Key[0]: unknown element"},
      {"unknown attribute", effect, inEffect(R"(<ParticleSystem Gravity="1"/>)"),
       "ParticleEffect/Node[0]/ParticleSystem[0]: unknown attribute Gravity"},
      {"unknown trail attribute", trail, inTrail(R"(<TrailRenderer MinVertexDistance="1"/>)"),
       "TrailTemplate/TrailRenderer[0]: unknown attribute MinVertexDistance"},
      {"unknown behaviour attribute", marker, inMarker(R"(<MiscScaling Speed="2"/><Node Name="mesh"/>)"),
       "MarkerTemplate/Node[0]/MiscScaling[0]: unknown attribute Speed"},
      {"a template naming another", effect,
       inEffect(system + R"(<Node Name="child" Template="Assets/BakedAssets/Effect/e.prefab"/>)"),
       "ParticleEffect/Node[0]/Node[0]: unknown attribute Template"},
      {"no particle system", effect, inEffect(R"(<Node Name="a"><TrailRenderer/></Node>)"),
       "ParticleEffect: an effect without a ParticleSystem"},
      {"no ribbon", trail, inTrail(""), "TrailTemplate: a trail without a TrailRenderer"},
      {"no behaviour", marker, inMarker(R"(<Node Name="mesh"/>)"), "MarkerTemplate/Node[0]: a marker without a marker behaviour"},
      {"no mesh child", marker, inMarker(R"(<MiscIndicator/><Node Name="other"/>)"),
       "MarkerTemplate/Node[0]: a marker without the child Node named mesh"},
      {"no root node", effect, R"(<ParticleEffect Name="e"/>)", "ParticleEffect: no Node"},
      {"no name", trail, "<TrailTemplate><TrailRenderer/></TrailTemplate>", "TrailTemplate: the attribute Name is missing"},
      {"two root nodes", marker, R"(<MarkerTemplate Name="m"><Node Name="a"/><Node Name="b"/></MarkerTemplate>)",
       "MarkerTemplate/Node[1]: a second root Node"},
      {"two systems on a node", effect, inEffect(system + system), "ParticleEffect/Node[0]/ParticleSystem[1]: a second ParticleSystem"},
      {"two ribbons", trail, inTrail("<TrailRenderer/><TrailRenderer/>"), "TrailTemplate/TrailRenderer[1]: a second TrailRenderer"},
      {"two materials", effect, inEffect(R"(<ParticleSystem><Material Shader="a"/><Material Shader="b"/></ParticleSystem>)"),
       "ParticleEffect/Node[0]/ParticleSystem[0]/Material[1]: a second Material"},
      {"a particle system on another marker", marker,
       inMarker(R"(<MiscScaling/><Node Name="mesh"><ParticleSystem/></Node>)"),
       "MarkerTemplate/Node[0]/Node[0]/ParticleSystem[0]: a ParticleSystem on a marker whose behaviour is not MiscParticle"},
      {"two systems on a marker node", marker, inMarker("<MiscParticle/>" + system + system),
       "MarkerTemplate/Node[0]/ParticleSystem[1]: a second ParticleSystem"},
      {"a bad system in a marker", marker, inMarker(R"(<MiscParticle/><ParticleSystem Duration="0"/>)"),
       "ParticleSystem[0]: Duration must be above"},
      {"two behaviours", marker, inMarker(R"(<MiscScaling/><MiscIndicator/><Node Name="mesh"/>)"),
       "MarkerTemplate/Node[0]/MiscIndicator[0]: a second marker behaviour"},
      {"behaviour below the root", marker, inMarker(R"(<MiscScaling/><Node Name="mesh"><MiscIndicator/></Node>)"),
       "MarkerTemplate/Node[0]/Node[0]/MiscIndicator[0]: a marker behaviour below the root"},
      {"material without shader", effect, inEffect(R"(<ParticleSystem><Material/></ParticleSystem>)"),
       "ParticleEffect/Node[0]/ParticleSystem[0]/Material[0]: the attribute Shader is missing"},
      {"mesh renderer without material", marker, inMarker(R"(<MiscScaling/><Node Name="mesh"><MeshRenderer Mesh="m"/></Node>)"),
       "MarkerTemplate/Node[0]/Node[0]/MeshRenderer[0]: a mesh renderer without a Material"},
      {"not a number", effect, inEffect(R"(<ParticleSystem EmissionRate="many"/>)"),
       "ParticleEffect/Node[0]/ParticleSystem[0]: EmissionRate \"many\" is not 1 finite numbers"},
      {"not finite", trail, inTrail(R"(<TrailRenderer Time="nan"/>)"), "TrailTemplate/TrailRenderer[0]: Time \"nan\""},
      {"a zero duration", effect, inEffect(R"(<ParticleSystem Duration="0"/>)"), "ParticleSystem[0]: Duration must be above"},
      {"a negative rate", effect, inEffect(R"(<ParticleSystem EmissionRate="-1"/>)"), "EmissionRate must be at least"},
      {"a huge particle cap", effect, inEffect(R"(<ParticleSystem MaxParticles="2000000000"/>)"),
       "MaxParticles \"2000000000\" is not an integer from 0 to 100000"},
      {"a colour of three numbers", effect, inEffect(R"(<ParticleSystem StartColor="1 1 1"/>)"),
       "StartColor \"1 1 1\" is not 4 finite numbers"},
      {"a key time past the end", trail,
       inTrail(R"(<TrailRenderer><ColorGradient><AlphaKey Alpha="1" Time="1.5"/></ColorGradient></TrailRenderer>)"),
       "ColorGradient[0]/AlphaKey[0]: Time must lie from 0 to 1"},
      {"a key without its value", effect,
       inEffect(R"(<ParticleSystem><ColorOverLifetime><ColorKey Time="0"/></ColorOverLifetime></ParticleSystem>)"),
       "ColorOverLifetime[0]/ColorKey[0]: the attribute Color is missing"},
      {"too many keys", trail,
       inTrail("<TrailRenderer><ColorGradient>" + [] {
         std::string keys;
         // Nine keys, one above the limit, so the ninth is at fault, AlphaKey[8]. They leave out
         // Time, which is allowed, so only their number can be the reason.
         for (int i = 0; i < 9; ++i) keys += R"(<AlphaKey Alpha="1"/>)";
         return keys;
       }() + "</ColorGradient></TrailRenderer>"),
       "ColorGradient[0]/AlphaKey[8]: more than 8 alpha keys"},
      {"a bad grid", effect, inEffect(R"(<ParticleSystem><Material Shader="s" Columns="0"/></ParticleSystem>)"),
       "Material[0]: Columns \"0\" is not an integer from 1 to 256"},
      {"too deep", effect, Nested(MaxTemplateDepth + 1), "nodes nested deeper than 32"},
      {"too many nodes", effect, Wide(MaxTemplateNodes + 1), "ParticleEffect/Node[0]/Node[4095]: more than 4096 nodes"},
      {"a huge file", trail, inTrail("<TrailRenderer/>" + std::string(MaxSceneAssetBytes, ' ')), "bytes, more than the"},
      {"the wrong root", marker, inTrail("<TrailRenderer/>"), "the root element is <TrailTemplate>, not <MarkerTemplate>"},
      {"not XML", effect, "<ParticleEffect Name=\"e\"><Node", "not well-formed XML at byte"},
      {"empty", trail, "", "not well-formed XML"},
  };
  // Each case runs by itself, and a failure names it and lets the loop go on to the rest.
  for (const auto& c : cases) {
    try {
      c.read(c.text);
      // Reached only when the reader returned without throwing. An exception of another type is
      // not caught below and fails the whole test, so every refusal has to be a SceneAssetError.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const SceneAssetError& error) {
      // Searched for as a part of the message, since some entries give only the end of a path or
      // leave out the limits.
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.what << ": " << error.what();
    }
  }
  // The limits themselves are allowed.
  EXPECT_NO_THROW(effect(Nested(MaxTemplateDepth)));
  // 4096 nodes and 32 levels are still accepted, so both limits are inclusive. The table holds the
  // cases one above each: for the nodes that is child 4095 under the root, the 4097th node in all.
  EXPECT_NO_THROW(effect(Wide(MaxTemplateNodes)));
}

// Takes the type name from T itself, so the entry passed to the catalogue cannot disagree with the
// type asked for. The shared pointer returned keeps the asset alive after the local handle is
// gone.
template <class T>
std::shared_ptr<T> Load(Platform::AssetCatalog& catalog, const char* address, const char* file) {
  auto handle = catalog.LoadAssetAsync<T>({address, std::string(T::TypeName), file});
  return handle.Result();
}

TEST(EffectTemplateFiles, AreAssetTypesOfTheCatalogueBesideTheSceneFiles) {
  // Both sets of types are registered before the catalogue is filled, so the type names in its
  // entries are known when they are looked up.
  RegisterSceneAssetTypes();
  RegisterEffectTemplateTypes();
  // Declared before the catalogue so that the folder and its files still exist for as long as the
  // catalogue does.
  Platform::ScopedDataFolder folder;
  folder.WriteFile("sparks.xml", FullEffect);
  folder.WriteFile("smoke.xml", FullTrail);
  folder.WriteFile("rally.xml", FullMarker);
  Platform::AssetCatalog catalog(folder.Path());
  // With no delay, the result can be read right after the load is started, as the helper above
  // does without waiting.
  catalog.SetCompletionDelay(0);
  // The address, type and file of each entry have to agree with the loads below, which pass the
  // same three values.
  catalog.AddFromJson(R"({"assets": [
      {"address": "fx/sparks", "type": "ParticleEffect", "file": "sparks.xml"},
      {"address": "fx/smoke", "type": "TrailTemplate", "file": "smoke.xml"},
      {"address": "fx/rally", "type": "MarkerTemplate", "file": "rally.xml"}]})");
  const auto sparks = Load<ParticleEffectFile>(catalog, "fx/sparks", "sparks.xml");
  const auto smoke = Load<TrailTemplateFile>(catalog, "fx/smoke", "smoke.xml");
  const auto rally = Load<MarkerTemplateFile>(catalog, "fx/rally", "rally.xml");
  // All three pointers are tested before any is used, so a failed load ends the test here and not
  // with a null access.
  ASSERT_TRUE(sparks && smoke && rally);
  EXPECT_EQ(sparks->Name, "sparks");
  EXPECT_EQ(smoke->Name, "smoke");
  EXPECT_EQ(rally->Name, "rally");
  // Shows that the content was parsed from the file, not just that an object of the right type
  // came back.
  EXPECT_EQ(sparks->Systems.size(), 2u);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
