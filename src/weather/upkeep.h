#pragma once

namespace corvisk {

// Re-asserts the METAR altimeter and re-applies the METAR on their own schedules.
void weather_upkeep_tick();

}  // namespace corvisk
