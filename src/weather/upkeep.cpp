#include "weather/upkeep.h"

namespace corvisk {

// No METAR has been accepted yet, so there is nothing to keep up.
void weather_upkeep_tick() {}

}  // namespace corvisk
