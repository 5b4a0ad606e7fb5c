#include "weather/weather_commands.h"

namespace corvisk {

// The weather commands are not handled yet: their datagrams go on to the next handler.
bool handle_force_weather_update(TextView, const platform::Ipv4Address&) { return false; }
bool handle_radar_weather_sync(TextView, const platform::Ipv4Address&) { return false; }
bool handle_weather_sync(TextView, const platform::Ipv4Address&) { return false; }

}  // namespace corvisk
