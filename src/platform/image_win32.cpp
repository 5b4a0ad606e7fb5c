// Picture decoding with GDI+ (flat API), which every Windows has and which reads PNG, JPEG, BMP
// and more. GDI+ is started on the first decode and shut down at plug-in stop.
#include <windows.h>

#include <cstring>

#include "platform/image.h"
#include "platform/image_file.h"
#include "platform/pixel_buffer.h"
#include "platform/wide_text_win32.h"

// Our own declarations of the part of the GDI+ flat API we use (gdiplus.dll).
extern "C" {
struct CorviskGdiplusStartupInput {
    UINT32 GdiplusVersion;
    void* DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};
struct CorviskGpRect {
    INT X, Y, Width, Height;
};
struct CorviskBitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    INT PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};
int WINAPI GdiplusStartup(ULONG_PTR* token, const CorviskGdiplusStartupInput* input, void* output);
void WINAPI GdiplusShutdown(ULONG_PTR token);
int WINAPI GdipCreateBitmapFromFile(const WCHAR* filename, void** bitmap);
int WINAPI GdipGetImageWidth(void* image, UINT* width);
int WINAPI GdipGetImageHeight(void* image, UINT* height);
int WINAPI GdipBitmapLockBits(void* bitmap, const CorviskGpRect* rect, UINT flags, INT format,
                              CorviskBitmapData* locked);
int WINAPI GdipBitmapUnlockBits(void* bitmap, CorviskBitmapData* locked);
int WINAPI GdipBitmapGetPixel(void* bitmap, INT x, INT y, UINT32* argb);
int WINAPI GdipDisposeImage(void* image);
}

namespace corvisk::platform {
namespace {

constexpr int kGdiplusOk = 0;
constexpr UINT kImageLockModeRead = 1;
constexpr INT kPixelFormat32bppARGB = 0x0026200A;

ULONG_PTR g_gdiplus_token = 0;

// The path as UTF-16; a path the system cannot convert is widened byte by byte.
std::wstring widen(const std::string& utf8_path) {
    std::wstring wide;
    if (to_wide(utf8_path, wide)) return wide;
    for (unsigned char byte : utf8_path) wide += static_cast<wchar_t>(byte);
    return wide;
}

// Disposes of the bitmap however the decode ends.
struct Bitmap {
    void* handle = nullptr;
    ~Bitmap() {
        if (handle) GdipDisposeImage(handle);
    }
};

}  // namespace

ImageLoad load_png_rgba(const std::string& utf8_path, std::vector<std::uint8_t>& pixels, int& width, int& height) {
    // GDI+ allocates for whatever size a header claims (a 1 KB file claiming 65536 x 16384 pixels
    // asks it for 4 GB): only a PNG whose header was checked reaches it.
    const CheckedPicture picture = read_checked_picture(utf8_path);
    if (picture.status != ImageLoad::ok) return picture.status;
    if (g_gdiplus_token == 0) {
        const CorviskGdiplusStartupInput input{1, nullptr, FALSE, FALSE};
        ULONG_PTR token = 0;
        if (GdiplusStartup(&token, &input, nullptr) != kGdiplusOk || token == 0) return ImageLoad::no_decoder;
        g_gdiplus_token = token;
    }
    const std::wstring wide = widen(utf8_path);
    Bitmap bitmap;
    if (GdipCreateBitmapFromFile(wide.c_str(), &bitmap.handle) != kGdiplusOk || !bitmap.handle)
        return ImageLoad::undecodable;
    UINT image_width = 0, image_height = 0;
    if (GdipGetImageWidth(bitmap.handle, &image_width) != kGdiplusOk ||
        GdipGetImageHeight(bitmap.handle, &image_height) != kGdiplusOk)
        return ImageLoad::undecodable;
    // The file may have been replaced since it was checked: the size must still be the one checked.
    const auto bytes = screen_pixel_buffer_bytes(image_width, image_height);
    if (!bytes || static_cast<int>(image_width) != picture.width || static_cast<int>(image_height) != picture.height)
        return ImageLoad::undecodable;
    const int w = static_cast<int>(image_width);
    const int h = static_cast<int>(image_height);
    std::vector<std::uint8_t> decoded(*bytes, 0);

    const CorviskGpRect whole{0, 0, w, h};
    CorviskBitmapData locked{};
    if (GdipBitmapLockBits(bitmap.handle, &whole, kImageLockModeRead, kPixelFormat32bppARGB, &locked) == kGdiplusOk) {
        // Rows are `Stride` bytes apart, which is negative for a bottom-up bitmap.
        const auto* first = static_cast<const std::uint8_t*>(locked.Scan0);
        for (int r = 0; r < h; ++r) {
            const std::uint8_t* source = first + static_cast<std::ptrdiff_t>(r) * locked.Stride;
            std::uint8_t* target = decoded.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(w) * 4;
            for (int c = 0; c < w; ++c, source += 4, target += 4) {
                target[0] = source[2];  // stored blue, green, red, alpha
                target[1] = source[1];
                target[2] = source[0];
                target[3] = source[3];
            }
        }
        GdipBitmapUnlockBits(bitmap.handle, &locked);
    } else {
        // Slow but sure: pixel by pixel; a pixel that cannot be read stays transparent black.
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                UINT32 argb = 0;
                if (GdipBitmapGetPixel(bitmap.handle, c, r, &argb) != kGdiplusOk) continue;
                std::uint8_t* target = decoded.data() + (static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + c) * 4;
                target[0] = static_cast<std::uint8_t>(argb >> 16);
                target[1] = static_cast<std::uint8_t>(argb >> 8);
                target[2] = static_cast<std::uint8_t>(argb);
                target[3] = static_cast<std::uint8_t>(argb >> 24);
            }
        }
    }
    width = w;
    height = h;
    pixels = std::move(decoded);
    return ImageLoad::ok;
}

void shutdown_image_decoder() {
    if (g_gdiplus_token == 0) return;
    GdiplusShutdown(g_gdiplus_token);
    g_gdiplus_token = 0;
}

}  // namespace corvisk::platform
