#include "platform/host/gles/GlesRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/host/HostError.h"
#include "platform/host/gles/GlesShaders.h"

namespace VORN::Platform::Host {

static_assert(sizeof(LineVertex) == 7 * sizeof(float), "line vertices are uploaded as 3 position and 4 colour floats");
static_assert(offsetof(LineVertex, Tint) == 3 * sizeof(float));

namespace {

// Checks a shader's compile status or a program's link status; a failure deletes the object
// and throws with the driver's log.
void Check(GLuint object, GLenum status, std::string_view name, const char* what) {
  const bool isShader = status == GL_COMPILE_STATUS;
  GLint ok = GL_FALSE;
  (isShader ? glGetShaderiv : glGetProgramiv)(object, status, &ok);
  if (ok == GL_TRUE) return;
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
  glDeleteShader(vs);
  glDeleteShader(fs);
  Check(program, GL_LINK_STATUS, name, "link");
  return program;
}

}  // namespace

GlesRenderer::GlesRenderer(unsigned int framebuffer) : m_framebuffer(framebuffer) {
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
  m_quadTint = glGetUniformLocation(m_quadProgram, "u_tint");
  m_quadTexture = glGetUniformLocation(m_quadProgram, "u_texture");

  glGenVertexArrays(1, &m_lineVao);
  glGenBuffers(1, &m_lineBuffer);
  glBindVertexArray(m_lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_lineBuffer);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<const void*>(offsetof(LineVertex, Tint)));

  glGenVertexArrays(1, &m_quadVao);
  glGenBuffers(1, &m_quadBuffer);
  glBindVertexArray(m_quadVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
  glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
  glBindVertexArray(0);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &m_white);
  glBindTexture(GL_TEXTURE_2D, m_white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GlesRenderer::~GlesRenderer() {
  for (const auto& [id, texture] : m_textures) glDeleteTextures(1, &texture);
  glDeleteTextures(1, &m_white);
  glDeleteBuffers(1, &m_lineBuffer);
  glDeleteBuffers(1, &m_quadBuffer);
  glDeleteVertexArrays(1, &m_lineVao);
  glDeleteVertexArrays(1, &m_quadVao);
  glDeleteProgram(m_lineProgram);
  glDeleteProgram(m_quadProgram);
}

bool GlesRenderer::HasShader(std::string_view name) const { return name == CameraLineShader || name == UiDefaultShader; }

void GlesRenderer::BeginFrame(int width, int height, Color clear) {
  m_width = std::max(width, 1);
  m_height = std::max(height, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glViewport(0, 0, m_width, m_height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(clear.r, clear.g, clear.b, clear.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlesRenderer::UploadLines(std::span<const LineVertex> vertices) {
  const std::size_t bytes = vertices.size() * sizeof(LineVertex);
  glBindBuffer(GL_ARRAY_BUFFER, m_lineBuffer);
  if (bytes > m_lineCapacity) {
    m_lineCapacity = std::max(bytes, m_lineCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_lineCapacity), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
}

void GlesRenderer::UploadLinesOnly(std::span<const LineVertex> vertices) { UploadLines(vertices); }

void GlesRenderer::DrawLines(const Matrix4& viewProjection, std::span<const LineVertex> vertices) {
  const std::size_t count = vertices.size() & ~std::size_t{1};
  if (count == 0) return;
  UploadLines(vertices.first(count));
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
    if (it == m_textures.end()) return;
    handle = it->second;
  }
  // Texture rows run from the image's top: v = 0 at the quad's top edge.
  const float x0 = rect.X, y0 = rect.Y, x1 = rect.X + rect.Width, y1 = rect.Y + rect.Height;
  const float vertices[16] = {x0, y0, 0.0f, 1.0f, x1, y0, 1.0f, 1.0f, x0, y1, 0.0f, 0.0f, x1, y1, 1.0f, 0.0f};
  glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
  glUseProgram(m_quadProgram);
  glUniform2f(m_quadScreenSize, static_cast<float>(m_width), static_cast<float>(m_height));
  glUniform4f(m_quadTint, tint.r, tint.g, tint.b, tint.a);
  glUniform1i(m_quadTexture, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, handle);
  glBindVertexArray(m_quadVao);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
}

void GlesRenderer::EndFrame() { glFlush(); }

void GlesRenderer::Finish() { glFinish(); }

bool GlesRenderer::ReadPixels(Image& out) {
  if (m_width <= 0 || m_height <= 0) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  out.Width = m_width;
  out.Height = m_height;
  const std::size_t stride = static_cast<std::size_t>(m_width) * 4;
  out.Pixels.resize(stride * static_cast<std::size_t>(m_height));
  glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, out.Pixels.data());
  if (glGetError() != GL_NO_ERROR) return false;
  // GL reads from the bottom row up; images run from the top.
  m_row.resize(stride);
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
  if (!image.IsValid() || image.Width > m_maxTextureSize || image.Height > m_maxTextureSize) return 0;
  GLuint handle = 0;
  glGenTextures(1, &handle);
  glBindTexture(GL_TEXTURE_2D, handle);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.Width, image.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.Pixels.data());
  const GLint mode = filter == TextureFilter::Point ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &handle);
    return 0;
  }
  const TextureId id = m_nextTexture++;
  m_textures[id] = handle;
  return id;
}

void GlesRenderer::DestroyTexture(TextureId texture) {
  const auto it = m_textures.find(texture);
  if (it == m_textures.end()) return;
  glDeleteTextures(1, &it->second);
  m_textures.erase(it);
}

}  // namespace VORN::Platform::Host
