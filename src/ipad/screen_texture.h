#pragma once
// The virtual iPad's screen picture as an OpenGL texture, reloaded only when the picture file's
// last-write time changes.
#include <cstdint>
#include <set>
#include <string>

#include "platform/image.h"

namespace corvisk {

// How the last reload put the pixels into the texture.
enum class TextureUpload { none, allocate, replace };

struct ScreenTexture {
    std::int32_t texture_id = 0;  // the simulator's texture number; 0 until the first load
    std::int32_t width = 0;       // of the picture now in the texture
    std::int32_t height = 0;
    std::int64_t source_time = 0;  // last-write time of the file when it was loaded
    bool loaded = false;
    // A file that could not be used is tried again only once it changes: its time, and the cause.
    std::int64_t failed_time = 0;
    platform::ImageLoad last_failure = platform::ImageLoad::ok;
    std::set<std::string> reported_failures;  // cause and path, each logged once
    // Not needed to draw: what the last reload did, and how many there were, for tests and
    // benchmarks.
    TextureUpload last_upload = TextureUpload::none;
    std::uint64_t reloads = 0;
    std::uint64_t failed_loads = 0;  // attempts at a file that could not be used
};

// A picture of the same size replaces the pixels of the texture already there; anything else
// allocates it afresh.
TextureUpload texture_upload_for(const ScreenTexture& texture, int width, int height);

// Makes the texture hold the picture at `path` (already resolved). True when it holds the current
// file (already did, or just reloaded); false when the file is missing or cannot be used, and
// then the previous texture, if any, stays as it was, the cause is logged once (per cause and
// path), and the same file is not tried again until it changes. Needs the simulator's graphics
// context (the device's draw callback).
bool refresh_screen_texture(ScreenTexture& texture, const std::string& path);

// Whether the file at `written` (its last-write time) may change what the screen shows: not when
// it is the picture already shown or one that already failed.
bool screen_picture_changed(const ScreenTexture& texture, std::int64_t written);

// The start log's words for why a picture is not shown.
std::string screen_picture_problem(platform::ImageLoad cause, const std::string& path);

// At plug-in stop: deletes the texture, forgets it, and lets the picture decoder go.
void release_screen_resources(ScreenTexture& texture);

}  // namespace corvisk
