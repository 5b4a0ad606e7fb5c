#include "net/receive.h"

namespace corvisk {

// Commands and beacons are not read yet; telemetry clients come from the registry alone.
void receive_and_dispatch() {}

}  // namespace corvisk
