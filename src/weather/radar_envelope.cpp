#include "weather/radar_envelope.h"

namespace corvisk {

// No radar frame has been accepted yet.
void radar_envelope_tick() {}

}  // namespace corvisk
