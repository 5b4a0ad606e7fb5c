#pragma once
#include "json/field_reader.h"
#include "platform/udp_socket.h"

namespace corvisk {

// A command's entry point: false, doing nothing, when none of its type texts occurs in the
// datagram; otherwise it handles the command (acknowledging rejections too) and returns true.
using CommandHandler = bool (*)(TextView datagram, const platform::Ipv4Address& sender);

}  // namespace corvisk
