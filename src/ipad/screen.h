#pragma once

namespace corvisk {

// Frees the screen texture and the image decoder at plug-in stop.
void release_screen_resources();

}  // namespace corvisk
