#pragma once

namespace corvisk {

// Keeps the weather at the aircraft on the radar cell it is in.
void radar_envelope_tick();

}  // namespace corvisk
