#pragma once
#include <vector>

#include "net/command_route.h"

namespace corvisk {

struct PluginState;

// The commands the plug-in carries out, in dispatch order: the first route one of whose texts
// occurs in a datagram takes it, so the order matters where texts overlap.
std::vector<CommandRoute> command_routes(PluginState& state);

}  // namespace corvisk
