#include "ipad/screen_texture.h"

#include <vector>

#include "opengl.h"
#include "platform/file.h"
#include "platform/image.h"
#include "xplm.h"

namespace corvisk {

TextureUpload texture_upload_for(const ScreenTexture& texture, int width, int height) {
    return texture.loaded && texture.width == width && texture.height == height ? TextureUpload::replace
                                                                                : TextureUpload::allocate;
}

bool refresh_screen_texture(ScreenTexture& texture, const std::string& path) {
    const std::optional<std::int64_t> written = platform::file_last_write_time(path);
    if (!written) return false;
    if (texture.loaded && *written == texture.source_time) return true;

    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    if (!platform::load_png_rgba(path, pixels, width, height)) return false;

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
