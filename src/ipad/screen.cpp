#include "ipad/screen.h"

namespace corvisk {

// No texture or decoder is held yet.
void release_screen_resources() {}

}  // namespace corvisk
