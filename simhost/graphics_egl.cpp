// The GL context on Linux: EGL, preferring Mesa's surfaceless platform, which needs no display or
// GPU (the software renderer draws into framebuffer objects); desktop OpenGL, compatibility
// profile, as the simulator's own context is.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "graphics.h"

namespace simhost::detail::graphics {
namespace {

struct Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
};

Egl& egl() {
    static Egl e;
    return e;
}

bool has_extension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

EGLDisplay initialized(EGLDisplay display) {
    if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    return eglInitialize(display, &major, &minor) ? display : EGL_NO_DISPLAY;
}

// The surfaceless platform first; else whatever the default display is (X11 when DISPLAY is set).
EGLDisplay open_display() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (has_extension(client, "EGL_MESA_platform_surfaceless")) {
        auto get_platform_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get_platform_display) {
            EGLDisplay display =
                initialized(get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
            if (display != EGL_NO_DISPLAY) return display;
        }
    }
    return initialized(eglGetDisplay(EGL_DEFAULT_DISPLAY));
}

bool make_context(Egl& e) {
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_ALPHA_SIZE,
                                        8,
                                        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(e.display, config_attributes, &config, 1, &count) || count < 1) return false;
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                    EGL_NONE};
    e.context = eglCreateContext(e.display, config, EGL_NO_CONTEXT, compatibility);
    // An EGL before 1.5 knows no profiles; its desktop contexts are compatibility ones anyway.
    if (e.context == EGL_NO_CONTEXT) e.context = eglCreateContext(e.display, config, EGL_NO_CONTEXT, nullptr);
    if (e.context == EGL_NO_CONTEXT) return false;
    // The screens go to framebuffer objects; a pbuffer only where a context needs some surface.
    if (!has_extension(eglQueryString(e.display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        e.surface = eglCreatePbufferSurface(e.display, config, pbuffer);
        if (e.surface == EGL_NO_SURFACE) return false;
    }
    return eglMakeCurrent(e.display, e.surface, e.surface, e.context) == EGL_TRUE;
}

}  // namespace

bool create_platform_context() {
    Egl& e = egl();
    e.display = open_display();
    if (e.display == EGL_NO_DISPLAY) return false;
    if (make_context(e)) return true;
    destroy_platform_context();
    return false;
}

void destroy_platform_context() {
    Egl& e = egl();
    if (e.display != EGL_NO_DISPLAY) {
        eglMakeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (e.surface != EGL_NO_SURFACE) eglDestroySurface(e.display, e.surface);
        if (e.context != EGL_NO_CONTEXT) eglDestroyContext(e.display, e.context);
        eglTerminate(e.display);
    }
    eglReleaseThread();
    e = Egl{};
}

bool platform_context_current() {
    const Egl& e = egl();
    return e.context != EGL_NO_CONTEXT && eglGetCurrentContext() == e.context;
}

void* proc_address(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

bool size_default_framebuffer(int, int) { return false; }

}  // namespace simhost::detail::graphics
