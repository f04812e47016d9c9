/*
 * Draws lines, screen quads, UI batches, meshes and offscreen passes with OpenGL ES 3, and owns
 * the GL objects behind the ids it hands out, where id 0 stands for none or for the screen.
 * BeginFrame sets the frame's size and target, SetCameraTarget may redirect drawing, and model
 * draws run between BeginModels and EndModels, which set and undo the depth state they need.
 * Passes that change the framebuffer end in RestoreFrameState, so that the next draw lands in the
 * camera's target again. Shader variants are built on first use and kept, failed ones included.
 * Every call needs the GL context current.
 */
#include "platform/host/gles/GlesRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/host/HostError.h"
#include "platform/host/gles/GlesShaders.h"
#include "platform/log/Log.h"

namespace VORN::Platform::Host {

// The vertex array set up in the constructor describes this layout by hand, so padding or a
// reordered field in LineVertex must fail the build and not garble the lines.
static_assert(sizeof(LineVertex) == 7 * sizeof(float), "line vertices are uploaded as 3 position and 4 colour floats");
static_assert(offsetof(LineVertex, Tint) == 3 * sizeof(float));

namespace {

// Checks a shader's compile status or a program's link status; a failure deletes the object
// and throws with the driver's log.
void Check(GLuint object, GLenum status, std::string_view name, const char* what) {
  // One helper serves both object kinds: the status asked for decides whether the shader or the
  // program functions are called on the object.
  const bool isShader = status == GL_COMPILE_STATUS;
  GLint ok = GL_FALSE;
  (isShader ? glGetShaderiv : glGetProgramiv)(object, status, &ok);
  if (ok == GL_TRUE) return;
  // Zeroed and passed with one byte less than its size, so the text ends in a null even when the
  // driver writes nothing or cuts a long log.
  char log[1024] = {};
  (isShader ? glGetShaderInfoLog : glGetProgramInfoLog)(object, sizeof log - 1, nullptr, log);
  (isShader ? glDeleteShader : glDeleteProgram)(object);
  throw HostError("The shader \"" + std::string(name) + "\" does not " + what + ": " + log);
}

GLuint Compile(GLenum stage, std::string_view source, std::string_view name) {
  const GLuint shader = glCreateShader(stage);
  const GLchar* text = source.data();
  const auto length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  Check(shader, GL_COMPILE_STATUS, name, "compile");
  return shader;
}

// Builds a program from two sources and throws HostError naming the shader when a stage or the
// link fails. No shader object is left to the caller in either case: the vertex shader is deleted
// by hand when the fragment shader does not compile.
GLuint Link(std::string_view vertex, std::string_view fragment, std::string_view name) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, name);
  GLuint fs = 0;
  try {
    fs = Compile(GL_FRAGMENT_SHADER, fragment, name);
  } catch (...) {
    glDeleteShader(vs);
    throw;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Deleting an attached shader only marks it; it lives on until the program goes. That is what
  // lets Models::Build link the same program a second time after placing its attributes.
  glDeleteShader(vs);
  glDeleteShader(fs);
  Check(program, GL_LINK_STATUS, name, "link");
  return program;
}

// A texture of one level (RGBA rows from the first texel on), clamped, without mipmaps; 0 when GL
// refuses it.
GLuint MakeTexture(GLint internalFormat, GLsizei width, GLsizei height, GLenum type, const void* pixels, GLint filter) {
  GLuint handle = 0;
  glGenTextures(1, &handle);
  glBindTexture(GL_TEXTURE_2D, handle);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // With no mipmaps uploaded, the highest level must be named as 0, so that the texture counts as
  // complete with its single level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &handle);
    return 0;
  }
  return handle;
}

struct ModelShaderSource {
  std::string_view Name;
  std::string_view Vertex;
  std::string_view Fragment;
};

// Build looks an entry up by name, so the order here is free, but each name must stand beside its
// own pair of sources. Fragment shaders are shared where only the vertex side differs: entries 0
// and 4 use the same one, as do 2 and 5, and 3 and 6.
constexpr ModelShaderSource ModelShaders[] = {
    {ModelShaderNames[0], Shaders::PropsMobileDiffuseVert, Shaders::PropsMobileDiffuseFrag},
    {ModelShaderNames[1], Shaders::PropsSimpleShadowVert, Shaders::PropsSimpleShadowFrag},
    {ModelShaderNames[2], Shaders::PropsShadowVert, Shaders::PropsShadowFrag},
    {ModelShaderNames[3], Shaders::PropsOutlineVert, Shaders::PropsOutlineFrag},
    {ModelShaderNames[4], Shaders::AnimationInstancingMobileVertLitVert, Shaders::PropsMobileDiffuseFrag},
    {ModelShaderNames[5], Shaders::AnimationInstancingShadowVert, Shaders::PropsShadowFrag},
    {ModelShaderNames[6], Shaders::AnimationInstancingOutlineVert, Shaders::PropsOutlineFrag},
    {ModelShaderNames[7], Shaders::EffectsQuadSpriteVert, Shaders::EffectsQuadSpriteFrag},
    {ModelShaderNames[8], Shaders::EffectsLineVert, Shaders::EffectsLineFrag},
    {ModelShaderNames[9], Shaders::SpritesMobileVert, Shaders::SpritesMobileFrag},
    {ModelShaderNames[10], Shaders::EffectBackgroundVert, Shaders::EffectBackgroundFrag},
    {ModelShaderNames[11], Shaders::UnlitFogOfWarVert, Shaders::UnlitFogOfWarFrag},
    {ModelShaderNames[12], Shaders::EffectsTrailVert, Shaders::EffectsTrailFrag},
    {WeatherParticleShader, Shaders::WeatherParticleVert, Shaders::WeatherParticleFrag},
    {ModelShaderNames[13], Shaders::TerrainLayerVert, Shaders::TerrainLayerFrag},
};

// The attribute locations of mesh data, used by CreateMesh to fill a vertex array and by DrawModel
// for constants in place of missing data. VertexLocations is the count, 5, and so also the first
// location Build gives to per-instance values; a new mesh attribute goes before it.
enum VertexLocation : GLuint {
  PositionLocation = 0,
  NormalLocation,
  Uv0Location,
  Uv1Location,
  ColorLocation,
  VertexLocations
};

// The components a GLSL value of `type` has per column, and its columns (attribute locations).
int TypeComponents(GLenum type) {
  switch (type) {
    case GL_FLOAT:
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
      return 1;
    case GL_FLOAT_VEC2:
      return 2;
    case GL_FLOAT_VEC3:
      return 3;
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT4:
      return 4;
    // 0 marks a type the draw code cannot fill; Build leaves such uniforms and attributes out of
    // the variant.
    default:
      return 0;
  }
}

GLenum BlendFactor(int code) {
  // Indexed by the engine's code.
  static constexpr GLenum factors[] = {
      GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
      GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
  // Codes 5 and 10 give source alpha and one minus source alpha, the usual translucent pair. The
  // code comes from material data, so one outside 0 to 10 must not index the table; it reads as
  // GL_ONE.
  return code >= 0 && code <= 10 ? factors[code] : GL_ONE;
}

// Calls visit(name, type) for every active uniform (or attribute) of the program that a draw
// fills by name: all but built-ins ("gl_"), the renderer's own uniforms ("u_") and mesh
// attributes ("a_").
template <class Visit>
void ForEachValue(GLuint program, bool uniforms, Visit visit) {
  GLint count = 0;
  glGetProgramiv(program, uniforms ? GL_ACTIVE_UNIFORMS : GL_ACTIVE_ATTRIBUTES, &count);
  char name[128];
  for (GLint i = 0; i < count; ++i) {
    GLint size = 0;
    GLenum type = 0;
    (uniforms ? glGetActiveUniform : glGetActiveAttrib)(program, static_cast<GLuint>(i), sizeof name, nullptr, &size,
                                                        &type, name);
    const std::string_view text(name);
    // The prefix skipped depends on the kind asked for: a uniform named "a_..." is still visited,
    // and so is an attribute named "u_...".
    if (text.starts_with("gl_") || text.starts_with(uniforms ? "u_" : "a_")) continue;
    visit(name, type);
  }
}

// A draw's value of one name, as floats: the property block's (its first element for an
// array), else the material's. Returns the number of floats written to `out` (0: none) and sets
// `texture` for a texture property.
int LookUpValue(const ModelDraw& draw, const Material& globals, std::string_view name, float (&out)[16],
                TextureId& texture) {
  // A property block entry ends the search even when it holds too few floats: the result is then 0
  // and the material's value of that name is not tried.
  if (const PropertyBlock::Entry* entry = draw.Properties.Find(name)) {
    const int components = entry->Components();
    if (entry->Values.size() < static_cast<std::size_t>(components)) return 0;  // an empty array
    std::copy_n(entry->Values.begin(), components, out);
    return components;
  }
  const MaterialValue* value = draw.Material.Find(name);
  if (!value) value = globals.Find(name);  // the renderer's global shader values come last
  if (!value) return 0;
  if (const auto* f = std::get_if<float>(value)) {
    out[0] = *f;
    return 1;
  }
  if (const auto* i = std::get_if<std::int32_t>(value)) {
    out[0] = static_cast<float>(*i);
    return 1;
  }
  if (const auto* v = std::get_if<Vector4>(value)) {
    out[0] = v->x, out[1] = v->y, out[2] = v->z, out[3] = v->w;
    return 4;
  }
  if (const auto* c = std::get_if<Color>(value)) {
    out[0] = c->r, out[1] = c->g, out[2] = c->b, out[3] = c->a;
    return 4;
  }
  if (const auto* m = std::get_if<Matrix4>(value)) {
    std::copy_n(m->m, 16, out);
    return 16;
  }
  // Reached when no other kind matched, so the value must hold a texture here; std::get would
  // throw otherwise. The count of 1 says a value was found, while `out` is left as the caller
  // filled it.
  texture = std::get<TextureId>(*value);
  return 1;
}

// A float from a draw's values as an int: values from asset files may be NaN or out of range,
// which a plain conversion leaves undefined; NaN reads 0, the rest is clamped.
GLint ToInt(float value) {
  // NaN is the only value unequal to itself, so this is the NaN test.
  if (!(value == value)) return 0;
  if (value <= -2147483648.0f) return std::numeric_limits<GLint>::min();
  // The largest int, 2147483647, has no exact float; the nearest floats are 2147483520 and
  // 2147483648. Comparing with the upper one lets through just the values a conversion can hold.
  if (value >= 2147483648.0f) return std::numeric_limits<GLint>::max();
  return static_cast<GLint>(value);
}

// The material's number of that name (an int or a float property), or `fallback`.
float MaterialNumber(const Material& material, std::string_view name, float fallback) {
  const MaterialValue* value = material.Find(name);
  if (!value) return fallback;
  if (const auto* f = std::get_if<float>(value)) return *f;
  if (const auto* i = std::get_if<std::int32_t>(value)) return static_cast<float>(*i);
  return fallback;
}

}  // namespace

// What model drawing keeps between calls: the uploaded meshes, the built shader variants, the
// buffer that per-instance data is streamed through, and the view-projection matrix BeginModels
// stored for the draws after it.
struct GlesRenderer::Models {
  struct Mesh {
    GLuint Vao = 0;
    GLuint Vertices = 0;
    GLuint Indices = 0;
    GLsizei IndexCount = 0;
    // Which mesh attributes this mesh has data for. DrawModel sets a constant for the others,
    // since a disabled array reads whatever constant the context last held.
    bool HasAttribute[VertexLocations] = {};

    // Frees the GL objects but leaves the handles in the struct, so the entry has to be erased or
    // dropped right after.
    void Delete() const {
      glDeleteVertexArrays(1, &Vao);
      glDeleteBuffers(1, &Vertices);
      glDeleteBuffers(1, &Indices);
    }
  };
  struct Value {  // a uniform or per-instance attribute the program reads by name
    std::string Name;
    GLint Location = -1;
    GLenum Type = 0;
    GLint Unit = 0;  // samplers: the texture unit
  };
  // One shader built with one set of keywords, with the locations a draw needs, so that drawing
  // asks GL for no names.
  struct Variant {
    GLuint Program = 0;  // 0: the variant could not be built
    GLint ViewProjection = -1;
    GLint AmbientLight = -1;  // -1: the shader is unlit
    std::vector<Value> Uniforms;
    std::vector<Value> Attributes;  // per instance (not mesh attributes)
  };

  std::unordered_map<MeshId, Mesh> meshes;
  // Ids start at 1 and are not reused, so 0 can mean failure and the id of a destroyed mesh finds
  // nothing instead of another mesh.
  MeshId nextMesh = 1;
  std::map<std::string, Variant, std::less<>> variants;
  // Scratch for Find, kept as a member so that its storage is reused from draw to draw.
  std::string key;
  GLuint stream = 0;
  std::size_t streamCapacity = 0;  // bytes
  // Where the next draw's instance data goes, in bytes. It moves forward through the buffer and
  // returns to 0 when DrawModel gives the buffer new storage.
  std::size_t streamOffset = 0;
  std::vector<float> staging;
  Matrix4 viewProjection;

  const Variant& Find(const ModelDraw& draw);
  static Variant Build(std::string_view shader, std::string_view key);
};

// Turns a variant key into a linked program with its value lists. Failure does not throw: it is
// logged and the variant comes back with Program 0, which DrawModel takes as nothing to draw.
GlesRenderer::Models::Variant GlesRenderer::Models::Build(std::string_view shader, std::string_view variantKey) {
  Variant variant;
  const ModelShaderSource* source = nullptr;
  for (const ModelShaderSource& candidate : ModelShaders) {
    if (candidate.Name == shader) source = &candidate;
  }
  if (!source) {
    // The name may come from an asset file: control characters are shown as '?', so that it
    // cannot start a log line of its own.
    std::string printable(shader);
    std::replace_if(
        printable.begin(), printable.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    Log::Warning("Model draw with the unknown shader \"" + printable + "\": nothing drawn");
    return variant;
  }
  // The keywords follow the shader name in the key, one a line; each becomes a #define after
  // the #version line, which must stay first.
  std::string defines;
  // Walks from newline to newline. A key of "Name\nA\nB" first gives "A", cut between two
  // newlines, then "B", which runs to the end of the key; the result is "#define A 1" and "#define
  // B 1" on a line each.
  for (std::size_t start = variantKey.find('\n'); start != std::string_view::npos;) {
    const std::size_t end = variantKey.find('\n', start + 1);
    defines.append("#define ")
        .append(variantKey.substr(start + 1, end == std::string_view::npos ? end : end - start - 1))
        .append(" 1\n");
    start = end;
  }
  auto withDefines = [&defines](std::string_view text) {
    const std::size_t line = text.find('\n') + 1;
    return std::string(text.substr(0, line)) + defines + std::string(text.substr(line));
  };
  try {
    variant.Program = Link(withDefines(source->Vertex), withDefines(source->Fragment), shader);
  } catch (const HostError& e) {
    Log::Error(e.what());
    return variant;
  }
  const GLuint program = variant.Program;
  // The linker may put per-instance attributes at the fixed locations of mesh attributes the
  // shader does not read; a draw's per-instance arrays would then replace (and, once reset,
  // drop) the mesh's own arrays there. Bind them past the mesh locations and link again.
  GLuint next = VertexLocations;
  // Bindings take effect only at the next link, so placing them while walking the active
  // attributes does not disturb the walk. A mat4 takes one location per column: a matrix followed
  // by a vec4 gets 5 to 8 and then 9.
  ForEachValue(program, false, [&](const char* name, GLenum type) {
    glBindAttribLocation(program, next, name);
    next += type == GL_FLOAT_MAT4 ? 4u : 1u;
  });
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    Log::Error("The shader \"" + std::string(shader) + "\" does not link with its per-instance values placed");
    glDeleteProgram(program);
    // The name was just deleted, so it is cleared too: a Program other than 0 would be used by
    // draws and deleted again by the destructor.
    variant.Program = 0;
    return variant;
  }
  // Locations are read only now because the second link may have changed those of the first. The
  // program must be current for the glUniform1i calls below.
  glUseProgram(program);
  variant.ViewProjection = glGetUniformLocation(program, "u_viewProjection");
  variant.AmbientLight = glGetUniformLocation(program, "u_ambientLight");
  GLint unit = 0;
  ForEachValue(program, true, [&](const char* name, GLenum type) {
    if (TypeComponents(type) == 0) return;
    Value value{name, glGetUniformLocation(program, name), type, 0};
    if (type == GL_SAMPLER_2D) {
      // Samplers get units 0, 1, 2 and so on in the order GL lists them. The unit is part of the
      // program's state, so it is set once here and a draw only binds textures to the units.
      value.Unit = unit++;
      glUniform1i(value.Location, value.Unit);
    }
    variant.Uniforms.push_back(std::move(value));
  });
  ForEachValue(program, false, [&](const char* name, GLenum type) {
    if (TypeComponents(type) != 0) variant.Attributes.push_back({name, glGetAttribLocation(program, name), type, 0});
  });
  glUseProgram(0);
  return variant;
}

// Returns the variant for the draw's shader, keywords and instancing, building it the first time.
// The reference stays valid while others are added, since a std::map does not move its elements.
const GlesRenderer::Models::Variant& GlesRenderer::Models::Find(const ModelDraw& draw) {
  ShaderVariantKey(draw.Material.Shader(), draw.Material.Keywords(), draw.Instanced, key);
  auto it = variants.find(key);
  // A variant that could not be built is stored as well, so its error is logged once and not for
  // every draw.
  if (it == variants.end()) it = variants.emplace(key, Build(draw.Material.Shader(), key)).first;
  return it->second;
}

static_assert(sizeof(UiVertex) == 8 * sizeof(float), "UI vertices are uploaded as position, uv and tint floats");
static_assert(offsetof(UiVertex, U) == 2 * sizeof(float) && offsetof(UiVertex, Tint) == 4 * sizeof(float));

namespace {

// A UI clip edge in whole pixels: rounded, with NaN as 0 and far values held where an int
// holds them.
GLint ClipPixel(float value) {
  // NaN fails every comparison and would pass through std::clamp unchanged, so it is handled
  // first. After the clamp two edges lie at most 2000000000 apart, so their difference still fits
  // an int when DrawUi subtracts them.
  if (!(value == value)) return 0;
  return static_cast<GLint>(std::lround(std::clamp(value, -1.0e9f, 1.0e9f)));
}

}  // namespace

// The UI's programs and its one vertex buffer. DrawUi uploads a whole list into the buffer and
// each batch draws a range of it.
struct GlesRenderer::Ui {
  // A program and its uniform locations. A uniform the shader lacks stays at -1, which GL ignores
  // when it is set, so one struct fits both the plain programs and the text program.
  struct Program {
    GLuint Handle = 0;
    bool Owned = false;  // the Default program is the screen quads' own
    GLint ScreenSize = -1;
    GLint Texture = -1;
    GLint Edge = -1;
    GLint Softness = -1;
    GLint FaceInset = -1;
    GLint OutlineWidth = -1;
    GLint OutlineSoftness = -1;
    GLint OutlineColor = -1;
    GLint UnderlayOffset = -1;
    GLint UnderlaySoftness = -1;
    GLint UnderlayDilate = -1;
    GLint UnderlayColor = -1;
  };
  // Indexed by the enum's value, 0 Default, 1 Grey, 2 SdfText; the order here and in the
  // constructor must follow the enum.
  Program programs[3];  // by UiMaterial
  GLuint vao = 0;
  GLuint buffer = 0;
  std::size_t capacity = 0;  // bytes

  static Program Locate(GLuint handle, bool owned) {
    Program p;
    p.Handle = handle;
    p.Owned = owned;
    p.ScreenSize = glGetUniformLocation(handle, "u_screenSize");
    p.Texture = glGetUniformLocation(handle, "u_texture");
    p.Edge = glGetUniformLocation(handle, "u_edge");
    p.Softness = glGetUniformLocation(handle, "u_softness");
    p.FaceInset = glGetUniformLocation(handle, "u_faceInset");
    p.OutlineWidth = glGetUniformLocation(handle, "u_outlineWidth");
    p.OutlineSoftness = glGetUniformLocation(handle, "u_outlineSoftness");
    p.OutlineColor = glGetUniformLocation(handle, "u_outlineColor");
    p.UnderlayOffset = glGetUniformLocation(handle, "u_underlayOffset");
    p.UnderlaySoftness = glGetUniformLocation(handle, "u_underlaySoftness");
    p.UnderlayDilate = glGetUniformLocation(handle, "u_underlayDilate");
    p.UnderlayColor = glGetUniformLocation(handle, "u_underlayColor");
    return p;
  }
  // Also works on a half-built object: handles still at 0 are skipped. The constructor relies on
  // this when a UI program does not link. The Default program is left alone because
  // DeleteLinesAndQuads deletes it.
  void Delete() {
    for (const Program& p : programs) {
      if (p.Owned && p.Handle != 0) glDeleteProgram(p.Handle);
    }
    if (buffer != 0) glDeleteBuffers(1, &buffer);
    if (vao != 0) glDeleteVertexArrays(1, &vao);
  }
};

// Offscreen targets and the two programs that work on them, one copying or blurring between
// targets and one writing depth.
struct GlesRenderer::Passes {
  struct Target {
    RenderTargetDesc Desc;
    GLuint Framebuffer = 0;
    GLuint Depth = 0;  // renderbuffer, 0 without a depth buffer
    // An id in the renderer's texture table, not a GL name, so that a target's picture can be used
    // wherever a texture id is taken.
    TextureId Texture = 0;
  };
  std::map<RenderTargetId, Target> targets;
  RenderTargetId nextTarget = 1;
  // Programs, built on first use; a failure is logged once and the pass draws nothing.
  GLuint blitProgram = 0;
  GLint blitSource = -1;
  GLint blitStep = -1;
  GLuint depthProgram = 0;
  GLint depthViewProjection = -1;
  GLint depthView = -1;
  GLint depthModel = -1;
  GLint depthOneOverFar = -1;
  // Blit draws its triangle without any vertex data, so this vertex array has no attributes
  // enabled.
  GLuint emptyVao = 0;
  bool blitFailed = false;
  bool depthFailed = false;
  std::set<std::string, std::less<>> unknownBlitShaders;  // logged once each

  // Links `program` on the first call; a failure is logged and remembered in `failed`.
  static bool LinkOnce(GLuint& program, bool& failed, std::string_view vertex, std::string_view fragment,
                       std::string_view name) {
    // True is returned only by the call that linked the program. False covers both "already there"
    // and "failed", so the callers tell them apart by looking at the program handle.
    if (program != 0 || failed) return false;
    try {
      program = Link(vertex, fragment, name);
    } catch (const HostError& error) {
      failed = true;
      Log::Error(error.what());
    }
    return program != 0;
  }
  bool EnsureBlit() {
    if (!LinkOnce(blitProgram, blitFailed, Shaders::BlitVert, Shaders::BlitFrag, BlitCopyShader)) return blitProgram != 0;
    // Runs once, right after the link, as the early return above takes every later call.
    blitSource = glGetUniformLocation(blitProgram, "u_source");
    blitStep = glGetUniformLocation(blitProgram, "u_step");
    glGenVertexArrays(1, &emptyVao);
    return true;
  }
  bool EnsureDepth() {
    if (!LinkOnce(depthProgram, depthFailed, Shaders::DepthVert, Shaders::DepthFrag, DepthShader)) {
      return depthProgram != 0;
    }
    depthViewProjection = glGetUniformLocation(depthProgram, "u_viewProjection");
    depthView = glGetUniformLocation(depthProgram, "u_view");
    depthModel = glGetUniformLocation(depthProgram, "u_model");
    depthOneOverFar = glGetUniformLocation(depthProgram, "u_oneOverFarPlane");
    return true;
  }
  // Leaves the targets' textures to the renderer's texture table. Deleting them here too would
  // free the same GL names twice.
  void Delete() {
    for (const auto& [id, target] : targets) {
      glDeleteFramebuffers(1, &target.Framebuffer);
      if (target.Depth != 0) glDeleteRenderbuffers(1, &target.Depth);
    }
    targets.clear();
    if (blitProgram != 0) glDeleteProgram(blitProgram);
    if (depthProgram != 0) glDeleteProgram(depthProgram);
    if (emptyVao != 0) glDeleteVertexArrays(1, &emptyVao);
  }
};

// Builds the line, quad and UI programs at once, so a shader that does not link stops construction
// with a HostError; model, blit and depth programs wait for their first use. As the destructor
// does not run for a constructor that throws, each catch block frees what was made so far.
GlesRenderer::GlesRenderer(unsigned int framebuffer)
    : m_framebuffer(framebuffer), m_models(std::make_unique<Models>()), m_passes(std::make_unique<Passes>()) {
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
  m_lineProgram = Link(Shaders::CameraLineVert, Shaders::CameraLineFrag, CameraLineShader);
  try {
    m_quadProgram = Link(Shaders::UiDefaultVert, Shaders::UiDefaultFrag, UiDefaultShader);
  } catch (...) {
    glDeleteProgram(m_lineProgram);
    throw;
  }
  m_lineViewProjection = glGetUniformLocation(m_lineProgram, "u_viewProjection");
  m_quadScreenSize = glGetUniformLocation(m_quadProgram, "u_screenSize");
  m_quadTexture = glGetUniformLocation(m_quadProgram, "u_texture");

  glGenVertexArrays(1, &m_lineVao);
  glGenBuffers(1, &m_lineBuffer);
  glBindVertexArray(m_lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_lineBuffer);
  glEnableVertexAttribArray(0);
  // The vertex array remembers the buffer bound at this moment. Later uploads may give that buffer
  // new, larger storage without setting the pointers again, because its name stays the same.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<const void*>(offsetof(LineVertex, Tint)));

  glGenVertexArrays(1, &m_quadVao);
  glGenBuffers(1, &m_quadBuffer);
  glBindVertexArray(m_quadVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
  // Room for four corners of four floats each, x, y, u and v. The size never changes, so
  // DrawScreenQuad only overwrites the content.
  glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
  glBindVertexArray(0);

  m_ui = std::make_unique<Ui>();
  // Shares the quad program, hence not owned. It has to be linked before this line.
  m_ui->programs[0] = Ui::Locate(m_quadProgram, false);
  try {
    m_ui->programs[1] = Ui::Locate(Link(Shaders::UiDefaultVert, Shaders::UiGreyFrag, UiGreyShader), true);
    m_ui->programs[2] = Ui::Locate(Link(Shaders::UiDefaultVert, Shaders::UiSdfTextFrag, UiSdfTextShader), true);
  } catch (...) {
    // Frees the grey program if it was the text program that failed. The UI's buffer and vertex
    // array do not exist yet, and the quad program goes with the call below.
    m_ui->Delete();
    DeleteLinesAndQuads();
    throw;
  }
  glGenVertexArrays(1, &m_ui->vao);
  glGenBuffers(1, &m_ui->buffer);
  glBindVertexArray(m_ui->vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_ui->buffer);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(offsetof(UiVertex, U)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                        reinterpret_cast<const void*>(offsetof(UiVertex, Tint)));
  glBindVertexArray(0);

  // One white texel stands in where there is no texture, so that texture times tint gives the tint
  // alone. It is kept outside the texture table, so no id can destroy it.
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &m_white);
  glBindTexture(GL_TEXTURE_2D, m_white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The context must be current, since everything here is a GL call.
GlesRenderer::~GlesRenderer() {
  m_passes->Delete();  // their textures go with the others below
  m_ui->Delete();
  for (const auto& [id, mesh] : m_models->meshes) mesh.Delete();
  for (const auto& [key, variant] : m_models->variants) {
    if (variant.Program != 0) glDeleteProgram(variant.Program);
  }
  if (m_models->stream != 0) glDeleteBuffers(1, &m_models->stream);
  // Covers ordinary textures and those of render targets, whose framebuffers were deleted above.
  for (const auto& [id, texture] : m_textures) glDeleteTextures(1, &texture);
  glDeleteTextures(1, &m_white);
  DeleteLinesAndQuads();
}

// Called by the destructor and by the constructor's last catch block, so it may touch only objects
// made before the UI programs.
void GlesRenderer::DeleteLinesAndQuads() {
  glDeleteBuffers(1, &m_lineBuffer);
  glDeleteBuffers(1, &m_quadBuffer);
  glDeleteVertexArrays(1, &m_lineVao);
  glDeleteVertexArrays(1, &m_quadVao);
  glDeleteProgram(m_lineProgram);
  glDeleteProgram(m_quadProgram);
}

// Compares names without building anything: true means the shader is known, not that its variant
// compiles on this driver.
bool GlesRenderer::HasShader(std::string_view name) const {
  return name == CameraLineShader || name == UiDefaultShader || name == UiGreyShader || name == UiSdfTextShader ||
         std::find(ModelShaderNames.begin(), ModelShaderNames.end(), name) != ModelShaderNames.end() ||
         name == WeatherParticleShader;
}

// Starts a frame on the screen framebuffer and drops the camera target of the frame before. The
// clear colour is kept, because SetCameraTarget clears offscreen targets with it.
void GlesRenderer::BeginFrame(int width, int height, Color clear) {
  // At least 1, because later code divides by or allocates from these sizes; a minimised window of
  // 0 by 0 still gives a valid frame.
  m_width = std::max(width, 1);
  m_height = std::max(height, 1);
  m_clear = clear;
  m_cameraTarget = 0;
  m_drawFramebuffer = m_framebuffer;
  m_drawWidth = m_width;
  m_drawHeight = m_height;
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glViewport(0, 0, m_width, m_height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(clear.r, clear.g, clear.b, clear.a);
  // A clear obeys the depth mask and the scissor, so this relies on EndModels, RestoreFrameState
  // and DrawUi having put both back.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlesRenderer::UploadLines(std::span<const LineVertex> vertices) {
  const std::size_t bytes = vertices.size() * sizeof(LineVertex);
  glBindBuffer(GL_ARRAY_BUFFER, m_lineBuffer);
  if (bytes > m_lineCapacity) {
    // Grows to double or to the need, whichever is more, so that slowly growing line counts do not
    // reallocate each time. A LineVertex is 28 bytes: from a capacity of 2800, a list of 101
    // vertices (2828 bytes) takes it to 5600.
    m_lineCapacity = std::max(bytes, m_lineCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_lineCapacity), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
}

void GlesRenderer::UploadLinesOnly(std::span<const LineVertex> vertices) { UploadLines(vertices); }

void GlesRenderer::DrawLines(const Matrix4& viewProjection, std::span<const LineVertex> vertices) {
  // Two vertices make a line, so an odd last one is dropped: 7 vertices draw 3 lines.
  const std::size_t count = vertices.size() & ~std::size_t{1};
  if (count == 0) return;
  UploadLines(vertices.first(count));
  // Target, depth test and blending are not set here; the lines are drawn with what BeginFrame,
  // EndModels or RestoreFrameState left.
  glUseProgram(m_lineProgram);
  glUniformMatrix4fv(m_lineViewProjection, 1, GL_FALSE, viewProjection.m);
  glBindVertexArray(m_lineVao);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(count));
  glBindVertexArray(0);
}

void GlesRenderer::DrawScreenQuad(TextureId texture, const ScreenRect& rect, Color tint) {
  GLuint handle = m_white;
  if (texture != 0) {
    const auto it = m_textures.find(texture);
    // An id that is not in the table draws nothing, unlike model draws, where TextureHandle puts
    // the white texture in its place.
    if (it == m_textures.end()) return;
    handle = it->second;
  }
  // The image upright: its bottom row (v = 0) along the quad's bottom edge.
  const float x0 = rect.X, y0 = rect.Y, x1 = rect.X + rect.Width, y1 = rect.Y + rect.Height;
  // Corners in strip order: bottom left, bottom right, top left, top right, each as x, y, u, v.
  // Both triangles share the middle two.
  const float vertices[16] = {x0, y0, 0.0f, 0.0f, x1, y0, 1.0f, 0.0f, x0, y1, 0.0f, 1.0f, x1, y1, 1.0f, 1.0f};
  glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
  glUseProgram(m_quadProgram);
  glUniform2f(m_quadScreenSize, static_cast<float>(m_width), static_cast<float>(m_height));
  glUniform1i(m_quadTexture, 0);
  // The quad's vertices carry no tint: the shader's tint input takes this constant.
  glVertexAttrib4f(2, tint.r, tint.g, tint.b, tint.a);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, handle);
  glBindVertexArray(m_quadVao);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
}

void GlesRenderer::DrawUi(std::span<const UiVertex> vertices, std::span<const UiBatch> batches) {
  // GL counts vertices in a GLint.
  vertices = vertices.first(std::min<std::size_t>(vertices.size(), std::numeric_limits<GLint>::max() / 2));
  // Returns before any state is touched, so an empty UI leaves GL as it was.
  if (vertices.empty() || batches.empty()) return;
  Ui& ui = *m_ui;
  const std::size_t bytes = vertices.size() * sizeof(UiVertex);
  glBindBuffer(GL_ARRAY_BUFFER, ui.buffer);
  if (bytes > ui.capacity) {
    // The same growth as for the lines. New storage drops the old content, which does no harm
    // because the whole list is uploaded next.
    ui.capacity = std::max(bytes, ui.capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());

  // The UI covers the screen, whichever target the camera drew into.
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glViewport(0, 0, m_width, m_height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Colour blends by the UI's alpha; the frame's own alpha only grows (a translucent panel must
  // not make a screenshot of an opaque frame see-through).
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(ui.vao);
  glActiveTexture(GL_TEXTURE0);
  // Reverse masks: the stencil starts at 0 for this list and every batch draws where it is 0.
  const bool stencil = std::any_of(batches.begin(), batches.end(), [](const UiBatch& b) { return b.Stencil != UiStencil::None; });
  UiStencil stencilState = UiStencil::None;
  if (stencil) {
    // Clears obey the scissor and the stencil mask, so both are opened first; otherwise parts of
    // the stencil could keep counts from the list before.
    glDisable(GL_SCISSOR_TEST);
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    // These settings match stencilState's starting value None, so the first ordinary batch needs
    // no change of state.
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
  // The program in use and whether the scissor is on are tracked, so that neighbouring batches
  // with the same settings cost no repeated GL calls.
  const Ui::Program* current = nullptr;
  bool scissor = false;
  for (const UiBatch& batch : batches) {
    const std::uint32_t count = UiBatchDrawnVertices(batch, vertices.size());
    // Skipped before the state below follows the batch, so a batch with nothing to draw costs no
    // switch.
    if (count == 0) continue;
    if (batch.Stencil != stencilState) {
      stencilState = batch.Stencil;
      if (stencilState == UiStencil::None) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_EQUAL, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      } else {
        // The cut's shape goes into the stencil only.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        // The test is off while counting, so overlapping cuts add up. Where two cuts overlap the
        // stencil is 2; one Uncut brings it to 1 and the pixel stays cut, and the second brings it
        // to 0 and opens it. Since the depth test is off, the third operation is the one applied.
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, stencilState == UiStencil::Cut ? GL_INCR : GL_DECR);
      }
    }
    GLuint handle = m_white;
    // Cut and Uncut batches ignore their texture. If a missing texture could skip one of them, a
    // cut might be made and not taken back, or the other way round.
    if (batch.Stencil == UiStencil::None && batch.Texture != 0) {
      const auto it = m_textures.find(batch.Texture);
      if (it == m_textures.end()) continue;
      handle = it->second;
    }
    const auto material = batch.Stencil == UiStencil::None ? static_cast<std::size_t>(batch.Material) : 0;
    // A material value beyond the table falls back to Default instead of reading past the array.
    // Cut shapes use Default as well, since only their triangles count.
    const Ui::Program& program = ui.programs[material < std::size(ui.programs) ? material : 0];
    if (&program != current) {
      current = &program;
      glUseProgram(program.Handle);
      // Uniforms belong to a program, so the screen size is set again after each switch; it is the
      // same for the whole call.
      glUniform2f(program.ScreenSize, static_cast<float>(m_width), static_cast<float>(m_height));
      glUniform1i(program.Texture, 0);
    }
    if (batch.Stencil == UiStencil::None && batch.Material == UiMaterial::SdfText) {
      // Set for each text batch, not only on a program switch, because two batches in a row may
      // share the program and differ in style.
      const SdfStyle& sdf = batch.Sdf;
      glUniform1f(program.Edge, sdf.Edge);
      glUniform1f(program.Softness, sdf.Softness);
      glUniform1f(program.FaceInset, sdf.FaceInset);
      glUniform1f(program.OutlineWidth, sdf.OutlineWidth);
      glUniform1f(program.OutlineSoftness, sdf.OutlineSoftness);
      glUniform4f(program.OutlineColor, sdf.OutlineColor.r, sdf.OutlineColor.g, sdf.OutlineColor.b, sdf.OutlineColor.a);
      glUniform2f(program.UnderlayOffset, sdf.UnderlayOffset.x, sdf.UnderlayOffset.y);
      glUniform1f(program.UnderlaySoftness, sdf.UnderlaySoftness);
      glUniform1f(program.UnderlayDilate, sdf.UnderlayDilate);
      glUniform4f(program.UnderlayColor, sdf.UnderlayColor.r, sdf.UnderlayColor.g, sdf.UnderlayColor.b,
                  sdf.UnderlayColor.a);
    }
    const UiClip& clip = batch.Clip;
    if (clip.Width < 0.0f || clip.Height < 0.0f) {
      if (scissor) glDisable(GL_SCISSOR_TEST);
      scissor = false;
    } else {
      if (!scissor) glEnable(GL_SCISSOR_TEST);
      scissor = true;
      // The edges are rounded, not the size, so clips that touch keep touching. X 10.4 with width
      // 5.2 gives edges 10.4 and 15.6, hence 10 and 16, a width of 6; a neighbour starting at 15.6
      // begins at 16.
      const GLint x0 = ClipPixel(clip.X), y0 = ClipPixel(clip.Y);
      const GLint x1 = ClipPixel(clip.X + clip.Width), y1 = ClipPixel(clip.Y + clip.Height);
      // A negative size is a GL error and would leave the last clip in force. It can arise from
      // NaN: X 10 with a NaN width gives x1 = 0 and a difference of -10, held at 0, so nothing is
      // drawn.
      glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
    }
    glBindTexture(GL_TEXTURE_2D, handle);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(batch.FirstVertex), static_cast<GLsizei>(count));
  }
  if (scissor) glDisable(GL_SCISSOR_TEST);
  if (stencil) {
    // The last batch may have been a cut with colour writing off. Without this, later clears and
    // draws would leave no colour.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
  }
  // Gives the camera back its target and the plain blend function, which this call replaced.
  RestoreFrameState();
}

// Hands the queued commands to the driver without waiting for them; Finish below blocks until they
// are done.
void GlesRenderer::EndFrame() { glFlush(); }

void GlesRenderer::Finish() { glFinish(); }

// Reads the screen framebuffer, not the camera's target, into `out` as RGBA bytes. On a GL error
// `out` already has its new size, so its content counts only when true is returned.
bool GlesRenderer::ReadPixels(Image& out) {
  if (m_width <= 0 || m_height <= 0) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  // Rows are packed without padding, which is what the stride below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  out.Width = m_width;
  out.Height = m_height;
  const std::size_t stride = static_cast<std::size_t>(m_width) * 4;
  out.Pixels.resize(stride * static_cast<std::size_t>(m_height));
  glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, out.Pixels.data());
  if (glGetError() != GL_NO_ERROR) return false;
  // GL reads from the bottom row up; images run from the top.
  m_row.resize(stride);
  // Swaps rows from the outside in through one spare row. With a height of 5, rows 0 and 4 and
  // rows 1 and 3 change places, and row 2 stays where it is.
  for (int y = 0; y < m_height / 2; ++y) {
    std::uint8_t* top = out.Pixels.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* bottom = out.Pixels.data() + static_cast<std::size_t>(m_height - 1 - y) * stride;
    std::memcpy(m_row.data(), top, stride);
    std::memcpy(top, bottom, stride);
    std::memcpy(bottom, m_row.data(), stride);
  }
  return true;
}

TextureId GlesRenderer::CreateTexture(const ImageView& image, TextureFilter filter) {
  // Checked before any GL call, so a bad or oversized image costs no GL object and leaves no GL
  // error behind.
  if (!image.IsValid() || image.Width > m_maxTextureSize || image.Height > m_maxTextureSize) return 0;
  return Register(MakeTexture(GL_RGBA8, image.Width, image.Height, GL_UNSIGNED_BYTE, image.Pixels.data(),
                              filter == TextureFilter::Point ? GL_NEAREST : GL_LINEAR));
}

TextureId GlesRenderer::CreateHalfFloatTexture(int width, int height, std::span<const std::uint8_t> bytes) {
  if (!IsHalfFloatTextureSize(width, height, bytes.size(), m_maxTextureSize)) return 0;
  return Register(MakeTexture(GL_RGBA16F, width, height, GL_HALF_FLOAT, bytes.data(), GL_NEAREST));
}

// Puts a GL texture into the table under a new id and takes over its ownership. A handle of 0
// passes through as id 0, so callers can hand over MakeTexture's result unchecked.
TextureId GlesRenderer::Register(unsigned int handle) {
  if (handle == 0) return 0;
  // Ids only count up, so the id of a destroyed texture is not given to a new one.
  const TextureId id = m_nextTexture++;
  m_textures[id] = handle;
  return id;
}

// For callers that must bind something: id 0, an unknown id and a destroyed one all give the white
// texture.
unsigned int GlesRenderer::TextureHandle(TextureId texture) const {
  const auto it = m_textures.find(texture);
  return it == m_textures.end() ? m_white : it->second;
}

void GlesRenderer::DestroyTexture(TextureId texture) {
  const auto it = m_textures.find(texture);
  if (it == m_textures.end()) return;
  glDeleteTextures(1, &it->second);
  // Erased only after the delete, as the iterator still supplies the GL name there.
  m_textures.erase(it);
}

// ---- Render targets ----

RenderTargetId GlesRenderer::CreateRenderTarget(const RenderTargetDesc& desc) {
  // The description is checked first, so the code below can trust its size and formats.
  if (!IsValidRenderTargetDesc(desc, m_maxTextureSize)) return 0;
  const GLint filter = desc.Filter == TextureFilter::Point ? GL_NEAREST : GL_LINEAR;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  if (desc.Format == RenderTargetFormat::R8) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, desc.Width, desc.Height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, desc.Width, desc.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Framebuffer, depth and texture id are filled in below; the texture gets its id only once the
  // target is known to work.
  Passes::Target target{desc, 0, 0, 0};
  glGenFramebuffers(1, &target.Framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (desc.DepthBits != 0) {
    glGenRenderbuffers(1, &target.Depth);
    glBindRenderbuffer(GL_RENDERBUFFER, target.Depth);
    glRenderbufferStorage(GL_RENDERBUFFER, desc.DepthBits == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                          desc.Width, desc.Height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.Depth);
  }
  // Asked while the new framebuffer is still bound, since the check reads the current binding.
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  if (!complete || glGetError() != GL_NO_ERROR) {
    // The texture has no id yet, so it is deleted by its GL name together with the rest.
    glDeleteFramebuffers(1, &target.Framebuffer);
    if (target.Depth != 0) glDeleteRenderbuffers(1, &target.Depth);
    glDeleteTextures(1, &texture);
    return 0;
  }
  target.Texture = Register(texture);
  const RenderTargetId id = m_passes->nextTarget++;
  m_passes->targets.emplace(id, target);
  return id;
}

void GlesRenderer::DestroyRenderTarget(RenderTargetId target) {
  const auto it = m_passes->targets.find(target);
  if (it == m_passes->targets.end()) return;
  glDeleteFramebuffers(1, &it->second.Framebuffer);
  if (it->second.Depth != 0) glDeleteRenderbuffers(1, &it->second.Depth);
  // Goes through the texture table, so the id RenderTargetTexture gave out ends with its target.
  DestroyTexture(it->second.Texture);
  m_passes->targets.erase(it);
}

TextureId GlesRenderer::RenderTargetTexture(RenderTargetId target) const {
  const auto it = m_passes->targets.find(target);
  return it == m_passes->targets.end() ? 0 : it->second.Texture;
}

std::optional<RenderTargetDesc> GlesRenderer::RenderTargetDescription(RenderTargetId target) const {
  const auto it = m_passes->targets.find(target);
  if (it == m_passes->targets.end()) return std::nullopt;
  return it->second.Desc;
}

// The state between passes: the camera's target with its viewport, no depth test but depth writing
// on, and alpha blending. Depth writing matters even with the test off, because a clear skips the
// depth buffer when its mask is closed.
void GlesRenderer::RestoreFrameState() {
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFramebuffer);
  glViewport(0, 0, m_drawWidth, m_drawHeight);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(0);
  glBindVertexArray(0);
}

// Copies one target to another, with 0 as the screen on either side, scaled to the destination's
// size. False means nothing was copied: an unknown id, equal ids or a blit program that did not
// link.
bool GlesRenderer::Blit(RenderTargetId source, RenderTargetId destination, const Material* material, int pass) {
  // A texture must not be sampled while it is being drawn into; this also turns down screen to
  // screen.
  if (source == destination) return false;
  Passes& passes = *m_passes;
  const auto from = passes.targets.find(source);
  const auto to = passes.targets.find(destination);
  if ((source != 0 && from == passes.targets.end()) || (destination != 0 && to == passes.targets.end())) return false;
  // `to` is read only for a destination other than 0, which the check above proved to be in the
  // table.
  const GLuint toFramebuffer = destination == 0 ? m_framebuffer : to->second.Framebuffer;
  const int toWidth = destination == 0 ? m_width : to->second.Desc.Width;
  const int toHeight = destination == 0 ? m_height : to->second.Desc.Height;

  if (source == 0) {
    // The screen cannot be sampled: copy it with the framebuffer blit.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toFramebuffer);
    glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, toWidth, toHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // This way runs no shader, so the material and the pass have no effect when the screen is the
    // source.
    RestoreFrameState();
    return true;
  }
  if (!passes.EnsureBlit()) return false;
  const RenderTargetDesc& sourceDesc = from->second.Desc;
  // Stays 0 in both directions for a plain copy, for an unknown shader and for blur passes other
  // than 1 and 2.
  float step[2] = {0.0f, 0.0f};
  if (material) {
    if (material->Shader() == BlurShader) {
      float radius = 1.0f;
      if (const MaterialValue* value = material->Find("_Radius")) {
        if (const auto* f = std::get_if<float>(value)) radius = *f;
      }
      // The radius counts source texels, turned into texture coordinates: radius 1 on a source 256
      // wide steps 1/256 = 0.00390625. Pass 1 spreads along x and pass 2 along y, so a full blur
      // takes two blits.
      if (pass == 1) step[0] = radius / static_cast<float>(sourceDesc.Width);
      if (pass == 2) step[1] = radius / static_cast<float>(sourceDesc.Height);
    } else if (material->Shader() != BlitCopyShader &&
               passes.unknownBlitShaders.insert(material->Shader()).second) {
      Log::Warning("The blit shader \"" + material->Shader() + "\" is not known: copying plainly");
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, toFramebuffer);
  glViewport(0, 0, toWidth, toHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // With blending off the source's alpha is copied as it is instead of mixing the two pictures.
  glDisable(GL_BLEND);
  glUseProgram(passes.blitProgram);
  glUniform1i(passes.blitSource, 0);
  glUniform2f(passes.blitStep, step[0], step[1]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, TextureHandle(from->second.Texture));
  glBindVertexArray(passes.emptyVao);
  // Three vertices with no arrays behind them: the vertex shader has to place them by their index.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  RestoreFrameState();
  return true;
}

// Redirects drawing to a target, or back to the screen with 0. An unknown id also goes back to the
// screen, and false reports it.
bool GlesRenderer::SetCameraTarget(RenderTargetId target) {
  const auto it = m_passes->targets.find(target);
  const bool known = target == 0 || it != m_passes->targets.end();
  m_cameraTarget = known ? target : 0;
  // The iterator is used only when m_cameraTarget is not 0, which implies that it was found.
  m_drawFramebuffer = m_cameraTarget == 0 ? m_framebuffer : it->second.Framebuffer;
  m_drawWidth = m_cameraTarget == 0 ? m_width : it->second.Desc.Width;
  m_drawHeight = m_cameraTarget == 0 ? m_height : it->second.Desc.Height;
  // Must come before the clear: it binds the new target and opens the depth mask.
  RestoreFrameState();
  // Only an offscreen target is cleared. BeginFrame cleared the screen already, and what was drawn
  // there since must survive a switch back.
  if (m_cameraTarget != 0) {
    glClearColor(m_clear.r, m_clear.g, m_clear.b, m_clear.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  return known;
}

// Clears colour and depth of the current camera target in the middle of a frame. It binds the
// target and opens scissor and depth mask itself, so it does not depend on what the last draw
// left.
void GlesRenderer::ClearCameraTarget(Color color) {
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFramebuffer);
  glViewport(0, 0, m_drawWidth, m_drawHeight);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(color.r, color.g, color.b, color.a);
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool GlesRenderer::RenderDepth(RenderTargetId target, const Matrix4& view, const Matrix4& viewProjection,
                               float oneOverFarPlane, std::span<const DepthDraw> casters) {
  Passes& passes = *m_passes;
  const auto it = passes.targets.find(target);
  // Needs a target made with depth bits, as the nearest caster is found by the depth test. The
  // program is built only after the target has passed.
  if (it == passes.targets.end() || it->second.Depth == 0 || !passes.EnsureDepth()) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, it->second.Framebuffer);
  glViewport(0, 0, it->second.Desc.Width, it->second.Desc.Height);
  // The colour written is data, not a picture, so it must not mix with what is there; with culling
  // off, both sides of a caster count.
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(passes.depthProgram);
  glUniformMatrix4fv(passes.depthViewProjection, 1, GL_FALSE, viewProjection.m);
  glUniformMatrix4fv(passes.depthView, 1, GL_FALSE, view.m);
  glUniform1f(passes.depthOneOverFar, oneOverFarPlane);
  for (const DepthDraw& caster : casters) {
    const auto mesh = m_models->meshes.find(caster.Mesh);
    // An unknown or empty mesh is passed over without a message. If every caster is, the target is
    // still cleared and the result is true.
    if (mesh == m_models->meshes.end() || mesh->second.IndexCount == 0) continue;
    glUniformMatrix4fv(passes.depthModel, 1, GL_FALSE, caster.Matrix.m);
    glBindVertexArray(mesh->second.Vao);
    // The null pointer is an offset of 0 into the index buffer, which the mesh's vertex array
    // remembers.
    glDrawElements(GL_TRIANGLES, mesh->second.IndexCount, GL_UNSIGNED_INT, nullptr);
  }
  RestoreFrameState();
  return true;
}

// ---- Meshes ----

MeshId GlesRenderer::CreateMesh(const MeshData& data) {
  // An empty message means the data passed the check; anything else gives id 0 before a GL object
  // exists.
  if (!CheckMeshData(data).empty()) return 0;
  Models::Mesh mesh;
  const std::size_t vertices = data.Positions.size();
  struct Stream {
    VertexLocation Location;
    const void* Data;
    std::size_t Bytes;
    GLint Components;
  };
  // The attributes lie one after the other in a single buffer, not interleaved. 100 vertices with
  // positions and Uv0 only take 1200 bytes at offset 0 and 800 at offset 1200, 2000 in all.
  const Stream streams[] = {
      {PositionLocation, data.Positions.data(), data.Positions.size() * sizeof(Vector3), 3},
      {NormalLocation, data.Normals.data(), data.Normals.size() * sizeof(Vector3), 3},
      {Uv0Location, data.Uv0.data(), data.Uv0.size() * sizeof(Vector2), 2},
      {Uv1Location, data.Uv1.data(), data.Uv1.size() * sizeof(Vector2), 2},
      {ColorLocation, data.Colors.data(), data.Colors.size() * sizeof(Color), 4},
  };
  std::size_t total = 0;
  for (const Stream& stream : streams) total += stream.Bytes;
  glGenVertexArrays(1, &mesh.Vao);
  glGenBuffers(1, &mesh.Vertices);
  glGenBuffers(1, &mesh.Indices);
  glBindVertexArray(mesh.Vao);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.Vertices);
  // At least one byte, so that a mesh without data still gets real storage.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<std::size_t>(total, 1)), nullptr, GL_STATIC_DRAW);
  std::size_t offset = 0;
  for (const Stream& stream : streams) {
    // An absent attribute keeps its array disabled and its HasAttribute flag false, and takes no
    // room in the buffer.
    if (stream.Bytes == 0 || vertices == 0) continue;
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(stream.Bytes), stream.Data);
    glEnableVertexAttribArray(stream.Location);
    glVertexAttribPointer(stream.Location, stream.Components, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(offset));
    mesh.HasAttribute[stream.Location] = true;
    offset += stream.Bytes;
  }
  // The index buffer's binding is stored in the vertex array, so this must happen while that array
  // is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.Indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<std::size_t>(data.Indices.size() * 4, 4)),
               data.Indices.empty() ? nullptr : data.Indices.data(), GL_STATIC_DRAW);
  // Unbound before anything else binds an index buffer, which would otherwise replace the mesh's
  // own.
  glBindVertexArray(0);
  mesh.IndexCount = static_cast<GLsizei>(data.Indices.size());
  if (glGetError() != GL_NO_ERROR) {
    mesh.Delete();
    return 0;
  }
  const MeshId id = m_models->nextMesh++;
  m_models->meshes.emplace(id, mesh);
  return id;
}

void GlesRenderer::DestroyMesh(MeshId mesh) {
  const auto it = m_models->meshes.find(mesh);
  if (it == m_models->meshes.end()) return;
  it->second.Delete();
  m_models->meshes.erase(it);
}

// DrawModel throws on an unknown mesh, so this is the check to make first when an id may be stale.
bool GlesRenderer::HasMesh(MeshId mesh) const { return m_models->meshes.find(mesh) != m_models->meshes.end(); }

// Counts every variant asked for so far, including those that failed to build.
std::size_t GlesRenderer::ShaderVariantCount() const noexcept { return m_models->variants.size(); }

// ---- Model draws ----

void GlesRenderer::BeginModels(const Matrix4& viewProjection) {
  // Kept for all draws until the next BeginModels; DrawModel hands it to each program it uses.
  m_models->viewProjection = viewProjection;
  glBindFramebuffer(GL_FRAMEBUFFER, m_drawFramebuffer);
  glViewport(0, 0, m_drawWidth, m_drawHeight);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Clockwise triangles face the viewer during model draws. The outline pass culls by this, and
  // EndModels sets the GL default again.
  glFrontFace(GL_CW);
}

// Ends what BeginModels started and undoes whatever state the last DrawModel left, whichever pass
// it was.
void GlesRenderer::EndModels() {
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  // A last draw with "_ZWrite" 0 leaves the mask closed, and the next depth clear would then do
  // nothing.
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CCW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Draws one mesh, once or once per instance, between BeginModels and EndModels. It finds the
// variant, sets the pass's render state, fills uniforms by name, then feeds per-instance
// attributes from the stream buffer or as constants.
void GlesRenderer::DrawModel(const ModelDraw& draw) {
  Models& models = *m_models;
  // Throws std::out_of_range for an id that is not in the table.
  const Models::Mesh& mesh = models.meshes.at(draw.Mesh);
  if (mesh.IndexCount == 0) return;
  const Models::Variant& variant = models.Find(draw);
  if (variant.Program == 0) return;

  // Render state of the pass.
  const Material& material = draw.Material;
  // The draw before may have been a shadow or an outline, so the state those passes change is
  // reset before the switch.
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_CULL_FACE);
  glDepthFunc(GL_LEQUAL);
  switch (draw.Pass) {
    case DrawPass::Main: {
      glDepthMask(MaterialNumber(material, "_ZWrite", 1.0f) != 0.0f ? GL_TRUE : GL_FALSE);
      // Blending needs both properties; with only one of them the material is drawn opaque. "_Src"
      // 5 with "_Dst" 10 gives ordinary alpha blending.
      if (material.Find("_Src") && material.Find("_Dst")) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactor(ToInt(MaterialNumber(material, "_Src", 1.0f))),
                    BlendFactor(ToInt(MaterialNumber(material, "_Dst", 0.0f))));
      } else {
        glDisable(GL_BLEND);
      }
      break;
    }
    case DrawPass::Shadow:
      // Shadows lie flat, many on one plane: a pixel is darkened by the first shadow to reach it
      // and no other (strictly nearer depth only), so overlaps do not darken twice.
      glDepthFunc(GL_LESS);
      glDepthMask(GL_TRUE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_POLYGON_OFFSET_FILL);
      // Pulls the shadow slightly towards the viewer, so that it passes the strict depth test
      // against the ground it lies on.
      glPolygonOffset(-1.0f, -1.0f);
      break;
    case DrawPass::Outline:
      glDepthMask(GL_TRUE);
      glDisable(GL_BLEND);
      glEnable(GL_CULL_FACE);
      // Drops the faces turned to the viewer and keeps the far side, so the outline shows only
      // where it reaches past the model.
      glCullFace(GL_FRONT);
      break;
  }

  glUseProgram(variant.Program);
  glUniformMatrix4fv(variant.ViewProjection, 1, GL_FALSE, models.viewProjection.m);
  if (variant.AmbientLight >= 0) {
    const Color ambient = AmbientColor();
    glUniform3f(variant.AmbientLight, ambient.r, ambient.g, ambient.b);
  }
  float value[16];
  for (const Models::Value& uniform : variant.Uniforms) {
    // Cleared for each uniform, so components a value does not supply read 0: a single float f
    // given to a vec4 arrives as (f, 0, 0, 0), not mixed with the uniform before.
    std::fill_n(value, 16, 0.0f);
    TextureId texture = 0;
    int count = 0;
    if (uniform.Name == WorldMatrixName) {
      // A uniform holds one matrix, so the first is taken.
      std::copy_n(draw.Matrices[0].m, 16, value);
      count = 16;
    } else {
      count = LookUpValue(draw, GlobalValues(), uniform.Name, value, texture);
    }
    switch (uniform.Type) {
      case GL_FLOAT:
        glUniform1f(uniform.Location, value[0]);
        break;
      case GL_INT:
      case GL_BOOL:
        glUniform1i(uniform.Location, ToInt(value[0]));
        break;
      case GL_FLOAT_VEC2:
        glUniform2fv(uniform.Location, 1, value);
        break;
      case GL_FLOAT_VEC3:
        glUniform3fv(uniform.Location, 1, value);
        break;
      case GL_FLOAT_VEC4:
        glUniform4fv(uniform.Location, 1, value);
        break;
      case GL_FLOAT_MAT4:
        // A value with fewer than 16 floats would be a broken matrix, so the default Matrix4 takes
        // its place.
        if (count != 16) std::copy_n(Matrix4{}.m, 16, value);
        glUniformMatrix4fv(uniform.Location, 1, GL_FALSE, value);
        break;
      case GL_SAMPLER_2D:
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(uniform.Unit));
        // A sampler without a value still has texture 0 here and so gets the white texture, not
        // the one a previous draw left on this unit.
        glBindTexture(GL_TEXTURE_2D, TextureHandle(texture));
        break;
      default:
        break;
    }
  }
  glActiveTexture(GL_TEXTURE0);

  glBindVertexArray(mesh.Vao);
  // Mesh attributes the mesh lacks read a constant (context state, so set for every draw).
  if (!mesh.HasAttribute[NormalLocation]) glVertexAttrib4f(NormalLocation, 0.0f, 1.0f, 0.0f, 0.0f);
  if (!mesh.HasAttribute[Uv0Location]) glVertexAttrib4f(Uv0Location, 0.0f, 0.0f, 0.0f, 1.0f);
  if (!mesh.HasAttribute[Uv1Location]) glVertexAttrib4f(Uv1Location, 0.0f, 0.0f, 0.0f, 1.0f);
  if (!mesh.HasAttribute[ColorLocation]) glVertexAttrib4f(ColorLocation, 1.0f, 1.0f, 1.0f, 1.0f);

  // Per-instance attributes: arrays into the stream buffer (one upload a draw), the rest constant.
  const std::size_t instances = static_cast<std::size_t>(draw.InstanceCount);
  struct Streamed {
    const Models::Value* Attribute;
    std::size_t Offset;  // floats into the staging area
    int Components;      // stored floats an instance
  };
  // Room for 16 streamed attributes without allocating; any beyond that take the constant path
  // below.
  Streamed streamed[16];
  std::size_t streamedCount = 0;
  // Emptied but not freed, so after a few draws the staging vector no longer allocates.
  models.staging.clear();
  for (const Models::Value& attribute : variant.Attributes) {
    const GLuint location = static_cast<GLuint>(attribute.Location);
    const int columns = attribute.Type == GL_FLOAT_MAT4 ? 4 : 1;
    const float* source = nullptr;
    int components = 0;
    if (draw.Instanced && attribute.Name == WorldMatrixName) {
      // Read as one run of floats, so the draw's matrices must lie side by side, 16 floats each,
      // at least one per instance.
      source = draw.Matrices[0].m;
      components = 16;
    } else if (const PropertyBlock::Entry* entry = draw.Properties.Find(attribute.Name);
               draw.Instanced && entry && entry->IsArray && entry->Count() >= instances) {
      source = entry->Values.data();
      components = entry->Components();
    }
    // A matrix attribute needs all 16 floats per instance. What does not fit, like an array with
    // fewer entries than instances, becomes a constant taken from its first element.
    const bool fits = source && (columns == 1 || components == 16) && streamedCount < std::size(streamed);
    if (fits) {
      // The offset is noted before the data is appended. For 3 instances with a matrix and a vec4,
      // the matrices start at float 0, the vectors at 48, and the total is 60 floats or 240 bytes.
      streamed[streamedCount++] = {&attribute, models.staging.size(), components};
      models.staging.insert(models.staging.end(), source, source + instances * static_cast<std::size_t>(components));
      continue;
    }
    std::fill_n(value, 16, 0.0f);
    TextureId texture = 0;
    const int count = attribute.Name == WorldMatrixName ? (std::copy_n(draw.Matrices[0].m, 16, value), 16)
                                                        : LookUpValue(draw, GlobalValues(), attribute.Name, value, texture);
    if (columns == 4 && count != 16) std::copy_n(Matrix4{}.m, 16, value);
    for (int c = 0; c < columns; ++c) {
      // A constant is read only where the array is disabled. A matrix spans four locations, so
      // each column is set on its own.
      glDisableVertexAttribArray(location + static_cast<GLuint>(c));
      glVertexAttrib4fv(location + static_cast<GLuint>(c), value + c * 4);
    }
  }
  if (streamedCount > 0) {
    const std::size_t bytes = models.staging.size() * sizeof(float);
    if (models.stream == 0) glGenBuffers(1, &models.stream);
    glBindBuffer(GL_ARRAY_BUFFER, models.stream);
    // Moving on to unused space avoids overwriting data that earlier draws may still be reading.
    if (models.streamOffset + bytes > models.streamCapacity) {
      // Orphan the buffer: draws already given keep the old storage, new ones start at 0. The
      // buffer doubles (up to 4 MiB, or the one draw's need) at each wrap, so that it soon holds
      // a whole frame's instances and is orphaned about once a frame at most.
      const std::size_t doubled = std::min(models.streamCapacity * 2, std::size_t{4} << 20);
      // Never below 64 KiB and never smaller than before. With a capacity of 65536 and an offset
      // of 65000, a draw of 1000 bytes does not fit: the buffer grows to 131072 and the draw goes
      // to offset 0.
      models.streamCapacity = std::max({bytes, doubled, models.streamCapacity, std::size_t{1} << 16});
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(models.streamCapacity), nullptr, GL_STREAM_DRAW);
      models.streamOffset = 0;
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(models.streamOffset), static_cast<GLsizeiptr>(bytes),
                    models.staging.data());
    for (std::size_t i = 0; i < streamedCount; ++i) {
      const Streamed& s = streamed[i];
      const GLuint location = static_cast<GLuint>(s.Attribute->Location);
      const int columns = s.Attribute->Type == GL_FLOAT_MAT4 ? 4 : 1;
      // Reads no more than the shader takes or the array stores. GL fills missing components from
      // (0, 0, 0, 1), so one stored float f reaches a vec4 as (f, 0, 0, 1).
      const GLint size = static_cast<GLint>(std::min(TypeComponents(s.Attribute->Type), s.Components));
      // The step covers all floats stored per instance, even when the shader reads fewer: a vec2
      // fed from four floats reads 2 and steps 16 bytes.
      const auto stride = static_cast<GLsizei>(s.Components * sizeof(float));
      for (int c = 0; c < columns; ++c) {
        // The bytes before this draw's data, then the attribute's place in the staging area, then
        // four floats per column: with a stream offset of 256, column 2 of the first attribute
        // starts at 256 + 8 * 4 = 288.
        const std::size_t byteOffset =
            models.streamOffset + (s.Offset + static_cast<std::size_t>(c) * 4) * sizeof(float);
        glEnableVertexAttribArray(location + static_cast<GLuint>(c));
        glVertexAttribPointer(location + static_cast<GLuint>(c), size, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(byteOffset));
        // Advances once per instance instead of once per vertex.
        glVertexAttribDivisor(location + static_cast<GLuint>(c), 1);
      }
    }
    // Rounded up to a multiple of 16, so 100 bytes move the offset by 112. This may pass the
    // capacity by a few bytes, in which case the next streamed draw starts over at 0.
    models.streamOffset += (bytes + 15) & ~std::size_t{15};
  }

  // Instancing follows the flag, not the count, because the variant was chosen by the same flag.
  if (draw.Instanced) {
    glDrawElementsInstanced(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(instances));
  } else {
    glDrawElements(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_INT, nullptr);
  }

  // The mesh's vertex array keeps no per-instance arrays between draws.
  for (std::size_t i = 0; i < streamedCount; ++i) {
    const GLuint location = static_cast<GLuint>(streamed[i].Attribute->Location);
    const int columns = streamed[i].Attribute->Type == GL_FLOAT_MAT4 ? 4 : 1;
    for (int c = 0; c < columns; ++c) {
      // Another variant may use these locations differently or supply constants there, so both the
      // divisor and the enabled array are reset while the mesh's vertex array is still bound.
      glVertexAttribDivisor(location + static_cast<GLuint>(c), 0);
      glDisableVertexAttribArray(location + static_cast<GLuint>(c));
    }
  }
}

}  // namespace VORN::Platform::Host
