#pragma once

namespace corvisk {

// First step of every tick: drain the socket, dispatch commands, register beacons, expire clients.
void receive_and_dispatch();

}  // namespace corvisk
