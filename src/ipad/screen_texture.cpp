#include "ipad/screen_texture.h"

#include <vector>

#include "core/log.h"
#include "opengl.h"
#include "platform/file.h"
#include "platform/image.h"
#include "platform/pixel_buffer.h"
#include "xplm.h"

namespace corvisk {

TextureUpload texture_upload_for(const ScreenTexture& texture, int width, int height) {
    return texture.loaded && texture.width == width && texture.height == height ? TextureUpload::replace
                                                                                : TextureUpload::allocate;
}

namespace {

constexpr std::size_t kMaxReportedFailures = 16;

void report_failure(ScreenTexture& texture, platform::ImageLoad cause, const std::string& path) {
    texture.last_failure = cause;
    if (texture.reported_failures.size() >= kMaxReportedFailures) return;
    if (!texture.reported_failures.insert(std::to_string(static_cast<int>(cause)) + "|" + path).second) return;
    log_message(screen_picture_problem(cause, path));
}

// The path as the pilot wrote it (backslashes of a Windows path kept), only a control byte shown
// as '?', so a line of the log stays one line.
std::string printable_path(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

}  // namespace

std::string screen_picture_problem(platform::ImageLoad cause, const std::string& path) {
    using platform::ImageLoad;
    const std::string at = printable_path(path);
    switch (cause) {
        case ImageLoad::ok: return {};
        case ImageLoad::missing:
            return "iPad screen picture not found at " + at + "; the screen stays dark until one is written there.";
        case ImageLoad::unreadable:
            return "iPad screen picture at " + at + " cannot be read (not a regular file, over 64 MB, or unreadable).";
        case ImageLoad::not_png: return "iPad screen picture at " + at + " is not a PNG file; it is not shown.";
        case ImageLoad::too_large:
            return "iPad screen picture at " + at + " is larger than " + std::to_string(platform::kMaxScreenImageSide) +
                   " pixels a side; it is not shown.";
        case ImageLoad::undecodable:
            return "iPad screen picture at " + at + " is damaged or cut short; it is not shown.";
        case ImageLoad::no_decoder:
            return "No PNG decoder on this computer (libpng16 on Linux, GDI+ on Windows); the iPad screen stays dark.";
    }
    return {};
}

bool screen_picture_changed(const ScreenTexture& texture, std::int64_t written) {
    if (texture.loaded && written == texture.source_time) return false;
    return written != texture.failed_time;
}

bool refresh_screen_texture(ScreenTexture& texture, const std::string& path) {
    const std::optional<std::int64_t> written = platform::file_last_write_time(path);
    if (!written) {
        report_failure(texture, platform::ImageLoad::missing, path);
        return false;
    }
    if (texture.loaded && *written == texture.source_time) return true;
    // The same unusable file costs one attempt, not one per redraw.
    if (*written == texture.failed_time) return false;

    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    const platform::ImageLoad loaded = platform::load_png_rgba(path, pixels, width, height);
    if (loaded != platform::ImageLoad::ok) {
        ++texture.failed_loads;
        texture.failed_time = *written;
        report_failure(texture, loaded, path);
        return false;
    }
    texture.failed_time = 0;
    texture.last_failure = platform::ImageLoad::ok;

    if (texture.texture_id == 0) {
        int id = 0;
        XPLMGenerateTextureNumbers(&id, 1);
        texture.texture_id = id;
    }
    XPLMSetGraphicsState(0, 1, 0, 0, 0, 0, 0);
    XPLMBindTexture2d(texture.texture_id, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Rows are packed without padding; whatever the simulator had set is put back.
    GLint saved_alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved_alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const TextureUpload upload = texture_upload_for(texture, width, height);
    if (upload == TextureUpload::replace)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, saved_alignment);

    texture.width = width;
    texture.height = height;
    texture.source_time = *written;
    texture.loaded = true;
    texture.last_upload = upload;
    ++texture.reloads;
    return true;
}

void release_screen_resources(ScreenTexture& texture) {
    if (texture.texture_id != 0) {
        const GLuint id = static_cast<GLuint>(texture.texture_id);
        glDeleteTextures(1, &id);
    }
    texture = ScreenTexture{};
    platform::shutdown_image_decoder();
}

}  // namespace corvisk
