#include "weather/readback.h"

namespace corvisk {

// Until the weather engine is queried, telemetry's weather block reads the weather datarefs.
void refresh_weather_snapshot() {}

}  // namespace corvisk
