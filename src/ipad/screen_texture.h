#pragma once
// The virtual iPad's screen picture as an OpenGL texture, reloaded only when the picture file's
// last-write time changes.
#include <cstdint>
#include <string>

namespace corvisk {

// How the last reload put the pixels into the texture.
enum class TextureUpload { none, allocate, replace };

struct ScreenTexture {
    std::int32_t texture_id = 0;  // the simulator's texture number; 0 until the first load
    std::int32_t width = 0;       // of the picture now in the texture
    std::int32_t height = 0;
    std::int64_t source_time = 0;  // last-write time of the file when it was loaded
    bool loaded = false;
    // Not needed to draw: what the last reload did, and how many there were, for tests and
    // benchmarks.
    TextureUpload last_upload = TextureUpload::none;
    std::uint64_t reloads = 0;
};

// A picture of the same size replaces the pixels of the texture already there; anything else
// allocates it afresh.
TextureUpload texture_upload_for(const ScreenTexture& texture, int width, int height);

// Makes the texture hold the picture at `path` (already resolved). True when it holds the current
// file (already did, or just reloaded); false when the file's time cannot be read or the picture
// cannot be decoded, and then the previous texture, if any, stays as it was. Needs the
// simulator's graphics context (the device's draw callback).
bool refresh_screen_texture(ScreenTexture& texture, const std::string& path);

// At plug-in stop: deletes the texture, forgets it, and lets the picture decoder go.
void release_screen_resources(ScreenTexture& texture);

}  // namespace corvisk
