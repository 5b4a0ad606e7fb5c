#pragma once

namespace corvisk {

// Re-sends the Vy speed once after the FLC transition has settled.
void reapply_vy_speed();

}  // namespace corvisk
