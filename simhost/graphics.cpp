// The host's side of OpenGL: the context's lifetime, the real state behind the XPLM graphics
// calls, and one device screen drawn into a framebuffer of its own and read back.

// The system's headers first: simhost.h (through graphics.h) then undoes <windows.h>'s DrawState.
#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics.h"

namespace simhost::detail::graphics {
namespace {

// Entry points beyond OpenGL 1.1, looked up once the context exists.
struct Procs {
    PFNGLACTIVETEXTUREPROC active_texture = nullptr;
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
    PFNGLBINDBUFFERPROC bind_buffer = nullptr;

    bool has_framebuffers() const {
        return gen_framebuffers && delete_framebuffers && bind_framebuffer && framebuffer_renderbuffer &&
               check_framebuffer_status && gen_renderbuffers && delete_renderbuffers && bind_renderbuffer &&
               renderbuffer_storage;
    }
};

enum class Status { untried, ready, unavailable };

struct Context {
    Status status = Status::untried;
    Procs procs;
};

Context& context() {
    static Context c;
    return c;
}

// Some drivers answer small sentinel values instead of null for names they lack.
template <typename Fn>
Fn lookup(const char* name, const char* fallback = nullptr) {
    void* address = proc_address(name);
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    if (value <= 3 || value == static_cast<std::uintptr_t>(-1)) address = nullptr;
    if (!address && fallback) return lookup<Fn>(fallback);
    return reinterpret_cast<Fn>(address);
}

// Core names first, then those of EXT_framebuffer_object (same enums) for older drivers.
Procs load_procs() {
    Procs p;
    p.active_texture = lookup<PFNGLACTIVETEXTUREPROC>("glActiveTexture", "glActiveTextureARB");
    p.gen_framebuffers = lookup<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers", "glGenFramebuffersEXT");
    p.delete_framebuffers = lookup<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    p.bind_framebuffer = lookup<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer", "glBindFramebufferEXT");
    p.framebuffer_renderbuffer =
        lookup<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
    p.check_framebuffer_status =
        lookup<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    p.gen_renderbuffers = lookup<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers", "glGenRenderbuffersEXT");
    p.delete_renderbuffers = lookup<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
    p.bind_renderbuffer = lookup<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer", "glBindRenderbufferEXT");
    p.renderbuffer_storage = lookup<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage", "glRenderbufferStorageEXT");
    p.bind_buffer = lookup<PFNGLBINDBUFFERPROC>("glBindBuffer", "glBindBufferARB");
    return p;
}

void set_enabled(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// Errors left by earlier work must not be reported to the device as its own.
void drain_errors() {
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Every pixel loud first, then the state the simulator leaves when it calls a device: a plug-in
// that relies on anything else (or forgets to undo it) draws wrongly and the tests see it.
void prepare_screen(int width, int height) {
    const Procs& p = context().procs;
    if (p.active_texture) p.active_texture(GL_TEXTURE0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(kUndrawnPixel[0] / 255.0f, kUndrawnPixel[1] / 255.0f, kUndrawnPixel[2] / 255.0f,
                 kUndrawnPixel[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);  // OpenGL's own initial clear colour

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Culls the counter-clockwise (front) faces a device normally draws.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CCW);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drain_errors();
}

// The pixels of the bound read buffer, top row first.
std::vector<std::uint8_t> read_pixels(int width, int height) {
    const Procs& p = context().procs;
    if (p.bind_buffer) p.bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<std::uint8_t> top_down(bottom_up.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(top_down.data() + row * static_cast<std::size_t>(y),
                    bottom_up.data() + row * static_cast<std::size_t>(height - 1 - y), row);
    }
    return top_down;
}

// A framebuffer object with one RGBA8 colour buffer, bound for drawing and reading; freed with it.
class ScreenFramebuffer {
public:
    ScreenFramebuffer(const Procs& p, int width, int height) : p_(p) {
        GLint max_size = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
        if (width > max_size || height > max_size) return;
        p_.gen_framebuffers(1, &framebuffer_);
        p_.gen_renderbuffers(1, &colour_);
        p_.bind_renderbuffer(GL_RENDERBUFFER, colour_);
        p_.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        p_.bind_renderbuffer(GL_RENDERBUFFER, 0);
        bind();
        p_.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        complete_ = p_.check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~ScreenFramebuffer() {
        p_.bind_framebuffer(GL_FRAMEBUFFER, 0);
        if (framebuffer_) p_.delete_framebuffers(1, &framebuffer_);
        if (colour_) p_.delete_renderbuffers(1, &colour_);
    }
    ScreenFramebuffer(const ScreenFramebuffer&) = delete;
    ScreenFramebuffer& operator=(const ScreenFramebuffer&) = delete;

    bool complete() const { return complete_; }
    void bind() {
        p_.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }

private:
    const Procs& p_;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    bool complete_ = false;
};

Frame finish_frame(int width, int height) {
    Frame frame;
    frame.screen.width = width;
    frame.screen.height = height;
    frame.screen.rgba = read_pixels(width, height);
    return frame;
}

DrawState state_after_draw() {
    DrawState state;
    state.cull_face = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    state.scissor_test = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    return state;
}

}  // namespace

bool ensure_context() {
    Context& c = context();
    if (c.status == Status::untried) {
        c.status = Status::unavailable;
        if (create_platform_context()) {
            if (glGetString(GL_VERSION)) {
                c.procs = load_procs();
                c.status = Status::ready;
            } else {
                destroy_platform_context();
            }
        }
    }
    return c.status == Status::ready;
}

bool context_ready() { return context().status == Status::ready && platform_context_current(); }

void release_context() {
    Context& c = context();
    if (c.status == Status::ready) destroy_platform_context();
    c = Context{};
}

void apply_graphics_state(const GraphicsState& wanted) {
    if (!context_ready()) return;
    set_enabled(GL_FOG, wanted.fog);
    set_enabled(GL_LIGHTING, wanted.lighting);
    set_enabled(GL_ALPHA_TEST, wanted.alpha_testing);
    set_enabled(GL_BLEND, wanted.alpha_blending);
    set_enabled(GL_DEPTH_TEST, wanted.depth_testing);
    glDepthMask(wanted.depth_writing ? GL_TRUE : GL_FALSE);

    // 2D texturing on units 0 .. N-1, off on the rest (only unit 0 without multitexturing).
    const Procs& p = context().procs;
    if (!p.active_texture) {
        set_enabled(GL_TEXTURE_2D, wanted.texture_units > 0);
        return;
    }
    GLint active = GL_TEXTURE0;
    GLint units = 1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    for (GLint unit = 0; unit < units; ++unit) {
        p.active_texture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        set_enabled(GL_TEXTURE_2D, unit < wanted.texture_units);
    }
    p.active_texture(static_cast<GLenum>(active));
}

void bind_texture(int number, int unit) {
    if (!context_ready() || number < 0 || unit < 0) return;
    const Procs& p = context().procs;
    if (p.active_texture) {
        p.active_texture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    } else if (unit != 0) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(number));
}

bool generate_textures(int* out, int count) {
    if (!context_ready()) return false;
    std::vector<GLuint> names(static_cast<std::size_t>(count));
    glGenTextures(count, names.data());
    for (int i = 0; i < count; ++i) out[i] = static_cast<int>(names[static_cast<std::size_t>(i)]);
    return true;
}

std::optional<Frame> draw_frame(int width, int height, const std::function<void()>& draw) {
    if (width < 1 || height < 1 || !ensure_context()) return std::nullopt;
    const Procs& p = context().procs;
    if (p.has_framebuffers()) {
        ScreenFramebuffer framebuffer(p, width, height);
        if (!framebuffer.complete()) return std::nullopt;
        prepare_screen(width, height);
        draw();
        const DrawState state = state_after_draw();
        framebuffer.bind();  // the device may have bound another
        Frame frame = finish_frame(width, height);
        frame.state = state;
        return frame;
    }
    // No framebuffer objects (an old driver on Windows): the hidden window's back buffer.
    if (!size_default_framebuffer(width, height)) return std::nullopt;
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    prepare_screen(width, height);
    draw();
    const DrawState state = state_after_draw();
    glReadBuffer(GL_BACK);
    Frame frame = finish_frame(width, height);
    frame.state = state;
    return frame;
}

}  // namespace simhost::detail::graphics
