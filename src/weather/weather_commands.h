#pragma once
#include "net/command_handler.h"

namespace corvisk {

bool handle_force_weather_update(TextView datagram, const platform::Ipv4Address& sender);
bool handle_radar_weather_sync(TextView datagram, const platform::Ipv4Address& sender);
bool handle_weather_sync(TextView datagram, const platform::Ipv4Address& sender);

}  // namespace corvisk
