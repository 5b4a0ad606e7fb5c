#include "telemetry/weather_snapshot.h"

namespace corvisk {

WeatherSnapshot& weather_snapshot() {
    static WeatherSnapshot snapshot;
    return snapshot;
}

}  // namespace corvisk
