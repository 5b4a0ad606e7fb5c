// The GL context on Windows: WGL on a hidden window of our own (WGL needs a window's device
// context to choose a pixel format). Screens go to framebuffer objects, or to the window's back
// buffer where the driver has none. Under Wine this needs an X server; without one no window or
// context can be made and graphics are simply unavailable.
#include <windows.h>

#include "graphics.h"

namespace simhost::detail::graphics {
namespace {

constexpr const char* kWindowClass = "CorviskSimhostScreen";

struct Wgl {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
};

Wgl& wgl() {
    static Wgl w;
    return w;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    // Never limit the window (and so its back buffer) to the size of the desktop.
    if (message == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(l_param);
        info->ptMaxTrackSize.x = info->ptMaxTrackSize.y = 16384;
        return 0;
    }
    return DefWindowProcA(window, message, w_param, l_param);
}

bool register_window_class() {
    WNDCLASSA window_class{};
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool make_context(Wgl& w) {
    // Never shown: a popup without WS_VISIBLE.
    w.window = CreateWindowExA(0, kWindowClass, "corvisk-simhost", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                               64, 64, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!w.window) return false;
    w.dc = GetDC(w.window);
    if (!w.dc) return false;
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = ChoosePixelFormat(w.dc, &format);
    if (chosen == 0 || !SetPixelFormat(w.dc, chosen, &format)) return false;
    // wglCreateContext gives a legacy context: the compatibility profile.
    w.context = wglCreateContext(w.dc);
    return w.context && wglMakeCurrent(w.dc, w.context);
}

}  // namespace

bool create_platform_context() {
    if (!register_window_class()) return false;
    if (make_context(wgl())) return true;
    destroy_platform_context();
    return false;
}

void destroy_platform_context() {
    Wgl& w = wgl();
    if (w.context) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(w.context);
    }
    if (w.dc) ReleaseDC(w.window, w.dc);
    if (w.window) DestroyWindow(w.window);
    w = Wgl{};
}

bool platform_context_current() {
    const Wgl& w = wgl();
    return w.context && wglGetCurrentContext() == w.context;
}

void* proc_address(const char* name) { return reinterpret_cast<void*>(wglGetProcAddress(name)); }

bool size_default_framebuffer(int width, int height) {
    const Wgl& w = wgl();
    if (!w.window) return false;
    RECT client{};
    if (GetClientRect(w.window, &client) && client.right == width && client.bottom == height) return true;
    if (!SetWindowPos(w.window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        return false;
    }
    return GetClientRect(w.window, &client) && client.right >= width && client.bottom >= height;
}

}  // namespace simhost::detail::graphics
