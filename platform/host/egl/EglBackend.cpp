#include "platform/host/egl/EglBackend.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/host/HostError.h"
#include "platform/host/gles/GlesRenderer.h"

namespace VORN::Platform::Host {

namespace {

std::string EglErrorText() {
  char text[32];
  std::snprintf(text, sizeof text, "EGL error 0x%04X", static_cast<unsigned>(eglGetError()));
  return text;
}

// Backends of a process share one display, initialised once and kept for the process: its
// driver stays loaded (terminating unloads it, and with it what the driver keeps for the
// process would be left without a name in a leak check).
std::mutex displayMutex;

}  // namespace

struct EglBackend::Context {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint framebuffer = 0;
  GLuint color = 0;
  GLuint depth = 0;
  GLint maxSize = 0;  // the driver's largest renderbuffer side

  ~Context() {
    if (context != EGL_NO_CONTEXT) {
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
      if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
      if (color) glDeleteRenderbuffers(1, &color);
      if (depth) glDeleteRenderbuffers(1, &depth);
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, context);
    }
    eglReleaseThread();
  }

  void Open(ScreenSize size) {
    // Surfaceless rendering on Mesa's software rasteriser unless the caller chose otherwise.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) throw HostError("Headless GL: EGL has no platform displays (eglGetPlatformDisplayEXT)");
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) throw HostError("Headless GL: no surfaceless EGL display (" + EglErrorText() + ")");
    {
      std::lock_guard lock(displayMutex);
      EGLint major = 0, minor = 0;
      if (!eglInitialize(display, &major, &minor)) {
        throw HostError("Headless GL: the EGL display does not initialise (" + EglErrorText() + ")");
      }
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) throw HostError("Headless GL: no OpenGL ES API (" + EglErrorText() + ")");
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    eglChooseConfig(display, configAttributes, &config, 1, &configs);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    context = eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) throw HostError("Headless GL: no OpenGL ES 3 context (" + EglErrorText() + ")");
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
      throw HostError("Headless GL: the context cannot be made current (" + EglErrorText() + ")");
    }
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (!Fits(size)) {
      throw HostError("Headless GL: a framebuffer of " + std::to_string(size.Width) + "x" + std::to_string(size.Height) +
                      " is not possible (at most " + std::to_string(maxSize) + " a side)");
    }
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
    glGenFramebuffers(1, &framebuffer);
    if (!Store(size)) throw HostError("Headless GL: the offscreen framebuffer is incomplete");
  }

  bool Fits(ScreenSize size) const {
    return size.Width > 0 && size.Height > 0 && size.Width <= maxSize && size.Height <= maxSize;
  }

  // The colour and depth buffers' storage at `size`, attached to the framebuffer: false when the
  // driver cannot give it (out of memory) or the framebuffer is not complete with it.
  bool Store(ScreenSize size) {
    // Errors left from before are not this call's (a bounded drain: a lost context repeats its).
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.Width, size.Height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // Depth and stencil in one buffer: the UI's reverse masks cut through the stencil.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.Width, size.Height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    return glGetError() == GL_NO_ERROR && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
};

EglBackend::EglBackend(EglOptions options)
    : m_size(options.Size), m_device(std::move(options.Timeline), options.AudioOut) {}

std::unique_ptr<EglBackend> EglBackend::Create(EglOptions options) {
  std::unique_ptr<EglBackend> backend(new EglBackend(std::move(options)));
  backend->m_context = std::make_unique<Context>();
  backend->m_context->Open(backend->m_size);
  backend->m_renderer = std::make_unique<GlesRenderer>(backend->m_context->framebuffer);
  if (const GLubyte* name = glGetString(GL_RENDERER)) backend->m_rendererName = reinterpret_cast<const char*>(name);
  return backend;
}

EglBackend::~EglBackend() {
  if (m_context && m_context->context != EGL_NO_CONTEXT) {
    eglMakeCurrent(m_context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context->context);
  }
  m_renderer.reset();  // needs the context current
  m_context.reset();
}

bool EglBackend::Resize(ScreenSize size) {
  if (!m_context->Fits(size)) return false;
  if (size == m_size) return true;
  eglMakeCurrent(m_context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context->context);
  if (!m_context->Store(size)) {
    // Back to the buffers of the size kept (the driver gave those before).
    m_context->Store(m_size);
    return false;
  }
  m_size = size;
  return true;
}

Renderer& EglBackend::GetRenderer() { return *m_renderer; }

void EglBackend::EndFrame(double seconds) { m_device.AdvanceAudio(seconds); }

}  // namespace VORN::Platform::Host
