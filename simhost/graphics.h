#pragma once
// The OpenGL context that avionics screens are drawn with, and the host's side of drawing one.
// Not part of the interface. The platform files make the context (graphics_egl.cpp: EGL with
// Mesa's software renderer, no display needed; graphics_wgl.cpp: WGL on a hidden window);
// graphics.cpp does everything else in plain OpenGL.
#include <functional>
#include <optional>

#include "simhost.h"

namespace simhost::detail::graphics {

// ---- Made by each platform ----

// Makes a desktop OpenGL compatibility context and makes it current on this thread; false (with
// nothing left behind) when none can be made.
bool create_platform_context();
void destroy_platform_context();
// Whether the context made above is the one current on this thread.
bool platform_context_current();
// The address of an OpenGL function beyond 1.1 (those come from the system library directly);
// null when the context does not offer it.
void* proc_address(const char* name);
// Without framebuffer objects the screen is drawn into the context's own drawable: sizes it to
// hold width x height pixels. False where the context has no drawable of its own.
bool size_default_framebuffer(int width, int height);

// ---- Shared (graphics.cpp) ----

// Makes the context on first use and keeps it current from then on. False when graphics are
// unavailable; a failed attempt is not repeated until release().
bool ensure_context();
// Whether a context exists and is current; nothing here makes one.
bool context_ready();
// Destroys the context (reset: the next draw starts from a fresh one).
void release_context();

// The real state behind XPLMSetGraphicsState, XPLMBindTexture2d and XPLMGenerateTextureNumbers
// while a context is ready (no-ops otherwise).
void apply_graphics_state(const GraphicsState& wanted);
void bind_texture(int number, int unit);
// glGenTextures into out[0..count); false (nothing written) without a ready context.
bool generate_textures(int* out, int count);

struct Frame {
    Screen screen;  // device_id left empty
    DrawState state;
};
// Binds a fresh framebuffer of width x height filled with kUndrawnPixel, sets the host's state
// (viewport and an orthographic projection in device pixels, origin bottom-left; face culling,
// scissor test and blending left on), calls `draw`, and reads the pixels back, top row first.
// Nullopt, without calling `draw`, when there is no context or no framebuffer of that size.
std::optional<Frame> draw_frame(int width, int height, const std::function<void()>& draw);

}  // namespace simhost::detail::graphics
