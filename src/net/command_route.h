#pragma once
// A command as the receive pass sees it: a name, the texts that recognise its datagrams, and the
// handler to call. The routes themselves are listed by the plug-in's composition root, so this
// layer knows no command subsystem.
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "json/field_reader.h"
#include "platform/udp_socket.h"

namespace corvisk {

// One received datagram, handed to the handler of the route that recognised it.
struct CommandRequest {
    TextView text;
    platform::Ipv4Address sender;  // source address and port, as received
};

struct CommandRoute {
    std::string_view name;
    // Plain substring search of the raw datagram; any one of them recognises the command.
    std::vector<std::string_view> recognition_texts;
    // Handles the command and answers the sender (a rejection too).
    std::function<void(const CommandRequest&)> handle;
};

// The first route, in table order, one of whose texts occurs in the datagram; null when none does.
const CommandRoute* find_command_route(std::span<const CommandRoute> routes, TextView datagram);

}  // namespace corvisk
